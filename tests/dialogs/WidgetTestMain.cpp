// Entry point of the widget tests: the application object of the program, headless.
#include <gtest/gtest.h>

#include "app/Application.h"
#include "dialogs/ErrorDisplay.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Headless also where the test runner lists the tests without the tests' environment.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vistrel::TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));
  // An error no test expects fails that test instead of waiting in a message box.
  vistrel::SetExceptionHandler([](const QString& message) {
    ADD_FAILURE() << "Unexpected error: " << message.toStdString();
  });
  return RUN_ALL_TESTS();
}
