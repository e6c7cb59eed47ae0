/*
 * Drives batch runs against a recording host and a clock set by hand, so no real page is loaded
 * and no time has to pass. A test calls Begin and then ProcessDomains, which turns the source into
 * entries and asks the host for a load and then a thumbnail of each. The load result decides
 * between the Good and Failed folders. The tests compare the host's records with the run's
 * counters and with what is left in a temporary folder. The permission test needs an ordinary user
 * and therefore makes its run in a child process.
 */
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

#include "batch/BatchRun.h"

namespace vistrel {
namespace {

// Records what the run asks of the window; loads succeed unless the URL is listed as failing.
class RecordingHost : public IBatchHost {
 public:
  std::map<QString, bool> loadResults;  // url -> result; unlisted URLs load
  // Called in the middle of LoadPage, after the URL is recorded and before the result is returned,
  // so a test can act while a load is under way.
  std::function<void(const QString& url)> duringLoad;
  QStringList loads;
  QStringList grabs;  // path + "|" + the three capture flags
  QString lastElapsed;
  int sizeApplied = 0;

  void ApplyBrowserSize() override { ++sizeApplied; }
  bool LoadPage(const QString& url, quint32, quint32) override {
    loads << url;
    if (duringLoad) duringLoad(url);
    auto it = loadResults.find(url);
    return it == loadResults.end() || it->second;
  }
  // A fixed name built from the host alone makes the expected paths predictable.
  QString MakeThumbnailName(const QString& host, const QString&) override { return host + ".jpg"; }
  void GrabThumbnail(const QString& fileName, const TGrabOptions& o) override {
    // Each flag is written as 1 or 0, so all three switched on read as 111.
    grabs << fileName + "|" + QString::number(o.RemoveScrollbars) + QString::number(o.AutoWidth) +
                 QString::number(o.AutoHeight);
  }
  void ShowStats(const QString& elapsed, int, int, int) override { lastElapsed = elapsed; }
};

class BatchRunTest : public ::testing::Test {
 protected:
  QTemporaryDir out;
  RecordingHost host;
  quint32 now = 0;
  // Declared after host and now, because members are initialised in that order and the run is
  // built from both. The clock is read through the lambda, so assigning now moves the time.
  TBatchRun run{host, [this] { return now; }};

  TGrabOptions Options(const QString& source, bool single) {
    TGrabOptions o;
    o.Source = source;
    o.IsSingle = single;
    o.OutFolder = out.path();
    // All three start switched on, so a 000 in the grabs shows that the run itself turned them
    // off.
    o.RemoveScrollbars = o.AutoWidth = o.AutoHeight = true;
    return o;
  }
  // Writes the bytes untouched, so a test controls line ends and the byte order mark. The file is
  // closed on return, before the run reads it.
  QString WriteDomains(const QByteArray& bytes) {
    const QString path = out.filePath("domains.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
};

// Fractions of a second are dropped: 59999 ms gives 59 seconds. The largest tick value,
// 4294967295, is 4294967 whole seconds, or 1193 hours, 2 minutes and 47 seconds.
TEST(FormatElapsedTest, HoursAreNotReducedModulo24) {
  const std::pair<quint32, const char*> cases[] = {
      {0, "0:00:00"},           {7000, "0:00:07"},           {59999, "0:00:59"},
      {3909000, "1:05:09"},     {3600000, "1:00:00"},        {97200000, "27:00:00"},
      {360000000, "100:00:00"}, {4294967295u, "1193:02:47"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(FormatElapsed(ms), text) << ms;
}

TEST(SecondsToMillisecondsTest, IsAWrappingProduct) {
  EXPECT_EQ(SecondsToMilliseconds(10), 10000);
  EXPECT_EQ(SecondsToMilliseconds(-2), -2000);
  // 2147484000 is 353 more than a signed 32-bit number can hold and wraps to -2147483296.
  EXPECT_EQ(SecondsToMilliseconds(2147484), static_cast<int>(2147484000u));
}

TEST_F(BatchRunTest, FileEntriesAreFiledUnderGoodAndFailedAndCounted) {
  host.loadResults["http://bad.example"] = false;
  const QString file = WriteDomains(
      "\xEF\xBB\xBF"
      "good.example\r\n\r\nwww.\r\n   \nhttp://bad.example\nhttp://\n");
  run.Begin();
  run.ProcessDomains(Options(file, false));

  // The empty line and the entries without a host are skipped; the line of blanks is loaded.
  EXPECT_EQ(host.loads, (QStringList{"http://good.example", "http://   ", "http://bad.example"}));
  EXPECT_EQ(run.Processed(), 3);
  EXPECT_EQ(run.Good(), 2);
  EXPECT_EQ(run.Failed(), 1);
  // A failed page still gets a thumbnail, but under Failed and with the capture flags off.
  EXPECT_EQ(host.grabs, (QStringList{out.path() + "/Good/good.example.jpg|111",
                                     out.path() + "/Good/   .jpg|111",
                                     out.path() + "/Failed/bad.example.jpg|000"}));
  EXPECT_TRUE(QFileInfo(out.filePath("Good")).isDir());
  EXPECT_TRUE(QFileInfo(out.filePath("Failed")).isDir());
  EXPECT_EQ(host.sizeApplied, 3);
}

TEST_F(BatchRunTest, SingleEntryIsOneLineAndAnEmptyFileLoadsNothing) {
  run.Begin();
  // In single mode the source is the entry itself and not the path of a file.
  run.ProcessDomains(Options("example.com", true));
  EXPECT_EQ(host.loads, QStringList{"http://example.com"});
  EXPECT_EQ(run.Domains(), QStringList{"example.com"});

  host.loads.clear();
  // There is no second Begin, so the 0 below shows that ProcessDomains resets the counters itself.
  run.ProcessDomains(Options(WriteDomains("\n\n"), false));
  EXPECT_TRUE(host.loads.isEmpty());
  EXPECT_EQ(run.Processed(), 0);
}

TEST_F(BatchRunTest, StopDuringALoadCountsNothingForThatEntryAndEndsTheLoop) {
  const QString file = WriteDomains("a.example\nb.example\nc.example\n");
  host.duringLoad = [this](const QString& url) {
    // The load of b still reports success, yet it is neither counted nor grabbed because the stop
    // came first, and c is never loaded.
    if (url == "http://b.example") run.RequestStop();
  };
  run.Begin();
  run.ProcessDomains(Options(file, false));
  EXPECT_EQ(host.loads, (QStringList{"http://a.example", "http://b.example"}));
  EXPECT_EQ(run.Processed(), 1);
  EXPECT_EQ(host.grabs.size(), 1);
  EXPECT_TRUE(run.StopRequested());
}

TEST_F(BatchRunTest, MissingDomainsFileRaisesAfterCountersResetAndFoldersMade) {
  run.Begin();
  // The file is read only after the folders are made, so Good exists although the run fails.
  EXPECT_THROW(run.ProcessDomains(Options(out.filePath("nope.txt"), false)), std::runtime_error);
  EXPECT_EQ(run.Processed(), 0);
  EXPECT_TRUE(QFileInfo(out.filePath("Good")).isDir());
}

TEST_F(BatchRunTest, ElapsedTimeSurvivesAWrappedTickCounter) {
  now = 0xFFFFFFFFu - 999;  // one second before the counter wraps
  run.Begin();
  // The unsigned difference 6000 - 4294966296 wraps to 7000 ms, which is the right time across the
  // overflow.
  now = 6000;  // seven seconds later
  run.UpdateStats();
  EXPECT_EQ(host.lastElapsed, "0:00:07");
}

TEST_F(BatchRunTest, OutputFolderItselfIsNeverCreated) {
  TGrabOptions o = Options("example.com", true);
  o.OutFolder = out.filePath("missing/deeper");
  run.Begin();
  EXPECT_THROW(run.ProcessDomains(o), std::runtime_error);
  EXPECT_FALSE(QDir(out.filePath("missing")).exists());
  // The entry was already counted when the error was raised.
  EXPECT_EQ(run.Processed(), 1);
}

// The error text of a run into a folder without write permission, met by an ordinary user: root
// is let through, so the run is made in a child process that has given up root.
QString ErrorOfARunAsAnOrdinaryUser(const std::function<void()>& run) {
  // An exception cannot cross from the child to the parent, so its text travels through this pipe.
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    QByteArray message = "no error";
    // The user id is given up last, because without root the groups could no longer be changed.
    // Setting the real, effective and saved ids leaves no way back. A process that is not root
    // skips all this.
    if (geteuid() != 0 || (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                           setresuid(65534, 65534, 65534) == 0)) {
      try {
        run();
      } catch (const std::exception& error) {
        message = error.what();
      }
    } else {
      message = "cannot give up root";
    }
    (void)!write(channel[1], message.constData(), message.size());
    // Ends the child without running destructors, which would otherwise delete the temporary
    // folder the parent still uses.
    _exit(0);
  }
  // As long as the parent held its own write end open, the read loop below would never see the end
  // of the data.
  close(channel[1]);
  QByteArray message;
  char buffer[512];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, got);
  close(channel[0]);
  // Collects the finished child so that it does not remain as a zombie.
  waitpid(child, nullptr, 0);
  return QString::fromUtf8(message);
}

TEST_F(BatchRunTest, AFolderWithoutWritePermissionIsReportedAsSuch) {
  ASSERT_TRUE(QDir(out.path()).mkdir("locked"));
  const QString locked = out.filePath("locked");
  ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
  // QTemporaryDir gives access to its owner only; the child, running under another id, must be
  // able to pass through to the locked folder.
  ASSERT_EQ(chmod(QFile::encodeName(out.path()).constData(), 0755), 0);
  TGrabOptions o = Options("example.com", true);
  o.OutFolder = locked;
  const QString error = ErrorOfARunAsAnOrdinaryUser([&] {
    run.Begin();
    run.ProcessDomains(o);
  });
  // Good cannot be created either, yet the error names the thumbnail file and gives the missing
  // permission as the cause, not a missing path.
  EXPECT_EQ(error, "Cannot create file \"" + locked + "/Good/example.com.jpg\". Permission denied");
}

}  // namespace
}  // namespace vistrel
