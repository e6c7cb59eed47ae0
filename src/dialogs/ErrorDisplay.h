#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace vistrel {

// The text the default error display shows: the error's own text, ending in a full stop.
QString ErrorDisplayText(const QString& message);

// What happens to an error that no handler expected. The default shows a message box
// captioned with the application's title; the program then carries on.
using TExceptionHandler = std::function<void(const QString& message)>;
void ShowException(const QString& message);
// Replaces the display (tests record instead of showing); returns the one it replaces.
TExceptionHandler SetExceptionHandler(TExceptionHandler handler);

// Runs one event handler; an exception ends that handler and reaches ShowException, so no
// exception ever crosses the Qt event loop.
void RunGuarded(const std::function<void()>& handler);

// Connects signal to a handler method of receiver that takes no arguments, run guarded.
template <typename Sender, typename Signal, typename Receiver>
void ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                    void (Receiver::*handler)()) {
  QObject::connect(sender, signal, receiver,
                   [receiver, handler] { RunGuarded([&] { (receiver->*handler)(); }); });
}

}  // namespace vistrel
