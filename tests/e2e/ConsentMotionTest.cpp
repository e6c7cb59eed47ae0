// The built vistrel-batch on pages that people see prepared: consent banners drawn the way
// common platforms draw them, declined or hidden with their backdrops while the site's own fixed
// header stays, and a page full of motion drawn the same twice. On both engines.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "FixtureServer.h"
#include "chromium/ChromiumProcess.h"
#include "run/ResultsCsv.h"

namespace vistrel {
namespace {

using testing::FixtureServer;

// The colours of the banner pages: the site's background and header, the banners, and what the
// page turns to when its banner is accepted.
constexpr QRgb kSite = 0x00A000;
constexpr QRgb kHeader = 0x0000C8;
constexpr QRgb kBanner = 0xFF00FF;
constexpr QRgb kAccepted = 0xFFFF00;

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
             std::abs(qBlue(a) - qBlue(b)) <= 24;
}

// How many pixels of picture are near colour.
int CountOf(const QImage& picture, QRgb colour) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) count += Near(picture.pixel(x, y), colour);
  return count;
}

// The engines' arguments to test: the built-in one, and the system Chromium when installed.
std::vector<QStringList> Engines() {
  std::vector<QStringList> engines{{"--engine", "builtin"}};
  if (!FindChromium().isEmpty()) engines.push_back({"--engine", "chromium"});
  return engines;
}

class ConsentAndMotion : public ::testing::Test {
 protected:
  ConsentAndMotion() : server(QStringLiteral(VISTREL_BANNER_PAGES)) {}

  // Runs the program on pages (their names, each under a host of its own) into out; its results.
  QList<TEntryResult> Run(const QStringList& pages, const QStringList& arguments,
                          const QString& out) {
    QStringList lines;
    for (const QString& page : pages) lines << server.UrlAt(page + ".localhost", '/' + page + ".html");
    const QString list = dir.filePath("list.txt");
    QFile file(list);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(lines.join('\n').toUtf8() + '\n');
    file.close();
    QProcess batch;
    batch.start(VISTREL_BATCH_PROGRAM, arguments + QStringList{"--timeout", "10", "--format",
                                                               "png", "-o", out, list});
    EXPECT_TRUE(batch.waitForFinished(180000));
    EXPECT_EQ(batch.exitCode(), 0) << batch.readAllStandardError().constData();
    QList<TEntryResult> results = ReadResultsCsv(out + "/results.csv");
    std::sort(results.begin(), results.end(),
              [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
    return results;
  }

  QTemporaryDir dir;
  FixtureServer server;
};

TEST_F(ConsentAndMotion, BannersAreDeclinedOrHiddenAndTheSiteStays) {
  // The last page has a fixed layer with a button that says nothing of consent: it is left alone.
  const QStringList pages{"onetrust", "cookiebot", "shadow", "iframe", "generic", "plain"};
  const QStringList consents{"rejected", "hidden", "hidden", "hidden", "hidden", "none"};
  for (const QStringList& engine : Engines()) {
    SCOPED_TRACE(engine.join(' ').toStdString());
    const QString out = dir.filePath(engine.last());
    const QList<TEntryResult> results = Run(pages, engine, out);
    ASSERT_EQ(results.size(), pages.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
      SCOPED_TRACE(pages[i].toStdString());
      // Only the platform whose reject button is known is declined; the rest are hidden.
      EXPECT_EQ(results[i].Consent, consents[i]);
      const QImage thumbnail(out + '/' + results[i].File);
      EXPECT_EQ(CountOf(thumbnail, kBanner), 0);
      EXPECT_EQ(CountOf(thumbnail, kAccepted), 0);
      // No backdrop greys it: the site shows in its own colours, its fixed header included.
      EXPECT_GT(CountOf(thumbnail, kSite), thumbnail.width() * thumbnail.height() / 2);
      EXPECT_GT(CountOf(thumbnail, kHeader), thumbnail.width() * 5);
    }
  }
}

// Keep leaves the page as it was drawn, and says nothing was tried.
TEST_F(ConsentAndMotion, KeptBannersStayInTheThumbnail) {
  const QString out = dir.filePath("kept");
  const QList<TEntryResult> results = Run({"generic", "onetrust"}, {"--consent", "keep"}, out);
  ASSERT_EQ(results.size(), 2);
  for (const TEntryResult& result : results) {
    EXPECT_EQ(result.Consent, "");
    EXPECT_GT(CountOf(QImage(out + '/' + result.File), kBanner), 0);
  }
}

// A running animation, a transition under way, a video, carousels driven by CSS and by a timer,
// and a focused field: two runs give the same bytes.
TEST_F(ConsentAndMotion, APageInMotionGivesTheSameThumbnailTwice) {
  for (const QStringList& engine : Engines()) {
    SCOPED_TRACE(engine.join(' ').toStdString());
    QByteArrayList thumbnails;
    for (int run = 0; run < 2; ++run) {
      const QString out = dir.filePath(QStringLiteral("%1-%2").arg(engine.last()).arg(run));
      const QList<TEntryResult> results = Run({"motion"}, engine, out);
      ASSERT_EQ(results.size(), 1);
      QFile file(out + '/' + results[0].File);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      thumbnails << file.readAll();
    }
    EXPECT_EQ(thumbnails[0], thumbnails[1]);
  }
}

}  // namespace
}  // namespace vistrel
