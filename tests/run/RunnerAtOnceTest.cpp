// Runs of several pages at once and quick readiness, on scripted pages that answer from the
// event loop in real time (short times: a test takes well under a few seconds).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "FakeWaitSystem.h"
#include "ScriptedAsyncPage.h"
#include "ScriptedBrowser.h"
#include "imaging/Decoders.h"
#include "run/PageFlow.h"
#include "run/ResultsCsv.h"
#include "run/RunReport.h"
#include "run/Runner.h"

namespace vistrel {
namespace {

using testing::AsyncPageScript;
using testing::AsyncPageWorld;
using testing::FakeWaitSystem;
using testing::ScriptedAsyncPage;
using testing::ScriptedBrowser;
using testing::ScriptedPageFactory;

// Gives each entry a colour of its own, so a picture tells whose page it shows: 1 is (40, 225,
// 200), 2 is (80, 195, 20). From 7 on the casts wrap, 280 to 24, but the colours still differ.
TRGB Colour(int index) {
  return TRGB{static_cast<std::uint8_t>(40 * index), static_cast<std::uint8_t>(255 - 30 * index),
              static_cast<std::uint8_t>(index % 2 ? 200 : 20)};
}

bool operator==(TRGB a, TRGB b) { return a.R == b.R && a.G == b.G && a.B == b.B; }

class Recorder : public IRunObserver {
 public:
  QList<TEntryResult> results;
  TRunStats last;
  std::function<void(const TEntryResult&)> onFinished;
  // The result is stored before the callback runs, so a callback that counts the results includes
  // the one it was called for. The callback runs inside the runner's own notification, which is
  // how tests stop a run at an exact point.
  void EntryFinished(const TEntryResult& result) override {
    results << result;
    if (onFinished) onFinished(result);
  }
  void StatsChanged(const TRunStats& stats) override { last = stats; }
  void RunFinished(const TRunStats& stats) override { last = stats; }

  // Entries end in any order when several are under way: by line.
  QList<TEntryResult> ByLine() const {
    QList<TEntryResult> sorted = results;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
    return sorted;
  }
  // Joins line, outcome and reason into one text per entry, so that a whole run can be compared
  // with a single list.
  QStringList Outcomes() const {
    QStringList outcomes;
    for (const TEntryResult& r : ByLine())
      outcomes << QStringLiteral("%1 %2 %3").arg(r.Line).arg(OutcomeName(r.Outcome), r.Reason);
    return outcomes;
  }
};

class RunnerAtOnce : public ::testing::Test {
 protected:
  RunnerAtOnce() {
    runner.AddObserver(&recorder);
    runner.SetPageFactory(&pages);
    options.OutFolder = out.path();
    options.LoadTimeout = 2000;
    options.Format = TOutputFormat::Png;
    options.PagesAtOnce = 4;
    options.WaitMode = TWaitMode::Quick;
    options.QuietMs = 50;
  }

  // Entries a.localhost, b.localhost...; entry i is drawn in Colour(i) and loads in loadMs(i).
  void UseEntries(int count, const std::function<int(int)>& loadMs = [](int) { return 20; }) {
    // The entry is the bare host, but its script is kept under the full address, which is what the
    // page is asked to load. Lines count from 1 while colours and load times count from 0.
    for (int i = 0; i < count; ++i) {
      const QString host = QString(QChar('a' + i)) + QStringLiteral(".localhost");
      options.Entries.append({i + 1, host});
      AsyncPageScript& script = world.scripts["http://" + host];
      script.colour = Colour(i);
      script.loadMs = loadMs(i);
    }
  }

  // One test calls this twice on the same runner, so a run must leave nothing behind in it that
  // would spoil the next.
  void Run() {
    runner.Begin();
    runner.Run(options);
    runner.End();
  }

  // Navigations to pages of the list, not to the blank page before each.
  qsizetype PageNavigations() const {
    return world.navigations.size() - world.navigations.count("about:blank");
  }

  // Hidden files are listed too, so a leftover under a dotted name would not go unnoticed.
  QStringList Files(const char* subfolder) const {
    return QDir(out.filePath(subfolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  QTemporaryDir out;
  // Members are built in the order they are declared: the factory refers to the world, the loader
  // to the browser and the wait system, and the runner to the loader. Moving one of them above
  // what it refers to would hand out a reference to something not yet built.
  AsyncPageWorld world;
  ScriptedPageFactory pages{world};
  ScriptedBrowser browser;  // unused by these runs: every page comes from the factory
  FakeWaitSystem system;
  TPageLoader loader{browser, system};
  TRunner runner{browser, browser, loader};
  Recorder recorder;
  TRunOptions options;
};

TEST_F(RunnerAtOnce, FourPagesLoadAtOnceAndEachFileHoldsItsOwnPage) {
  // Later entries load faster, so they end before the earlier ones.
  UseEntries(8, [](int i) { return 400 - 45 * i; });
  Run();

  // Exactly four: more would break the limit, and fewer would mean that lanes stood idle.
  EXPECT_EQ(world.mostLoading, 4);
  ASSERT_EQ(recorder.results.size(), 8);
  const QList<TEntryResult> results = recorder.ByLine();
  for (int i = 0; i < 8; ++i) {
    const TEntryResult& result = results.at(i);
    EXPECT_EQ(result.Line, i + 1);
    EXPECT_EQ(result.Outcome, TEntryOutcome::Good) << result.Reason.toStdString();
    const TBitmap thumbnail = DecodePngFile(result.File);
    EXPECT_EQ(thumbnail.Width(), 598);  // (1200 - 4) / 2
    // The colour proves that no lane wrote its picture into another entry's file, although the
    // last entry loads in 85 ms and the first in 400.
    EXPECT_TRUE(thumbnail.Pixel(10, 10) == Colour(i)) << "entry " << i;
  }
  EXPECT_EQ(recorder.last.Good, 8);
  EXPECT_EQ(recorder.last.Processed, 8);
  EXPECT_EQ(Files("Failed"), QStringList());
}

// Every entry that finished is on disk and counted while the first one still hangs.
TEST_F(RunnerAtOnce, AHungHeadEntryHoldsBackNoFinishedRow) {
  UseEntries(8);
  // With a time-out of ten minutes this entry can end only by the stop below.
  world.scripts["http://a.localhost"].never = true;
  options.LoadTimeout = 600000;
  QList<int> rowsOnDisk;
  int countedWhenAllButTheHeadEnded = 0;
  recorder.onFinished = [&](const TEntryResult&) {
    // Seven results are all but the first entry's. The results file is read here, in the middle of
    // the run, and the stop then frees the run from the hanging page.
    if (recorder.results.size() != 7) return;
    for (const TEntryResult& row : ReadResultsCsv(TRunReport::CsvPath(out.path())))
      rowsOnDisk << row.Line;
    countedWhenAllButTheHeadEnded = runner.Stats().Processed;
    runner.RequestStop();
  };
  Run();

  // Rows are on disk in the order the entries ended, which is not fixed, so they are sorted before
  // the comparison.
  std::sort(rowsOnDisk.begin(), rowsOnDisk.end());
  EXPECT_EQ(rowsOnDisk, (QList<int>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(countedWhenAllButTheHeadEnded, 7);
  EXPECT_EQ(recorder.Outcomes().first(), "1 Stopped Stopped.");
  QFile report(TRunReport::HtmlPath(out.path()));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  const QByteArray html = report.readAll();
  EXPECT_LT(html.indexOf("id=\"line-1\""), html.indexOf("id=\"line-2\""))
      << "the report is in list order";
}

// The same pages give the same bytes whether taken one at a time in the browser or at once,
// in either wait mode; the fixed mode keeps its blank page before each entry.
TEST_F(RunnerAtOnce, ThumbnailsEqualThoseOfTheOneAtATimeRun) {
  UseEntries(3);
  options.AutoHeight = true;
  options.RemoveScrollbars = true;
  // Copied after the height and scrollbar options are set, so the runs differ only in their
  // folder, the number of pages at once and the wait mode.
  TRunOptions serial = options;
  QTemporaryDir serialOut;
  serial.OutFolder = serialOut.path();
  serial.PagesAtOnce = 1;
  serial.WaitMode = TWaitMode::Fixed;
  // The browser paints the colour scripted for the address it is on, so both ways of taking a page
  // have the same content to draw.
  browser.page = [this](int, int) { return world.scripts.value(browser.Url()).colour; };
  // The clock given to this runner reads the time of the fake wait system, the same one the loader
  // waits on.
  TRunner oneByOne{browser, browser, loader, [this] { return static_cast<quint32>(system.now); }};
  oneByOne.Begin();
  oneByOne.Run(serial);
  oneByOne.End();

  for (const TWaitMode mode : {TWaitMode::Quick, TWaitMode::Fixed}) {
    QTemporaryDir atOnceOut;
    options.OutFolder = atOnceOut.path();
    options.WaitMode = mode;
    // Emptied for each mode, since the blank pages are counted per run below: one before each of
    // the three entries.
    world.navigations.clear();
    Run();
    const QStringList names = QDir(atOnceOut.filePath("Good")).entryList(QDir::Files);
    EXPECT_EQ(names.size(), 3);
    for (const QString& name : names) {
      QFile atOnce(atOnceOut.filePath("Good/" + name)), single(serialOut.filePath("Good/" + name));
      ASSERT_TRUE(atOnce.open(QIODevice::ReadOnly) && single.open(QIODevice::ReadOnly));
      EXPECT_EQ(atOnce.readAll(), single.readAll()) << name.toStdString();
    }
    EXPECT_EQ(world.navigations.count("about:blank"), 3);
  }
}

// Entries of one host share a file name: the file holds the last of them in the list, however
// their loads end.
TEST_F(RunnerAtOnce, AFileSharedByEntriesHoldsTheLastOfThem) {
  // The later the entry, the faster it loads, from 300 ms down to 50, so earlier entries are still
  // loading when later ones are done.
  for (int i = 0; i < 6; ++i) {
    const QString url = QStringLiteral("http://same.localhost/page%1").arg(i);
    options.Entries.append({i + 1, url});
    world.scripts[url].colour = Colour(i);
    world.scripts[url].loadMs = 300 - 50 * i;
  }
  Run();

  ASSERT_EQ(Files("Good"), QStringList{"same-localhost.png"});
  const TBitmap file = DecodePngFile(out.filePath("Good/same-localhost.png"));
  // The last entry's colour, though pages before it in the list may end after it. A plain "last
  // writer wins" would leave one of theirs.
  EXPECT_TRUE(file.Pixel(10, 10) == Colour(5));
  // Sharing a file costs no entry its outcome: all six count as good.
  EXPECT_EQ(recorder.last.Good, 6);
}

TEST_F(RunnerAtOnce, FailuresRetriesAndRefusedSchemesAreFiledAsOneByOne) {
  options.Entries = {{1, "http://missing.localhost/"},
                     {2, "http://killed.localhost/"},
                     {3, "file://localhost/etc/passwd"},
                     {4, "http://flaky.localhost/"},
                     {5, ""},
                     {6, "http://fine.localhost/"},
                     {7, "http://download.localhost/"}};
  world.scripts["http://missing.localhost/"].error = "404";
  world.scripts["http://download.localhost/"].error = "download";
  // Both are set here, and the failure decides: the reason is its text as it stands, without the
  // "Failed: " put before an error.
  world.scripts["http://download.localhost/"].failure = "download";
  world.scripts["http://killed.localhost/"].failure = "renderer killed";
  int flakyLoads = 0;
  // The first load of this page fails with 500. The error is cleared as that load ends, so the one
  // retry finds a page that works.
  world.onLoaded = [&](const QString& url) {
    if (url == "http://flaky.localhost/" && ++flakyLoads == 1)
      world.scripts["http://flaky.localhost/"].error.clear();
  };
  world.scripts["http://flaky.localhost/"].error = "500";
  options.Retries = 1;
  Run();

  EXPECT_EQ(recorder.Outcomes(), (QStringList{"1 Failed Failed: 404", "2 Failed renderer killed",
                                              "3 Failed scheme not allowed", "4 Good Completed.",
                                              "6 Good Completed.", "7 Failed download"}));
  // The scheme is refused before a page is asked to go there.
  EXPECT_FALSE(world.navigations.contains("file://localhost/etc/passwd"));
  EXPECT_EQ(recorder.ByLine().at(3).Attempt, 2);
  EXPECT_EQ(Files("Failed").size(), 4);
  EXPECT_EQ(Files("Good").size(), 2);
}

TEST_F(RunnerAtOnce, StopLetsNoNewEntryStartAndReportsEveryStartedOne) {
  UseEntries(12, [](int i) { return i < 2 ? 20 : 3000; });
  recorder.onFinished = [this](const TEntryResult& result) {
    if (result.Line == 2) runner.RequestStop();
  };
  Run();

  // Lines 1 and 2 ended; 3 to 6 were under way when Stop came (5 and 6 perhaps still on the
  // blank page before them); the rest never started.
  ASSERT_EQ(recorder.results.size(), 6);
  // Results are in the order they ended, so the first two are the finished ones and the four after
  // them were stopped.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(recorder.results.at(i).Outcome, TEntryOutcome::Stopped);
  for (const QString& url : world.navigations)
    EXPECT_TRUE(url == "about:blank" || url.at(7) < 'g') << url.toStdString();
  EXPECT_EQ(Files("Good").size(), 2) << "no stopped entry leaves a file, whole or half";
  EXPECT_EQ(Files("Failed"), QStringList());
}

TEST_F(RunnerAtOnce, StopAfterInFlightLetsTheEntriesUnderWayFinish) {
  UseEntries(12, [](int i) { return i < 2 ? 20 : 300; });
  // Unlike a plain stop, this one keeps the four lanes going until their pages are done: two ended
  // entries and four under way make six.
  recorder.onFinished = [this](const TEntryResult& result) {
    if (result.Line == 2) runner.RequestStopAfterInFlight();
  };
  Run();

  ASSERT_EQ(recorder.results.size(), 6);
  for (const TEntryResult& result : recorder.results) EXPECT_EQ(result.Outcome, TEntryOutcome::Good);
  EXPECT_EQ(Files("Good").size(), 6);
}

TEST_F(RunnerAtOnce, AnOutputFolderErrorEndsTheRunAfterTheEntriesInFlight) {
  UseEntries(6);
  // The folder does not exist, and the run throws instead of creating it. End is then not reached,
  // because Run of the fixture is left by the exception.
  options.OutFolder = out.filePath("missing/deeper");
  EXPECT_THROW(Run(), std::exception);
  EXPECT_LE(PageNavigations(), 8) << "no new entry starts once the folder has failed";
}

// The quick wait, from the start of a job to its picture.
class QuickFlow : public ::testing::Test {
 protected:
  TPageShot Take(const AsyncPageScript& script, quint32 timeoutMs = 3000) {
    ScriptedAsyncPage page(world);
    return TakeOn(page, "http://page.localhost/", script, timeoutMs);
  }

  // Takes one picture on a page the caller owns, so a test can load two addresses one after the
  // other on the same page.
  TPageShot TakeOn(ScriptedAsyncPage& page, const QString& url, const AsyncPageScript& script,
                   quint32 timeoutMs) {
    world.scripts[url] = script;
    TPageFlow flow(page);
    TPageJob job;
    job.Request = {url, {}, timeoutMs};
    job.Viewport = {100, 80};
    job.Quick = true;
    job.QuietMs = 100;
    TPageShot result;
    bool done = false;
    // The callback writes into locals, so the loop below must turn until it has run; the flow has
    // to live that long too.
    flow.Start(job, [&](TPageShot shot) {
      result = std::move(shot);
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return result;
  }

  AsyncPageWorld world;
};

TEST_F(QuickFlow, ContentThatArrivesAfterTheLoadIsInThePicture) {
  AsyncPageScript late;
  // Busy for 1500 ms after the load and 100 ms of quiet fit into the time-out of 3000 ms. A
  // picture taken at the load itself would miss the late colour.
  late.busyMs = 1500;
  late.lateColour = TRGB{0, 0, 255};
  const TPageShot shot = Take(late);
  EXPECT_TRUE(shot.Loaded);
  EXPECT_TRUE(shot.Picture.Pixel(50, 40) == (TRGB{0, 0, 255}));
}

TEST_F(QuickFlow, APageThatNeverGoesQuietIsTakenAtTheTimeOutAsGood) {
  AsyncPageScript ticker;
  // A page that stays busy never gives the 100 ms of quiet. It did load, so running out of time
  // only ends the waiting and is no failure.
  ticker.busyMs = -1;
  const TPageShot shot = Take(ticker, 800);
  EXPECT_TRUE(shot.Loaded);
  EXPECT_EQ(shot.Outcome.Result, TLoadResult::Completed);
}

TEST_F(QuickFlow, AFailedLoadEndsAtOnceAndANeverEndingOneTimesOut) {
  AsyncPageScript missing;
  missing.error = "404";
  // Held for the time-out, this would outlast the test's own limit.
  const TPageShot failed = Take(missing, 3'600'000);
  EXPECT_FALSE(failed.Loaded);
  EXPECT_EQ(OutcomeReason(failed.Outcome), "Failed: 404");

  AsyncPageScript never;
  never.never = true;
  // Nothing answers, neither a page nor an error, so the 400 ms are what ends it. Here the
  // time-out is the outcome, unlike for a page that loaded and stayed busy.
  const TPageShot timedOut = Take(never, 400);
  EXPECT_EQ(timedOut.Outcome.Result, TLoadResult::Timeout);
}

// A page reused from the entry before: what never arrived is not drawn as that entry's page.
TEST_F(QuickFlow, APageThatNeverAnswersIsNotTakenForTheOneBeforeIt) {
  ScriptedAsyncPage page(world);
  AsyncPageScript red;
  red.colour = TRGB{255, 0, 0};
  // The red page must really have been shown, or the checks below would prove nothing.
  ASSERT_TRUE(TakeOn(page, "http://red.localhost/", red, 3000).Loaded);
  AsyncPageScript never;
  never.never = true;
  const TPageShot shot = TakeOn(page, "http://never.localhost/", never, 300);
  EXPECT_EQ(shot.Outcome.Result, TLoadResult::Timeout);
  EXPECT_NE(shot.FinalUrl, "http://red.localhost/");
  // White is the empty page: neither the address nor the picture of the red page may be passed on
  // as this entry's.
  EXPECT_TRUE(shot.Picture.Pixel(50, 40) == (TRGB{255, 255, 255}));
}

}  // namespace
}  // namespace vistrel

int main(int argc, char** argv) {
  // The scripted pages answer through Qt's event loop, which needs an application object. It is
  // made before the tests run and lives until they have ended.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
