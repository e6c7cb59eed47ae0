#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "cli/InputList.h"

namespace vistrel {
namespace {

TEntryList KeptEntries(const QStringList& lines) {
  TInputList list;
  for (const QString& line : lines) AddListLine(list, line);
  return list.Entries;
}

// The entries of bytes read as standard input, or the error.
TEntryList ReadPiped(QByteArray bytes, TInputList& list) {
  QBuffer standardInput(&bytes);
  ReadInputList("-", standardInput, list);
  return list.Entries;
}

TEST(InputListTest, BlankAndCommentLinesAreSkippedAndLinesKeepTheirNumbers) {
  const QStringList lines = {"example.com", "",
                             "   ",         "# a comment",
                             "  #indented", "  https://example.org/a#top  ",
                             "\t",          "site.example/#x"};
  const TEntryList expected = {
      {1, "example.com"}, {6, "https://example.org/a#top"}, {8, "site.example/#x"}};
  EXPECT_EQ(KeptEntries(lines), expected);
  EXPECT_TRUE(KeptEntries({}).IsEmpty());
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
  TInputList list;
  ReadInputList(path, unused, list);
  // The lines of a second input are counted on from the first.
  EXPECT_EQ(ReadPiped("c.example\n\nd.example\n", list),
            (TEntryList{{1, "a.example"}, {3, "b.example"}, {4, "c.example"},
                               {6, "d.example"}}));
  EXPECT_EQ(list.Lines, 6);

  const QString missing = folder.filePath("missing.txt");
  try {
    ReadInputList(missing, unused, list);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_TRUE(QString(error.what()).contains(missing)) << error.what();
  }
}

// A list is read whole or refused with the line that shows it is no text list; a few lines of
// no UTF-8 are read and named in the warning.
TEST(InputListTest, WhatNoTextListHoldsIsRefusedNamingTheLine) {
  QByteArray random;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 100000; ++i) {
    seed = seed * 1664525 + 1013904223;
    random += static_cast<char>(seed >> 24);
  }
  const QByteArray utf16 = QByteArray("a\0.\0e\0x\0\n\0b\0.\0e\0x\0\n\0", 20);
  const struct {
    const char* name;
    QByteArray bytes;
    QString errorOrWarning;  // the start of the error, or the whole warning
    TEntryList entries;
  } cases[] = {
      {"NUL", QByteArray("a.ex\nb.ex\0c\nd.ex\n", 15),
       "Cannot read list \"standard input\". Line 2 holds a NUL character: no text list does", {}},
      {"random bytes", random, "Cannot read list \"standard input\". Line ", {}},
      {"Latin-1", "caf\xE9.ex\n\xE0.ex\nok.ex\n\xFC.ex\n\xF6.ex\nok\n",
       "Cannot read list \"standard input\". Line 1 and 3 more lines are no UTF-8 text", {}},
      {"two odd lines", "caf\xE9.ex\nok.ex\n\xE0.ex\n",
       "lines 1, 3 of the list are no UTF-8 text: read with U+FFFD in place of the bytes that "
       "are not",
       {{1, QStringLiteral(u"caf\uFFFD.ex")}, {2, "ok.ex"}, {3, QStringLiteral(u"\uFFFD.ex")}}},
      {"UTF-16 without a mark", utf16, {}, {{1, "a.ex"}, {2, "b.ex"}}},
      {"trailing NULs", QByteArray("a.ex\n\0\0", 7), {}, {{1, "a.ex"}}},
      // Inputs that never end or are no text stop at a bound, not at the memory's end.
      {"only NULs", QByteArray(kMaxNulRunBytes + 2, '\0'),
       "Cannot read file \"standard input\". It holds more than 1048576 NUL bytes", {}},
      {"endless line", QByteArray(kMaxLineBytes + 1, 'y'),
       "Cannot read file \"standard input\". Line 1 is longer than 4194304 bytes", {}},
      {"endless list", QByteArray("\n").repeated(kMaxListLines + 1),
       "Cannot read file \"standard input\". It has more than 10000000 lines", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInputList list;
    try {
      EXPECT_EQ(ReadPiped(c.bytes, list), c.entries);
      EXPECT_EQ(list.Warning, c.errorOrWarning);
    } catch (const std::runtime_error& error) {
      EXPECT_TRUE(c.entries.IsEmpty()) << error.what();
      EXPECT_TRUE(QString(error.what()).startsWith(c.errorOrWarning)) << error.what();
    }
  }
}

TEST(InputListTest, ShardResultsHaveTheirOwnFile) {
  EXPECT_EQ(ShardResultsFileName({0, 1}), "results.csv");
  EXPECT_EQ(ShardResultsFileName({3, 50}), "results-3-of-50.csv");
}

}  // namespace
}  // namespace vistrel
