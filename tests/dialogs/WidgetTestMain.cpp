// Entry point of the widget tests: the application object of the program, headless.
#include <gtest/gtest.h>

#include "app/Application.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vistrel::TApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vistrel"));
  return RUN_ALL_TESTS();
}
