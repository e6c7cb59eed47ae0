// The built program started with "-start", as an unattended run starts it: headless, its
// settings named by "-config", the pages served by the fixture server.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include "FixtureServer.h"
#include "OutputFolder.h"
#include "run/ResultsCsv.h"

namespace vistrel {
namespace {

using testing::FixtureServer;
using testing::Thumbnails;

class Program : public ::testing::Test {
 protected:
  Program() {
    QDir().mkpath(Out());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.remove("QTWEBENGINE_CHROMIUM_FLAGS");  // the program sets its own
    vistrel.setProcessEnvironment(environment);
  }

  ~Program() override {
    if (vistrel.state() == QProcess::NotRunning) return;
    vistrel.kill();
    vistrel.waitForFinished(10000);
  }

  QString Out() const { return dir.filePath("out"); }
  QString SettingsPath() const { return dir.filePath("vistrel.ini"); }

  // Starts the program on the entries with the given settings lines.
  void Start(const QByteArray& domains, const QByteArray& settings) {
    const QString domainsPath = dir.filePath("domains.txt");
    Write(domainsPath, domains);
    Write(SettingsPath(),
          "DomainsFile=" + domainsPath.toUtf8() + "\r\nOutFileName=2\r\n" + settings);
    vistrel.start(VISTREL_PROGRAM, {"-config", SettingsPath(), "-start"});
    ASSERT_TRUE(vistrel.waitForStarted(10000));
  }

  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QByteArray ReadSettings() const {
    QFile file(SettingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  FixtureServer server;
  QProcess vistrel;
};

TEST_F(Program, StartWithCloseOnCompleteRunsTheListAndEndsByItself) {
  Start(server.Url("/page").toUtf8() + "\n" + server.Url("/status/404").toUtf8() + "\n",
        "OutFolder=" + Out().toUtf8() + "\r\nCloseOnComplete=1\r\n");
  ASSERT_TRUE(vistrel.waitForFinished(60000));
  EXPECT_EQ(vistrel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(vistrel.exitCode(), 0);
  EXPECT_EQ(Thumbnails(Out() + "/Good"), QStringList{"page.jpg 598x398"});
  EXPECT_EQ(Thumbnails(Out() + "/Failed"), QStringList{"status-404.jpg 598x398"});
  // Written again with every key, also those the file did not hold.
  const QByteArray saved = ReadSettings();
  EXPECT_TRUE(saved.contains("\r\nJPEGQuality=90\r\n"));
  EXPECT_TRUE(
      saved.endsWith("\r\nRotateUA=0\r\nWriteReport=1\r\nSkipExisting=0\r\nRetries=0\r\n"
                     "Engine=0\r\nAllowLocalFiles=0\r\nPageMemoryLimit=1024\r\n"
                     "PagesAtOnce=1\r\nWaitMode=0\r\nQuietMs=500\r\nPreScroll=1\r\n"
                     "MemoryBudget=0\r\n"
                     "AllowInternal=0\r\nWriteDatabase=0\r\nKeepCapture=0\r\n"));
}

// The built-in engine takes the dark scheme only before it starts: the window reads it first.
TEST_F(Program, ADarkSchemeInTheSettingsReachesTheBuiltInEnginesPages) {
  Start(server.Url("/scheme").toUtf8() + "\n",
        "OutFolder=" + Out().toUtf8() + "\r\nCloseOnComplete=1\r\nOutFormat=1\r\nDarkMode=1\r\n");
  ASSERT_TRUE(vistrel.waitForFinished(60000));
  EXPECT_EQ(vistrel.exitCode(), 0) << vistrel.readAllStandardError().toStdString();
  const QImage thumbnail(Out() + "/Good/scheme.png");
  ASSERT_FALSE(thumbnail.isNull());
  EXPECT_EQ(thumbnail.pixelColor(thumbnail.rect().center()), QColor(0x00, 0x00, 0x80));
}

// The same run with its pages loaded in the system's Chromium gives the same files.
TEST_F(Program, ARunOnTheSystemChromiumWritesTheSameFiles) {
  QProcessEnvironment environment = vistrel.processEnvironment();
  environment.insert("VISTREL_CHROMIUM_FLAGS",
                     "--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE "
                     "localhost, EXCLUDE *.localhost\"");
  vistrel.setProcessEnvironment(environment);
  Start(server.Url("/page").toUtf8() + "\n" + server.Url("/status/404").toUtf8() + "\n",
        "OutFolder=" + Out().toUtf8() + "\r\nCloseOnComplete=1\r\nEngine=1\r\n");
  ASSERT_TRUE(vistrel.waitForFinished(60000));
  EXPECT_EQ(vistrel.exitCode(), 0) << vistrel.readAllStandardError().toStdString();
  EXPECT_EQ(Thumbnails(Out() + "/Good"), QStringList{"page.jpg 598x398"});
  EXPECT_EQ(Thumbnails(Out() + "/Failed"), QStringList{"status-404.jpg 598x398"});
}

TEST_F(Program, StartWithStartDisabledSaysWhichValueIsWrongAndEndsWithStatusOne) {
  Start(server.Url("/page").toUtf8() + "\n",
        "OutFolder=" + Out().toUtf8() + "\r\nThumbSize=0\r\nCloseOnComplete=1\r\n");
  ASSERT_TRUE(vistrel.waitForFinished(60000));
  EXPECT_EQ(vistrel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(vistrel.exitCode(), 1);
  EXPECT_TRUE(vistrel.readAllStandardError().contains(
      "Vistrel: Cannot start: ThumbSize '0' is not a whole number between 1 and 100.\n"));
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(QDir(Out() + "/Good").exists());
}

TEST_F(Program, AnUnattendedErrorIsWrittenToStandardErrorAndEndsWithStatusOne) {
  Start(server.Url("/page").toUtf8() + "\n",
        "OutFolder=" + Out().toUtf8() +
            "\r\nCloseOnComplete=1\r\nAddWatermark=1\r\nWatermarkFile=" +
            dir.filePath("missing.png").toUtf8() + "\r\n");
  ASSERT_TRUE(vistrel.waitForFinished(60000));
  EXPECT_EQ(vistrel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(vistrel.exitCode(), 1);
  EXPECT_TRUE(vistrel.readAllStandardError().contains("Error: Watermark image file not found\n"));
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(ReadSettings().contains("\r\nAddWatermark=1\r\n"));
}

// A run killed outright, then resumed: every entry ends up in Good or in Failed exactly once, and
// the results of each run hold whole rows only.
TEST_F(Program, AKilledRunIsResumedWithSkipExisting) {
  const QString refused =
      QStringLiteral("http://127.0.0.1:%1/refused.html").arg(testing::RefusedPort());
  const QStringList entries = {server.Url("/solid/ff0000"), server.Url("/status/404"),
                               server.Url("/solid/00ff00"), refused,
                               server.Url("/solid/0000ff"), server.Url("/never"),
                               server.Url("/solid/ffff00"), server.Url("/status/500")};
  const QStringList names = {"solid-ff0000.jpg", "status-404.jpg",   "solid-00ff00.jpg",
                             "refused-html.jpg", "solid-0000ff.jpg", "never.jpg",
                             "solid-ffff00.jpg", "status-500.jpg"};
  const QByteArray list = entries.join("\n").toUtf8() + "\n";
  const QByteArray settings = "OutFolder=" + Out().toUtf8() + "\r\nLoadTimeout=2\r\n";
  const QString results = Out() + "/results.csv";
  const auto rows = [&results] {
    QFile file(results);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count("\r\n") - 1 : -1;
  };

  Start(list, settings);
  QDeadlineTimer deadline(60000);
  while (rows() < 3 && !deadline.hasExpired()) QThread::msleep(50);
  ASSERT_GE(rows(), 3);
  vistrel.kill();
  ASSERT_TRUE(vistrel.waitForFinished(10000));
  QFile killed(results);
  ASSERT_TRUE(killed.open(QIODevice::ReadOnly));
  const QByteArray killedText = killed.readAll();
  EXPECT_TRUE(killedText.endsWith("\r\n"));
  const qsizetype done = ReadResultsCsv(results).size();
  EXPECT_LT(done, entries.size());

  Start(list, settings + "SkipExisting=1\r\nCloseOnComplete=1\r\n");
  ASSERT_TRUE(vistrel.waitForFinished(120000));
  EXPECT_EQ(vistrel.exitCode(), 0);

  // A thumbnail being written when the kill came may leave its temporary file; thumbnails are
  // the .jpg files.
  const auto jpegs = [](const QString& folder) {
    return QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
  };
  const QStringList good = jpegs(Out() + "/Good");
  const QStringList failed = jpegs(Out() + "/Failed");
  EXPECT_EQ(good, (QStringList{"solid-0000ff.jpg", "solid-00ff00.jpg", "solid-ff0000.jpg",
                               "solid-ffff00.jpg"}));
  EXPECT_EQ(failed,
            (QStringList{"never.jpg", "refused-html.jpg", "status-404.jpg", "status-500.jpg"}));
  const QList<TEntryResult> resumed = ReadResultsCsv(results);
  ASSERT_EQ(resumed.size(), entries.size());
  int notLoaded = 0;
  for (qsizetype i = 0; i < resumed.size(); ++i) {
    EXPECT_EQ(resumed[i].Line, i + 1);
    EXPECT_EQ(resumed[i].Entry, entries[i]);
    const bool inGood = good.contains(names[i]);
    EXPECT_NE(inGood, failed.contains(names[i])) << names[i].toStdString();
    // Carried forward from the run before, or skipped when the kill came between its file and
    // its row.
    notLoaded += resumed[i].Carried || resumed[i].Outcome == TEntryOutcome::Skipped;
    EXPECT_EQ(resumed[i].Outcome == TEntryOutcome::Failed, !inGood) << names[i].toStdString();
  }
  // What was good before the kill was not loaded again.
  EXPECT_GE(notLoaded, 1);
  EXPECT_EQ(server.RequestsTo("/solid/ff0000").size(), 1u);
}

// A settings file that can be read but not replaced (immutable, which binds root too): the run
// and the end of the program both fail to save it, and nobody is there to close a box.
TEST_F(Program, AnUnattendedRunThatCannotSaveItsSettingsEndsWithStatusOne) {
  const QString settings = SettingsPath();
  Write(settings, "DomainsFile=" + dir.filePath("none.txt").toUtf8() +
                      "\r\nOutFolder=" + Out().toUtf8() + "\r\nCloseOnComplete=1\r\n");
  if (QProcess::execute("chattr", {"+i", settings}) != 0)
    GTEST_SKIP() << "this file system cannot make a file immutable";
  const auto mutableAgain = qScopeGuard([&] { QProcess::execute("chattr", {"-i", settings}); });
  vistrel.start(VISTREL_PROGRAM, {"-config", settings, "-start"});
  ASSERT_TRUE(vistrel.waitForFinished(60000));
  EXPECT_EQ(vistrel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(vistrel.exitCode(), 1);
  const QByteArray written = vistrel.readAllStandardError();
  EXPECT_EQ(written.count("Vistrel: Cannot create file"), 2) << written.toStdString();
}

}  // namespace
}  // namespace vistrel
