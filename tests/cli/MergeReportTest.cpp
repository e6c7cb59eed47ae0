// Joining the results of a list's shards, on results files written here.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

#include "cli/MergeReport.h"
#include "cli/ShardRecord.h"
#include "run/ResultsCsv.h"
#include "ReportEntries.h"

namespace vistrel {
namespace {

// Derives the whole entry from its line number, so a test can tell from a joined row which line it
// came from, and can build the same row again later. Even lines are Good and odd ones Failed: 8
// gives site8.example with outcome Good.
TEntryResult Result(int line) {
  TEntryResult r;
  r.Line = line;
  r.Entry = QStringLiteral("site%1.example").arg(line);
  r.Outcome = line % 2 == 0 ? TEntryOutcome::Good : TEntryOutcome::Failed;
  return r;
}

// Rows go out in the order given, not sorted, so a caller can hand over {4, 2} to see whether the
// merge orders them.
void WriteResults(const QString& path, const QList<int>& lines) {
  TResultsCsvWriter writer(path);
  for (int line : lines) writer.Append(Result(line));
}

// Keeps the order of the rows in the file, so comparing with an expected list checks the sorting
// as well as the content.
QList<int> Lines(const QString& path) {
  QList<int> lines;
  for (const TEntryResult& r : ReadResultsCsv(path)) lines << r.Line;
  return lines;
}

// A shard of a run as a finished (or unfinished) shard leaves it: its results and its record.
void WriteShard(const QTemporaryDir& folder, TShard shard, const QList<int>& lines,
                bool complete = true, const QString& list = QStringLiteral("list-a"),
                const QString& started = QStringLiteral("2026-12-16T10:00:00.000+00:00")) {
  // The name must have the form the merge looks for: shard {0, 3} gives results-0-of-3.csv.
  WriteResults(folder.filePath(QStringLiteral("results-%1-of-%2.csv").arg(shard.Index).arg(shard.Count)),
               lines);
  TShardRecord record;
  record.ListDigest = list;
  record.Shard = shard;
  // Taken from the same list as the rows, so the record agrees with the results file beside it.
  record.Entries = static_cast<int>(lines.size());
  record.Started = started;
  record.Complete = complete;
  WriteShardRecord(folder.path(), record);
}

// A file that cannot be opened reads as empty bytes, so a missing page fails a contains check
// instead of throwing.
QByteArray FileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Page(const QTemporaryDir& folder) { return FileText(folder.filePath("report.html")); }

TEST(MergeReportTest, TheShardsOfOneFinishedRunAreJoinedByLine) {
  QTemporaryDir folder;
  WriteShard(folder, {0, 3}, {1, 5, 9});
  WriteShard(folder, {1, 3}, {2});
  WriteShard(folder, {2, 3}, {3, 8});
  const TMergeOutcome outcome = MergeShardReports(folder.path());
  EXPECT_TRUE(outcome.Whole()) << outcome.Problems().toStdString();
  EXPECT_TRUE(outcome.Written);
  EXPECT_EQ(outcome.FilesJoined, 3);
  EXPECT_EQ(outcome.Entries, 6);
  // The shards interleave: appending them in shard order would give 1, 5, 9, 2, 3, 8.
  EXPECT_EQ(Lines(folder.filePath("results.csv")), (QList<int>{1, 2, 3, 5, 8, 9}));
  const QList<QJsonObject> entries = ReportEntries(folder.filePath("report-data"));
  ASSERT_EQ(entries.size(), 6);
  EXPECT_EQ(entries[4].value("line").toInt(), 8);
  EXPECT_TRUE(entries[4].value("entry").toString().contains("site8.example"));
  // Joined again: the joined file itself is not read as a shard.
  EXPECT_EQ(MergeShardReports(folder.path()).Entries, 6);
}

// What a merge finds wrong with a folder, and what it joins when told to join what there is.
TEST(MergeReportTest, AnUnfinishedOrMixedRunIsRefusedUnlessPartialIsAllowed) {
  struct TCase {
    const char* name;
    std::function<void(const QTemporaryDir&)> make;
    QStringList missing, incomplete, foreign;
    // Left empty, it makes the loop skip the checks on the partial merge's output.
    QList<int> partialLines;  // joined with allowPartial
  };
  // One hour after the default start of WriteShard. In the cases that mix runs, the shards with
  // this time are the run being joined, and the older records are foreign.
  const QString later = QStringLiteral("2026-12-16T11:00:00.000+00:00");
  const TCase cases[] = {
      {"one shard missing",
       [](const QTemporaryDir& f) {
         WriteShard(f, {0, 3}, {1, 4});
         WriteShard(f, {2, 3}, {3});
       },
       {"results-1-of-3.csv"}, {}, {}, {1, 3, 4}},
      {"one shard stopped before it completed",
       [](const QTemporaryDir& f) {
         WriteShard(f, {0, 2}, {1, 3});
         WriteShard(f, {1, 2}, {2}, false);
       },
       {}, {"results-1-of-2.csv"}, {}, {1, 2, 3}},
      {"results without their record",
       [](const QTemporaryDir& f) {
         WriteShard(f, {0, 2}, {1, 3});
         WriteResults(f.filePath("results-1-of-2.csv"), {2});
       },
       {"results-1-of-2.csv"}, {}, {}, {1, 2, 3}},
      {"leftovers of a run with another N",
       [later](const QTemporaryDir& f) {
         WriteShard(f, {0, 3}, {1, 4});
         WriteShard(f, {0, 2}, {1, 3}, true, QStringLiteral("list-a"), later);
         WriteShard(f, {1, 2}, {2, 4}, true, QStringLiteral("list-a"), later);
       },
       {}, {}, {"shard-0-of-3.json", "results-0-of-3.csv"}, {1, 2, 3, 4}},
      {"a shard of another list",
       [later](const QTemporaryDir& f) {
         WriteShard(f, {0, 2}, {1}, true, QStringLiteral("list-a"), later);
         WriteShard(f, {1, 2}, {2}, true, QStringLiteral("list-b"));
       },
       {"results-1-of-2.csv"}, {}, {"shard-1-of-2.json"}, {1, 2}},
      {"shard results with no records at all",
       [](const QTemporaryDir& f) { WriteResults(f.filePath("results-0-of-2.csv"), {1}); },
       {}, {}, {"results-0-of-2.csv"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    c.make(folder);
    // The strict merge has to come first: the partial one below writes results.csv into the same
    // folder, and the check that none exists would then fail.
    const TMergeOutcome refused = MergeShardReports(folder.path());
    EXPECT_EQ(refused.Missing, c.missing);
    EXPECT_EQ(refused.Incomplete, c.incomplete);
    EXPECT_EQ(refused.Foreign, c.foreign);
    EXPECT_FALSE(refused.Written);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("results.csv")));

    const TMergeOutcome partial = MergeShardReports(folder.path(), true);
    if (c.partialLines.isEmpty()) continue;
    EXPECT_TRUE(partial.Written);
    EXPECT_EQ(Lines(folder.filePath("results.csv")), c.partialLines);
    EXPECT_TRUE(Page(folder).contains("Partial report."));
  }
}

TEST(MergeReportTest, APlainResultsFileMakesTheReportAndNoResultsWritesNothing) {
  QTemporaryDir folder;
  EXPECT_EQ(MergeShardReports(folder.path()).FilesJoined, 0);
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("report.html")));

  // Written out of order and read back as 2, 4 below, which shows that a lone results.csv is
  // itself rewritten in line order.
  WriteResults(folder.filePath("results.csv"), {4, 2});
  EXPECT_EQ(MergeShardReports(folder.path()).FilesJoined, 1);
  EXPECT_EQ(Lines(folder.filePath("results.csv")), (QList<int>{2, 4}));
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("report.html")));
}

TEST(MergeReportTest, AShardsResultsThatAreNotOursAreAnErrorNamingThem) {
  QTemporaryDir folder;
  WriteShard(folder, {1, 2}, {2});
  // A completed shard with no entries. Its record makes the file part of the run, and opening the
  // file with WriteOnly then empties it, so the foreign header replaces ours.
  WriteShard(folder, {0, 2}, {});
  QFile foreign(folder.filePath("results-0-of-2.csv"));
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.write("name,size\r\na,1\r\n");
  foreign.close();
  try {
    MergeShardReports(folder.path());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(QString(error.what()).contains("results-0-of-2.csv")) << error.what();
  }
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("results.csv")));
}

// A row found wrong only when it is read whole (a time that is no number) stops the merge, named
// by its file and record, and what an earlier merge joined stays as it was.
TEST(MergeReportTest, ABrokenRowStopsTheMergeAndLeavesWhatWasJoinedBefore) {
  QTemporaryDir folder;
  WriteShard(folder, {0, 2}, {1, 3});
  WriteShard(folder, {1, 2}, {2, 4});
  // Must succeed, since the joined file it leaves is the baseline for the comparison at the end.
  ASSERT_TRUE(MergeShardReports(folder.path()).Written);
  const QByteArray joined = FileText(folder.filePath("results.csv"));

  const QString shard = folder.filePath("results-1-of-2.csv");
  QByteArray text = FileText(shard);
  // Splitting at bare commas works because no field made by Result holds a comma, so joining the
  // fields again gives the row exactly as it stands in the file. If it did not match, the replace
  // would change nothing and the merge would not throw.
  QByteArrayList fields = ResultsCsvRow(Result(4)).split(',');
  const QByteArray row = fields.join(',');
  fields[8] = "soon";  // load_ms
  text.replace(row, fields.join(','));
  QFile broken(shard);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write(text);
  broken.close();
  try {
    MergeShardReports(folder.path());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(QString(error.what()).contains("results-1-of-2.csv")) << error.what();
    EXPECT_TRUE(QString(error.what()).contains("Record 3")) << error.what();
  }
  EXPECT_EQ(FileText(folder.filePath("results.csv")), joined);
  EXPECT_EQ(ReportEntries(folder.filePath("report-data")).size(), 4);
}

}  // namespace
}  // namespace vistrel
