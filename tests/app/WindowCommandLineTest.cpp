/*
 * Checks two independent readings of the same arguments: the text that is answered instead of
 * opening the window, and whether a run is to start.
 */
#include <gtest/gtest.h>

#include "app/WindowCommandLine.h"

namespace vistrel {
namespace {

TEST(WindowCommandLine, HelpVersionAndStartAreReadBeforeTheWindow) {
  // Both can apply at once, as with -start --help. The word after -config is its value, so -config
  // -start starts nothing. Spelling and case must match exactly: -help and -Start are ignored.
  const struct {
    QStringList Arguments;
    const char* Answer;  // how the answer begins; nullptr: the window opens
    bool StartsRun;      // a run starts once the window is up
  } cases[] = {
      {{"-h"}, "Usage: vistrel ", false},
      {{"-start", "--help"}, "Usage: vistrel ", true},
      {{"--version"}, "vistrel (Vistrel) ", false},
      {{}, nullptr, false},
      {{"-start", "-config", "my.ini"}, nullptr, true},
      {{"-config", "-start"}, nullptr, false},
      {{"-config", "--help"}, nullptr, false},
      {{"-help", "-Help", "--HELP", "-version", "-Start"}, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    const std::optional<QString> answer = WindowCommandLineAnswer(c.Arguments);
    EXPECT_EQ(StartsRun(c.Arguments), c.StartsRun);
    // Stops here on a mismatch.
    ASSERT_EQ(answer.has_value(), c.Answer != nullptr);
    if (answer) {
      EXPECT_TRUE(answer->startsWith(QLatin1String(c.Answer))) << answer->toStdString();
    }
  }
}

}  // namespace
}  // namespace vistrel
