#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "cli/InputList.h"

namespace vistrel {
namespace {

TEST(InputListTest, BlankAndCommentLinesAreSkippedAndLinesKeepTheirNumbers) {
  const QStringList lines = {"example.com", "",
                             "   ",         "# a comment",
                             "  #indented", "  https://example.org/a#top  ",
                             "\t",          "site.example/#x"};
  const QList<TListEntry> expected = {
      {1, "example.com"}, {6, "https://example.org/a#top"}, {8, "site.example/#x"}};
  EXPECT_EQ(KeptEntries(lines), expected);
  EXPECT_TRUE(KeptEntries({}).isEmpty());
}

TEST(InputListTest, ShardsCountKeptEntriesAndCoverTheListOnce) {
  // Comments between entries do not shift the shares.
  const QList<TListEntry> entries =
      KeptEntries({"a", "# x", "b", "", "c", "d", "e", "# y", "f", "g"});
  EXPECT_EQ(ShardEntries(entries, {0, 2}),
            (QList<TListEntry>{{1, "a"}, {5, "c"}, {7, "e"}, {10, "g"}}));
  EXPECT_EQ(ShardEntries(entries, {1, 2}), (QList<TListEntry>{{3, "b"}, {6, "d"}, {9, "f"}}));
  EXPECT_EQ(ShardEntries(entries, {0, 1}), entries);
  for (int count = 1; count <= entries.size() + 2; ++count) {
    SCOPED_TRACE(count);
    QList<TListEntry> joined;
    for (int index = 0; index < count; ++index) {
      const QList<TListEntry> shard = ShardEntries(entries, {index, count});
      // Shares differ by one entry at most.
      EXPECT_LE(shard.size(), (entries.size() + count - 1) / count);
      EXPECT_GE(shard.size(), entries.size() / count);
      joined += shard;
    }
    std::sort(joined.begin(), joined.end(),
              [](const TListEntry& a, const TListEntry& b) { return a.Line < b.Line; });
    EXPECT_EQ(joined, entries);
  }
}

TEST(InputListTest, ReadsAFileOrStandardInput) {
  QTemporaryDir folder;
  const QString path = folder.filePath("list.txt");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "\xEF\xBB\xBF"
      "a.example\r\n# skip\nb.example");
  file.close();
  QBuffer unused;
  EXPECT_EQ(ReadInputLines(path, unused), (QStringList{"a.example", "# skip", "b.example"}));

  QByteArray piped("c.example\n\nd.example\n");
  QBuffer standardInput(&piped);
  EXPECT_EQ(ReadInputLines("-", standardInput), (QStringList{"c.example", "", "d.example"}));

  const QString missing = folder.filePath("missing.txt");
  try {
    ReadInputLines(missing, unused);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(QString(error.what()).contains(missing)) << error.what();
  }
}

TEST(InputListTest, ShardResultsHaveTheirOwnFile) {
  EXPECT_EQ(ShardResultsFileName({0, 1}), "results.csv");
  EXPECT_EQ(ShardResultsFileName({3, 50}), "results-3-of-50.csv");
}

}  // namespace
}  // namespace vistrel
