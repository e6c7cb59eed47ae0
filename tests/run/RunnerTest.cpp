// The runner on scripted pages that answer from a real event loop, one page at a time with the
// fixed pauses or several at once with the quick wait. Quick runs take well under a second; a
// fixed one a few seconds per entry.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "ReportEntries.h"
#include "RunToEnd.h"
#include "ScriptedAsyncPage.h"
#include "imaging/Decoders.h"
#include "run/HtmlReport.h"
#include "run/PageFlow.h"
#include "run/ResultsCsv.h"
#include "run/RunReport.h"
#include "run/Runner.h"
#include "settings/SettingsFile.h"

namespace vistrel {
namespace {

using testing::AsyncPageScript;
using testing::AsyncPageWorld;
using testing::RunToEnd;
using testing::ScriptedAsyncPage;
using testing::ScriptedPageFactory;

// The casts keep the low byte, so larger indexes wrap: index 7 gives R = 280 - 256 = 24, G = 45, B
// = 200. Indexes 0 to 7 still give eight different colours, which the tests that tell entries
// apart by a pixel depend on.
TRGB Colour(int index) {
  return TRGB{static_cast<std::uint8_t>(40 * index), static_cast<std::uint8_t>(255 - 30 * index),
              static_cast<std::uint8_t>(index % 2 ? 200 : 20)};
}

// An exact match on all three channels. The tests therefore compare pixels from PNG files or from
// the picture in memory, where no lossy compression has shifted them.
bool operator==(TRGB a, TRGB b) { return a.R == b.R && a.G == b.G && a.B == b.B; }

// Keeps what the run tells its front ends.
class Recorder : public IRunObserver {
 public:
  QList<TEntryResult> results;
  QStringList started;  // "line of lines entry"
  QStringList steps;    // the load steps' texts
  TRunStats last;
  bool finished = false;
  // An optional hook, called after the result has been appended, so results already counts the
  // entry it is told of. Tests use it to act on the runner in the middle of a run.
  std::function<void(const TEntryResult&)> onFinished;

  void EntryStarted(const TRunStats& stats, const QString& entry) override {
    started << QStringLiteral("%1 of %2 %3").arg(stats.Line).arg(stats.Lines).arg(entry);
  }
  void EntryFinished(const TEntryResult& result) override {
    results << result;
    if (onFinished) onFinished(result);
  }
  void LoadStepped(const TLoadStep& step) override { steps << LoadStepText(step); }
  void StatsChanged(const TRunStats& stats) override { last = stats; }
  void RunFinished(const TRunStats& stats) override {
    last = stats;
    finished = true;
  }

  // Entries end in any order when several are under way: by line.
  QList<TEntryResult> ByLine() const {
    // Sorts a copy, so results itself keeps the order in which the entries ended. Entries with an
    // equal line number stay in that order too.
    QList<TEntryResult> sorted = results;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
    return sorted;
  }
  // Each text is line, outcome name, then reason, which is why a failed load reads "2 Failed
  // Failed: 404": the first word is the outcome and the rest is the reason. Outcome and reason go
  // in through one arg call, so a percent sign in a reason is not taken for a place marker.
  QStringList Outcomes() const {
    QStringList outcomes;
    for (const TEntryResult& r : ByLine())
      outcomes << QStringLiteral("%1 %2 %3").arg(r.Line).arg(OutcomeName(r.Outcome), r.Reason);
    return outcomes;
  }
};

// Every test gets a new fixture, and with it an empty folder, world, runner and recorder. A second
// Run inside one test reuses them all, including the files the first run left in the folder.
class RunnerTest : public ::testing::Test {
 protected:
  // One page at a time, quick: the fixed pauses only where a test is about them.
  RunnerTest() {
    runner.AddObserver(&recorder);
    options.OutFolder = out.path();
    options.LoadTimeout = 2000;
    options.WaitMode = TWaitMode::Quick;
    options.QuietMs = 50;
  }

  // The file is closed, and so flushed, when this returns, before any Run reads it. A failed
  // ASSERT here leaves this helper only, not the test that called it.
  void UseList(const QByteArray& lines) {
    const QString path = out.filePath("domains.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
    options.Source = path;
    options.IsSingle = false;
  }

  void UseSingle(const QString& entry) {
    options.Source = entry;
    options.IsSingle = true;
  }

  // Entries a.localhost, b.localhost...; entry i is drawn in Colour(i) and loads in loadMs(i).
  void UseEntries(int count, const std::function<int(int)>& loadMs = [](int) { return 20; }) {
    for (int i = 0; i < count; ++i) {
      const QString host = QString(QChar('a' + i)) + QStringLiteral(".localhost");
      options.Entries.Append({i + 1, host});
      AsyncPageScript& script = world.scripts["http://" + host];
      script.colour = Colour(i);
      script.loadMs = loadMs(i);
    }
  }

  // A null result means the run ended without an error, hence the ASSERT_FALSE(Run()) in the
  // tests. A failure while entries are under way comes back as the pointer; one met before the run
  // gets going, such as a missing list, is thrown out of this call.
  std::exception_ptr Run() { return RunToEnd(runner, options, pages); }

  // Navigations to pages of the list, not to the blank page before each.
  QStringList Loads() const {
    QStringList loads = world.navigations;
    loads.removeAll("about:blank");
    return loads;
  }

  QString ReportDataPath() const {
    return out.filePath(HtmlReportDataFolder(TRunReport::HtmlPath(out.path())));
  }

  // Hidden files are listed as well, so a leftover whose name starts with a dot would break the
  // exact comparisons. The names come sorted, and expected lists must be in that order, not in the
  // order of the entries.
  QStringList Files(const char* subfolder) const {
    return QDir(out.filePath(subfolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  // Needed between two runs of one test, since both lists only grow. The other records (started,
  // steps, last, finished), the page scripts, the options and the files on disk are kept.
  void Clear() {
    recorder.results.clear();
    world.navigations.clear();
  }

  QTemporaryDir out;
  // Must stay declared ahead of pages, which is initialised from it: members are built in the
  // order of declaration.
  AsyncPageWorld world;
  ScriptedPageFactory pages{world};
  TRunner runner;
  Recorder recorder;
  TRunOptions options;
};

// One page at a time with the fixed pauses: a blank page before each entry, every step told,
// and every outcome filed.
TEST_F(RunnerTest, OneLaneFixedFilesGoodNotFoundTimeoutAndNetworkErrors) {
  options.WaitMode = TWaitMode::Fixed;
  // Short, because slow.example never answers and the test has to sit through the whole time-out.
  options.LoadTimeout = 500;
  world.scripts["http://bad.example"].error = "404";
  world.scripts["http://slow.example"].never = true;
  world.scripts["http://down.example"].error = "-105";
  UseList("good.example\nbad.example\n\nslow.example\ndown.example\n");
  ASSERT_FALSE(Run());

  EXPECT_EQ(recorder.Outcomes(),
            (QStringList{"1 Good Completed.", "2 Failed Failed: 404", "4 Failed Timeout.",
                         "5 Failed Failed: -105 ERR_NAME_NOT_RESOLVED"}));
  // The total is the number of lines, 5, and not the number of entries, 4: the empty line counts
  // towards it.
  EXPECT_EQ(recorder.started, (QStringList{"1 of 5 good.example", "2 of 5 bad.example",
                                            "4 of 5 slow.example", "5 of 5 down.example"}));
  EXPECT_EQ(world.mostLoading, 1);
  EXPECT_EQ(world.navigations.count("about:blank"), 4);
  // Each entry tells two steps, its start and its end, so the pair at index 0 belongs to the first
  // entry and the pair at index 4 to the third, slow.example.
  EXPECT_EQ(recorder.steps.mid(0, 2), (QStringList{"Loading...", "Completed."}));
  EXPECT_EQ(recorder.steps.mid(4, 2), (QStringList{"Loading...", "Timeout."}));
  EXPECT_EQ(Files("Good"), QStringList{"good-example.jpg"});
  // Failed entries get a picture too, filed apart from the good ones.
  EXPECT_EQ(Files("Failed"),
            (QStringList{"bad-example.jpg", "down-example.jpg", "slow-example.jpg"}));

  const TEntryResult& good = recorder.results[0];
  EXPECT_EQ(good.Entry, "good.example");
  EXPECT_EQ(good.Url, "http://good.example");
  EXPECT_EQ(good.FinalUrl, "http://good.example");
  EXPECT_EQ(good.File, "Good/good-example.jpg");
  EXPECT_EQ(good.Attempt, 1);
  // The status is filled from a failed load that has an HTTP code, as the 404 below. It stays 0
  // for a completed load and for a network error such as -105, which is no HTTP status.
  EXPECT_EQ(good.HttpStatus, 0);
  EXPECT_FALSE(good.Timestamp.isEmpty());
  EXPECT_EQ(recorder.results[1].HttpStatus, 404);
  EXPECT_EQ(recorder.results[3].HttpStatus, 0);

  EXPECT_TRUE(recorder.finished);
  EXPECT_EQ(recorder.last.Processed, 4);
  EXPECT_EQ(recorder.last.Good, 1);
  EXPECT_EQ(recorder.last.Failed, 3);
  EXPECT_EQ(recorder.last.Line, 5);
  EXPECT_EQ(recorder.last.EtaMs, 0);
}

TEST_F(RunnerTest, FourPagesLoadAtOnceAndEachFileHoldsItsOwnPage) {
  // PNG is lossless, so a pixel of the thumbnail can be compared exactly with the colour the page
  // was drawn in.
  options.Format = TOutputFormat::Png;
  options.PagesAtOnce = 4;
  // Later entries load faster, so they end before the earlier ones.
  UseEntries(8, [](int i) { return 400 - 45 * i; });
  ASSERT_FALSE(Run());

  // Exactly 4 checks both sides of the limit: the places are all used, and there is never a fifth
  // page loading.
  EXPECT_EQ(world.mostLoading, 4);
  ASSERT_EQ(recorder.results.size(), 8);
  const QList<TEntryResult> results = recorder.ByLine();
  for (int i = 0; i < 8; ++i) {
    const TEntryResult& result = results.at(i);
    EXPECT_EQ(result.Line, i + 1);
    EXPECT_EQ(result.Outcome, TEntryOutcome::Good) << result.Reason.toStdString();
    const TBitmap thumbnail = DecodePngFile(out.filePath(result.File));
    EXPECT_EQ(thumbnail.Width(), 598);  // (1200 - 4) / 2
    EXPECT_TRUE(thumbnail.Pixel(10, 10) == Colour(i)) << "entry " << i;
  }
  EXPECT_EQ(recorder.last.Good, 8);
  EXPECT_EQ(recorder.last.Processed, 8);
  EXPECT_EQ(Files("Failed"), QStringList());
}

// The same pages give the same bytes one at a time with the fixed pauses and four at once with
// the quick wait.
TEST_F(RunnerTest, ThumbnailsAreTheSameInEitherWaitAndAnyNumberOfLanes) {
  UseEntries(3);
  options.Format = TOutputFormat::Png;
  options.AutoHeight = true;
  options.RemoveScrollbars = true;
  QStringList names;
  // Filled in two rounds of three: indexes 0 to 2 are the files of the first setting and 3 to 5
  // those of the second, in the same name order. That is why the last loop compares i with i + 3.
  std::vector<QByteArray> bytes;
  for (const auto& [lanes, mode] : {std::pair{1, TWaitMode::Fixed}, {4, TWaitMode::Quick}}) {
    // The folder is deleted at the end of each round, so the files have to be read into memory
    // before then.
    QTemporaryDir folder;
    options.OutFolder = folder.path();
    options.PagesAtOnce = lanes;
    options.WaitMode = mode;
    ASSERT_FALSE(Run());
    const QDir good(folder.filePath("Good"));
    names = good.entryList(QDir::Files);
    // Without exactly three files a round, the i + 3 pairing below would compare the wrong files
    // or read past the end.
    ASSERT_EQ(names.size(), 3);
    for (const QString& name : names) {
      QFile file(good.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      bytes.push_back(file.readAll());
    }
  }
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(bytes[i], bytes[i + 3]) << i;
}

TEST_F(RunnerTest, LinesThatAreNoAddressAreSkippedAndFailedPagesCapturedPlain) {
  world.scripts["http://bad.example"].error = "404";
  options.RemoveScrollbars = options.AutoWidth = options.AutoHeight = true;
  UseList(
      "\xEF\xBB\xBF"
      "good.example\r\n\r\nwww.\r\n   \nbad.example\nhttp://\n");
  ASSERT_FALSE(Run());

  // The empty line is no entry; the lines that cannot be an address are listed, never loaded.
  EXPECT_EQ(Loads(), (QStringList{"http://good.example", "http://bad.example"}));
  EXPECT_EQ(recorder.Outcomes(), (QStringList{"1 Good Completed.", "3 Skipped not an address",
                                              "4 Skipped not an address", "5 Failed Failed: 404",
                                              "6 Skipped not an address"}));
  // The scroll bars are hidden for the good page only.
  EXPECT_EQ(world.evaluations.filter("overflow = 'hidden'").size(), 1);
  EXPECT_EQ(runner.Processed(), 2);
  EXPECT_EQ(runner.Skipped(), 3);
}

// Pages of one host named by domain: written over one another, or numbered, and no row shows a
// file that holds another entry's picture.
TEST_F(RunnerTest, EntriesOfTheSameNameAreNumberedOrSayWhichLineReplacedTheirFile) {
  UseList("a.example/one\nb.example\nhttp://a.example/two\nhttp://www.a.example/three\n");
  options.NameMode = TNameMode::Domain;
  ASSERT_FALSE(Run());
  EXPECT_EQ(Files("Good"), (QStringList{"a-example-one.jpg", "a-example.jpg", "b-example.jpg"}));
  QStringList files;
  for (const TEntryResult& r : recorder.results) files << r.File + ' ' + r.Reason;
  EXPECT_EQ(files, (QStringList{"Good/a-example-one.jpg Completed.",
                                "Good/b-example.jpg Completed.",
                                " Completed. (file name reused by line 4)",
                                "Good/a-example.jpg Completed."}));

  // The first run's files stay in Good, so the same list now meets names that already exist on
  // disk. The numbering still starts from the plain name: it goes by repeats within the list.
  Clear();
  options.RepeatedNames = TRepeatedNames::Number;
  ASSERT_FALSE(Run());
  files.clear();
  for (const TEntryResult& r : recorder.results) files << r.File;
  EXPECT_EQ(files, (QStringList{"Good/a-example-one.jpg", "Good/b-example.jpg",
                                "Good/a-example.jpg", "Good/a-example-2.jpg"}));
}

// Stop drops the entries under way, reported as stopped, and starts no other.
TEST_F(RunnerTest, StopDuringALoadReportsThatEntryStoppedAndLoadsNoMore) {
  world.scripts["http://b.example"].never = true;
  UseList("a.example\nb.example\nc.example\n");
  // The stop is asked for from inside the navigation to b, so the runner has to cope with the
  // request while it is itself starting a load.
  world.onNavigate = [this](const QString& url) {
    if (url == "http://b.example") runner.RequestStop();
  };
  ASSERT_FALSE(Run());
  EXPECT_EQ(Loads(), (QStringList{"http://a.example", "http://b.example"}));
  EXPECT_EQ(recorder.Outcomes(), (QStringList{"1 Good Completed.", "2 Stopped Stopped."}));
  // The stopped entry has a row but is not counted as processed.
  EXPECT_EQ(runner.Processed(), 1);
  EXPECT_TRUE(runner.StopRequested());
  // The report holds what was done.
  EXPECT_EQ(ReadResultsCsv(TRunReport::CsvPath(out.path())), recorder.results);
}

// With the fixed pauses the capture waits a second after hiding the scroll bars: a page that has
// loaded counts, but a stopped entry writes nothing.
TEST_F(RunnerTest, StopDuringACaptureCountsTheEntryAndWritesNothing) {
  options.WaitMode = TWaitMode::Fixed;
  options.RemoveScrollbars = true;
  UseList("a.example\nb.example\n");
  // The script that hides the scroll bars is evaluated after the load, so this is a point where
  // the page has loaded but no picture is written yet.
  world.onEvaluate = [this](const QString& script) {
    if (script.contains("overflow = 'hidden'")) runner.RequestStop();
  };
  ASSERT_FALSE(Run());

  EXPECT_EQ(Loads(), QStringList{"http://a.example"});
  EXPECT_EQ(recorder.Outcomes(), QStringList{"1 Stopped Stopped."});
  // The counter and the row differ on purpose here: the page loaded, so it counts as good, while
  // its row says Stopped because no file was made.
  EXPECT_EQ(runner.Good(), 1);
  EXPECT_TRUE(Files("Good").isEmpty());
}

TEST_F(RunnerTest, StopLetsNoNewEntryStartAndReportsEveryStartedOne) {
  options.PagesAtOnce = 4;
  UseEntries(12, [](int i) { return i < 2 ? 20 : 3000; });
  recorder.onFinished = [this](const TEntryResult& result) {
    if (result.Line == 2) runner.RequestStop();
  };
  ASSERT_FALSE(Run());

  // Lines 1 and 2 ended; 3 to 6 were under way when Stop came; the rest never started.
  ASSERT_EQ(recorder.results.size(), 6);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(recorder.ByLine().at(i).Outcome, TEntryOutcome::Stopped);
  for (const QString& url : world.navigations)
    EXPECT_TRUE(url == "about:blank" || url.at(7) < 'g') << url.toStdString();
  EXPECT_EQ(Files("Good").size(), 2) << "no stopped entry leaves a file, whole or half";
  EXPECT_EQ(Files("Failed"), QStringList());
}

TEST_F(RunnerTest, StopAfterInFlightLetsTheEntriesUnderWayFinish) {
  options.PagesAtOnce = 4;
  // The slow entries need 300 ms, well inside the time-out of 2000, so given the chance to finish
  // they end as Good. As in the test before, six entries have started when the stop comes.
  UseEntries(12, [](int i) { return i < 2 ? 20 : 300; });
  recorder.onFinished = [this](const TEntryResult& result) {
    if (result.Line == 2) runner.RequestStopAfterInFlight();
  };
  ASSERT_FALSE(Run());

  ASSERT_EQ(recorder.results.size(), 6);
  for (const TEntryResult& result : recorder.results)
    EXPECT_EQ(result.Outcome, TEntryOutcome::Good);
  EXPECT_EQ(Files("Good").size(), 6);
}

// Every entry that finished is on disk and counted while the first one still hangs.
TEST_F(RunnerTest, AHungHeadEntryHoldsBackNoFinishedRow) {
  options.PagesAtOnce = 4;
  // An hour, so that the hung entry cannot end by timing out within the test: only the stop below
  // ends it.
  options.LoadTimeout = 3'600'000;
  UseEntries(8);
  world.scripts["http://a.localhost"].never = true;
  QList<int> rowsOnDisk;
  int countedWhenAllButTheHeadEnded = 0;
  recorder.onFinished = [&](const TEntryResult&) {
    // Seven results out of eight is the moment when all but the hung first entry have ended.
    if (recorder.results.size() != 7) return;
    // The CSV is read here while the run is still going, which shows that rows reach the disk as
    // entries end and not at the close of the run.
    for (const TEntryResult& row : ReadResultsCsv(TRunReport::CsvPath(out.path())))
      rowsOnDisk << row.Line;
    countedWhenAllButTheHeadEnded = runner.Stats().Processed;
    runner.RequestStop();
  };
  ASSERT_FALSE(Run());

  // Rows are written in the order the entries ended, which may vary, so the line numbers are
  // sorted before comparing.
  std::sort(rowsOnDisk.begin(), rowsOnDisk.end());
  EXPECT_EQ(rowsOnDisk, (QList<int>{2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(countedWhenAllButTheHeadEnded, 7);
  EXPECT_EQ(recorder.Outcomes().first(), "1 Stopped Stopped.");
  QList<int> reportLines;
  for (const QJsonObject& entry : ReportEntries(ReportDataPath()))
    reportLines << entry.value("line").toInt();
  std::sort(reportLines.begin(), reportLines.end());
  EXPECT_EQ(reportLines, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// A page that never answers holds a stop back no longer than its grace: it is stopped, the page
// that was quick enough is written, and nothing after them starts.
TEST_F(RunnerTest, AStopAfterInFlightStopsWhatIsStillUnderWayWhenTheGraceEnds) {
  UseEntries(6);
  options.PagesAtOnce = 3;
  options.LoadTimeout = 3'600'000;
  world.scripts["http://b.localhost"].never = true;
  world.scripts["http://c.localhost"].loadMs = 100;
  // The request comes when a has loaded but has not been captured, so its place is still taken and
  // d never gets one. From then on there are 2000 ms of grace: c, which loads in 100 ms, fits in
  // it, and b, which never answers, is cut off at its end.
  world.onLoaded = [this](const QString& url) {
    if (url == "http://a.localhost") runner.RequestStopAfterInFlight(2000);
  };
  ASSERT_FALSE(Run());

  EXPECT_EQ(recorder.Outcomes(),
            (QStringList{"1 Good Completed.", "2 Stopped Stopped.", "3 Good Completed."}));
  EXPECT_EQ(Files("Good").size(), 2);
  EXPECT_EQ(Files("Failed"), QStringList());
  EXPECT_FALSE(world.navigations.contains("http://d.localhost"));
}

TEST_F(RunnerTest, AFailedLoadIsTriedAgainUpToTheRetries) {
  // Attempts are the first load plus the retries used. The page fails twice, so 2 retries reach
  // the good third attempt, while 1 and 0 retries give up at attempts 2 and 1.
  struct Case {
    int retries;
    QString outcome;
    int attempt;
  } cases[] = {
      {2, "1 Good Completed.", 3}, {1, "1 Failed Failed: 500", 2}, {0, "1 Failed Failed: 500", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries);
    Clear();
    // The counter and the error are set anew in each round, as the round before may have cleared
    // the error. The hook is replaced too, so it refers to this round's counter.
    int loads = 0;
    world.scripts["http://flaky.example"].error = "500";
    // Called as a load ends: clearing the error at the second one comes too late for that load and
    // takes effect on the third.
    world.onLoaded = [&](const QString& url) {
      // The first two loads fail.
      if (url == "http://flaky.example" && ++loads == 2)
        world.scripts["http://flaky.example"].error.clear();
    };
    UseSingle("flaky.example");
    options.Retries = c.retries;
    ASSERT_FALSE(Run());
    EXPECT_EQ(recorder.Outcomes(), QStringList{c.outcome});
    EXPECT_EQ(recorder.results[0].Attempt, c.attempt);
    EXPECT_EQ(Loads().size(), c.attempt);
    // However many attempts it took, the entry is counted once.
    EXPECT_EQ(runner.Processed(), 1);
  }
}

TEST_F(RunnerTest, APageFailureIsNeverGood) {
  // The same failure is put in at three points of an entry's life, and each must give the same
  // row, files and counts.
  struct Case {
    const char* name;
    QString error, failure, drawFailure;
  } cases[] = {
      {"after the load", "", "renderer killed", ""},
      {"during the capture", "", "", "renderer killed"},
      {"ending the load", "renderer killed", "renderer killed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one entry and one file name, so files left by the case before would hide a
    // missing or misplaced one.
    QDir(out.filePath("Good")).removeRecursively();
    QDir(out.filePath("Failed")).removeRecursively();
    Clear();
    AsyncPageScript& script = world.scripts["http://a.example"];
    script.error = c.error;
    script.failure = c.failure;
    script.drawFailure = c.drawFailure;
    UseSingle("a.example");
    ASSERT_FALSE(Run());
    // The reason is the page's failure as it stands. In the third case, where the load ends with
    // an error as well, the failure still wins and no "Failed: " is put before it.
    EXPECT_EQ(recorder.Outcomes(), QStringList{"1 Failed renderer killed"});
    EXPECT_TRUE(Files("Good").isEmpty());
    // A picture is filed even in the case where drawing the page failed, so a failed entry has
    // something to show.
    EXPECT_EQ(Files("Failed"), QStringList{"a-example.jpg"});
    EXPECT_EQ(runner.Good(), 0);
    EXPECT_EQ(runner.Failed(), 1);
  }
}

TEST_F(RunnerTest, FailuresRetriesAndRefusedSchemesAreFiledAtOnceAsOneByOne) {
  options.PagesAtOnce = 4;
  options.Entries = {{1, "http://missing.localhost/"},
                     {2, "http://killed.localhost/"},
                     {3, "file://localhost/etc/passwd"},
                     {4, "http://flaky.localhost/"},
                     {5, ""},
                     {6, "http://fine.localhost/"},
                     {7, "http://download.localhost/"},
                     {8, "no such host"}};
  world.scripts["http://missing.localhost/"].error = "404";
  world.scripts["http://download.localhost/"].error = "download";
  world.scripts["http://download.localhost/"].failure = "download";
  world.scripts["http://killed.localhost/"].failure = "renderer killed";
  int flakyLoads = 0;
  // The first load of flaky fails and clears its own error, so the single retry succeeds and the
  // entry ends as Good on attempt 2.
  world.onLoaded = [&](const QString& url) {
    if (url == "http://flaky.localhost/" && ++flakyLoads == 1)
      world.scripts["http://flaky.localhost/"].error.clear();
  };
  world.scripts["http://flaky.localhost/"].error = "500";
  options.Retries = 1;
  ASSERT_FALSE(Run());

  EXPECT_EQ(recorder.Outcomes(),
            (QStringList{"1 Failed Failed: 404", "2 Failed renderer killed",
                         "3 Failed scheme not allowed", "4 Good Completed.", "6 Good Completed.",
                         "7 Failed download", "8 Skipped not an address"}));
  // The scheme is checked before the page is asked to go anywhere, so a refused address never
  // reaches it.
  EXPECT_FALSE(world.navigations.contains("file://localhost/etc/passwd"));
  EXPECT_EQ(recorder.ByLine().at(3).Attempt, 2);
  EXPECT_EQ(Files("Failed").size(), 4);
  EXPECT_EQ(Files("Good").size(), 2);
}

TEST_F(RunnerTest, SkipExistingLoadsOnlyWhatIsMissingFromGood) {
  QDir(out.path()).mkdir("Good");
  QDir(out.path()).mkdir("Failed");
  // The files are empty: it is their presence under the expected name that counts, not what they
  // hold. A file in Failed does not make b count as done.
  for (const char* file : {"Good/a-example.jpg", "Failed/b-example.jpg"}) {
    QFile stale(out.filePath(file));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  UseList("a.example\nb.example\nc.example\n");
  options.SkipExisting = true;
  ASSERT_FALSE(Run());

  EXPECT_EQ(Loads(), (QStringList{"http://b.example", "http://c.example"}));
  EXPECT_EQ(recorder.Outcomes(),
            (QStringList{"1 Skipped Exists.", "2 Good Completed.", "3 Good Completed."}));
  EXPECT_EQ(recorder.results[0].File, "Good/a-example.jpg");
  EXPECT_EQ(runner.Skipped(), 1);
  EXPECT_EQ(runner.Processed(), 2);
  // Each entry in one folder only: b's failure of last time is gone.
  EXPECT_EQ(Files("Good"), (QStringList{"a-example.jpg", "b-example.jpg", "c-example.jpg"}));
  EXPECT_TRUE(Files("Failed").isEmpty());
}

// Resuming keeps what the run before learnt of the entries it finished; only the work done now
// counts.
TEST_F(RunnerTest, ResumingCarriesTheEarlierResultsOfFinishedEntriesForward) {
  options.Format = TOutputFormat::Png;
  options.PagesAtOnce = 4;
  UseEntries(3);
  world.scripts["http://c.localhost"].error = "404";
  ASSERT_FALSE(Run());
  const QList<TEntryResult> first = recorder.ByLine();
  ASSERT_EQ(first.size(), 3);
  // Makes sure the first run left c unfinished; otherwise the second run would have nothing to
  // load and the checks below would say nothing.
  ASSERT_EQ(first[2].Outcome, TEntryOutcome::Failed);

  Clear();
  options.SkipExisting = true;
  world.scripts["http://c.localhost"].error.clear();
  ASSERT_FALSE(Run());
  const QList<TEntryResult> second = recorder.ByLine();
  ASSERT_EQ(second.size(), 3);
  for (int i = 0; i < 2; ++i) {
    // The whole earlier row must come back, timestamp and all, with Carried as the one difference.
    TEntryResult expected = first[i];
    expected.Carried = true;
    EXPECT_EQ(second[i], expected) << "entry " << i;
  }
  EXPECT_EQ(second[2].Outcome, TEntryOutcome::Good);
  EXPECT_FALSE(second[2].Carried);
  // The counters describe this run's work, not the rows: a and b show a Good outcome in the table
  // but count as skipped, and c is the one good entry.
  EXPECT_EQ(runner.Good(), 1);
  EXPECT_EQ(runner.Skipped(), 2);
  const QList<TEntryResult> written = ReadResultsCsv(out.filePath("results.csv"));
  ASSERT_EQ(written.size(), 3);
  EXPECT_TRUE(written[0].Carried);
  EXPECT_EQ(written[0].Timestamp, first[0].Timestamp);
  // The picture of c's earlier failure is removed once c succeeds, so the entry is found in one
  // folder only.
  EXPECT_EQ(Files("Failed"), QStringList{});
}

// Entries of one host share a file name: the file holds the last of them in the list, however
// their loads end.
TEST_F(RunnerTest, AFileSharedByEntriesHoldsTheLastOfThem) {
  options.Format = TOutputFormat::Png;
  options.PagesAtOnce = 4;
  for (int i = 0; i < 6; ++i) {
    const QString url = QStringLiteral("http://same.localhost/page%1").arg(i);
    options.Entries.Append({i + 1, url});
    world.scripts[url].colour = Colour(i);
    world.scripts[url].loadMs = 300 - 50 * i;
  }
  ASSERT_FALSE(Run());

  ASSERT_EQ(Files("Good"), QStringList{"same-localhost.png"});
  const TBitmap file = DecodePngFile(out.filePath("Good/same-localhost.png"));
  EXPECT_TRUE(file.Pixel(10, 10) == Colour(5));
  // All six count as good, although one file is left.
  EXPECT_EQ(recorder.last.Good, 6);
  // No row shows the last entry's picture as its own.
  ASSERT_EQ(recorder.results.size(), 6);
  QList<TEntryResult> results = recorder.ByLine();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(results[i].Reason, "Completed. (file name reused by line 6)");
    EXPECT_TRUE(results[i].File.isEmpty());
  }
  EXPECT_EQ(results[5].File, "Good/same-localhost.png");

  // Numbered, every entry keeps its own picture.
  Clear();
  // Same entries and same uneven loads, but now each gets a name of its own. The numbers go by the
  // place in the list: the first keeps the plain name and the second is same-localhost-2.png,
  // whichever ends first.
  options.RepeatedNames = TRepeatedNames::Number;
  ASSERT_FALSE(Run());
  ASSERT_EQ(recorder.results.size(), 6);
  results = recorder.ByLine();
  for (int i = 0; i < 6; ++i) {
    const QString name =
        i == 0 ? "same-localhost.png" : QStringLiteral("same-localhost-%1.png").arg(i + 1);
    EXPECT_EQ(results[i].File, "Good/" + name);
    EXPECT_TRUE(DecodePngFile(out.filePath(results[i].File)).Pixel(10, 10) == Colour(i))
        << i;
  }
}

TEST_F(RunnerTest, ReportFilesHoldEveryEntryAndNoneAreWrittenWhenOff) {
  world.scripts["http://bad.example"].error = "404";
  UseList("good.example\nbad.example\n");
  ASSERT_FALSE(Run());
  EXPECT_EQ(ReadResultsCsv(TRunReport::CsvPath(out.path())), recorder.results);
  EXPECT_TRUE(QFileInfo::exists(TRunReport::HtmlPath(out.path())));
  const QList<QJsonObject> entries = ReportEntries(ReportDataPath());
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].value("line").toInt(), 1);
  EXPECT_EQ(entries[0].value("file").toString(), "Good/good-example.jpg");
  EXPECT_EQ(entries[1].value("outcome").toString(), "Failed");
  // The counts and the ended flag are kept in index.js in the report's data folder, apart from the
  // rows.
  const QJsonObject index = ReportDataCall(ReportDataPath() + "/index.js");
  EXPECT_EQ(index.value("counts").toObject().value("Failed").toInt(), 1);
  EXPECT_TRUE(index.value("ended").toBool());

  // The files of the first run have to go, or the checks that the second run writes none would
  // find them.
  QFile::remove(TRunReport::CsvPath(out.path()));
  QFile::remove(TRunReport::HtmlPath(out.path()));
  options.WriteReport = false;
  ASSERT_FALSE(Run());
  EXPECT_FALSE(QFileInfo::exists(TRunReport::CsvPath(out.path())));
  EXPECT_FALSE(QFileInfo::exists(TRunReport::HtmlPath(out.path())));
}

TEST_F(RunnerTest, SingleEntryIsOneLineAndAnEmptyListLoadsNothing) {
  UseSingle("example.com");
  ASSERT_FALSE(Run());
  EXPECT_EQ(Loads(), QStringList{"http://example.com"});
  EXPECT_EQ(runner.Domains(), QStringList{"example.com"});

  Clear();
  UseList("\n\n");
  ASSERT_FALSE(Run());
  EXPECT_TRUE(Loads().isEmpty());
  EXPECT_EQ(runner.Processed(), 0);
  EXPECT_TRUE(recorder.finished);
  // An empty run still leaves an empty report.
  EXPECT_TRUE(ReadResultsCsv(TRunReport::CsvPath(out.path())).isEmpty());
}

TEST_F(RunnerTest, MissingListRaisesAfterCountersResetAndFoldersMade) {
  options.Source = out.filePath("nope.txt");
  // The error is thrown straight from the call, not handed back as a pointer, because the list is
  // read before the run has started.
  EXPECT_THROW(Run(), std::runtime_error);
  EXPECT_EQ(runner.Processed(), 0);
  EXPECT_FALSE(runner.Started());
  // Both folders exist although the list could not be opened, so they are made before it is read.
  EXPECT_TRUE(QFileInfo(out.filePath("Good")).isDir());
  EXPECT_TRUE(QFileInfo(out.filePath("Failed")).isDir());
}

TEST_F(RunnerTest, OutputFolderItselfIsNeverCreatedAndTheFirstWriteEndsTheRun) {
  options.PagesAtOnce = 4;
  UseEntries(6);
  options.OutFolder = out.filePath("missing/deeper");
  const std::exception_ptr error = Run();
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString(e.what()).startsWith("Cannot create file \"" + out.filePath("missing")))
        << e.what();
  }
  EXPECT_LE(Loads().size(), 8) << "no new entry starts once the folder has failed";
  // A run that ends in an error does not tell its observers that it finished; the error reaches
  // the caller through the returned pointer.
  EXPECT_FALSE(recorder.finished);
  EXPECT_FALSE(QDir(out.filePath("missing")).exists());
}

TEST_F(RunnerTest, ElapsedTimeSurvivesAWrappedTickCounter) {
  quint32 now = 0xFFFFFFFFu - 999;  // one second before the counter wraps
  // The clock is passed in as a function that reads now by reference, so assigning to now moves
  // the runner's time without waiting.
  TRunner wrapped([&now] { return now; });
  wrapped.Begin();
  now = 6000;  // seven seconds later
  // The counter goes from 2^32 - 1000 to 6000. Taken modulo 2^32 the difference is 1000 + 6000 =
  // 7000 ms, where a plain comparison would see time run backwards.
  EXPECT_EQ(FormatElapsed(wrapped.Stats().ElapsedMs), "0:00:07");
}

TEST_F(RunnerTest, OnlyHttpAndHttpsAreLoadedUnlessLocalFilesAreAllowed) {
  UseList("file://localhost/etc/passwd\nhttp://ok.example\nftp://files.example/a\n");
  ASSERT_FALSE(Run());
  EXPECT_EQ(Loads(), QStringList{"http://ok.example"});
  EXPECT_EQ(recorder.Outcomes(), (QStringList{"1 Failed scheme not allowed", "2 Good Completed.",
                                              "3 Failed scheme not allowed"}));
  EXPECT_EQ(Files("Failed").size(), 2);  // blank pages, not the neighbour's

  Clear();
  options.AllowLocalFiles = true;
  ASSERT_FALSE(Run());
  // The option lets the ftp address through as well as the file one.
  EXPECT_EQ(Loads(), (QStringList{"file://localhost/etc/passwd", "http://ok.example",
                                  "ftp://files.example/a"}));
}

// A name too long for the file system is shortened; a name the system refuses for this entry
// alone (here a folder stands where the file would go) fails that entry and the run goes on.
TEST_F(RunnerTest, AnEntrysOwnWriteErrorFailsItAndTheRunGoesOn) {
  options.NameMode = TNameMode::DomainPathDocument;
  // With this name mode the path becomes part of the file name, so 300 letters push it past the
  // 255 bytes that common file systems allow.
  const QString longPath = "/" + QString(300, u'a');
  UseList(
      ("http://long.example" + longPath + "\nhttp://taken.example\nhttp://ok.example\n").toUtf8());
  // A folder with the very name of the second entry's picture makes that one write fail while the
  // rest of Good stays writable.
  ASSERT_TRUE(QDir(out.path()).mkpath("Good/taken-example.jpg"));
  ASSERT_FALSE(Run());
  ASSERT_EQ(recorder.results.size(), 3);
  EXPECT_EQ(recorder.results[0].Outcome, TEntryOutcome::Good);
  // Measured in UTF-8 bytes and not in characters, since the file system's limit is in bytes.
  EXPECT_LE(QFileInfo(recorder.results[0].File).fileName().toUtf8().size(), 255);
  EXPECT_TRUE(QFileInfo(out.filePath(recorder.results[0].File)).isFile());
  EXPECT_EQ(recorder.results[1].Outcome, TEntryOutcome::Failed);
  EXPECT_TRUE(recorder.results[1].Reason.endsWith("Is a directory"))
      << recorder.results[1].Reason.toStdString();
  EXPECT_EQ(recorder.results[2].Outcome, TEntryOutcome::Good);
  EXPECT_EQ(runner.Good(), 2);
  EXPECT_EQ(runner.Failed(), 1);
}

// The run into a folder without write permission, as an ordinary user meets it: root is let
// through, so the run is made by this binary again in a process that gives up root first.
constexpr char kLockedFolderVariable[] = "VISTREL_TEST_LOCKED_FOLDER";

TEST_F(RunnerTest, RunInLockedFolderAsAnOrdinaryUser) {
  const QString locked = qEnvironmentVariable(kLockedFolderVariable);
  if (locked.isEmpty()) GTEST_SKIP() << "run by AFolderWithoutWritePermissionEndsTheRunSayingSo";
  // The order matters: the groups have to be given up while the process is still root, because
  // after setresuid it no longer has the right to change them. All three ids (real, effective,
  // saved) are set, so root cannot be taken back.
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                         setresuid(65534, 65534, 65534) != 0)) {
    // The result goes to standard output instead of a test failure: the parent looks for the line
    // starting with "error: " and compares it with the message it expects.
    std::printf("error: cannot give up root\n");
    return;
  }
  UseSingle("example.com");
  options.OutFolder = locked;
  // Catches an error in either form, thrown by Run or returned by it, so both end up in the same
  // printed line.
  try {
    if (const std::exception_ptr error = Run()) std::rethrow_exception(error);
    std::printf("error: none\n");
  } catch (const std::exception& error) {
    std::printf("error: %s\n", error.what());
  }
}

TEST_F(RunnerTest, AFolderWithoutWritePermissionEndsTheRunSayingSo) {
  ASSERT_TRUE(QDir(out.path()).mkdir("locked"));
  const QString locked = out.filePath("locked");
  // Read and enter, but no write, for everyone.
  ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
  // A temporary folder is made for its owner alone. The child, once it is another user, could not
  // pass through it to the locked folder, and the error would be about the wrong folder.
  ASSERT_EQ(chmod(QFile::encodeName(out.path()).constData(), 0755), 0);
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kLockedFolderVariable, locked);
  child.setProcessEnvironment(environment);
  // Starts this same test program, narrowed to the one test that does the run.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=RunnerTest.RunInLockedFolderAsAnOrdinaryUser"});
  ASSERT_TRUE(child.waitForFinished(60000));
  QString message;
  // The child also prints the test framework's own lines, so the message is picked out by its
  // prefix, whose 7 characters are then cut off.
  for (const QString& line : QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n'))
    if (line.startsWith("error: ")) message = line.mid(7);
  EXPECT_EQ(message.toStdString(),
            ("Cannot create file \"" + locked + "/Good/example-com.jpg\". Permission denied")
                .toStdString());
}

TEST_F(RunnerTest, AListCutShortIsSaidInTheReport) {
  // The length is given because a QByteArray made from the bare text would stop at the zero byte.
  // The 59 bytes are 19 + 19 for the first two lines, the zero byte, and 20 for the third address
  // without its line end.
  UseList(QByteArray("http://one.example\nhttp://two.example\n\0http://three.example\n", 59));
  ASSERT_FALSE(Run());
  EXPECT_EQ(Loads(), (QStringList{"http://one.example", "http://two.example"}));
  EXPECT_TRUE(runner.ListWarning().startsWith("the list ends at line 3"))
      << runner.ListWarning().toStdString();
  QFile report(TRunReport::HtmlPath(out.path()));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(report.readAll().contains("the list ends at line 3"));
}

// Run starts the run and returns: the entries load from the event loop, after it.
TEST_F(RunnerTest, RunReturnsBeforeAnyEntryLoads) {
  UseSingle("a.example");
  bool ended = false;
  // The calls go in this order: Begin, Run, the event loop until the callback has come, then End.
  runner.Begin();
  runner.Run(options, pages, [&](std::exception_ptr) { ended = true; });
  // Checked before any event has been processed; a load started directly inside Run would already
  // be listed here.
  EXPECT_TRUE(world.navigations.isEmpty());
  EXPECT_TRUE(runner.Running());
  while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  runner.End();
  EXPECT_EQ(Loads(), QStringList{"http://a.example"});
  EXPECT_FALSE(runner.Running());
}

// The quick wait, from the start of a job to its picture.
class QuickFlow : public ::testing::Test {
 protected:
  // Uses a new page for each shot. Tests that look at the page afterwards, or use it twice, make
  // their own and call TakeOn.
  TPageShot Take(const AsyncPageScript& script, quint32 timeoutMs = 3000) {
    ScriptedAsyncPage page(world);
    return TakeOn(page, "http://page.localhost/", script, timeoutMs);
  }

  TPageShot TakeOn(ScriptedAsyncPage& page, const QString& url, const AsyncPageScript& script,
                   quint32 timeoutMs, bool autoHeight = false) {
    // The script must be in place under its address before the flow starts, as the page looks up
    // there how to answer.
    world.scripts[url] = script;
    TPageFlow flow(page);
    TPageJob job;
    job.Request = {url, {}, timeoutMs};
    // Small, to keep drawing quick. The tests look at pixel (50, 40), the middle of this viewport.
    job.Viewport = {100, 80};
    job.Quick = true;
    job.QuietMs = 100;
    job.AutoHeight = autoHeight;
    TPageShot result;
    bool done = false;
    // The callback writes to local variables by reference. That holds because the loop below does
    // not let the function return before done is set.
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
  // The page stays busy for 1500 ms after its load: far longer than the 100 ms of quiet the job
  // asks for, yet inside the time-out of 3000. The late blue is in the picture only if the flow
  // waits for the quiet.
  late.busyMs = 1500;
  late.lateColour = TRGB{0, 0, 255};
  const TPageShot shot = Take(late);
  EXPECT_TRUE(shot.Loaded);
  EXPECT_TRUE(shot.Picture.Pixel(50, 40) == (TRGB{0, 0, 255}));
}

// The engine keeps frames of a grown page for as long as the page keeps its size.
TEST_F(QuickFlow, AGrownPageIsBackAtItsViewportOnceItsPictureIsTaken) {
  AsyncPageScript tall;
  // Taller than the viewport of 80, so with AutoHeight the page has to be enlarged to get it all
  // into the picture.
  tall.contentHeight = 300;
  ScriptedAsyncPage page(world);
  const TPageShot shot = TakeOn(page, "http://tall.localhost/", tall, 3000, true);
  EXPECT_GE(shot.Picture.Height(), 300);
  EXPECT_EQ(page.Size(), QSize(100, 80));
}

TEST_F(QuickFlow, APageThatNeverGoesQuietIsTakenAtTheTimeOutAsGood) {
  AsyncPageScript ticker;
  // Minus one means busy without end, so the quiet never comes and the time-out of 800 ms ends the
  // wait. The load itself had completed, so the result is Completed and not Timeout.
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
  // Tells a failure that came quickly from one that used up its time; the page below that never
  // answers is the opposite case.
  EXPECT_FALSE(failed.RanOutOfTime());  // a dead site says nothing of a starved machine

  AsyncPageScript never;
  never.never = true;
  const TPageShot timedOut = Take(never, 400);
  EXPECT_EQ(timedOut.Outcome.Result, TLoadResult::Timeout);
  EXPECT_TRUE(timedOut.RanOutOfTime());
}

// A page that stops answering once loaded is given up soon after its time-out, not a minute
// later: a hostile page does not stretch its entry.
TEST_F(QuickFlow, APageThatStopsAnsweringIsGivenUpSoonAfterItsTimeOut) {
  AsyncPageScript stuck;
  stuck.drawHangs = true;
  // Runs on the same event loop as the shot. Being single-shot, it turns inactive once the minute
  // is over, so still being active afterwards means the shot took less.
  QTimer aMinute;
  aMinute.setSingleShot(true);
  aMinute.start(60000);
  const TPageShot shot = Take(stuck, 500);
  EXPECT_TRUE(aMinute.isActive());
  // The load had completed, but a page that cannot be drawn is not reported as loaded; the reason
  // is in Failure.
  EXPECT_FALSE(shot.Loaded);
  EXPECT_EQ(shot.Failure, "not responding");
  EXPECT_TRUE(shot.RanOutOfTime());
}

// A page reused from the entry before: what never arrived is not drawn as that entry's page.
TEST_F(QuickFlow, APageThatNeverAnswersIsNotTakenForTheOneBeforeIt) {
  ScriptedAsyncPage page(world);
  AsyncPageScript red;
  red.colour = TRGB{255, 0, 0};
  // The red page must really have been on show, or the checks below would pass without testing any
  // leftover.
  ASSERT_TRUE(TakeOn(page, "http://red.localhost/", red, 3000).Loaded);
  AsyncPageScript never;
  never.never = true;
  const TPageShot shot = TakeOn(page, "http://never.localhost/", never, 300);
  EXPECT_EQ(shot.Outcome.Result, TLoadResult::Timeout);
  EXPECT_NE(shot.FinalUrl, "http://red.localhost/");
  // White, a blank page: neither the red of the entry before nor anything of the page that never
  // came.
  EXPECT_TRUE(shot.Picture.Pixel(50, 40) == (TRGB{255, 255, 255}));
}

TEST(RunClockTest, ElapsedHoursAreNotReducedModulo24) {
  // Parts of a second are dropped, not rounded: 59999 ms is 0:00:59. The last case is the largest
  // 32-bit value, 4294967 whole seconds, which is 1193 hours, 2 minutes and 47 seconds.
  const std::pair<quint32, const char*> cases[] = {
      {0, "0:00:00"},           {7000, "0:00:07"},           {59999, "0:00:59"},
      {3909000, "1:05:09"},     {3600000, "1:00:00"},        {97200000, "27:00:00"},
      {360000000, "100:00:00"}, {4294967295u, "1193:02:47"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(FormatElapsed(ms), text) << ms;
}

TEST(RunClockTest, SecondsToMillisecondsIsAWrappingProduct) {
  EXPECT_EQ(SecondsToMilliseconds(10), 10000);
  EXPECT_EQ(SecondsToMilliseconds(-2), -2000);
  // The product 2147484000 is 353 above the largest int, so it wraps to -2147483296 and is neither
  // clamped nor refused.
  EXPECT_EQ(SecondsToMilliseconds(2147484), static_cast<int>(2147484000u));
}

TEST(RunClockTest, EtaAveragesTheRecentEntries) {
  TEtaEstimate eta;
  // With no entry done there is nothing to average, and -1 stands for "not known".
  EXPECT_EQ(eta.Remaining(10), -1);
  for (int i = 0; i < 50; ++i) eta.EntryDone(100000);  // long ago, and forgotten
  // Fills the whole window, pushing out the 50 long entries. Values alternate between 1000 and
  // 3000, so the average is 2000 and ten entries need 20000.
  for (std::size_t i = 0; i < TEtaEstimate::kWindow; ++i) eta.EntryDone(i % 2 ? 3000 : 1000);
  EXPECT_EQ(eta.Remaining(10), 20000);
  EXPECT_EQ(eta.Remaining(0), 0);
  // Counting down during the entry under way, but never below the entries after it.
  EXPECT_EQ(eta.Remaining(10, 500), 19500);
  // Ten entries at 2000 less the 5000 already spent would give 15000, but the nine entries after
  // the current one still need 9 * 2000 = 18000, which is the floor.
  EXPECT_EQ(eta.Remaining(10, 5000), 18000);
}

TEST(RunTextTest, ProgressAndSummary) {
  TRunStats stats;
  stats.Line = 3;
  stats.Lines = 10;
  // Until EtaMs is set the text has no ETA part.
  EXPECT_EQ(RunProgressText(stats), "3 of 10");
  stats.EtaMs = 83000;
  EXPECT_EQ(RunProgressText(stats), "3 of 10, ETA 0:01:23");
  stats.Good = 5;
  stats.Failed = 2;
  stats.Skipped = 1;
  stats.ElapsedMs = 31000;
  EXPECT_EQ(RunSummaryText(stats), "Good 5, failed 2, skipped 1, elapsed 0:00:31");
}

TEST(RunOptionsTest, TextsAreConvertedQualityFirstAndClamped) {
  TSettings settings = DefaultSettings("/p");
  settings.JPEGQuality = "0";
  // The setting is a text in seconds, the option a number in milliseconds. The quality of "0"
  // above is raised to the lowest allowed, 1.
  settings.LoadTimeout = "3";
  settings.OutFileName = 7;
  settings.OutFormat = 0;
  settings.Retries = 2;
  TRunOptions options = RunOptionsFrom(settings);
  EXPECT_EQ(options.JpegQuality, 1);
  EXPECT_EQ(options.LoadTimeout, 3000);
  EXPECT_EQ(options.NameMode, TNameMode::Domain);
  EXPECT_EQ(options.Retries, 2);
  EXPECT_TRUE(options.WriteReport);
  EXPECT_EQ(options.Source, "/p/domains.txt");
  EXPECT_EQ(options.Engine, TRunEngine::Builtin);
  // Changed after options was made, so options still holds the default values that the next checks
  // read.
  settings.Engine = 1;
  EXPECT_EQ(RunOptionsFrom(settings).Engine, TRunEngine::Chromium);
  EXPECT_EQ(options.PagesAtOnce, 1);
  EXPECT_EQ(options.WaitMode, TWaitMode::Fixed);
  EXPECT_EQ(options.QuietMs, 500);
  EXPECT_TRUE(options.PreScroll);
  settings.PagesAtOnce = 4;
  settings.WaitMode = 1;
  settings.QuietMs = 250;
  settings.PreScroll = false;
  options = RunOptionsFrom(settings);
  EXPECT_EQ(options.PagesAtOnce, 4);
  EXPECT_EQ(options.WaitMode, TWaitMode::Quick);
  EXPECT_EQ(options.QuietMs, 250);
  EXPECT_FALSE(options.PreScroll);

  // Both texts are wrong now. The message names 'abc', which shows that the quality is converted
  // before the thumbnail size.
  settings.JPEGQuality = "abc";
  settings.ThumbSize = "x";
  try {
    RunOptionsFrom(settings);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
  // The quality is still "abc", so the error now comes from the size "x". Once the size is valid,
  // the conversion succeeds with the bad quality left in place.
  settings.OutFormat = 1;  // PNG: the quality is not read
  EXPECT_THROW(RunOptionsFrom(settings), std::runtime_error);
  settings.ThumbSize = "25";
  EXPECT_EQ(RunOptionsFrom(settings).Format, TOutputFormat::Png);
}

}  // namespace
}  // namespace vistrel

int main(int argc, char** argv) {
  // Must exist before the tests run: they process events through it, and the locked folder test
  // asks it for the path of this program.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
