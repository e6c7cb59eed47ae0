// The check that refuses a plainly broken selector before a run starts.
#include <gtest/gtest.h>

#include "settings/CssSelector.h"

namespace vistrel {
namespace {

TEST(CssSelectorTest, SelectorsPagesUseAreTaken) {
  for (const char* selector :
       {"#cookie-banner", ".a, .b", "div > p + span ~ em", "a[href^='https://x.test/a,b']",
        "[data-x=\"]\"]", "li:nth-child(2n+1):not(.x, #y)", "p::before", "*|*", "\\31 23",
        "section .\u00e9t\u00e9", "input[type=checkbox i]", "  .padded  "}) {
    EXPECT_EQ(SelectorProblem(QString::fromUtf8(selector)), QString()) << selector;
  }
}

TEST(CssSelectorTest, BrokenSelectorsSayWhatIsWrong) {
  const struct {
    const char* Selector;
    const char* Problem;
  } kCases[] = {
      {"", "it is empty"},
      {"   ", "it is empty"},
      {"div >", "it ends without a selector"},
      {"> div", "'>' has no selector before it"},
      {".a,,.b", "',' has no selector before it"},
      {".a,", "it ends without a selector"},
      {"a[href", "'[' is never closed"},
      {"p:not(.x", "'(' is never closed"},
      {"a]", "']' closes nothing"},
      {"[x=\"y]", "a quoted text is never closed"},
      {"div { color: red }", "'{' is out of place"},
      {"[x='a'{]", "'{' is out of place"},
      {"'quoted'", "''' is out of place"},
      {"#", "'#' has no name after it"},
      {". a", "'.' has no name after it"},
      {"a\\", "it ends in a lone backslash"},
      {"a; b", "';' is out of place"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SelectorProblem(QString::fromUtf8(c.Selector)), QString::fromUtf8(c.Problem))
        << c.Selector;
  }
}

}  // namespace
}  // namespace vistrel
