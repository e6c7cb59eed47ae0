#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <array>

#include "batch/DomainEntry.h"

namespace vistrel {
namespace {

struct TEntryCase {
  const char16_t* Entry;
  const char16_t* Url;  // nullptr: the entry unchanged
  const char16_t* Host;
  const char16_t* Path;
  const char16_t* Document;
  const char16_t* Params;
};

const TEntryCase kEntryCases[] = {
    {u"example.com", u"http://example.com", u"example.com", u"/", u"", u""},
    {u"WWW.Example.COM", u"http://WWW.Example.COM", u"Example.COM", u"/", u"", u""},
    {u"example.com/news/today.html", u"http://example.com/news/today.html",
     u"example.com/news/today.html", u"/news/", u"today.html", u""},
    {u"https://www.example.com/dir/page.html", nullptr, u"example.com", u"/dir/", u"page.html",
     u""},
    {u"https://example.com/a/b/?q=1&r=2", nullptr, u"example.com", u"/a/b/", u"", u"q=1&r=2"},
    {u"http://example.com/p.php?id=5#top", nullptr, u"example.com", u"/", u"p.php", u"id=5#top"},
    {u"http://example.com/index.html#part", nullptr, u"example.com", u"/", u"index.html", u""},
    {u"http://www.example.com:8080/x/y.php", nullptr, u"example.com:8080", u"/x/", u"y.php", u""},
    {u"http://example.com\\docs\\a.htm", nullptr, u"example.com\\docs\\a.htm", u"/docs/", u"a.htm",
     u""},
    // Edge cases: empty hosts, a "://" inside the query, blanks, prefixes that are not "www.".
    {u"www.", u"http://www.", u"", u"/", u"", u""},
    {u"http://", nullptr, u"", u"/", u"", u""},
    {u"https://www.", nullptr, u"", u"/", u"", u""},
    {u"example.com/go?to=http://other.example.org/x", nullptr, u"other.example.org", u"/", u"x",
     u""},
    {u"   ", u"http://   ", u"   ", u"/", u"", u""},
    {u"www2.example.com", u"http://www2.example.com", u"www2.example.com", u"/", u"", u""},
    {u"wWw.web.example.com", u"http://wWw.web.example.com", u"web.example.com", u"/", u"", u""},
    {u"http://user:pw@www.example.com/", nullptr, u"user:pw@www.example.com", u"/", u"", u""},
    // A backslash in the query or bookmark stays; "?" after "#" still starts the query.
    {u"http://e.com/d\\p?a\\b", nullptr, u"e.com", u"/d/", u"p", u"a\\b"},
    {u"http://e.com/d\\p#a\\b?c", nullptr, u"e.com", u"/d/", u"p", u"c"},
    {u"http://e.com#frag", nullptr, u"e.com#frag", u"/", u"", u""},
};

TEST(DomainEntryTest, EntriesSplitIntoUrlHostAndParts) {
  for (const TEntryCase& c : kEntryCases) {
    const QString entry = QString::fromUtf16(c.Entry);
    SCOPED_TRACE(entry.toStdString());
    const TDomainEntry parsed = ParseDomainEntry(entry);
    EXPECT_EQ(parsed.Url, c.Url ? QString::fromUtf16(c.Url) : entry);
    EXPECT_EQ(parsed.Host, QString::fromUtf16(c.Host));
    const TUriParts parts = SplitUri(parsed.Url);
    EXPECT_EQ(parts.Path, QString::fromUtf16(c.Path));
    EXPECT_EQ(parts.Document, QString::fromUtf16(c.Document));
    EXPECT_EQ(parts.Params, QString::fromUtf16(c.Params));
  }
}

// Names per mode (Domain, Document, Path + Document, Domain + Path + Document), without and
// with the query; no names with the query means the query changes nothing.
struct TNameCase {
  const char16_t* Entry;
  std::array<const char16_t*, 4> Names;
  std::array<const char16_t*, 4> NamesWithQuery = {};
};

const TNameCase kNameCases[] = {
    {u"example.com", {u"example-com.jpg", u".jpg", u".jpg", u"example-com.jpg"}},
    {u"WWW.Example.COM", {u"Example-COM.jpg", u".jpg", u".jpg", u"Example-COM.jpg"}},
    {u"example.com/news/today.html",
     {u"example-com-news-today-html.jpg", u"today-html.jpg", u"news-today-html.jpg",
      u"example-com-news-today-htmlnews-today-html.jpg"}},
    {u"https://www.example.com/dir/page.html",
     {u"example-com.jpg", u"page-html.jpg", u"dir-page-html.jpg", u"example-comdir-page-html.jpg"}},
    {u"https://example.com/a/b/?q=1&r=2",
     {u"example-com.jpg", u".jpg", u"a-b-.jpg", u"example-coma-b-.jpg"},
     {u"example-comq=1&r=2.jpg", u"q=1&r=2.jpg", u"a-b-q=1&r=2.jpg",
      u"example-coma-b-q=1&r=2.jpg"}},
    {u"http://example.com/p.php?id=5#top",
     {u"example-com.jpg", u"p-php.jpg", u"p-php.jpg", u"example-comp-php.jpg"},
     {u"example-comid=5#top.jpg", u"p-phpid=5#top.jpg", u"p-phpid=5#top.jpg",
      u"example-comp-phpid=5#top.jpg"}},
    {u"http://example.com/index.html#part",
     {u"example-com.jpg", u"index-html.jpg", u"index-html.jpg", u"example-comindex-html.jpg"}},
    {u"http://www.example.com:8080/x/y.php",
     {u"example-com-8080.jpg", u"y-php.jpg", u"x-y-php.jpg", u"example-com-8080x-y-php.jpg"}},
    {u"http://example.com\\docs\\a.htm",
     {u"example-com-docs-a-htm.jpg", u"a-htm.jpg", u"docs-a-htm.jpg",
      u"example-com-docs-a-htmdocs-a-htm.jpg"}},
    // Every replaced character, and what stays (case, blanks, "&", "=", "#", "+").
    {u"http://e.com/A b/x?p=/\\?%*:|\"<>.&=#+",
     {u"e-com.jpg", u"x.jpg", u"A b-x.jpg", u"e-comA b-x.jpg"},
     {u"e-comp=-----------&=#+.jpg", u"xp=-----------&=#+.jpg", u"A b-xp=-----------&=#+.jpg",
      u"e-comA b-xp=-----------&=#+.jpg"}},
    {u"   ", {u"   .jpg", u".jpg", u".jpg", u"   .jpg"}},
};

QString WithExtension(const char16_t* jpegName, TOutputFormat outputFormat) {
  QString name = QString::fromUtf16(jpegName);
  if (outputFormat == TOutputFormat::Png) name.replace(name.size() - 4, 4, QStringLiteral(".png"));
  return name;
}

TEST(DomainEntryTest, NamesFollowModeQueryAndFormat) {
  for (const TNameCase& c : kNameCases) {
    const TDomainEntry entry = ParseDomainEntry(QString::fromUtf16(c.Entry));
    for (TOutputFormat format : {TOutputFormat::Jpeg, TOutputFormat::Png}) {
      for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(QStringLiteral("%1 mode %2 format %3")
                         .arg(QString::fromUtf16(c.Entry))
                         .arg(mode)
                         .arg(static_cast<int>(format))
                         .toStdString());
        EXPECT_EQ(MakeThumbnailName(entry.Host, entry.Url, NameModeOf(mode), false, format),
                  WithExtension(c.Names[mode], format));
        const auto& withQuery = c.NamesWithQuery[0] ? c.NamesWithQuery : c.Names;
        EXPECT_EQ(MakeThumbnailName(entry.Host, entry.Url, NameModeOf(mode), true, format),
                  WithExtension(withQuery[mode], format));
      }
    }
  }
}

TEST(DomainEntryTest, UnknownModeNamesByDomainAndUnknownFormatGivesJpeg) {
  const TDomainEntry entry = ParseDomainEntry(QStringLiteral("https://www.example.com/d/p.html"));
  for (int mode : {-1, 4, 100}) {
    EXPECT_EQ(
        MakeThumbnailName(entry.Host, entry.Url, NameModeOf(mode), false, TOutputFormat::Jpeg),
        QStringLiteral("example-com.jpg"));
  }
  for (int format : {-1, 2}) {
    EXPECT_EQ(MakeThumbnailName(entry.Host, entry.Url, TNameMode::Document, false,
                                OutputFormatOf(format)),
              QStringLiteral("p-html.jpg"));
  }
}

// ---- Schemes ------------------------------------------------------------------------------

TEST(SchemeTest, OnlyHttpAndHttpsUnlessLocalFilesAreAllowed) {
  const struct {
    const char* Entry;
    bool Allowed;
  } cases[] = {
      {"example.com", true},
      {"http://example.com/a", true},
      {"https://example.com/a?b=file://c", true},
      {"HTTPS://Example.COM", true},
      {"file://localhost/etc/passwd", false},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {"  file:///etc/passwd", false},
      {"view-source:file:///etc/passwd", false},
      {"ftp://example.com/x", false},
      {"chrome://settings", false},
      {"javascript://%0Aalert(1)", false},
      {"data://text/html,x", false},
      // No scheme at all: the browser could not load it either.
      {"example.com/go?to=file://etc/passwd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    const QString url = ParseDomainEntry(QString::fromLatin1(c.Entry)).Url;
    EXPECT_EQ(IsSchemeAllowed(url, false), c.Allowed);
    EXPECT_TRUE(IsSchemeAllowed(url, true));
  }
}

// ---- Names too long for the file system ----------------------------------------------------

TEST(FitFileNameTest, NamesThatFitStayAsTheyAre) {
  for (const QString& name : {QString(), QStringLiteral("example-com.jpg"),
                              QString(251, u'a') + ".jpg", QString(125, QChar(0xE9)) + ".png"}) {
    EXPECT_EQ(FitFileName(name), name);
  }
}

// Long names in one, two and four bytes a character, with and without an extension.
TEST(FitFileNameTest, LongNamesKeepTheirStartAHashAndTheirExtension) {
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  const struct {
    QString Name;
    QString Extension;
  } cases[] = {
      {QString(252, u'a') + ".jpg", ".jpg"},
      {QString(600, QChar(0xE9)) + ".jpg", ".jpg"},
      {emoji.repeated(100) + ".png", ".png"},
      {u'x' + emoji.repeated(100) + ".png", ".png"},
      {QString(300, u'x'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    const QString fitted = FitFileName(c.Name);
    const QByteArray utf8 = fitted.toUtf8();
    EXPECT_LE(utf8.size(), kMaxFileNameBytes);
    EXPECT_GE(utf8.size(), kMaxFileNameBytes - 3);  // a character is cut off whole, not in part
    EXPECT_EQ(QString::fromUtf8(utf8), fitted);
    EXPECT_FALSE(fitted.contains(QChar::ReplacementCharacter));
    ASSERT_TRUE(fitted.endsWith(c.Extension));
    const QString body = fitted.chopped(c.Extension.size());
    EXPECT_TRUE(c.Name.startsWith(body.chopped(9))) << "a start of the name";
    EXPECT_TRUE(QRegularExpression("-[0-9a-f]{8}$").match(body).hasMatch()) << body.toStdString();
    EXPECT_EQ(FitFileName(c.Name), fitted);
  }
}

TEST(FitFileNameTest, NamesDifferingBeyondTheCutStayApart) {
  const QString stem(400, u'p');
  EXPECT_NE(FitFileName(stem + "1.jpg"), FitFileName(stem + "2.jpg"));
  // The hash is part of the names on disk, so it does not change between versions.
  EXPECT_EQ(FitFileName(QString(300, u'n') + ".png"), QString(242, u'n') + "-8dcbf445.png");
}

TEST(FitFileNameTest, TheFileSystemTakesTheFittedName) {
  QTemporaryDir dir;
  const QString name = QString(300, QChar(0xE9)) + ".jpg";
  QFile original(dir.filePath(name));
  EXPECT_FALSE(original.open(QIODevice::WriteOnly));
  QFile fitted(dir.filePath(FitFileName(name)));
  EXPECT_TRUE(fitted.open(QIODevice::WriteOnly)) << fitted.errorString().toStdString();
}

}  // namespace
}  // namespace vistrel
