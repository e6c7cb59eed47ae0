// The runner on the scripted browser, with a clock that moves only when a wait sleeps.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include "FakeWaitSystem.h"
#include "ScriptedBrowser.h"
#include "run/ResultsCsv.h"
#include "run/RunReport.h"
#include "run/Runner.h"
#include "settings/SettingsFile.h"

namespace vistrel {
namespace {

using testing::FakeWaitSystem;
using testing::ScriptedBrowser;

// Keeps what the run tells its front ends.
class RecordingObserver : public IRunObserver {
 public:
  QList<TEntryResult> results;
  QStringList started;  // "line of lines entry"
  TRunStats last;
  bool finished = false;

  void EntryStarted(const TRunStats& stats, const QString& entry) override {
    started << QStringLiteral("%1 of %2 %3").arg(stats.Line).arg(stats.Lines).arg(entry);
  }
  void EntryFinished(const TEntryResult& result) override { results << result; }
  void StatsChanged(const TRunStats& stats) override { last = stats; }
  void RunFinished(const TRunStats& stats) override {
    last = stats;
    finished = true;
  }
};

// How a scripted page behaves, by URL; unlisted pages load.
struct PageScript {
  QString error;       // fired as the navigation error, e.g. "404"
  bool never = false;  // never gets past loading, so the wait times out
  int failures = 0;    // the first loads fail with "500"
};

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() {
    browser.readyState = [this] { return Script(Current()).never ? 1 : 4; };
    browser.onNavigate = [this] {
      const QString url = Current();
      if (url == "about:blank") return;
      loads << url;
      PageScript& page = pages[url];
      if (page.failures > 0) {
        --page.failures;
        browser.FireNavigateError("500");
      } else if (!page.error.isEmpty()) {
        browser.FireNavigateError(page.error);
      }
      if (duringLoad) duringLoad(url);
    };
    runner.AddObserver(&observer);
    options.OutFolder = out.path();
    options.LoadTimeout = 2000;
  }

  QString Current() const { return browser.navigations.back().first; }
  PageScript Script(const QString& url) const {
    const auto it = pages.find(url);
    return it == pages.end() ? PageScript() : it->second;
  }

  void UseList(const QByteArray& lines) {
    const QString path = out.filePath("domains.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines);
    options.Source = path;
    options.IsSingle = false;
  }

  void Run() {
    runner.Begin();
    runner.Run(options);
    runner.End();
  }

  QStringList Files(const char* subfolder) const {
    return QDir(out.filePath(subfolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }

  QStringList Outcomes() const {
    QStringList outcomes;
    for (const TEntryResult& r : observer.results) {
      outcomes << QStringLiteral("%1 %2 %3").arg(r.Line).arg(OutcomeName(r.Outcome), r.Reason);
    }
    return outcomes;
  }

  QTemporaryDir out;
  FakeWaitSystem system;
  ScriptedBrowser browser;
  TPageLoader loader{browser, system};
  TRunner runner{browser, browser, loader, [this] { return static_cast<quint32>(system.now); }};
  RecordingObserver observer;
  TRunOptions options;
  std::map<QString, PageScript> pages;
  QStringList loads;
  std::function<void(const QString& url)> duringLoad;
};

TEST_F(RunnerTest, GoodNotFoundAndTimeoutEachGiveAResultAndAFile) {
  pages["http://bad.example"].error = "404";
  pages["http://slow.example"].never = true;
  pages["http://down.example"].error = "-105";
  UseList("good.example\nbad.example\n\nslow.example\ndown.example\n");
  Run();

  EXPECT_EQ(Outcomes(),
            (QStringList{"1 Good Completed.", "2 Failed Failed: 404", "4 Failed Timeout.",
                         "5 Failed Failed: -105 ERR_NAME_NOT_RESOLVED"}));
  EXPECT_EQ(observer.started, (QStringList{"1 of 5 good.example", "2 of 5 bad.example",
                                           "4 of 5 slow.example", "5 of 5 down.example"}));
  EXPECT_EQ(Files("Good"), QStringList{"good-example.jpg"});
  EXPECT_EQ(Files("Failed"),
            (QStringList{"bad-example.jpg", "down-example.jpg", "slow-example.jpg"}));

  const TEntryResult& good = observer.results[0];
  EXPECT_EQ(good.Entry, "good.example");
  EXPECT_EQ(good.Url, "http://good.example");
  EXPECT_EQ(good.FinalUrl, "http://good.example");
  EXPECT_EQ(good.File, "Good/good-example.jpg");
  EXPECT_EQ(good.Attempt, 1);
  EXPECT_EQ(good.HttpStatus, 0);
  // The loader's own pauses: 500, blank page 200 + 1000, page 200, 1000.
  EXPECT_EQ(good.LoadMs, 2900);
  EXPECT_EQ(good.TotalMs, good.LoadMs + good.CaptureMs);
  EXPECT_FALSE(good.Timestamp.isEmpty());
  EXPECT_EQ(observer.results[1].HttpStatus, 404);
  EXPECT_EQ(observer.results[3].HttpStatus, 0);
  EXPECT_EQ(observer.results[2].LoadMs, 500 + 1200 + 2000 + 1000);

  EXPECT_TRUE(observer.finished);
  EXPECT_EQ(observer.last.Processed, 4);
  EXPECT_EQ(observer.last.Good, 1);
  EXPECT_EQ(observer.last.Failed, 3);
  EXPECT_EQ(observer.last.Line, 5);
  EXPECT_EQ(observer.last.EtaMs, 0);
  // Every entry loaded at the page size, with no user agent of its own.
  for (quint32 timeout : browser.timeouts) EXPECT_TRUE(timeout == 1000 || timeout == 2000);
}

TEST_F(RunnerTest, EmptyAndHostlessLinesAreSkippedAndFailedPagesCapturedPlain) {
  pages["http://bad.example"].error = "404";
  options.RemoveScrollbars = options.AutoWidth = options.AutoHeight = true;
  UseList(
      "\xEF\xBB\xBF"
      "good.example\r\n\r\nwww.\r\n   \nbad.example\nhttp://\n");
  Run();

  // The line of blanks is an entry; the empty line and the entries without a host are not.
  EXPECT_EQ(loads, (QStringList{"http://good.example", "http://   ", "http://bad.example"}));
  EXPECT_EQ(Outcomes(),
            (QStringList{"1 Good Completed.", "4 Good Completed.", "5 Failed Failed: 404"}));
  // The scroll bars are hidden for the two good pages only.
  int hidden = 0;
  for (const auto& [chain, value] : browser.writes)
    hidden += chain == "document.body.style.overflow";
  EXPECT_EQ(hidden, 2);
  EXPECT_EQ(runner.Processed(), 3);
}

TEST_F(RunnerTest, StopDuringALoadEndsTheRunWithoutAResultForThatEntry) {
  UseList("a.example\nb.example\nc.example\n");
  duringLoad = [this](const QString& url) {
    if (url == "http://b.example") runner.RequestStop();
  };
  Run();
  EXPECT_EQ(loads, (QStringList{"http://a.example", "http://b.example"}));
  EXPECT_EQ(Outcomes(), QStringList{"1 Good Completed."});
  EXPECT_EQ(runner.Processed(), 1);
  EXPECT_TRUE(runner.StopRequested());
  // The report holds what was done.
  EXPECT_EQ(ReadResultsCsv(TRunReport::CsvPath(out.path())), observer.results);
}

TEST_F(RunnerTest, StopDuringACaptureCountsTheEntryAndWritesNothing) {
  options.RemoveScrollbars = true;  // the capture waits a second after hiding the scroll bars
  UseList("a.example\nb.example\n");
  browser.onWrite = [this](const QString& chain) {
    if (chain == "document.body.style.overflow") runner.RequestStop();
  };
  Run();

  EXPECT_EQ(loads, QStringList{"http://a.example"});
  EXPECT_EQ(Outcomes(), QStringList{"1 Stopped Stopped."});
  EXPECT_EQ(runner.Good(), 1);
  EXPECT_EQ(browser.draws, 0);
  EXPECT_TRUE(Files("Good").isEmpty());
}

TEST_F(RunnerTest, AFailedLoadIsTriedAgainUpToTheRetries) {
  struct Case {
    int retries;
    QString outcome;
    int attempt;
  } cases[] = {
      {2, "1 Good Completed.", 3}, {1, "1 Failed Failed: 500", 2}, {0, "1 Failed Failed: 500", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retries);
    observer.results.clear();
    loads.clear();
    pages["http://flaky.example"].failures = 2;
    options.IsSingle = true;
    options.Source = "flaky.example";
    options.Retries = c.retries;
    Run();
    EXPECT_EQ(Outcomes(), QStringList{c.outcome});
    EXPECT_EQ(observer.results[0].Attempt, c.attempt);
    EXPECT_EQ(loads.size(), c.attempt);
    EXPECT_EQ(runner.Processed(), 1);
  }
}

TEST_F(RunnerTest, APageFailureIsNeverGood) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"after the load", [this] { browser.pageFailure = "renderer killed"; }},
      {"during the capture",
       [this] { browser.onDraw = [this] { browser.pageFailure = "renderer killed"; }; }},
      {"ending the load",
       [this] {
         browser.pageFailure = "renderer killed";
         duringLoad = [this](const QString&) { browser.FireNavigateError("renderer killed"); };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(out.filePath("Good")).removeRecursively();
    QDir(out.filePath("Failed")).removeRecursively();
    observer.results.clear();
    browser.pageFailure.clear();
    browser.onDraw = nullptr;
    duringLoad = nullptr;
    c.arrange();
    options.IsSingle = true;
    options.Source = "a.example";
    Run();
    EXPECT_EQ(Outcomes(), QStringList{"1 Failed renderer killed"});
    EXPECT_TRUE(Files("Good").isEmpty());
    EXPECT_EQ(Files("Failed"), QStringList{"a-example.jpg"});
    EXPECT_EQ(runner.Good(), 0);
    EXPECT_EQ(runner.Failed(), 1);
  }
}

TEST_F(RunnerTest, SkipExistingLoadsOnlyWhatIsMissingFromGood) {
  QDir(out.path()).mkdir("Good");
  QDir(out.path()).mkdir("Failed");
  for (const char* file : {"Good/a-example.jpg", "Failed/b-example.jpg"}) {
    QFile stale(out.filePath(file));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  }
  UseList("a.example\nb.example\nc.example\n");
  options.SkipExisting = true;
  Run();

  EXPECT_EQ(loads, (QStringList{"http://b.example", "http://c.example"}));
  EXPECT_EQ(Outcomes(),
            (QStringList{"1 Skipped Exists.", "2 Good Completed.", "3 Good Completed."}));
  EXPECT_EQ(observer.results[0].File, "Good/a-example.jpg");
  EXPECT_EQ(runner.Skipped(), 1);
  EXPECT_EQ(runner.Processed(), 2);
  // Each entry in one folder only: b's failure of last time is gone.
  EXPECT_EQ(Files("Good"), (QStringList{"a-example.jpg", "b-example.jpg", "c-example.jpg"}));
  EXPECT_TRUE(Files("Failed").isEmpty());
}

TEST_F(RunnerTest, ReportFilesHoldEveryEntryAndNoneAreWrittenWhenOff) {
  pages["http://bad.example"].error = "404";
  UseList("good.example\nbad.example\n");
  Run();
  EXPECT_EQ(ReadResultsCsv(TRunReport::CsvPath(out.path())), observer.results);
  QFile html(TRunReport::HtmlPath(out.path()));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  const QByteArray page = html.readAll();
  EXPECT_TRUE(page.contains("id=\"line-1\""));
  EXPECT_TRUE(page.contains("id=\"line-2\""));
  EXPECT_TRUE(page.contains("<b id=\"count-Failed\">1</b>"));
  EXPECT_TRUE(page.contains("src=\"Good/good-example.jpg\""));

  QFile::remove(TRunReport::CsvPath(out.path()));
  QFile::remove(TRunReport::HtmlPath(out.path()));
  options.WriteReport = false;
  Run();
  EXPECT_FALSE(QFileInfo::exists(TRunReport::CsvPath(out.path())));
  EXPECT_FALSE(QFileInfo::exists(TRunReport::HtmlPath(out.path())));
}

TEST_F(RunnerTest, SingleEntryIsOneLineAndAnEmptyListLoadsNothing) {
  options.IsSingle = true;
  options.Source = "example.com";
  Run();
  EXPECT_EQ(loads, QStringList{"http://example.com"});
  EXPECT_EQ(runner.Domains(), QStringList{"example.com"});

  loads.clear();
  UseList("\n\n");
  Run();
  EXPECT_TRUE(loads.isEmpty());
  EXPECT_EQ(runner.Processed(), 0);
  EXPECT_TRUE(observer.finished);
  // An empty run still leaves an empty report.
  EXPECT_TRUE(ReadResultsCsv(TRunReport::CsvPath(out.path())).isEmpty());
}

TEST_F(RunnerTest, MissingListRaisesAfterCountersResetAndFoldersMade) {
  options.Source = out.filePath("nope.txt");
  runner.Begin();
  EXPECT_THROW(runner.Run(options), std::runtime_error);
  EXPECT_EQ(runner.Processed(), 0);
  EXPECT_TRUE(QFileInfo(out.filePath("Good")).isDir());
  EXPECT_TRUE(QFileInfo(out.filePath("Failed")).isDir());
}

TEST_F(RunnerTest, OutputFolderItselfIsNeverCreatedAndTheFirstWriteReportsIt) {
  options.IsSingle = true;
  options.Source = "example.com";
  options.OutFolder = out.filePath("missing/deeper");
  runner.Begin();
  EXPECT_THROW(runner.Run(options), std::runtime_error);
  EXPECT_EQ(runner.Processed(), 1);
  EXPECT_FALSE(QDir(out.filePath("missing")).exists());
}

TEST_F(RunnerTest, ElapsedTimeSurvivesAWrappedTickCounter) {
  quint32 now = 0xFFFFFFFFu - 999;  // one second before the counter wraps
  TRunner wrapped(browser, browser, loader, [&now] { return now; });
  wrapped.Begin();
  now = 6000;  // seven seconds later
  EXPECT_EQ(FormatElapsed(wrapped.Stats().ElapsedMs), "0:00:07");
}

TEST(RunClockTest, ElapsedHoursAreNotReducedModulo24) {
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
  EXPECT_EQ(SecondsToMilliseconds(2147484), static_cast<int>(2147484000u));
}

TEST(RunClockTest, EtaAveragesTheRecentEntries) {
  TEtaEstimate eta;
  EXPECT_EQ(eta.Remaining(10), -1);
  for (int i = 0; i < 50; ++i) eta.EntryDone(100000);  // long ago, and forgotten
  for (std::size_t i = 0; i < TEtaEstimate::kWindow; ++i) eta.EntryDone(i % 2 ? 3000 : 1000);
  EXPECT_EQ(eta.Remaining(10), 20000);
  EXPECT_EQ(eta.Remaining(0), 0);
  // Counting down during the entry under way, but never below the entries after it.
  EXPECT_EQ(eta.Remaining(10, 500), 19500);
  EXPECT_EQ(eta.Remaining(10, 5000), 18000);
}

TEST(RunTextTest, ProgressAndSummary) {
  TRunStats stats;
  stats.Line = 3;
  stats.Lines = 10;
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

  settings.JPEGQuality = "abc";
  settings.ThumbSize = "x";
  try {
    RunOptionsFrom(settings);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
  settings.OutFormat = 1;  // PNG: the quality is not read
  EXPECT_THROW(RunOptionsFrom(settings), std::runtime_error);
  settings.ThumbSize = "25";
  EXPECT_EQ(RunOptionsFrom(settings).Format, TOutputFormat::Png);
}

TEST_F(RunnerTest, OnlyHttpAndHttpsAreLoadedUnlessLocalFilesAreAllowed) {
  UseList("file://localhost/etc/passwd\nhttp://ok.example\nftp://files.example/a\n");
  Run();
  EXPECT_EQ(loads, QStringList{"http://ok.example"});
  EXPECT_EQ(Outcomes(), (QStringList{"1 Failed scheme not allowed", "2 Good Completed.",
                                     "3 Failed scheme not allowed"}));
  EXPECT_EQ(Files("Failed").size(), 2);  // blank pages, not the neighbour's

  observer.results.clear();
  loads.clear();
  options.AllowLocalFiles = true;
  Run();
  EXPECT_EQ(loads, (QStringList{"file://localhost/etc/passwd", "http://ok.example",
                                "ftp://files.example/a"}));
}

// A name too long for the file system is shortened; a name the system refuses for this entry
// alone (here a folder stands where the file would go) fails that entry and the run goes on.
TEST_F(RunnerTest, AnEntrysOwnWriteErrorFailsItAndTheRunGoesOn) {
  options.NameMode = TNameMode::DomainPathDocument;
  const QString longPath = "/" + QString(300, u'a');
  UseList(
      ("http://long.example" + longPath + "\nhttp://taken.example\nhttp://ok.example\n").toUtf8());
  ASSERT_TRUE(QDir(out.path()).mkpath("Good/taken-example.jpg"));
  Run();
  ASSERT_EQ(observer.results.size(), 3);
  EXPECT_EQ(observer.results[0].Outcome, TEntryOutcome::Good);
  EXPECT_LE(QFileInfo(observer.results[0].File).fileName().toUtf8().size(), 255);
  EXPECT_TRUE(QFileInfo(out.filePath(observer.results[0].File)).isFile());
  EXPECT_EQ(observer.results[1].Outcome, TEntryOutcome::Failed);
  EXPECT_TRUE(observer.results[1].Reason.endsWith("Is a directory"))
      << observer.results[1].Reason.toStdString();
  EXPECT_EQ(observer.results[2].Outcome, TEntryOutcome::Good);
  EXPECT_EQ(runner.Good(), 2);
  EXPECT_EQ(runner.Failed(), 1);
}

// The run into a folder without write permission, as an ordinary user meets it: root is let
// through, so the run is made in a child process that has given up root. Its error says why.
TEST_F(RunnerTest, AFolderWithoutWritePermissionEndsTheRunSayingSo) {
  ASSERT_TRUE(QDir(out.path()).mkdir("locked"));
  const QString locked = out.filePath("locked");
  ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
  ASSERT_EQ(chmod(QFile::encodeName(out.path()).constData(), 0755), 0);
  options.Source = "example.com";
  options.IsSingle = true;
  options.OutFolder = locked;
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string message = "no error";
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      message = "cannot give up root";
    } else {
      try {
        Run();
      } catch (const std::exception& error) {
        message = error.what();
      }
    }
    (void)!write(channel[1], message.data(), message.size());
    _exit(0);
  }
  close(channel[1]);
  QByteArray message;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, got);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(message.toStdString(),
            ("Cannot create file \"" + locked + "/Good/example-com.jpg\". Permission denied")
                .toStdString());
}

TEST_F(RunnerTest, AListCutShortIsSaidInTheReport) {
  UseList(QByteArray("http://one.example\nhttp://two.example\n\0http://three.example\n", 59));
  Run();
  EXPECT_EQ(loads, (QStringList{"http://one.example", "http://two.example"}));
  EXPECT_TRUE(runner.ListWarning().startsWith("the list ends at line 3"))
      << runner.ListWarning().toStdString();
  QFile report(TRunReport::HtmlPath(out.path()));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(report.readAll().contains("the list ends at line 3"));
}

}  // namespace
}  // namespace vistrel
