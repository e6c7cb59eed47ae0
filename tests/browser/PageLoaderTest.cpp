/*
 * Runs TPageLoader against a scripted browser and a fake wait system whose clock the tests read,
 * so pauses, time-outs and delays can be compared to the millisecond. A test first scripts the
 * ready state and the errors each navigation fires, then calls Load, which passes the fixture's
 * agents and rotate fields to LoadPage and leaves the clock difference in elapsed. The recording
 * status bar is hooked to the loader for the whole test and keeps the step texts in order. The
 * last test needs no loader and checks how outcomes are worded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FakeWaitSystem.h"
#include "RecordingStatusBar.h"
#include "ScriptedBrowser.h"
#include "browser/PageLoader.h"

namespace vistrel {
namespace {

using testing::FakeWaitSystem;
using testing::RecordingStatusBar;
using testing::ScriptedBrowser;

const QString kUrl = QStringLiteral("http://example.com");
const QString kBlank = QStringLiteral("about:blank");

class PageLoaderTest : public ::testing::Test {
 protected:
  // The ready state as a function of the poll count since the last navigation.
  void ScriptReadyState(std::function<int(int poll)> byPoll) {
    // The count goes up before the script is asked, so the first poll is number 1. Only the
    // handler installed by OnNavigateTo sets it back, so a script that depends on the poll number
    // needs both helpers.
    browser.readyState = [this, byPoll] { return byPoll(++polls_); };
  }
  // Runs for every navigation to url after the navigation is recorded.
  void OnNavigateTo(const QString& url, std::function<void()> action) {
    // There is one handler slot, so a second call replaces the first. The count is reset before
    // the address is compared; otherwise polls spent on the blank page would count for the page.
    browser.onNavigate = [this, url, action] {
      polls_ = 0;
      // Reads the last recorded navigation, so the browser has to record before it calls this
      // handler.
      if (browser.navigations.back().first == url) action();
    };
  }
  bool Load(quint32 timeoutMs = 10000, quint32 delayMs = 0) {
    // The clock keeps running from one load to the next, so only the difference tells how long
    // this load took.
    const qint64 start = system.now;
    const bool ok = loader.LoadPage(kUrl, timeoutMs, delayMs, {agents, rotate}).Ok();
    elapsed = system.now - start;
    return ok;
  }

  FakeWaitSystem system;
  ScriptedBrowser browser;
  RecordingStatusBar statusBar;
  QStringList agents;
  bool rotate = false;
  // Built from browser and system, so both must be declared above it.
  TPageLoader loader{browser, system};
  qint64 elapsed = 0;

  PageLoaderTest() { statusBar.Observe(loader); }

 private:
  int polls_ = 0;
};

TEST_F(PageLoaderTest, NormalLoadWalksEveryStep) {
  EXPECT_TRUE(Load());

  const std::vector<std::pair<QString, QString>> navigations{{kBlank, ""}, {kUrl, ""}};
  EXPECT_EQ(browser.navigations, navigations);
  // The blank page gets a time-out of its own, 1000 ms; only the page gets the caller's.
  EXPECT_EQ(browser.timeouts, (std::vector<quint32>{1000, 10000}));
  EXPECT_EQ(browser.writes,
            (std::vector<std::pair<QString, QString>>{{"document.body.scroll", "no"}}));
  EXPECT_EQ(statusBar.steps, QStringList({"Loading...", "Completed."}));
  EXPECT_EQ(statusBar.PanelText(1), kUrl);
  EXPECT_EQ(statusBar.updates, 2);
  // 500 pause, blank page complete at the second poll, 1000 pause, page, 1000 pause.
  EXPECT_EQ(elapsed, 500 + 200 + 1000 + 200 + 1000);
}

struct OutcomeCase {
  const char* name;
  std::function<int(int poll)> readyState;
  QStringList pageErrors;  // fired by the navigation to the page
  quint32 timeoutMs;
  bool ok;
  QString status;
  qint64 pageWaitMs;  // how long the wait for the page lasted
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class PageLoaderOutcome : public PageLoaderTest,
                          public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(PageLoaderOutcome, ResultAndStatusText) {
  const OutcomeCase& c = GetParam();
  qint64 pageWaitStart = 0;
  ScriptReadyState(c.readyState);
  OnNavigateTo(kUrl, [&] {
    pageWaitStart = system.now;
    // Errors fire inside the navigation, before the first poll. They decide the outcome but do not
    // shorten the wait: with a complete page it still lasts two polls, 200 ms.
    for (const QString& code : c.pageErrors) browser.FireNavigateError(code);
  });

  EXPECT_EQ(Load(c.timeoutMs), c.ok);
  EXPECT_EQ(statusBar.steps.last(), c.status);
  // LoadPage pauses 1000 ms after the wait, for failures too. For Error404 the clock is 1200 past
  // the navigation, which leaves 200.
  EXPECT_EQ(system.now - pageWaitStart - 1000, c.pageWaitMs);
}

// Makes a script that gives the same state at every poll.
const auto kAlways = [](int state) { return [state](int) { return state; }; };

// Polls are 100 ms apart. CompleteTwiceApart is complete at polls 1 and 3, hence 300 ms. When the
// time-out and the five-second rule fall on the same moment, as in InteractiveFiveSeconds, the
// time-out wins.
INSTANTIATE_TEST_SUITE_P(
    Table, PageLoaderOutcome,
    ::testing::Values(
        OutcomeCase{"Error404", kAlways(4), {"404"}, 10000, false, "Failed: 404", 200},
        OutcomeCase{
            "SecondErrorWins", kAlways(4), {"500", "-105"}, 10000, false, "Failed: -105", 200},
        OutcomeCase{"NeverLoaded", kAlways(1), {}, 3000, false, "Timeout.", 3000},
        // Stays interactive: counts five seconds into the wait, if the time-out allows.
        OutcomeCase{"InteractiveSixSeconds", kAlways(3), {}, 6000, true, "Completed.", 5000},
        OutcomeCase{"InteractiveFiveSeconds", kAlways(3), {}, 5000, false, "Timeout.", 5000},
        // One complete poll is enough for the five-second rule, whatever comes after.
        OutcomeCase{"CompleteOnceThenLoading",
                    [](int poll) { return poll == 1 ? 4 : 1; },
                    {},
                    10000,
                    true,
                    "Completed.",
                    5000},
        // Two complete polls need not be consecutive.
        OutcomeCase{"CompleteTwiceApart",
                    [](int poll) { return poll == 2 ? 3 : 4; },
                    {},
                    10000,
                    true,
                    "Completed.",
                    300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageLoaderTest, BlankPageErrorDoesNotCountForThePage) {
  OnNavigateTo(kBlank, [&] { browser.FireNavigateError("-3"); });
  EXPECT_TRUE(Load());
  EXPECT_EQ(statusBar.steps.last(), "Completed.");
}

TEST_F(PageLoaderTest, SlowBlankPageSkipsScrollAndPause) {
  // Ready state 3 everywhere: the blank wait times out (the five-second rule cannot fire in
  // its one second), the page counts at five seconds.
  ScriptReadyState(kAlways(3));
  EXPECT_TRUE(Load());
  EXPECT_TRUE(browser.writes.empty());
  // 7500 in all: without a completed blank page its 1000 pause is left out, while the pause after
  // the page stays.
  EXPECT_EQ(elapsed, 500 + 1000 + 5000 + 1000);
}

TEST_F(PageLoaderTest, ScrollWriteFailureIsIgnored) {
  browser.failingWrites.insert("document.body.scroll");
  EXPECT_TRUE(Load());
  EXPECT_EQ(elapsed, 2900);
}

// The text shows 2500 ms cut to 2 seconds, but the full 2500 are waited.
TEST_F(PageLoaderTest, DelayShowsWholeSecondsThenCompleted) {
  EXPECT_TRUE(Load(10000, 2500));
  EXPECT_EQ(statusBar.steps,
            QStringList({"Loading...", "Completed.", "Delay 2 sec...", "Completed."}));
  EXPECT_EQ(statusBar.updates, 3);  // the last text goes without a forced repaint
  EXPECT_EQ(elapsed, 2900 + 2500);
}

TEST_F(PageLoaderTest, FailedLoadNeverDelays) {
  OnNavigateTo(kUrl, [&] { browser.FireNavigateError("404"); });
  EXPECT_FALSE(Load(10000, 2000));
  EXPECT_EQ(statusBar.steps, QStringList({"Loading...", "Failed: 404"}));
  EXPECT_EQ(elapsed, 2900);
}

// Unlike a failed scroll write, an error from reading the ready state is not swallowed or turned
// into an outcome.
TEST_F(PageLoaderTest, ReadyStateErrorsReachTheCaller) {
  browser.readyState = []() -> int { throw BrowserError("gone"); };
  EXPECT_THROW(Load(), BrowserError);
}

TEST_F(PageLoaderTest, RotationUsesEveryAgentInTurnAndSendsItAsHeader) {
  agents = {"A", "B", "C"};
  rotate = true;
  for (int i = 0; i < 4; ++i) Load();
  EXPECT_EQ(browser.agentsSet, QStringList({"A", "B", "C", "A"}));
  EXPECT_EQ(loader.CurrentUA(), 0);
  // Each load navigates twice, so entries 0 and 1 belong to the first load and carry the same
  // agent.
  EXPECT_EQ(browser.navigations[0].second, "A");
  EXPECT_EQ(browser.navigations[1].second, "A");
  EXPECT_EQ(browser.navigations[2].second, "B");
  EXPECT_EQ(browser.navigations[3].second, "B");
}

TEST_F(PageLoaderTest, ShortenedListWrapsToTheFirstAgent) {
  agents = {"A", "B", "C"};
  rotate = true;
  for (int i = 0; i < 3; ++i) Load();
  // After three loads the index stands at 2; the next one, 3, lies past the new list and falls
  // back to 0.
  agents = {"X"};
  Load();
  EXPECT_EQ(browser.agentsSet.last(), "X");
  EXPECT_EQ(loader.CurrentUA(), 0);
}

TEST_F(PageLoaderTest, NoRotationSetsTheEngineDefaultOnEveryLoad) {
  // Two ways to have no rotation: agents listed but rotation off, and rotation on with an empty
  // list. Both report index -1.
  for (const bool rotateOn : {false, true}) {
    rotate = rotateOn;
    agents = rotateOn ? QStringList() : QStringList{"A"};
    browser.agentsSet.clear();
    browser.navigations.clear();
    Load();
    EXPECT_EQ(browser.agentsSet, QStringList({QString()}));
    EXPECT_EQ(browser.navigations.back().second, "");
    EXPECT_EQ(loader.CurrentUA(), -1);
  }
}

// Text and reason differ only where a negative code has a known name, as -102 does. The HTTP
// status is 0 unless the code is an HTTP one.
TEST(LoadStepTest, OutcomesAreWordedForTheStatusBarAndTheResults) {
  struct Case {
    TLoadOutcome outcome;
    const char* text;    // the status bar's
    const char* reason;  // a result's
    int httpStatus;
  } cases[] = {
      {{TLoadResult::Completed, ""}, "Completed.", "Completed.", 0},
      {{TLoadResult::Timeout, ""}, "Timeout.", "Timeout.", 0},
      {{TLoadResult::Abandoned, ""}, "Avandoned.", "Avandoned.", 0},
      {{TLoadResult::WaitError, ""}, "Error.", "Error.", 0},
      {{TLoadResult::NavigateError, "404"}, "Failed: 404", "Failed: 404", 404},
      {{TLoadResult::NavigateError, "-102"},
       "Failed: -102",
       "Failed: -102 ERR_CONNECTION_REFUSED",
       0},
      {{TLoadResult::NavigateError, "-9999"}, "Failed: -9999", "Failed: -9999", 0},
      {{TLoadResult::NavigateError, "renderer killed"},
       "Failed: renderer killed",
       "Failed: renderer killed",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OutcomeText(c.outcome), c.text);
    EXPECT_EQ(OutcomeReason(c.outcome), c.reason);
    EXPECT_EQ(HttpStatusOf(c.outcome), c.httpStatus);
  }
}

}  // namespace
}  // namespace vistrel
