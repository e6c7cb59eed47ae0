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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <iostream>

#include "FixtureServer.h"
#include "OutputFolder.h"
#include "ReportEntries.h"
#include "chromium/ChromiumProcess.h"
#include "page/ProcessMemory.h"
#include "run/ResultsCsv.h"
#include "run/ResultsDatabase.h"
#include "run/SqliteConnection.h"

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
TEntryResult ResultOfJsonLine(const QByteArray& line) {
  QJsonParseError error;
  const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
  return ResultOfJson(object);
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

  // A thumbnail of the page at path on host as Thumbnails lists it: a list of URLs names it after
  // the host, the port and the path.
  QString Thumbnail(const QString& host, const QString& path, const QString& format) const {
    return QStringLiteral("%1-%2%3.%4 598x398")
        .arg(QString(host).replace('.', '-'))
        .arg(server.Port())
        .arg(path.mid(1).replace('/', '-'))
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
    if (batch.state() != QProcess::NotRunning && !batch.waitForFinished(180000)) return -1;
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
  const auto file = [this](const char* name, const QByteArray& bytes) {
    QFile written(dir.filePath(name));
    EXPECT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(bytes);
    return written.fileName();
  };
  const QString hugePage = file("huge.ini", "IEWidth=65536\r\n");
  const QString nulList = file("nul.txt", QByteArray("harbour.localhost\nquay\0.localhost\n", 34));
  QByteArray randomBytes;
  for (int i = 0; i < 100000; ++i) randomBytes += static_cast<char>((i * 7919 + i / 3) % 256);
  const QString randomList = file("random.txt", randomBytes);
  struct Case {
    QStringList arguments;
    int status;
    QByteArray error;  // in standard error
  } cases[] = {
      {{"--width", "2147483647", "-o", Out(), list},
       2,
       "invalid value '2147483647' for --width: expected a whole number from 1 to 32768"},
      {{"--engine", "chromium", "--height", "100000", "-o", Out(), list},
       2,
       "invalid value '100000' for --height: expected a whole number from 1 to 32768"},
      {{"--width", "16384", "--height", "16384", "-o", Out(), list},
       2,
       "vistrel-batch: The web page size 16384 x 16384 is more than the engines draw: at most "
       "32768 pixels a side and 33554432 in all\n"},
      {{"--config", hugePage, "--engine", "chromium", "-o", Out(), list},
       2,
       "invalid value '65536' for IEWidth in " + hugePage.toUtf8() +
           ": expected a whole number from 1 to 32768"},
      {{"--width", "0", "-o", Out(), list}, 2, "for --width"},
      {{"--stop-grace", "-1", "-o", Out(), list}, 2, "for --stop-grace"},
      {{"-o", Out(), nulList},
       3,
       "Cannot read list \"" + nulList.toUtf8() +
           "\". Line 2 holds a NUL character: no text list does\n"},
      {{"-o", Out(), randomList}, 3, "Cannot read list \"" + randomList.toUtf8() + "\". Line "},
      {{"--no-such-option", "-o", Out(), list}, 2, "Usage: vistrel-batch"},
      {{"--percent", "0", "-o", Out(), list}, 2, "--percent"},
      {{"--pages-at-once", "17", "-o", Out(), list},
       2,
       "invalid value '17' for --pages-at-once: expected auto or a whole number from 1 to 16"},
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

  const QList<TEntryResult> results = ResultsByLine(Out() + "/results.csv");
  ASSERT_EQ(LinesOf(results), (QList<int>{1, 3}));
  EXPECT_EQ(results[0].Outcome, TEntryOutcome::Good);
  EXPECT_EQ(results[1].Outcome, TEntryOutcome::Failed);
  EXPECT_EQ(results[1].HttpStatus, 404);
  QList<TEntryResult> fromJson;
  for (const QByteArray& line : standardOutput.split('\n'))
    if (!line.isEmpty()) fromJson << ResultOfJsonLine(line);
  std::stable_sort(fromJson.begin(), fromJson.end(),
                   [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
  EXPECT_EQ(fromJson, results);
  EXPECT_TRUE(QFileInfo::exists(Out() + "/report.html"));
  EXPECT_EQ(Thumbnails(Out() + "/Good"),
            QStringList{Thumbnail("harbour.localhost", "/solid/3366cc", "jpg")});
  EXPECT_EQ(Thumbnails(Out() + "/Failed"),
            QStringList{Thumbnail("quay.localhost", "/status/404", "jpg")});
  EXPECT_TRUE(standardError.contains("2 entries: 1 good, 1 failed, 0 skipped in "))
      << standardError.constData();
}

TEST_F(BatchProgram, TheListComesFromStandardInputAndEveryGoodPageEndsWithStatusZero) {
  const QByteArray list = "# pages\n\n" +
                          server.UrlAt("harbour.localhost", "/solid/3366cc").toUtf8() + "\n" +
                          server.UrlAt("quay.localhost", "/solid/cc6633").toUtf8() + "\n";
  ASSERT_EQ(Run({"--timeout", "5", "--format", "png", "-o", Out(), "-"}, list), 0)
      << standardError.constData();
  EXPECT_EQ(LinesOf(ResultsByLine(Out() + "/results.csv")), (QList<int>{3, 4}));
  EXPECT_EQ(Thumbnails(Out() + "/Good"),
            (QStringList{Thumbnail("harbour.localhost", "/solid/3366cc", "png"),
                         Thumbnail("quay.localhost", "/solid/cc6633", "png")}));
  EXPECT_TRUE(standardOutput.isEmpty());
}

TEST_F(BatchProgram, AThumbnailThatCannotBeWrittenEndsTheRunWithStatusThree) {
  QDir().mkpath(Out());
  QFile good(Out() + "/Good");  // a file where the Good folder should be
  ASSERT_TRUE(good.open(QIODevice::WriteOnly));
  good.close();
  const QString list = List({server.UrlAt("harbour.localhost", "/solid/3366cc"),
                             server.UrlAt("quay.localhost", "/solid/cc6633"),
                             server.UrlAt("pier.localhost", "/solid/33cc66")});
  EXPECT_EQ(Run({"--pages-at-once", "1", "--timeout", "5", "-o", Out(), list}), 3);
  EXPECT_TRUE(standardError.contains("vistrel-batch: ")) << standardError.constData();
  EXPECT_TRUE(standardError.contains(Out().toUtf8() + "/Good/")) << standardError.constData();
  EXPECT_TRUE(server.RequestsTo("/solid/33cc66").empty()) << "no entry starts after the error";
  // The entry whose write ended the run has its row with the reason; the next one, already
  // under way then, is recorded as stopped.
  const QList<TEntryResult> results = ResultsByLine(Out() + "/results.csv");
  ASSERT_FALSE(results.isEmpty());
  EXPECT_EQ(results[0].Line, 1);
  EXPECT_EQ(results[0].Outcome, TEntryOutcome::Failed);
  EXPECT_TRUE(results[0].Reason.contains(Out() + "/Good/")) << results[0].Reason.toStdString();
  for (const TEntryResult& r : results.mid(1)) EXPECT_EQ(r.Outcome, TEntryOutcome::Stopped);
  EXPECT_LE(results.size(), 2);
  QFile report(Out() + "/report.html");
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(report.readAll().endsWith("</html>\n"));
}

// Each stop signal ends the run as a stop, with 128 + its number as a scheduler expects.
TEST_F(BatchProgram, AnInterruptedRunFinishesTheEntryInFlightAndItsReport) {
  const struct {
    int signal;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    QDir(Out()).removeRecursively();
    const QString slow = QStringLiteral("/slow?ms=3000&run=%1").arg(c.signal);
    QStringList entries;
    for (int i = 1; i <= 4; ++i)
      entries << server.UrlAt(QStringLiteral("slow%1.localhost").arg(i), slow);
    Start({"--timeout", "5", "-o", Out(), List(entries)});
    QDeadlineTimer deadline(60000);
    while (server.RequestsTo(slow).empty() && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_FALSE(server.RequestsTo(slow).empty());
    ASSERT_EQ(::kill(static_cast<pid_t>(batch.processId()), c.signal), 0);

    ASSERT_EQ(Finish(), c.status) << standardError.constData();
    const QList<TEntryResult> results = ResultsByLine(Out() + "/results.csv");
    ASSERT_FALSE(results.isEmpty());
    EXPECT_LT(results.size(), entries.size());
    EXPECT_EQ(results.size(), static_cast<qsizetype>(server.RequestsTo(slow).size()));
    QFile report(Out() + "/report.html");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("</html>"));
    EXPECT_TRUE(standardError.contains("Interrupted after ")) << standardError.constData();
  }
}

// A second process on the shard one is running (a requeued task racing its original) is refused
// at once and leaves the first one's files whole; another shard of the same folder runs.
TEST_F(BatchProgram, ASecondProcessOnTheSameShardIsRefused) {
  QStringList entries;
  for (int i = 1; i <= 4; ++i)
    entries << server.UrlAt(QStringLiteral("slow%1.localhost").arg(i), "/slow?ms=1500");
  const QString list = List(entries);
  Start({"--shard", "0/2", "--timeout", "5", "-o", Out(), list});
  QDeadlineTimer deadline(60000);
  while (server.RequestsTo("/slow").empty() && !deadline.hasExpired()) QThread::msleep(20);
  ASSERT_FALSE(server.RequestsTo("/slow").empty());

  QProcess second;
  second.start(VISTREL_BATCH_PROGRAM, {"--shard", "0/2", "--timeout", "5", "-o", Out(), list});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 4);
  EXPECT_TRUE(second.readAllStandardError().contains("Shard 0/2 is being run"));

  ASSERT_EQ(Finish(), 0) << standardError.constData();
  EXPECT_EQ(ResultsByLine(Out() + "/results-0-of-2.csv").size(), 2);
  EXPECT_EQ(Run({"--shard", "1/2", "--timeout", "5", "-o", Out(), list}), 0);
  EXPECT_EQ(Run({"--merge-report", Out()}), 0) << standardError.constData();
  EXPECT_EQ(ResultsByLine(Out() + "/results.csv").size(), 4);
}

// A first stop lets the pages under way finish within the grace only: a page that never answers
// is stopped then, whichever signal asked, and the run ends with whole results.
TEST_F(BatchProgram, AStopDuringAPageThatNeverAnswersEndsWithinTheGrace) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const QString out = dir.filePath(QStringLiteral("out-%1").arg(signal));
    const QString list = List({server.UrlAt("harbour.localhost", "/solid/3366cc"),
                               server.UrlAt("hung.localhost", "/never"),
                               server.UrlAt("quay.localhost", "/solid/cc6633")});
    const std::size_t hangs = server.RequestsTo("/never").size();
    const std::size_t laterEntries = server.RequestsTo("/solid/cc6633").size();
    // One page at a time: the first is done before the hung one starts.
    Start({"--pages-at-once", "1", "--wait", "quick", "--timeout", "600", "--stop-grace", "1",
           "-o", out, list});
    QDeadlineTimer deadline(60000);
    while (server.RequestsTo("/never").size() == hangs && !deadline.hasExpired())
      QThread::msleep(20);
    ASSERT_GT(server.RequestsTo("/never").size(), hangs);
    ASSERT_EQ(::kill(static_cast<pid_t>(batch.processId()), signal), 0);

    ASSERT_EQ(Finish(), 128 + signal) << standardError.constData();
    const QList<TEntryResult> results = ResultsByLine(out + "/results.csv");
    ASSERT_EQ(LinesOf(results), (QList<int>{1, 2}));
    EXPECT_EQ(results[0].Outcome, TEntryOutcome::Good);
    EXPECT_EQ(results[1].Outcome, TEntryOutcome::Stopped);
    EXPECT_EQ(server.RequestsTo("/solid/cc6633").size(), laterEntries);
    QFile report(out + "/report.html");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().endsWith("</html>\n"));
    EXPECT_TRUE(standardError.contains("Interrupted after ")) << standardError.constData();
  }
}

// A list in UTF-16 without a byte-order mark is read as such; what a page or an entry puts into
// a row stays readable: an address grown by history.pushState is cut with a marker, and an entry
// that looks like a formula is text in results.csv and exact in the JSON lines.
TEST_F(BatchProgram, RowsStayReadableWhateverThePageOrTheEntryHolds) {
  const QString formula = QStringLiteral("=1+2");
  const QString text = server.UrlAt("flood.localhost", "/push-state") + "\r\n" + formula + "\r\n";
  QFile list(dir.filePath("utf16.txt"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  list.close();
  // The formula is no address: listed as skipped, so no page failed.
  ASSERT_EQ(Run({"--jsonl", "--timeout", "10", "-o", Out(), list.fileName()}), 0)
      << standardError.constData();

  QFile csv(Out() + "/results.csv");
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  EXPECT_TRUE(bytes.contains("\r\n2,'=1+2,")) << bytes.left(400).constData();
  const QList<TEntryResult> results = ResultsByLine(csv.fileName());
  ASSERT_EQ(LinesOf(results), (QList<int>{1, 2}));
  EXPECT_EQ(results[0].Outcome, TEntryOutcome::Good) << results[0].Reason.toStdString();
  EXPECT_EQ(results[0].FinalUrl.size(), kMaxResultTextLength);
  EXPECT_TRUE(results[0].FinalUrl.startsWith(server.UrlAt("flood.localhost", "/push-state")));
  EXPECT_TRUE(results[0].FinalUrl.endsWith(" characters]")) << results[0].FinalUrl.right(40).toStdString();
  EXPECT_EQ(results[1].Entry, formula);
  EXPECT_EQ(results[1].Outcome, TEntryOutcome::Skipped);
  EXPECT_TRUE(standardOutput.contains("\"entry\":\"=1+2\"")) << standardOutput.constData();
}

// A line or two of no UTF-8 do not stop a list; they are named on standard error and on the page.
TEST_F(BatchProgram, AFewLinesOfNoUtf8AreNamedOnStandardErrorAndInTheReport) {
  QFile list(dir.filePath("latin1.txt"));
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write(server.UrlAt("harbour.localhost", "/solid/3366cc").toUtf8() + "\n# caf\xE9\n");
  list.close();
  ASSERT_EQ(Run({"--timeout", "10", "-o", Out(), list.fileName()}), 0) << standardError.constData();

  const QByteArray warning =
      "line 2 of the list is no UTF-8 text: read with U+FFFD in place of the bytes that are not";
  EXPECT_TRUE(standardError.contains("vistrel-batch: " + warning)) << standardError.constData();
  QFile report(Out() + "/report.html");
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  EXPECT_TRUE(report.readAll().contains(warning));
  EXPECT_EQ(LinesOf(ResultsByLine(Out() + "/results.csv")), QList<int>{1});
}

// The temporary folders of a run go with it; those of a run that was killed go with the next.
TEST_F(BatchProgram, ARunLeavesNoTemporaryFolderAndRemovesThoseOfAKilledOne) {
  const QString temp = dir.filePath("tmp");
  ASSERT_TRUE(QDir().mkpath(temp));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TMPDIR", temp);
  environment.remove("XDG_RUNTIME_DIR");
  batch.setProcessEnvironment(environment);
  const QStringList engine = FindChromium().isEmpty() ? QStringList()
                                                      : QStringList{"--engine", "chromium"};
  const auto folders = [&temp] {
    return QDir(temp).entryList({"vistrel-*"}, QDir::Dirs | QDir::Hidden, QDir::Name);
  };

  Start(engine + QStringList{"--timeout", "600", "-o", Out(),
                             List({server.UrlAt("hung.localhost", "/never")})});
  QDeadlineTimer deadline(60000);
  while (server.RequestsTo("/never").empty() && !deadline.hasExpired()) QThread::msleep(20);
  ASSERT_FALSE(server.RequestsTo("/never").empty());
  const QString pid = QString::number(batch.processId());
  const auto holds = [&folders, &pid](const QString& kind) {
    return !folders().filter(QRegularExpression("^vistrel-" + kind + "-" + pid + "-")).isEmpty();
  };
  EXPECT_TRUE(holds("runtime")) << folders().join(' ').toStdString();
  if (!engine.isEmpty()) {
    EXPECT_TRUE(holds("chromium")) << folders().join(' ').toStdString();
  }
  batch.kill();
  ASSERT_TRUE(batch.waitForFinished(10000));
  ASSERT_FALSE(folders().isEmpty());

  EXPECT_EQ(Run(engine + QStringList{"--timeout", "10", "-o", Out(),
                                     List({server.UrlAt("harbour.localhost", "/solid/3366cc")})}),
            0)
      << standardError.constData();
  EXPECT_EQ(folders(), QStringList());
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
        ResultsByLine(Out() + QStringLiteral("/results-%1-of-3.csv").arg(index));
    EXPECT_EQ(results.size(), 2);
    covered += LinesOf(results);
  }
  std::sort(covered.begin(), covered.end());
  EXPECT_EQ(covered, (QList<int>{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(server.RequestsTo("/solid/").size(), 6u);
  EXPECT_EQ(Thumbnails(Out() + "/Good").size(), 6);
  EXPECT_FALSE(QFileInfo::exists(Out() + "/results.csv"));

  ASSERT_EQ(Run({"--merge-report", Out()}), 0) << standardError.constData();
  EXPECT_EQ(LinesOf(ResultsByLine(Out() + "/results.csv")), covered);
  EXPECT_TRUE(QFileInfo::exists(Out() + "/report.html"));
}

// Each row as "line outcome reason".
QStringList RowsOf(const QList<TEntryResult>& results) {
  QStringList rows;
  for (const TEntryResult& r : results)
    rows << QStringLiteral("%1 %2 %3").arg(r.Line).arg(OutcomeName(r.Outcome), r.Reason);
  return rows;
}

// What users give as input: URLs and host names as arguments, several inputs, standard input,
// lines that cannot be an address, lists with no entry. Read on a pipe, as a script would.
TEST_F(BatchProgram, InputsAsUsersGiveThemAreEntriesOrSaidPlainly) {
  const QString good = server.UrlAt("harbour.localhost", "/solid/3366cc");
  const QString missing = server.UrlAt("quay.localhost", "/status/404");
  const auto file = [this](const QString& name, const QByteArray& text) {
    QFile list(dir.filePath(name));
    EXPECT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(text);
    return list.fileName();
  };
  const QString mixed = file("mixed.txt", "# pages\nhttp://\n" + missing.toUtf8() +
                                              "\n!!! not ### a host\ntwo words.com\n");
  struct Case {
    const char* name;
    QStringList inputs;
    QByteArray standardInput;
    int status;
    QStringList rows;
    QStringList errorLines;  // in standard error, in this order
  } cases[] = {
      {"url",
       {good},
       {},
       0,
       {"1 Good Completed."},
       {"[1/1] line 1: Good " + good + " (Completed.)"}},
      {"mixed",
       {mixed, "-", QString(good).replace("http://", "")},
       good.toUtf8() + "\n",
       1,
       {"2 Skipped not an address", "3 Failed Failed: 404", "4 Skipped not an address",
        "5 Skipped not an address", "6 Good Completed.", "7 Good Completed."},
       {"line 2: Skipped http:// (not an address)", "line 3: Failed " + missing + " (Failed: 404)",
        "line 4: Skipped !!! not ### a host (not an address)", "[6/6] line 7: Good",
        "6 entries: 2 good, 1 failed, 3 skipped in ",
        "Failed:", "  line 3: " + missing + " (Failed: 404)",
        "Results: " + Out() + "/mixed/results.csv", "Report: " + Out() + "/mixed/report.html"}},
      {"comments",
       {file("comments.txt", "# nothing\n\n   # yet\n")},
       {},
       3,
       {},
       {"vistrel-batch: No entries in comments.txt: it holds only blank lines and # comments"}},
      {"empty",
       {file("empty.txt", "")},
       {},
       3,
       {},
       {"vistrel-batch: No entries in empty.txt: it is empty"}},
      {"stdin", {"-"}, {}, 3, {}, {"vistrel-batch: No entries in standard input: it is empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = Out() + '/' + c.name;
    // One page at a time: standard error tells the entries in the order of the list.
    EXPECT_EQ(Run(QStringList{"--pages-at-once", "1", "--timeout", "5", "-o", out} + c.inputs,
                  c.standardInput),
              c.status)
        << standardError.constData();
    if (c.rows.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(out + "/results.csv"));
    } else {
      EXPECT_EQ(RowsOf(ResultsByLine(out + "/results.csv")), c.rows);
    }
    qsizetype from = 0;
    for (const QString& line : c.errorLines) {
      const qsizetype at = standardError.indexOf(line.toUtf8(), from);
      EXPECT_GE(at, from) << line.toStdString() << " in\n" << standardError.constData();
      if (at >= 0) from = at + line.size();
    }
  }
  // Lines that are no address are never loaded.
  EXPECT_EQ(server.RequestsTo("/status/404").size(), 1u);
  EXPECT_EQ(server.RequestsTo("/solid/").size(), 3u);
}

// Pages of one host: the names of a list of URLs tell them apart; names by domain are numbered;
// every row, file and report tile is the entry's own, also when the run is resumed.
TEST_F(BatchProgram, NoThumbnailIsLostToAnotherEntrysName) {
  const QStringList colours = {"3366cc", "cc6633", "33cc66"};
  QStringList entries;
  for (const QString& colour : colours)
    entries << server.UrlAt("one.localhost", "/solid/" + colour);
  const QString list = List(entries);
  const QString host = QStringLiteral("one-localhost-%1").arg(server.Port());
  const struct {
    QStringList options;
    QStringList names;
  } cases[] = {
      {{}, {host + "solid-3366cc.png", host + "solid-cc6633.png", host + "solid-33cc66.png"}},
      {{"--name", "domain"}, {host + ".png", host + "-2.png", host + "-3.png"}},
      {{"--name", "domain", "--skip-existing"}, {host + ".png", host + "-2.png", host + "-3.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    const QString out = Out() + '/' + c.options.value(1, "auto");
    ASSERT_EQ(Run(c.options + QStringList{"--format", "png", "-o", out, list}), 0)
        << standardError.constData();
    const QList<TEntryResult> results = ResultsByLine(out + "/results.csv");
    ASSERT_EQ(results.size(), colours.size());
    QList<QJsonObject> tiles = ReportEntries(out + "/report-data");
    ASSERT_EQ(tiles.size(), colours.size());
    std::sort(tiles.begin(), tiles.end(), [](const QJsonObject& a, const QJsonObject& b) {
      return a.value("line").toInt() < b.value("line").toInt();
    });
    for (qsizetype i = 0; i < colours.size(); ++i) {
      EXPECT_EQ(results[i].File, "Good/" + c.names[i]);
      EXPECT_EQ(QImage(out + '/' + results[i].File).pixel(300, 200) & 0xFFFFFF,
                colours[i].toUInt(nullptr, 16));
      EXPECT_EQ(tiles[i].value("file").toString(), "Good/" + c.names[i]);
    }
    EXPECT_EQ(Thumbnails(out + "/Good").size(), colours.size());
  }
  // The resumed run found every thumbnail under its own name and loaded none again.
  EXPECT_EQ(server.RequestsTo("/solid/").size(), 2 * colours.size());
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
  EXPECT_EQ(Thumbnails(Out() + "/Good"),
            (QStringList{Thumbnail("harbour.localhost", "/solid/3366cc", "png"),
                         Thumbnail("quay.localhost", "/solid/cc6633", "png")}));
  const QImage first(Out() + "/Good/" +
                     Thumbnail("harbour.localhost", "/solid/3366cc", "png").section(' ', 0, 0));
  EXPECT_EQ(first.pixel(300, 200) & 0xFFFFFF, 0x3366CCu);
  const std::vector<FixtureServer::LoggedRequest> requests = server.RequestsTo("/solid/");
  ASSERT_EQ(requests.size(), 2u);
  for (const FixtureServer::LoggedRequest& request : requests)
    EXPECT_TRUE(request.userAgent.contains("Chrome/") && !request.userAgent.contains("QtWebEngine"))
        << request.userAgent.toStdString();
  EXPECT_EQ(LinesOf(ResultsByLine(Out() + "/results.csv")), (QList<int>{1, 2}));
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
        Thumbnail(QStringLiteral("tile%1.localhost").arg(i), "/solid/" + colours[i], "png")
            .section(' ', 0, 0);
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
  const QImage late(Out() + '/' + results[0].File);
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
  const QList<TEntryResult> results = ResultsByLine(Out() + "/results.csv");
  ASSERT_EQ(results.size(), 4);
  for (const int i : {1, 2}) {
    EXPECT_EQ(results[i].Outcome, TEntryOutcome::Failed);
    EXPECT_NE(results[i].FinalUrl, red);
    EXPECT_EQ(QImage(Out() + '/' + results[i].File).pixel(300, 200) & 0xFFFFFF, 0xFFFFFFu)
        << results[i].File.toStdString() << ": " << results[i].Reason.toStdString();
  }
  EXPECT_EQ(results[3].Outcome, TEntryOutcome::Good) << results[3].Reason.toStdString();
  EXPECT_EQ(QImage(Out() + '/' + results[3].File).pixel(300, 200) & 0xFFFFFF, 0x0000CCu);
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

// How many times each line is in results.
QMap<int, int> TimesEachLine(const QList<TEntryResult>& results) {
  QMap<int, int> times;
  for (const TEntryResult& r : results) ++times[r.Line];
  return times;
}

// A run killed outright while one of its pages never answers keeps every entry that finished,
// once, in results.csv and in a sound results.sqlite; run again with --skip-existing it takes them
// over without loading them again and completes the list.
TEST_F(BatchProgram, AKilledRunKeepsEveryFinishedEntryOnceAndResumes) {
  QStringList entries = {server.UrlAt("hung.localhost", "/never")};
  for (int i = 1; i <= 5; ++i)
    entries << server.UrlAt(QStringLiteral("done%1.localhost").arg(i), "/solid/3366cc");
  const QString list = List(entries);
  const QString csv = Out() + "/results.csv";
  const QString database = Out() + "/results.sqlite";
  const QStringList options = {"--pages-at-once", "3", "--wait", "quick", "-o", Out(), list};
  QMap<int, int> finished;
  for (int line = 2; line <= 6; ++line) finished[line] = 1;

  Start(QStringList{"--timeout", "600"} + options);
  const auto recorded = [&] {
    return QFileInfo::exists(csv) && QFileInfo::exists(database) &&
           TimesEachLine(ReadResultsCsv(csv)) == finished &&
           TimesEachLine(ReadResultsDatabase(database)) == finished;
  };
  QDeadlineTimer deadline(120000);
  while (!recorded() && !deadline.hasExpired()) QThread::msleep(50);
  ASSERT_TRUE(recorded()) << ReadResultsCsv(csv).size() << " rows";
  ASSERT_EQ(::kill(static_cast<pid_t>(batch.processId()), SIGKILL), 0);
  ASSERT_TRUE(batch.waitForFinished(10000));

  EXPECT_EQ(TimesEachLine(ReadResultsCsv(csv)), finished);
  EXPECT_EQ(TimesEachLine(ReadResultsDatabase(database)), finished);
  {
    const TSqliteConnection db(database, TSqliteConnection::TMode::ReadOnly);
    TSqliteStatement check = db.Prepare("PRAGMA integrity_check", u"Cannot read file");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.Text(0), "ok");
  }

  ASSERT_EQ(Run(QStringList{"--skip-existing", "--timeout", "3"} + options), 1)
      << standardError.constData();
  QMap<int, int> whole = finished;
  whole[1] = 1;
  for (const QList<TEntryResult>& results : {ResultsByLine(csv), ReadResultsDatabase(database)}) {
    EXPECT_EQ(TimesEachLine(results), whole);
    for (const TEntryResult& r : results)
      EXPECT_EQ(r.Carried, r.Line != 1) << r.Line;
  }
  EXPECT_EQ(server.RequestsTo("/solid/3366cc").size(), 5u);
}

// A picture that loads only when scrolled into view is in the thumbnail of the whole page.
TEST_F(BatchProgram, ScrollingThroughFirstBringsLazyImagesIntoTheThumbnail) {
  const QString list = List({server.UrlAt("lazy.localhost", "/lazy?height=6000&ms=1500")});
  ASSERT_EQ(Run({"--timeout", "10", "--format", "png", "--wait", "quick", "--auto-height", "-o",
                 Out(), list}),
            0)
      << standardError.constData();
  const QList<TEntryResult> results = ResultsByLine(Out() + "/results.csv");
  ASSERT_EQ(results.size(), 1);
  // The white above and below the picture is trimmed away: what stays is the picture.
  const QImage thumbnail(Out() + '/' + results[0].File);
  EXPECT_EQ(thumbnail.pixel(100, thumbnail.height() / 2) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(server.RequestsTo("/swatch/").size(), 1u);
}

// The program draws and shapes the pictures of large pages within the run's memory budget, holds
// a list of millions of entries in little more than their text, and refuses an input that never
// ends before it fills the memory: its own memory, sampled while it runs, stays within the budget
// plus what it takes beside the pictures (its engine's own share, the pages' layouts, the other
// pages under way at their first size). Its children have limits of their own and are shown, not
// bounded here.
TEST_F(BatchProgram, TheProgramStaysWithinItsMemoryBudget) {
  constexpr qint64 kAtRestMb = 600;
  QStringList tallPages;
  for (int i = 0; i < 4; ++i)
    tallPages << server.UrlAt(QStringLiteral("tall%1.localhost").arg(i), "/tall?height=60000");
  // Nothing answers on their port: each fails at once, and the run is stopped after the first.
  QStringList shortLines;
  for (int i = 0; i < 2'000'000; ++i) shortLines << QStringLiteral("h%1.localhost").arg(i);
  const struct {
    const char* name;
    QStringList arguments;
    QStringList pages;  // the list, when arguments name none
    qint64 boundMb;
    QList<int> statuses;  // a page may fail on a loaded machine; the run still ends
    bool stopAfterFirst = false;
  } cases[] = {
      {"the largest page",
       {"--width", "16384", "--height", "2048", "--memory-budget", "1200"},
       {server.UrlAt("large.localhost", "/tall?height=2048")},
       1200 + kAtRestMb,
       {0, 1}},
      {"four tall pages at once",
       {"--auto-height", "--pages-at-once", "4", "--memory-budget", "600"},
       tallPages,
       600 + kAtRestMb,
       {0, 1}},
      {"two million short lines", {}, shortLines, kAtRestMb, {128 + SIGINT}, true},
      {"zeros as the list", {"/dev/zero"}, {}, 100, {3}},
      {"zeros as settings", {"--config", "/dev/zero"}, {"example.localhost"}, 100, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(QStringList{"--timeout", "30", "-o", Out() + '/' + c.name} + c.arguments +
          (c.pages.isEmpty() ? QStringList() : QStringList{List(c.pages)}));
    qint64 peakKb = 0, treePeakKb = 0;
    QByteArray progress;
    const QDeadlineTimer guard(180000);
    while (!guard.hasExpired() && !batch.waitForFinished(100)) {
      const qint64 own = ProportionalKilobytes(batch.processId());
      qint64 tree = own;
      for (const qint64 child : DescendantsOf(batch.processId())) tree += ProportionalKilobytes(child);
      peakKb = std::max(peakKb, own);
      treePeakKb = std::max(treePeakKb, tree);
      if (c.stopAfterFirst && !progress.contains("[1/")) {
        progress += batch.readAllStandardError();
        if (progress.contains("[1/")) ::kill(static_cast<pid_t>(batch.processId()), SIGINT);
      }
    }
    std::cout << c.name << ": peak PSS of the program " << peakKb / 1024 << " MB, of its tree "
              << treePeakKb / 1024 << " MB\n";
    EXPECT_TRUE(c.statuses.contains(Finish())) << progress.constData() << standardError.constData();
    EXPECT_LE(peakKb / 1024, c.boundMb);
  }
}

}  // namespace
}  // namespace vistrel
