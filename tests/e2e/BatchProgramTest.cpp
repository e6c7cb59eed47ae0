// The built vistrel-batch as a user runs it: a list of pages on names under .localhost served by
// the fixture server, progress on standard error, results in the output folder and the exit
// status telling how the run went.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "FixtureServer.h"
#include "OutputFolder.h"
#include "chromium/ChromiumProcess.h"
#include "run/ResultsCsv.h"

namespace vistrel {
namespace {

using testing::FixtureServer;
using testing::Thumbnails;

QList<int> LinesOf(const QList<TEntryResult>& results) {
  QList<int> lines;
  for (const TEntryResult& r : results) lines << r.Line;
  return lines;
}

// The rows of a results file by line: with several pages at once they come as entries finish.
QList<TEntryResult> ResultsByLine(const QString& path) {
  QList<TEntryResult> results = ReadResultsCsv(path);
  std::stable_sort(results.begin(), results.end(),
                   [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
  return results;
}

// A result read back from a line of --jsonl.
TEntryResult ResultOfJson(const QByteArray& line) {
  QJsonParseError error;
  const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
  TEntryResult r;
  r.Line = o["line"].toInt();
  r.Entry = o["entry"].toString();
  r.Url = o["url"].toString();
  r.FinalUrl = o["final_url"].toString();
  r.Outcome = OutcomeNamed(o["outcome"].toString()).value_or(TEntryOutcome::Stopped);
  r.Reason = o["reason"].toString();
  r.HttpStatus = o["http_status"].toInt();
  r.File = o["file"].toString();
  r.LoadMs = o["load_ms"].toInteger();
  r.CaptureMs = o["capture_ms"].toInteger();
  r.TotalMs = o["total_ms"].toInteger();
  r.Attempt = o["attempt"].toInt();
  r.Timestamp = o["timestamp"].toString();
  return r;
}

class BatchProgram : public ::testing::Test {
 protected:
  BatchProgram() { batch.setWorkingDirectory(dir.path()); }

  ~BatchProgram() override {
    if (batch.state() == QProcess::NotRunning) return;
    batch.kill();
    batch.waitForFinished(10000);
  }

  QString Out() const { return dir.filePath("out"); }

  // A thumbnail of a page of host as Thumbnails lists it: named after the host and the port.
  QString Thumbnail(const QString& host, const QString& format) const {
    return QStringLiteral("%1-%2.%3 598x398")
        .arg(QString(host).replace('.', '-'))
        .arg(server.Port())
        .arg(format);
  }

  // Writes entries as a list file and returns its path.
  QString List(const QStringList& lines) const {
    const QString path = dir.filePath("list.txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(lines.join('\n').toUtf8() + '\n');
    return path;
  }

  void Start(const QStringList& arguments, const QByteArray& standardInput = {}) {
    batch.start(VISTREL_BATCH_PROGRAM, arguments);
    ASSERT_TRUE(batch.waitForStarted(10000));
    batch.write(standardInput);
    batch.closeWriteChannel();
  }

  // Runs the program to its end; its exit status, or -1 when it did not end normally.
  int Run(const QStringList& arguments, const QByteArray& standardInput = {}) {
    Start(arguments, standardInput);
    return Finish();
  }

  int Finish() {
    if (!batch.waitForFinished(180000)) return -1;
    standardOutput = batch.readAllStandardOutput();
    standardError = batch.readAllStandardError();
    return batch.exitStatus() == QProcess::NormalExit ? batch.exitCode() : -1;
  }

  QTemporaryDir dir;
  FixtureServer server;
  QProcess batch;
  QByteArray standardOutput;
  QByteArray standardError;
};

TEST_F(BatchProgram, WhatCannotRunEndsBeforeAnyPageLoads) {
  QFile regular(dir.filePath("regular"));
  ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
  regular.close();
  const QString list = List({server.UrlAt("harbour.localhost", "/page")});
  struct Case {
    QStringList arguments;
    int status;
    QByteArray error;  // in standard error
  } cases[] = {
      {{"--no-such-option", "-o", Out(), list}, 2, "Usage: vistrel-batch"},
      {{"--percent", "0", "-o", Out(), list}, 2, "--percent"},
      {{"--pages-at-once", "17", "-o", Out(), list},
       2,
       "invalid value '17' for --pages-at-once: expected a whole number from 1 to 16"},
      {{"-o", Out(), dir.filePath("missing.txt")}, 3, "missing.txt"},
      {{"-o", dir.filePath("regular/out"), list}, 3, "Cannot create output folder"},
      {{"-o", Out(), "--watermark", dir.filePath("missing.png"), list},
       3,
       "Watermark image file not found"},
      {{"--merge-report", dir.path()}, 3, "No results files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    EXPECT_EQ(Run(c.arguments), c.status);
    EXPECT_TRUE(standardError.contains(c.error)) << standardError.constData();
    EXPECT_TRUE(standardOutput.isEmpty());
  }
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(QFileInfo::exists(Out() + "/results.csv"));

  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_TRUE(standardOutput.startsWith("Usage: vistrel-batch")) << standardOutput.constData();
  EXPECT_EQ(Run({"--timeout", "7", "--print-config"}), 0);
  EXPECT_TRUE(standardOutput.contains("\nLoadTimeout=7\n")) << standardOutput.constData();
}

TEST_F(BatchProgram, AFailedPageEndsWithStatusOneAndJsonLinesMatchTheResultsFile) {
  const QString list = List({server.UrlAt("harbour.localhost", "/solid/3366cc"), "# a comment",
                             server.UrlAt("quay.localhost", "/status/404")});
  ASSERT_EQ(Run({"--jsonl", "--timeout", "5", "-o", Out(), list}), 1) << standardError.constData();

  const QList<TEntryResult> results = ReadResultsCsv(Out() + "/results.csv");
  ASSERT_EQ(LinesOf(results), (QList<int>{1, 3}));
  EXPECT_EQ(results[0].Outcome, TEntryOutcome::Good);
  EXPECT_EQ(results[1].Outcome, TEntryOutcome::Failed);
  EXPECT_EQ(results[1].HttpStatus, 404);
  QList<TEntryResult> fromJson;
  for (const QByteArray& line : standardOutput.split('\n'))
    if (!line.isEmpty()) fromJson << ResultOfJson(line);
  EXPECT_EQ(fromJson, results);
  EXPECT_TRUE(QFileInfo::exists(Out() + "/report.html"));
  EXPECT_EQ(Thumbnails(Out() + "/Good"), QStringList{Thumbnail("harbour.localhost", "jpg")});
  EXPECT_EQ(Thumbnails(Out() + "/Failed"), QStringList{Thumbnail("quay.localhost", "jpg")});
  // Not a terminal: one progress line per entry, then the summary.
  EXPECT_TRUE(standardError.contains("1/2 good 1 failed 0 ")) << standardError.constData();
  EXPECT_TRUE(standardError.contains("2 entries: 1 good, 1 failed in "))
      << standardError.constData();
}

TEST_F(BatchProgram, TheListComesFromStandardInputAndEveryGoodPageEndsWithStatusZero) {
  const QByteArray list = "# pages\n\n" +
                          server.UrlAt("harbour.localhost", "/solid/3366cc").toUtf8() + "\n" +
                          server.UrlAt("quay.localhost", "/solid/cc6633").toUtf8() + "\n";
  ASSERT_EQ(Run({"--timeout", "5", "--format", "png", "-o", Out(), "-"}, list), 0)
      << standardError.constData();
  EXPECT_EQ(LinesOf(ReadResultsCsv(Out() + "/results.csv")), (QList<int>{3, 4}));
  EXPECT_EQ(Thumbnails(Out() + "/Good"), (QStringList{Thumbnail("harbour.localhost", "png"),
                                                      Thumbnail("quay.localhost", "png")}));
  EXPECT_TRUE(standardOutput.isEmpty());
}

TEST_F(BatchProgram, AThumbnailThatCannotBeWrittenEndsTheRunWithStatusThree) {
  QDir().mkpath(Out());
  QFile good(Out() + "/Good");  // a file where the Good folder should be
  ASSERT_TRUE(good.open(QIODevice::WriteOnly));
  good.close();
  const QString list = List({server.UrlAt("harbour.localhost", "/solid/3366cc"),
                             server.UrlAt("quay.localhost", "/solid/cc6633")});
  EXPECT_EQ(Run({"--timeout", "5", "-o", Out(), list}), 3);
  EXPECT_TRUE(standardError.contains("vistrel-batch: ")) << standardError.constData();
  EXPECT_TRUE(standardError.contains(Out().toUtf8() + "/Good/")) << standardError.constData();
  EXPECT_EQ(server.RequestsTo("/solid/").size(), 1u);
}

TEST_F(BatchProgram, AnInterruptedRunFinishesTheEntryInFlightAndItsReport) {
  QStringList entries;
  for (int i = 1; i <= 4; ++i)
    entries << server.UrlAt(QStringLiteral("slow%1.localhost").arg(i), "/slow?ms=3000");
  Start({"--timeout", "5", "-o", Out(), List(entries)});
  QDeadlineTimer deadline(60000);
  while (server.RequestsTo("/slow").empty() && !deadline.hasExpired()) QThread::msleep(20);
  ASSERT_FALSE(server.RequestsTo("/slow").empty());
  ASSERT_EQ(::kill(static_cast<pid_t>(batch.processId()), SIGINT), 0);

  ASSERT_EQ(Finish(), 130) << standardError.constData();
  const QList<TEntryResult> results = ReadResultsCsv(Out() + "/results.csv");
  ASSERT_FALSE(results.isEmpty());
  EXPECT_LT(results.size(), entries.size());
  EXPECT_EQ(results.size(), static_cast<qsizetype>(server.RequestsTo("/slow").size()));
  for (const TEntryResult& r : results)
    EXPECT_EQ(r.Outcome, TEntryOutcome::Good) << r.Entry.toStdString();
  QFile report(Out() + "/report.html");
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(report.readAll().contains("</html>"));
  EXPECT_TRUE(standardError.contains("Interrupted after ")) << standardError.constData();
}

TEST_F(BatchProgram, ShardsCoverTheListOnceAndTheirReportsAreJoined) {
  QStringList lines = {"# shared list"};
  for (int i = 1; i <= 6; ++i)
    lines << server.UrlAt(QStringLiteral("s%1.localhost").arg(i), "/solid/3366cc");
  const QString list = List(lines);
  QList<int> covered;
  for (int index = 0; index < 3; ++index) {
    const QString shard = QStringLiteral("%1/3").arg(index);
    SCOPED_TRACE(shard.toStdString());
    ASSERT_EQ(Run({"--shard", shard, "--timeout", "5", "-o", Out(), list}), 0)
        << standardError.constData();
    const QList<TEntryResult> results =
        ReadResultsCsv(Out() + QStringLiteral("/results-%1-of-3.csv").arg(index));
    EXPECT_EQ(results.size(), 2);
    covered += LinesOf(results);
  }
  std::sort(covered.begin(), covered.end());
  EXPECT_EQ(covered, (QList<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(server.RequestsTo("/solid/").size(), 6u);
  EXPECT_EQ(Thumbnails(Out() + "/Good").size(), 6);
  EXPECT_FALSE(QFileInfo::exists(Out() + "/results.csv"));

  ASSERT_EQ(Run({"--merge-report", Out()}), 0) << standardError.constData();
  EXPECT_EQ(LinesOf(ReadResultsCsv(Out() + "/results.csv")), covered);
  EXPECT_TRUE(QFileInfo::exists(Out() + "/report.html"));
}

// A Chromium that cannot be found is named with the package to install before any page loads;
// the one installed renders the pages (its own user agent, not the built-in engine's, asks for
// them).
TEST_F(BatchProgram, TheSystemChromiumRendersThePagesOrIsNamedAsMissing) {
  const QString list = List({server.UrlAt("harbour.localhost", "/solid/3366cc"),
                             server.UrlAt("quay.localhost", "/solid/cc6633")});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VISTREL_CHROMIUM", dir.filePath("no-chromium"));
  batch.setProcessEnvironment(environment);
  EXPECT_EQ(Run({"--engine", "chromium", "-o", Out(), list}), 3);
  EXPECT_TRUE(standardError.contains(
      "vistrel-batch: The system Chromium was not found: install the Debian package "
      "chromium-headless-shell (or chromium)"))
      << standardError.constData();
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(QFileInfo::exists(Out() + "/results.csv"));

  if (FindChromium().isEmpty()) GTEST_SKIP() << "no system Chromium installed";
  environment.remove("VISTREL_CHROMIUM");
  environment.insert("VISTREL_CHROMIUM_FLAGS",
                     "--host-resolver-rules=\"MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE "
                     "localhost, EXCLUDE *.localhost\"");
  batch.setProcessEnvironment(environment);
  ASSERT_EQ(Run({"--engine", "chromium", "--timeout", "10", "--format", "png", "-o", Out(), list}),
            0)
      << standardError.constData();
  EXPECT_EQ(Thumbnails(Out() + "/Good"), (QStringList{Thumbnail("harbour.localhost", "png"),
                                                      Thumbnail("quay.localhost", "png")}));
  const QImage first(Out() + "/Good/" + Thumbnail("harbour.localhost", "png").section(' ', 0, 0));
  EXPECT_EQ(first.pixel(300, 200) & 0xFFFFFF, 0x3366CCu);
  const std::vector<FixtureServer::LoggedRequest> requests = server.RequestsTo("/solid/");
  ASSERT_EQ(requests.size(), 2u);
  for (const FixtureServer::LoggedRequest& request : requests)
    EXPECT_TRUE(request.userAgent.contains("Chrome/") && !request.userAgent.contains("QtWebEngine"))
        << request.userAgent.toStdString();
  EXPECT_EQ(LinesOf(ReadResultsCsv(Out() + "/results.csv")), (QList<int>{1, 2}));
}

// The pixels of every thumbnail in folder, by file name.
QMap<QString, QImage> Pictures(const QString& folder) {
  QMap<QString, QImage> pictures;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    pictures.insert(name, QImage(folder + '/' + name).convertToFormat(QImage::Format_RGB32));
  return pictures;
}

TEST_F(BatchProgram, FourPagesAtOnceGiveTheThumbnailsOfOneAtATime) {
  QStringList entries;
  const QStringList colours = {"3366cc", "cc6633", "33cc66", "999900", "6600cc", "00cccc"};
  for (int i = 0; i < colours.size(); ++i)
    entries << server.UrlAt(QStringLiteral("tile%1.localhost").arg(i), "/solid/" + colours[i]);
  entries << server.UrlAt("quads.localhost", "/quads");
  const QString list = List(entries);
  ASSERT_EQ(Run({"--timeout", "10", "--format", "png", "-o", Out() + "/single", list}), 0)
      << standardError.constData();
  ASSERT_EQ(Run({"--timeout", "10", "--format", "png", "--pages-at-once", "4", "--wait", "quick",
                 "-o", Out() + "/four", list}),
            0)
      << standardError.constData();

  const QMap<QString, QImage> single = Pictures(Out() + "/single/Good");
  const QMap<QString, QImage> four = Pictures(Out() + "/four/Good");
  ASSERT_EQ(single.keys(), four.keys());
  ASSERT_EQ(four.size(), entries.size());
  for (const QString& name : four.keys())
    EXPECT_TRUE(four[name] == single[name]) << name.toStdString() << " differs";
  for (int i = 0; i < colours.size(); ++i) {
    const QString name =
        Thumbnail(QStringLiteral("tile%1.localhost").arg(i), "png").section(' ', 0, 0);
    EXPECT_EQ(single[name].pixel(300, 200) & 0xFFFFFF, colours[i].toUInt(nullptr, 16)) << "drawn";
    EXPECT_EQ(four[name].pixel(300, 200) & 0xFFFFFF, colours[i].toUInt(nullptr, 16)) << "its own";
  }
  EXPECT_EQ(LinesOf(ResultsByLine(Out() + "/four/results.csv")), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
}

// Content that comes after the load is waited for, a page whose network never rests is taken
// at the time-out as good, and a missing page fails without waiting for anything.
TEST_F(BatchProgram, QuickReadinessWaitsForWhatCanBeSeen) {
  const QString list = List({server.UrlAt("late.localhost", "/late?ms=1500&color=0000ff"),
                             server.UrlAt("ticker.localhost", "/ticker"),
                             server.UrlAt("missing.localhost", "/status/404")});
  ASSERT_EQ(Run({"--timeout", "4", "--format", "png", "--wait", "quick", "--pages-at-once", "3",
                 "-o", Out(), list}),
            1)
      << standardError.constData();
  const QList<TEntryResult> results = ResultsByLine(Out() + "/results.csv");
  ASSERT_EQ(results.size(), 3);
  EXPECT_EQ(results[0].Outcome, TEntryOutcome::Good);
  EXPECT_EQ(results[1].Outcome, TEntryOutcome::Good) << results[1].Reason.toStdString();
  EXPECT_EQ(results[2].Reason, "Failed: 404");
  const QImage late(results[0].File);
  EXPECT_EQ(late.pixel(300, 200) & 0xFFFFFF, 0x0000FFu);
}

// Servers that never answer, one after another on the same page: each costs its own entry only,
// is drawn blank rather than as the page before it, and the page after them loads as usual.
TEST_F(BatchProgram, ServersThatNeverAnswerCostTheirOwnEntriesOnly) {
  const QString red = server.UrlAt("red.localhost", "/solid/cc0000");
  const QString blue = server.UrlAt("blue.localhost", "/solid/0000cc");
  const QString list = List({red, server.UrlAt("mute1.localhost", "/never"),
                             server.UrlAt("mute2.localhost", "/never"), blue});
  ASSERT_EQ(Run({"--timeout", "3", "--format", "png", "--wait", "quick", "-o", Out(), list}), 1)
      << standardError.constData();
  const QList<TEntryResult> results = ReadResultsCsv(Out() + "/results.csv");
  ASSERT_EQ(results.size(), 4);
  for (const int i : {1, 2}) {
    EXPECT_EQ(results[i].Outcome, TEntryOutcome::Failed);
    EXPECT_NE(results[i].FinalUrl, red);
    EXPECT_EQ(QImage(results[i].File).pixel(300, 200) & 0xFFFFFF, 0xFFFFFFu);
  }
  EXPECT_EQ(results[3].Outcome, TEntryOutcome::Good) << results[3].Reason.toStdString();
  EXPECT_EQ(QImage(results[3].File).pixel(300, 200) & 0xFFFFFF, 0x0000CCu);
}

// Ctrl-C twice during a run of four pages at once: the loads under way are dropped, each is
// reported as stopped, and no file is left behind, whole or half.
TEST_F(BatchProgram, StoppingAFourPageRunReportsEveryStartedEntryAndWritesNoHalfFile) {
  QStringList entries;
  for (int i = 1; i <= 8; ++i)
    entries << server.UrlAt(QStringLiteral("slow%1.localhost").arg(i), "/slow?ms=20000");
  Start({"--timeout", "30", "--pages-at-once", "4", "--wait", "quick", "-o", Out(), List(entries)});
  QDeadlineTimer deadline(60000);
  while (server.RequestsTo("/slow").size() < 4 && !deadline.hasExpired()) QThread::msleep(20);
  ASSERT_EQ(server.RequestsTo("/slow").size(), 4u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(::kill(static_cast<pid_t>(batch.processId()), SIGINT), 0);
    QThread::msleep(100);
  }

  ASSERT_EQ(Finish(), 130) << standardError.constData();
  const QList<TEntryResult> results = ResultsByLine(Out() + "/results.csv");
  EXPECT_EQ(LinesOf(results), (QList<int>{1, 2, 3, 4}));
  for (const TEntryResult& r : results) EXPECT_EQ(r.Outcome, TEntryOutcome::Stopped);
  EXPECT_EQ(QDir(Out() + "/Good").entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(QDir(Out() + "/Failed").entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(server.RequestsTo("/slow").size(), 4u);
}

// A picture that loads only when scrolled into view is in the thumbnail of the whole page.
TEST_F(BatchProgram, ScrollingThroughFirstBringsLazyImagesIntoTheThumbnail) {
  const QString list = List({server.UrlAt("lazy.localhost", "/lazy?height=6000&ms=1500")});
  ASSERT_EQ(Run({"--timeout", "10", "--format", "png", "--wait", "quick", "--auto-height", "-o",
                 Out(), list}),
            0)
      << standardError.constData();
  const QList<TEntryResult> results = ReadResultsCsv(Out() + "/results.csv");
  ASSERT_EQ(results.size(), 1);
  // The white above and below the picture is trimmed away: what stays is the picture.
  const QImage thumbnail(results[0].File);
  EXPECT_EQ(thumbnail.pixel(100, thumbnail.height() / 2) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(server.RequestsTo("/swatch/").size(), 1u);
}

}  // namespace
}  // namespace vistrel
