// Joining the results of a list's shards, on results files written here.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

#include "cli/MergeReport.h"
#include "run/ResultsCsv.h"

namespace vistrel {
namespace {

TEntryResult Result(int line) {
  TEntryResult r;
  r.Line = line;
  r.Entry = QStringLiteral("site%1.example").arg(line);
  r.Outcome = line % 2 == 0 ? TEntryOutcome::Good : TEntryOutcome::Failed;
  return r;
}

void WriteResults(const QString& path, const QList<int>& lines) {
  TResultsCsvWriter writer(path);
  for (int line : lines) writer.Append(Result(line));
}

QList<int> Lines(const QString& path) {
  QList<int> lines;
  for (const TEntryResult& r : ReadResultsCsv(path)) lines << r.Line;
  return lines;
}

TEST(MergeReportTest, ShardsAreJoinedByLineAndAMissingShardIsNamed) {
  QTemporaryDir folder;
  WriteResults(folder.filePath("results-0-of-3.csv"), {1, 5, 9});
  WriteResults(folder.filePath("results-2-of-3.csv"), {3, 8});
  const TMergeOutcome outcome = MergeShardReports(folder.path());
  EXPECT_EQ(outcome.FilesJoined, 2);
  EXPECT_EQ(outcome.Entries, 5);
  EXPECT_EQ(outcome.MissingShards, QStringList{"results-1-of-3.csv"});
  EXPECT_EQ(Lines(folder.filePath("results.csv")), (QList<int>{1, 3, 5, 8, 9}));
  QFile page(folder.filePath("report.html"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray html = page.readAll();
  EXPECT_TRUE(html.contains("site8.example"));
  EXPECT_TRUE(html.contains("results-1-of-3.csv"));

  // Joined again, once the last shard is done: the joined file itself is not read as a shard.
  WriteResults(folder.filePath("results-1-of-3.csv"), {2});
  EXPECT_EQ(MergeShardReports(folder.path()).MissingShards, QStringList{});
  EXPECT_EQ(Lines(folder.filePath("results.csv")), (QList<int>{1, 2, 3, 5, 8, 9}));
}

TEST(MergeReportTest, APlainResultsFileMakesTheReportAndNoResultsWritesNothing) {
  QTemporaryDir folder;
  EXPECT_EQ(MergeShardReports(folder.path()).FilesJoined, 0);
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("report.html")));

  WriteResults(folder.filePath("results.csv"), {4, 2});
  EXPECT_EQ(MergeShardReports(folder.path()).FilesJoined, 1);
  EXPECT_EQ(Lines(folder.filePath("results.csv")), (QList<int>{2, 4}));
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("report.html")));
}

TEST(MergeReportTest, AForeignShardFileIsAnErrorNamingIt) {
  QTemporaryDir folder;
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

}  // namespace
}  // namespace vistrel
