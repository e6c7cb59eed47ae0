/*
 * Keeps three things in step: the keys that the settings writer puts out, the table that explains
 * them and the README. The first test looks up each written key in the table, the second checks
 * the layout of the commented file, and the third wants the generated table in the README
 * character for character.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "settings/SettingsKeys.h"

namespace vistrel {
namespace {

// Settings that write every key, each numbered user agent included.
TSettings EveryKeyWritten() {
  TSettings settings = DefaultSettings("/program");
  settings.Watermark.File = "/marks/logo.png";
  settings.UserAgents = {"Agent One", "Agent Two"};
  settings.RotateUA = true;
  settings.Preparation.Headers = {"X-One: 1"};
  settings.Preparation.Cookies = {"a=1"};
  return settings;
}

TEST(SettingsKeysTest, EveryWrittenKeyIsExplained) {
  QSet<QString> explained;
  for (const TSettingsKeyHelp& help : SettingsKeyHelp()) explained.insert(help.Key.toString());
  static const QRegularExpression kNumbered(
      QStringLiteral("^(UserAgents|RequestHeaders|Cookies)[0-9]+$"));
  for (const QString& line :
       SettingsFileText(EveryKeyWritten()).split("\r\n", Qt::SkipEmptyParts)) {
    // Each non-empty line must hold an equals sign, since the key is cut off in front of it.
    QString key = line.first(line.indexOf('='));
    // Numbered keys share one table entry: UserAgents2 is looked up as UserAgents<n>. Other keys
    // are looked up unchanged, even if they end in digits.
    if (const auto match = kNumbered.match(key); match.hasMatch()) key = match.captured(1) + "<n>";
    EXPECT_TRUE(explained.contains(key)) << key.toStdString() << " needs a line in the key table";
  }
}

TEST(SettingsKeysTest, CommentedFileExplainsEachKeyAboveItsLine) {
  const QString text = CommentedSettingsText(EveryKeyWritten());
  EXPECT_TRUE(text.contains("# Web page (browser viewport) width, in pixels\nIEWidth=1200\n"));
  EXPECT_TRUE(
      text.contains("# User agent number n, counted from 1\n"
                    "UserAgents1=Agent One\nUserAgents2=Agent Two\n"));
  // Explanations must be wrapped, and the values used here must be short enough to keep within 79
  // characters.
  for (const QString& line : text.split('\n')) EXPECT_LE(line.size(), 79) << line.toStdString();
  // A key without a value is shown commented out, so the file still names it.
  EXPECT_TRUE(CommentedSettingsText(DefaultSettings("/program")).contains("\n#WatermarkFile=\n"));
}

// The README's key table is this table; regenerate it from SettingsKeyTableMarkdown().
TEST(SettingsKeysTest, ReadmeListsTheKeyTable) {
  QFile readme(QStringLiteral(VISTREL_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  EXPECT_TRUE(text.contains(SettingsKeyTableMarkdown()))
      << "README.md should hold:\n"
      << SettingsKeyTableMarkdown().toStdString();
}

}  // namespace
}  // namespace vistrel
