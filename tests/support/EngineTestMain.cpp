// main() of the tests on the real engine: one engine per test binary, shared by its tests.
#include <gtest/gtest.h>

#include <QApplication>

#include "browser/EngineEnvironment.h"

int main(int argc, char* argv[]) {
  vistrel::PrepareEngineEnvironment();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
