// The main window's rules, without a display.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/Caption.h"
#include "app/ControlRules.h"

namespace vistrel {
namespace {

// Baseline on which Start is allowed. Domain, DomainsFileMode and Running keep their defaults, and
// the cases rely on those being no domain, file mode and no run. Changing a value here shifts the
// expected results of both tables below.
TControlInputs StartUpInputs() {
  TControlInputs in;
  in.DomainsFile = "/opt/vistrel/domains.txt";
  in.Width = "1200";
  in.Height = "800";
  in.Percent = "50";
  in.MaxWidth = "500";
  in.MaxHeight = "400";
  in.LoadTimeout = "10";
  in.Delay = "0";
  in.OutFolder = "/opt/vistrel";
  return in;
}

// Each row changes the baseline a little and states what Start and Load should be. Load follows
// the domain alone: it is on in the three rows that set Domain, whatever the mode or the file.
// Start needs the source of the current mode, whole numbers that fit in 32 signed bits (2147483648
// is one too many) and an output folder. Blanks before a number pass, a blank after it does not.
TEST(EnablingRule, StartNeedsASourceAFolderAndWholeNumbers) {
  struct Case {
    const char* what;
    std::function<void(TControlInputs&)> change;
    bool start;
    bool load;
  } cases[] = {
      {"start-up values", [](TControlInputs&) {}, true, false},
      {"no domains file", [](TControlInputs& in) { in.DomainsFile.clear(); }, false, false},
      {"single mode without a domain", [](TControlInputs& in) { in.DomainsFileMode = false; },
       false, false},
      {"single mode with a domain",
       [](TControlInputs& in) {
         in.DomainsFileMode = false;
         // Clearing the file as well shows that single mode does not need it.
         in.DomainsFile.clear();
         in.Domain = "example.com";
       },
       true, true},
      {"a domain in file mode", [](TControlInputs& in) { in.Domain = "x"; }, true, true},
      {"a domain but no file",
       [](TControlInputs& in) {
         in.Domain = "x";
         // In file mode a domain does not stand in for the missing file, so Start is off while
         // Load stays on.
         in.DomainsFile.clear();
       },
       false, true},
      {"percent 0", [](TControlInputs& in) { in.Percent = "0"; }, false, false},
      {"percent 101", [](TControlInputs& in) { in.Percent = "101"; }, false, false},
      {"percent 1", [](TControlInputs& in) { in.Percent = "1"; }, true, false},
      {"percent 100 in hex", [](TControlInputs& in) { in.Percent = "$64"; }, true, false},
      {"max width -5", [](TControlInputs& in) { in.MaxWidth = "-5"; }, true, false},
      {"width 0x400, height x20",
       [](TControlInputs& in) {
         // Hexadecimal is accepted with the prefixes 0x, x and $: 0x400 is 1024, x20 is 32, and
         // the $64 used for the percentage above is 100, the highest value allowed there.
         in.Width = "0x400";
         in.Height = "x20";
       },
       true, false},
      {"blanks before a number", [](TControlInputs& in) { in.Height = "  800"; }, true, false},
      {"blank after a number", [](TControlInputs& in) { in.Height = "800 "; }, false, false},
      {"width beyond 32 bits", [](TControlInputs& in) { in.Width = "2147483648"; }, false, false},
      {"empty max height", [](TControlInputs& in) { in.MaxHeight.clear(); }, false, false},
      {"timeout in words", [](TControlInputs& in) { in.LoadTimeout = "ten"; }, false, false},
      {"empty delay", [](TControlInputs& in) { in.Delay.clear(); }, false, false},
      {"no output folder", [](TControlInputs& in) { in.OutFolder.clear(); }, false, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps one row's change from reaching the next.
    TControlInputs inputs = StartUpInputs();
    c.change(inputs);
    const TControlStates states = EnablingRule(inputs);
    // No row sets Running, so the inputs stay enabled and Stop stays disabled throughout. The
    // row's text is printed on failure because the loop goes on after a failed check.
    EXPECT_TRUE(states.Inputs) << c.what;
    EXPECT_EQ(states.Start, c.start) << c.what;
    EXPECT_FALSE(states.Stop) << c.what;
    EXPECT_EQ(states.Load, c.load) << c.what;
  }
}

TEST(EnablingRule, ARunDisablesEverythingButStopUntilStopIsPressed) {
  TControlInputs inputs = StartUpInputs();
  // Without a run this domain would enable Load, so the check below proves that it is the run that
  // disables it.
  inputs.Domain = "example.com";
  inputs.Running = true;
  TControlStates states = EnablingRule(inputs);
  EXPECT_FALSE(states.Inputs);
  EXPECT_FALSE(states.Start);
  EXPECT_FALSE(states.Load);
  EXPECT_TRUE(states.Stop);
  // Running is still true here: a requested stop disables Stop at once, but Start has to wait
  // until the run has really ended.
  inputs.BreakRequested = true;
  states = EnablingRule(inputs);
  EXPECT_FALSE(states.Stop);
  EXPECT_FALSE(states.Start);
}

// Unattended, nobody sees Start disabled: each value that holds it back is named with its key.
TEST(DisabledStartReasons, NameTheKeyAndTheValue) {
  struct Case {
    std::function<void(TControlInputs&)> change;
    // Compared as a whole list, so the order counts too: source first, then the numbers, then the
    // output folder. The last row passes 1 << 20 = 1048576 digits and expects only 40 of them,
    // followed by three dots.
    QStringList reasons;
  } cases[] = {
      {[](TControlInputs&) {}, {}},
      {[](TControlInputs& in) { in.Percent = "0"; },
       {"ThumbSize '0' is not a whole number between 1 and 100"}},
      {[](TControlInputs& in) { in.Percent = "-1"; },
       {"ThumbSize '-1' is not a whole number between 1 and 100"}},
      {[](TControlInputs& in) { in.Percent = "2147483647"; },
       {"ThumbSize '2147483647' is not a whole number between 1 and 100"}},
      {[](TControlInputs& in) { in.Percent = "fifty"; },
       {"ThumbSize 'fifty' is not a whole number between 1 and 100"}},
      {[](TControlInputs& in) {
         // Several faults at once must all be reported, not just the first. The quotes make the
         // trailing blank in '800 ' and the empty delay visible.
         in.DomainsFile.clear();
         in.Width = "800 ";
         in.Delay.clear();
         in.OutFolder.clear();
       },
       {"DomainsFile is empty", "IEWidth '800 ' is not a whole number",
        "ThumnailDelay '' is not a whole number", "OutFolder is empty"}},
      {[](TControlInputs& in) { in.DomainsFileMode = false; }, {"Domain is empty"}},
      {[](TControlInputs& in) {
         // Covers the numeric fields that the other rows leave alone, so that each one is tied to
         // its own key.
         in.Height = "h";
         in.MaxWidth = "w";
         in.MaxHeight = "x";
         in.LoadTimeout = "t";
       },
       {"IEHeight 'h' is not a whole number", "ThumbMaxWidth 'w' is not a whole number",
        "ThumbMaxHeight 'x' is not a whole number", "LoadTimeout 't' is not a whole number"}},
      // A long value is cut short.
      {[](TControlInputs& in) { in.LoadTimeout = QString(1 << 20, u'9'); },
       {"LoadTimeout '" + QString(40, u'9') + "...' is not a whole number"}},
  };
  for (const Case& c : cases) {
    TControlInputs inputs = StartUpInputs();
    c.change(inputs);
    const QStringList reasons = DisabledStartReasons(inputs);
    EXPECT_EQ(reasons, c.reasons) << reasons.join(" | ").toStdString();
    // Ties the two functions together: Start is enabled exactly when there is no reason against
    // it. A condition added to one of them must be added to the other.
    EXPECT_EQ(EnablingRule(inputs).Start, reasons.isEmpty());
  }
}

// Unlike the thumbnail percentage, a quality out of range is not refused but moved to the nearest
// limit: -5 becomes 1 and 250 becomes 100.
TEST(JpegQuality, IsClampedTo1Through100) {
  const std::pair<int, int> cases[] = {{0, 1},     {-5, 1},    {1, 1},    {75, 75},
                                       {100, 100}, {101, 100}, {250, 100}};
  for (const auto& [typed, used] : cases) EXPECT_EQ(ClampJpegQuality(typed), used) << typed;
}

// A "://" anywhere in the text counts as a scheme, even in the middle of a path as in the fourth
// line. Nothing is trimmed, so a leading blank ends up behind the added prefix.
TEST(SingleLoadUrl, PrefixesHttpOnlyWithoutAScheme) {
  EXPECT_EQ(SingleLoadUrl("example.com"), "http://example.com");
  EXPECT_EQ(SingleLoadUrl("https://example.com"), "https://example.com");
  EXPECT_EQ(SingleLoadUrl("ftp://host"), "ftp://host");
  EXPECT_EQ(SingleLoadUrl(" example.com/a://b"), " example.com/a://b");
  EXPECT_EQ(SingleLoadUrl(" example.com"), "http:// example.com");
}

// A relative folder is joined to the program folder and then cleaned: /opt/vistrel/../shots/./a
// becomes /opt/shots/a. An empty folder stays empty and does not turn into the program folder.
TEST(FolderToPreselect, RelativeFoldersLieInTheProgramsFolder) {
  const QString program = "/opt/vistrel";
  EXPECT_EQ(FolderToPreselect("out", program), "/opt/vistrel/out");
  EXPECT_EQ(FolderToPreselect("../shots/./a", program), "/opt/shots/a");
  EXPECT_EQ(FolderToPreselect("/srv/shots", program), "/srv/shots");
  EXPECT_EQ(FolderToPreselect("", program), "");
}

// The third number is the release and is left out when it is 0, while a build of 0 is still shown.
TEST(Caption, ShowsTheReleaseOnlyWhenNotZero) {
  EXPECT_EQ(VersionText({3, 1, 0, 12}), " 3.1 (build 12)");
  EXPECT_EQ(VersionText({3, 1, 2, 12}), " 3.1.2 (build 12)");
  EXPECT_EQ(VersionText({3, 1, 0, 0}), " 3.1 (build 0)");
}

// The placeholder receives the year minus 2000, with two digits as a minimum and not a limit: 2009
// gives 09, 2100 gives 100. A text without a placeholder comes back unchanged.
TEST(Caption, NoticeGetsTheYearAfter2000WithTwoDigits) {
  EXPECT_EQ(NoticeText("(c) 2008-20%.2d Labs", 2009), "(c) 2008-2009 Labs");
  EXPECT_EQ(NoticeText("(c) 2008-20%.2d Labs", 2016), "(c) 2008-2016 Labs");
  EXPECT_EQ(NoticeText("%.2d", 2100), "100");
  EXPECT_EQ(NoticeText("no year", 2016), "no year");
}

}  // namespace
}  // namespace vistrel
