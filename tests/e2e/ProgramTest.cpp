// The built program started with "-start", as an unattended run starts it: headless, its
// settings named by "-config", the pages served by the fixture server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "FixtureServer.h"
#include "OutputFolder.h"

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
  EXPECT_TRUE(saved.contains("\r\nRotateUA=0\r\n"));
  EXPECT_TRUE(saved.endsWith("\r\nEngine=0\r\n"));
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

TEST_F(Program, StartWithStartDisabledLeavesTheProgramIdle) {
  Start(server.Url("/page").toUtf8() + "\n", "OutFolder=\r\nCloseOnComplete=1\r\n");
  EXPECT_FALSE(vistrel.waitForFinished(5000));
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

}  // namespace
}  // namespace vistrel
