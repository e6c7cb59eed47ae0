#include <gtest/gtest.h>

#include <vector>

#include <QStringEncoder>
#include <QTemporaryDir>
#include <string>
#include <string_view>

#include "TestFiles.h"
#include "settings/TextFile.h"

namespace vistrel {
namespace {

using namespace std::string_view_literals;

struct TSplitCase {
  std::string_view Bytes;
  QStringList Lines;
};

const TSplitCase kSplitCases[] = {
    {""sv, {}},
    {"a"sv, {"a"}},
    {"a\r\nb\nc\rd"sv, {"a", "b", "c", "d"}},
    {"a\r\n"sv, {"a"}},
    {"\r\n"sv, {""}},
    {"a\n\nb\n"sv, {"a", "", "b"}},
    {"a\r\r\nb"sv, {"a", "", "b"}},
    {"a\n\rb"sv, {"a", "", "b"}},
    {"  a b \t"sv, {"  a b \t"}},
    // A NUL ends the list, inside a line or at its start.
    {"a\0b\nc"sv, {"a"}},
    {"a\n\0b"sv, {"a"}},
    {"\0abc"sv, {}},
    // Byte-order marks select the encoding and are not text; a second mark is text.
    {"\xEF\xBB\xBF\xC3\xA9\r\n"sv, {QStringLiteral(u"\u00E9")}},
    {"\xEF\xBB\xBF\xEF\xBB\xBFx"sv, {QStringLiteral(u"\uFEFFx")}},
    {"\xFF\xFE"
     "a\0\r\0\n\0\xE9\0"sv,
     {"a", QStringLiteral(u"\u00E9")}},
    {"\xFE\xFF\0a\0\n\0b"sv, {"a", "b"}},
    {"\xFF\xFE"
     "a\0\0\0b\0"sv,
     {"a"}},
    {"\xFE\xFF"sv, {}},
    // Broken input: odd UTF-16, invalid UTF-8 and binary bytes become U+FFFD.
    {"\xFF\xFE"
     "a\0b"sv,
     {QStringLiteral(u"a\uFFFD")}},
    {"ok\n\xC3(\n"sv, {"ok", QStringLiteral(u"\uFFFD(")}},
    {"\x01\x02\x80\xFF\r\x7F"sv, {QStringLiteral(u"\x01\x02\uFFFD\uFFFD"), "\x7F"}},
};

TEST(TextFileTest, SplitsLinesAfterDecoding) {
  for (const TSplitCase& c : kSplitCases) {
    SCOPED_TRACE(QByteArray(c.Bytes.data(), c.Bytes.size()).toHex(' ').toStdString());
    EXPECT_EQ(SplitTextLines(QByteArrayView(c.Bytes.data(), c.Bytes.size())), c.Lines);
  }
}

TEST(TextFileTest, KeepsAMegabyteLineWhole) {
  const std::string line(1 << 20, 'x');
  const QStringList lines = SplitTextLines(QByteArray::fromStdString(line + "\r\nb"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].size(), 1 << 20);
  EXPECT_EQ(lines[1], "b");
}

// Input is read in chunks of 64 KiB: a CR LF pair or a UTF-16 character split between two
// chunks is read as one.
TEST(TextFileTest, SplitsLinesAcrossReadChunks) {
  for (const auto encoding : {QStringConverter::Utf8, QStringConverter::Utf16LE}) {
    for (const qsizetype length : {32766, 32767, 65534, 65535, 65536}) {
      SCOPED_TRACE(length);
      const QString first(length, u'x');
      const QByteArray bytes =
          QStringEncoder(encoding, QStringConverter::Flag::WriteBom)(first + "\r\n\u00e9\r\n");
      EXPECT_EQ(SplitTextLines(bytes), QStringList({first, QStringLiteral(u"\u00e9")}));
    }
  }
}

// The lines stay as they are; what a NUL hides behind it is reported with the line it cut.
enum TCutWhy { kNothingLost, kNul };

struct TCutCase {
  std::string_view Bytes;
  QStringList Lines;
  TCutWhy Why;
  int CutLine = 0;
};

QString CutWarning(int line, TCutWhy why) {
  return QStringLiteral("the list ends at line %1: %2")
      .arg(line)
      .arg(why == kNul ? "the line holds a NUL character" : "");
}

const TCutCase kCutCases[] = {
    {"a\nb\n"sv, {"a", "b"}, kNothingLost},
    // Trailing NULs hide nothing.
    {"a\nb\n\0\0\0"sv, {"a", "b"}, kNothingLost},
    {"a\0"sv, {"a"}, kNothingLost},
    {"a\0b\nc"sv, {"a"}, kNul, 1},
    {"a\n\0b"sv, {"a"}, kNul, 2},
    {"\r\n\r\nx\0y"sv, {"", "", "x"}, kNul, 3},
    {"\0abc"sv, {}, kNul, 1},
    {"\xFF\xFE"
     "a\0\0\0b\0"sv,
     {"a"},
     kNul,
     1},
    // UTF-16 without a mark is read in the order its NULs show; a NUL character still cuts it.
    {"h\0t\0t\0p\0\r\0\n\0x\0"sv, {"http", "x"}, kNothingLost},
    {"\0h\0t\0t\0p\0\n\0x"sv, {"http", "x"}, kNothingLost},
    {"a\0b\0\0\0c\0"sv, {"ab"}, kNul, 1},
    // NULs in both halves of the pairs are no UTF-16 pattern.
    {"ab\0\0cd\0\0ef"sv, {"ab"}, kNul, 1},
};

TEST(TextFileTest, ReportsWhereANulCutTheListShort) {
  for (const TCutCase& c : kCutCases) {
    SCOPED_TRACE(QByteArray(c.Bytes.data(), c.Bytes.size()).toHex(' ').toStdString());
    const QByteArrayView bytes(c.Bytes.data(), c.Bytes.size());
    const TTextLines result = SplitCheckedTextLines(bytes);
    EXPECT_EQ(result.Lines, c.Lines);
    EXPECT_EQ(result.Lines, SplitTextLines(bytes));
    EXPECT_EQ(result.Warning, c.Why == kNothingLost ? QString() : CutWarning(c.CutLine, c.Why));
  }
}

TEST(TextFileTest, CountsTheLinesBeforeTheCut) {
  QByteArray bytes;
  for (int i = 1; i < 200; ++i) bytes += "example" + QByteArray::number(i) + ".com\r\n";
  bytes += "exam";
  bytes += '\0';
  bytes += "ple200.com\r\nexample201.com\r\n";
  const TTextLines result = SplitCheckedTextLines(bytes);
  EXPECT_EQ(result.Lines.size(), 200);
  EXPECT_EQ(result.Warning, CutWarning(200, kNul));
}

class TextFileReadTest : public ::testing::Test {
 protected:
  QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }

  QTemporaryDir FDir;
};

TEST_F(TextFileReadTest, ReadsAFile) {
  QFile file(Path("domains.txt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "\xEF\xBB\xBF"
      "example.com\r\nwww.example.org\r\n");
  file.close();
  EXPECT_EQ(ReadTextLines(file.fileName(), {}), QStringList({"example.com", "www.example.org"}));
}

TEST_F(TextFileReadTest, ReadsUtf16FilesWithoutAMark) {
  const QString text = QStringLiteral(u"http://example.com\r\nb\u00fccher.example\r\n");
  for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
    QFile file(Path("domains.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringEncoder(encoding)(text));
    file.close();
    EXPECT_EQ(ReadTextLines(file.fileName(), {}),
              QStringList({"http://example.com", QStringLiteral(u"b\u00fccher.example")}));
  }
}

// The lines that are no UTF-8 are named; text in UTF-16 or valid UTF-8 has none.
TEST(TextFileTest, NamesTheLinesThatAreNoUtf8) {
  const struct {
    std::string_view Bytes;
    std::vector<qsizetype> Lines;
  } cases[] = {
      {"a\n\xC3\xA9\n\xEF\xBF\xBD\n"sv, {}},
      {"ok\n\xC3(\nok\r\n\xFF\rok"sv, {2, 4}},
      {"\xEF\xBB\xBF\x80\n"sv, {1}},
      {"\xFF\xFE\xFF\xDB\n\0"sv, {}},
      // Behind the NUL that ends the list nothing is read, so nothing is named.
      {"a\n\0\n\xFF"sv, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QByteArray(c.Bytes.data(), c.Bytes.size()).toHex(' ').toStdString());
    // Compared as std::vector: Qt's comparison of two empty lists passes a null pointer on.
    const QList<qsizetype> lines =
        SplitCheckedTextLines(QByteArrayView(c.Bytes.data(), c.Bytes.size())).UndecodableLines;
    EXPECT_EQ(std::vector<qsizetype>(lines.begin(), lines.end()), c.Lines);
  }
}

TEST_F(TextFileReadTest, ErrorNamesTheFile) {
  for (const QString& path : {Path("missing.txt"), FDir.path()}) {
    testing::ExpectErrorNaming(path, [&] { ReadTextLines(path, {}); });
  }
  QFile large(Path("large.txt"));
  ASSERT_TRUE(large.open(QIODevice::WriteOnly));
  large.write(QByteArray("a\n").repeated(1 << 20));
  large.close();
  try {
    ReadTextLines(large.fileName(), {.MaxBytes = 1 << 20});
    ADD_FAILURE() << "a file over the limit is read";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), "Cannot read file \"" + large.fileName().toStdString() +
                                "\". It is larger than 1 MB");
  }
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

TEST(TextFileTest, WrapsWordsIntoLinesOfAWidth) {
  EXPECT_EQ(WrapWords("", 10), QStringList());
  EXPECT_EQ(WrapWords("one two three", 7), (QStringList{"one two", "three"}));
  EXPECT_EQ(WrapWords("one  two three", 13), (QStringList{"one two three"}));
  EXPECT_EQ(WrapWords("a verylongword b", 4), (QStringList{"a", "verylongword", "b"}));
}

}  // namespace
}  // namespace vistrel
