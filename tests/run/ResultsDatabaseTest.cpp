// The results database: what goes in comes out, a killed writer leaves every committed row, and
// the shards' databases merge into one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include "run/ResultsDatabase.h"
#include "SampleResult.h"

namespace vistrel {
namespace {

TEST(ResultsDatabaseTest, RowsReadBackAsWrittenAndTheFileIsMadeAnew) {
  QTemporaryDir dir;
  const QString path = dir.filePath("results.sqlite");
  // Put straight into a statement, the quote in this text would end the string and the rest would
  // run as SQL. It has to come back unchanged.
  TEntryResult facts = SampleResult(3, "a'); DROP TABLE entries; --", TEntryOutcome::Good);
  facts.Facts.Title = "<b>title</b>'); DROP TABLE entries; --";
  facts.Facts.Redirects = {"http://a/", "http://b/"};
  facts.Facts.Headers = QJsonObject{{"server", "x"}};
  facts.Facts.TlsNames = {"a"};
  facts.Facts.Requests = 4;
  // None is a known count here, and the comparison below fails if it comes back as unknown.
  facts.Facts.ConsoleErrors = 0;
  facts.Facts.FirstConsoleErrors = {};
  facts.PerceptualHash = "0123456789abcdef";
  facts.Capture = "Good/x.full.png";
  QList<TEntryResult> results = {facts,
                                 SampleResult(1, "<b>\u00e9\"</b>", TEntryOutcome::Failed),
                                 SampleResult(2, "", TEntryOutcome::Skipped)};
  results[2].Carried = true;
  {
    // The block closes the database before it is read back.
    TResultsDatabase database(path);
    for (const TEntryResult& r : results) database.Append(r);
  }
  EXPECT_EQ(ReadResultsDatabase(path), (QList<TEntryResult>{results[1], results[2], results[0]}));
  { TResultsDatabase again(path); }
  // Opening a writer on an existing file drops its rows. Whoever still needs them must read them
  // first.
  EXPECT_TRUE(ReadResultsDatabase(path).isEmpty());
}

TEST(ResultsDatabaseTest, AKilledWriterLeavesEveryCommittedRowReadable) {
  QTemporaryDir dir;
  const QString path = dir.filePath("results.sqlite");
  // The child reports through this pipe that its rows are in, so that the kill cannot come while
  // it is still appending.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // A process of its own is needed because SIGKILL ends it without running destructors: nothing
  // gets the chance to close or flush the database.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TResultsDatabase database(path);
    for (int line = 1; line <= 50; ++line)
      database.Append(SampleResult(line, "e", TEntryOutcome::Good));
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(ready[1], &byte, 1);
    ::pause();  // killed here, the database still open
    ::_exit(0);
  }
  char byte = 0;
  // Blocks until the child's byte arrives, after its 50th row.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Every Append must therefore have committed its row by the time it returned.
  EXPECT_EQ(ReadResultsDatabase(path).size(), 50);
}

TEST(ResultsDatabaseTest, ShardDatabasesMergeIntoOne) {
  QTemporaryDir dir;
  const QStringList shards = {dir.filePath("results-0-of-2.sqlite"),
                              dir.filePath("results-1-of-2.sqlite")};
  {
    // Both shards are closed at the end of this block, before the merge opens them. Their lines
    // interleave, 1 and 3 against 2, so joining them one after the other would give 1, 3, 2.
    TResultsDatabase first(shards[0]);
    first.Append(SampleResult(1, "a", TEntryOutcome::Good));
    first.Append(SampleResult(3, "c", TEntryOutcome::Good));
    TResultsDatabase second(shards[1]);
    second.Append(SampleResult(2, "b", TEntryOutcome::Failed));
  }
  MergeResultsDatabases(shards, dir.filePath("results.sqlite"));
  QList<int> lines;
  for (const TEntryResult& r : ReadResultsDatabase(dir.filePath("results.sqlite"))) lines << r.Line;
  EXPECT_EQ(lines, (QList<int>{1, 2, 3}));
  // A failed merge leaves the database there was, and nothing of its own.
  EXPECT_THROW(MergeResultsDatabases({shards[0], dir.filePath("none.sqlite")},
                                     dir.filePath("results.sqlite")),
               std::runtime_error);
  // The first shard alone has two rows, so three rows show that the earlier result is still there
  // and not a half-done merge.
  EXPECT_EQ(ReadResultsDatabase(dir.filePath("results.sqlite")).size(), 3);
  EXPECT_EQ(QDir(dir.path()).entryList({"*.part*"}), QStringList());
}

}  // namespace
}  // namespace vistrel
