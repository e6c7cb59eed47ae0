/*
 * Routes errors to one replaceable display function, which RunGuarded calls for whatever its
 * handler throws. The current display lives in a single static that ShowException reads and
 * SetExceptionHandler swaps.
 */
#include "dialogs/ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <utility>

namespace vistrel {

namespace {

void ShowInMessageBox(const QString& message) {
  QMessageBox::critical(QApplication::activeWindow(), QCoreApplication::applicationName(),
                        ErrorDisplayText(message));
}

TExceptionHandler& CurrentHandler() {
  // Set up on first use, so it is ready however early a caller asks.
  static TExceptionHandler handler = ShowInMessageBox;
  return handler;
}

}  // namespace

QString ErrorDisplayText(const QString& message) {
  return message.endsWith(QLatin1Char('.')) ? message : message + QLatin1Char('.');
}

void ShowException(const QString& message) { CurrentHandler()(message); }

TExceptionHandler SetExceptionHandler(TExceptionHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    // The exception text is taken as UTF-8, which QString::toStdString produces.
    ShowException(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown error"));
  }
}

}  // namespace vistrel
