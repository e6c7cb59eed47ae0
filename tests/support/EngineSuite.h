#pragma once

#include <gtest/gtest.h>

#include "EngineHost.h"
#include "FixtureServer.h"

namespace vistrel::testing {

// A test suite on the real engine: one fixture server and one shown browser window, made for
// the suite and shared by its tests.
class EngineSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new FixtureServer;
    host = new EngineHost;
  }
  static void TearDownTestSuite() {
    delete host;
    delete server;
    host = nullptr;
    server = nullptr;
  }

  static inline FixtureServer* server = nullptr;
  static inline EngineHost* host = nullptr;
};

}  // namespace vistrel::testing
