#include <gtest/gtest.h>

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
  EXPECT_EQ(ReadTextLines(file.fileName()), QStringList({"example.com", "www.example.org"}));
}

TEST_F(TextFileReadTest, ErrorNamesTheFile) {
  for (const QString& path : {Path("missing.txt"), FDir.path()}) {
    testing::ExpectErrorNaming(path, [&] { ReadTextLines(path); });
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
