#include <gtest/gtest.h>

#include "app/WindowCommandLine.h"

namespace vistrel {
namespace {

TEST(WindowCommandLine, HelpAndVersionAnswerBeforeTheWindow) {
  const struct {
    QStringList Arguments;
    const char* Answer;  // how the answer begins; nullptr: the window opens
  } cases[] = {
      {{"-h"}, "Usage: vistrel "},
      {{"-start", "--help"}, "Usage: vistrel "},
      {{"--version"}, "vistrel (Vistrel) "},
      {{}, nullptr},
      {{"-start", "-config", "my.ini"}, nullptr},
      {{"-config", "--help"}, nullptr},
      {{"-help", "-Help", "--HELP", "-version"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    const std::optional<QString> answer = WindowCommandLineAnswer(c.Arguments);
    ASSERT_EQ(answer.has_value(), c.Answer != nullptr);
    if (answer) {
      EXPECT_TRUE(answer->startsWith(QLatin1String(c.Answer))) << answer->toStdString();
    }
  }
}

}  // namespace
}  // namespace vistrel
