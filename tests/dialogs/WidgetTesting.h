#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "dialogs/ErrorDisplay.h"

namespace vistrel::testing {

// Runs action on the next modal window (dialog, message box, file dialog) once it is open,
// from inside its own event loop, so that tests drive modal windows instead of waiting on them.
// Gives up after two seconds, so that it never acts on a later test's window.
inline void WhenModalOpens(std::function<void(QWidget*)> action) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action), ticks = 0]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    const bool open = modal && modal->isVisible();
    if (!open && ++ticks < 400) return;
    poll->stop();
    poll->deleteLater();
    if (open) action(modal);
  });
  poll->start();
}

// What a message box showed.
struct TShownMessage {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Records the next message box and closes it.
inline void CloseNextMessageBox(TShownMessage& shown) {
  WhenModalOpens([&shown](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    shown = {box->windowTitle(), box->text(), box->icon()};
    box->accept();
  });
}

// Picks path in the next file dialog (or cancels it when path is empty) and records the
// dialog's title and preselected file or folder.
struct TFileDialogSeen {
  QString Title;
  QStringList Selected;
  QString Directory;
  QStringList Filters;
};

inline void AnswerNextFileDialog(const QString& path, TFileDialogSeen* seen = nullptr) {
  WhenModalOpens([path, seen](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog) return;
    if (seen) {
      *seen = {dialog->windowTitle(), dialog->selectedFiles(), dialog->directory().absolutePath(),
               dialog->nameFilters()};
    }
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept checks the choice
  });
}

// Collects what reaches the default error display while it lives.
class TErrorRecorder {
 public:
  TErrorRecorder()
      : previous_(SetExceptionHandler([this](const QString& message) { Messages << message; })) {}
  ~TErrorRecorder() { SetExceptionHandler(previous_); }

  QStringList Messages;

 private:
  TExceptionHandler previous_;
};

}  // namespace vistrel::testing
