#include <gtest/gtest.h>

#include <QList>

#include "batch/EntryList.h"

namespace vistrel {
namespace {

// Entries of every kind of length and line gap come back as they went in, read in order or found
// by their place, also past the first few marks.
TEST(EntryListTest, EntriesComeBackAsTheyWentIn) {
  QList<TListEntry> entries = {{1, ""}, {2, QStringLiteral(u"caf\u00E9.example/\U0001F600")}};
  for (int i = 0; i < 200; ++i) entries.append({5 + i * 3, QString::number(i)});
  entries.append({300000, QString(200, u'a')});
  entries.append({2147483647, "last.example"});
  TEntryList list;
  for (const TListEntry& entry : entries) list.Append(entry);
  ASSERT_EQ(list.Size(), entries.size());
  qsizetype i = 0;
  for (const TListEntry& entry : list) {
    EXPECT_EQ(entry, entries.at(i)) << i;
    ++i;
  }
  EXPECT_EQ(i, entries.size());
  for (const qsizetype at : {qsizetype{0}, qsizetype{63}, qsizetype{64}, qsizetype{130},
                             entries.size() - 1})
    EXPECT_EQ(list.At(at), entries.at(at)) << at;
}

TEST(EntryListTest, ShardsShareTheEntriesOutEvenlyAndCoverThemOnce) {
  for (const qsizetype entries : {0, 1, 7, 10}) {
    for (int count = 1; count <= entries + 2; ++count) {
      qsizetype covered = 0;
      for (int index = 0; index < count; ++index) {
        const qsizetype size = ShardSize(entries, {index, count});
        EXPECT_LE(size, (entries + count - 1) / count);
        EXPECT_GE(size, entries / count);
        covered += size;
      }
      EXPECT_EQ(covered, entries) << entries << " in " << count;
    }
  }
  EXPECT_EQ(ShardSize(10, {0, 4}), 3);
  EXPECT_EQ(ShardSize(10, {3, 4}), 2);
}

}  // namespace
}  // namespace vistrel
