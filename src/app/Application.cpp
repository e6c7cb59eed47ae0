/*
 * Runs Qt's event delivery inside RunGuarded, so a throwing handler makes notify return false.
 */
#include "app/Application.h"

#include "dialogs/ErrorDisplay.h"

namespace vistrel {

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  RunGuarded([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace vistrel
