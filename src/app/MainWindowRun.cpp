// The batch run's entry points on the main window: Start, Stop and the statistics timer.
#include <QPushButton>

#include "app/MainWindow.h"

namespace vistrel {

void TForm1::Button3Click() {}

void TForm1::Button4Click() {
  FBreak = true;
  Button4->setEnabled(false);
}

void TForm1::Timer1Timer() {}

}  // namespace vistrel
