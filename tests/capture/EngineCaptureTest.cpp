// The capture on the real engine, headless, on fixture pages served from 127.0.0.1.
// Set VISTREL_KEEP_THUMBNAILS to keep the thumbnails the tests write (their folder is printed).
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "EngineSuite.h"
#include "FixturePages.h"
#include "FixtureServer.h"
#include "PixelColour.h"
#include "TallPage.h"
#include "browser/MsgEvent.h"
#include "capture/PageCapture.h"

namespace vistrel {
namespace {

using testing::At;
using testing::EngineSuite;
using testing::ExpectTallBands;
using testing::FixtureServer;
using testing::FromHex;
using testing::Rgb;

const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kYellow{255, 255, 0};

void Delay(unsigned milliseconds) {
  TMsgEvent never;
  never.MsgWaitFor(milliseconds);
}

struct Grab {
  int percent = 100;
  bool removeScrollbars = false;
  bool autoWidth = false;
  bool autoHeight = false;
};

class EngineCapture : public EngineSuite {
 protected:
  static void SetUpTestSuite() {
    EngineSuite::SetUpTestSuite();
    pages = new FixtureServer(QStringLiteral(VISTREL_CAPTURE_PAGES));
    thumbnails = new QTemporaryDir(QDir::tempPath() + "/vistrel-capture-XXXXXX");
    if (std::getenv("VISTREL_KEEP_THUMBNAILS") != nullptr) {
      thumbnails->setAutoRemove(false);
      std::cout << "thumbnails in " << thumbnails->path().toStdString() << "\n";
    }
  }
  static void TearDownTestSuite() {
    delete thumbnails;
    delete pages;
    EngineSuite::TearDownTestSuite();
  }
  void SetUp() override {
    host->SetWidth(1200);
    host->SetHeight(800);
  }

  // Opens url and captures it into name.png.
  const TBitmap& Capture(const QString& url, const QString& name, const Grab& grab) {
    EXPECT_TRUE(host->Open(url)) << url.toStdString();
    TPageCapture capture(
        host->Browser(), *host, Delay, [] { return false; }, watermark);
    const QString fileName = thumbnails->filePath(name + ".png");
    capture.GrabThumbnail(&png, fileName, false, grab.percent, 0, 0, grab.removeScrollbars,
                          grab.autoWidth, grab.autoHeight, nullptr);
    EXPECT_TRUE(QFile::exists(fileName));
    return png.Bitmap();
  }

  static inline FixtureServer* pages = nullptr;  // the static pages of this folder
  static inline QTemporaryDir* thumbnails = nullptr;
  TWatermarkSettings watermark;
  TPngImage png;
};

TEST_F(EngineCapture, ColourBlocksLandWhereTheCropAndShrinkPutThem) {
  const TBitmap& thumb = Capture(server->Url("/quads"), "quads", {.percent = 50});
  ASSERT_EQ(thumb.Width(), 598);
  ASSERT_EQ(thumb.Height(), 398);
  // Page column 600 and row 400 split the quarters; after the 2 px frame and halving they fall
  // between thumbnail columns 298 | 299 and rows 198 | 199.
  EXPECT_EQ(At(thumb, 0, 0), kRed);
  EXPECT_EQ(At(thumb, 298, 198), kRed);
  EXPECT_EQ(At(thumb, 299, 198), kGreen);
  EXPECT_EQ(At(thumb, 597, 0), kGreen);
  EXPECT_EQ(At(thumb, 298, 199), kBlue);
  EXPECT_EQ(At(thumb, 0, 397), kBlue);
  EXPECT_EQ(At(thumb, 299, 199), kYellow);
  EXPECT_EQ(At(thumb, 597, 397), kYellow);
}

TEST_F(EngineCapture, AutoHeightTakesTheWholePage) {
  // Six 500 px bands; the white below the page is trimmed, the page itself is kept whole.
  const TBitmap& thumb = Capture(server->Url("/tall?height=3000&band=500"), "tall",
                                 {.percent = 50, .autoHeight = true});
  EXPECT_EQ(host->Height(), 3016);
  ASSERT_EQ(thumb.Width(), 598);
  ASSERT_EQ(thumb.Height(), 1499);  // page rows 2 .. 2999, halved
  ExpectTallBands(thumb, 299, 124, 250, 6);
  EXPECT_EQ(At(thumb, 0, 1498), FromHex(fixture::kBandColours[5]));
}

TEST_F(EngineCapture, AutoWidthTakesTheWholeWidth) {
  const TBitmap& thumb = Capture(pages->Url("/wide.html"), "wide", {.autoWidth = true});
  EXPECT_EQ(host->Width(), 3016);
  ASSERT_EQ(thumb.Width(), 2998);  // page columns 2 .. 2999; the white at the right is trimmed
  ASSERT_EQ(thumb.Height(), 796);
  EXPECT_EQ(At(thumb, 0, 0), kRed);
  EXPECT_EQ(At(thumb, 997, 297), kRed);
  EXPECT_EQ(At(thumb, 998, 0), kGreen);
  EXPECT_EQ(At(thumb, 2997, 297), kBlue);
  EXPECT_EQ(At(thumb, 2997, 298), (Rgb{255, 255, 255}));
}

TEST_F(EngineCapture, RemoveScrollbarsHidesTheScrollBar) {
  const QString page = server->Url("/tall?height=3000&band=1000");  // red down to row 999
  const TBitmap& plain = Capture(page, "scrollbar", {});
  ASSERT_EQ(plain.Width(), 1196);
  EXPECT_NE(At(plain, 1190, 400), kRed) << "no scroll bar to remove";

  // The body is as tall as its content, so the wide crop applies as well.
  const TBitmap& thumb = Capture(page, "noscrollbar", {.removeScrollbars = true});
  ASSERT_EQ(thumb.Width(), 1180);
  ASSERT_EQ(thumb.Height(), 780);
  EXPECT_EQ(At(thumb, 1179, 400), kRed);
  TBitmap view(1200, 800);
  ASSERT_TRUE(host->Browser().DrawDocument(view));
  EXPECT_EQ(At(view, 1195, 400), kRed) << "the scroll bar is still there";
}

TEST_F(EngineCapture, TrimmingCutsAOneBlockPageToTheBlock) {
  const TBitmap& thumb =
      Capture(server->Url("/block?left=300&top=200&width=250&height=150&color=00aa00"), "block",
              {.autoWidth = true, .autoHeight = true});
  ASSERT_EQ(thumb.Width(), 250);
  ASSERT_EQ(thumb.Height(), 150);
  for (int y = 0; y < thumb.Height(); ++y)
    for (int x = 0; x < thumb.Width(); ++x)
      ASSERT_EQ(At(thumb, x, y), (Rgb{0, 170, 0})) << x << "," << y;
}

TEST_F(EngineCapture, PageTallerThanOneFrameIsCapturedWhole) {
  const TBitmap& thumb = Capture(server->Url("/tall?height=20000&band=1000"), "tall20000",
                                 {.percent = 10, .autoHeight = true});
  EXPECT_EQ(host->Height(), 20016);
  ASSERT_EQ(thumb.Width(), 120);
  ASSERT_EQ(thumb.Height(), 2000);
  ExpectTallBands(thumb, 60, 50, 100, 20);
}

}  // namespace
}  // namespace vistrel
