#pragma once

#include <QApplication>

namespace vistrel {

// The application object: an exception that escapes an event handler is shown by the default
// error display instead of crossing the event loop.
class TApplication final : public QApplication {
  Q_OBJECT

 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vistrel
