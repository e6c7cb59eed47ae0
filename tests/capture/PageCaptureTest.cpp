/*
 * Checks the size, the pixels and the saving of what TPageCapture::GrabThumbnail makes of a
 * scripted page. The scripted browser stands for both the page and the panel that auto-sizing
 * resizes, and the default encoder keeps the bitmap but only notes file names. A test sets
 * viewport, page numbers and a pixel function, calls Grab with the arguments that matter to it,
 * and reads the result through Thumb() and saved. Delays are recorded instead of waited, and a
 * stop can be raised from inside one. Two tests near the end put real encoders in place to reach
 * the disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ScriptedBrowser.h"
#include "capture/PageCapture.h"

namespace vistrel {
namespace {

using testing::ScriptedBrowser;

// These must match the expressions the capture evaluates, since they are the keys of pageIntegers.
// A key that is absent acts as a value the page could not give.
const QString kScrollWidth = QStringLiteral("document.body.scrollWidth");
const QString kScrollHeight = QStringLiteral("document.body.scrollHeight");
const QString kClientHeight = QStringLiteral("document.body.clientHeight");

// An encoder that only records what it was asked to write.
class RecordingImage final : public TThumbnailImage {
 public:
  // Mutable because SaveToFile is const in the interface and still has to note the name.
  mutable QStringList saved;

  std::vector<std::uint8_t> SaveToMemory() const override { return {}; }
  void SaveToFile(const QString& fileName) const override { saved << fileName; }
  QString Extension() const override { return QStringLiteral(".png"); }
};

// Every page pixel tells where it came from, so a thumbnail pixel shows which page pixel it is.
TRGB CoordinatePixel(int x, int y) {
  // Blue and green hold the low bytes of x and y; red holds the next four bits of x in its low
  // half and those of y in its high half. Pixel (1197, 797) gives blue 173, green 29 and red 4 | 3
  // << 4 = 52. Coordinates stay distinct up to 4095.
  return TRGB{static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>(y & 255),
              static_cast<std::uint8_t>((x >> 8) | ((y >> 8) << 4))};
}

bool SameColor(TRGB a, TRGB b) { return a.B == b.B && a.G == b.G && a.R == b.R; }

// TRGB lists blue first, so red is {0, 0, 255}.
constexpr TRGB kWhite{255, 255, 255};
constexpr TRGB kRed{0, 0, 255};
constexpr TRGB kBlue{255, 0, 0};

// Designated initializers let a test name only what it changes, in the order declared here.
// percent counts when fitMode is off, maxWidth and maxHeight when it is on.
struct GrabArgs {
  bool fitMode = false;
  int percent = 100;
  int maxWidth = 500;
  int maxHeight = 400;
  bool removeScrollbars = false;
  bool autoWidth = false;
  bool autoHeight = false;
  const TBitmap* watermark = nullptr;
};

class PageCaptureTest : public ::testing::Test {
 protected:
  void Grab(const GrabArgs& args, const QString& fileName = QStringLiteral("thumb.png")) {
    // A new capture for every call, so settings changed between two grabs take effect. The browser
    // is passed twice, once as the page and once as the panel.
    TPageCapture capture(
        browser, browser, [this](unsigned ms) { OnDelay(ms); }, [this] { return stop; },
        watermarkSettings);
    capture.GrabThumbnail(encoder, fileName, args.fitMode, args.percent, args.maxWidth,
                          args.maxHeight, args.removeScrollbars, args.autoWidth, args.autoHeight,
                          args.watermark);
  }
  void OnDelay(unsigned ms) {
    delays.push_back(ms);
    // Plays a stop request that arrives while the capture is waiting; the capture sees it at its
    // next look at stop.
    if (stopDuringDelay) stop = true;
  }
  // Reads the recording image even after a test has pointed encoder elsewhere; such a test must
  // look at its own encoder.
  const TBitmap& Thumb() const { return image.Bitmap(); }

  ScriptedBrowser browser;
  RecordingImage image;
  TThumbnailImage* encoder = &image;
  TWatermarkSettings watermarkSettings;
  bool stop = false;
  bool stopDuringDelay = false;
  std::vector<unsigned> delays;
};

TEST_F(PageCaptureTest, NoDocumentGivesOneWhitePixelWithoutTouchingThePage) {
  browser.hasDocument = false;
  // If it were used, this width would resize the panel to 1016; the unchanged 1200 below shows
  // that auto-sizing never began.
  browser.pageIntegers[kScrollWidth] = 1000;
  Grab({.removeScrollbars = true, .autoWidth = true});

  ASSERT_EQ(Thumb().Width(), 1);
  ASSERT_EQ(Thumb().Height(), 1);
  EXPECT_TRUE(SameColor(Thumb().Pixel(0, 0), kWhite));
  EXPECT_EQ(image.saved, QStringList{"thumb.png"});
  EXPECT_EQ(browser.Width(), 1200);
  EXPECT_TRUE(browser.writes.empty());
  EXPECT_TRUE(delays.empty());
}

TEST_F(PageCaptureTest, NoFileNameAssignsWithoutWriting) {
  Grab({}, QString());
  EXPECT_EQ(Thumb().Width(), 1196);
  EXPECT_TRUE(image.saved.isEmpty());

  // The image still holds the 1196 px picture of the first grab, so a width of 1 proves that the
  // blank one was assigned too.
  browser.hasDocument = false;
  Grab({}, QString());
  EXPECT_EQ(Thumb().Width(), 1);
  EXPECT_TRUE(image.saved.isEmpty());
}

TEST_F(PageCaptureTest, NoEncoderObjectIsNotAnError) {
  encoder = nullptr;
  EXPECT_NO_THROW(Grab({.percent = 50}));
  browser.hasDocument = false;
  EXPECT_NO_THROW(Grab({.percent = 50}));
}

// Differs from a missing document, which yields a white pixel and a file: here the encoder's
// bitmap stays empty.
TEST_F(PageCaptureTest, NoViewObjectAssignsAndWritesNothing) {
  browser.hasViewObject = false;
  Grab({.percent = 50});
  EXPECT_TRUE(Thumb().Empty());
  EXPECT_TRUE(image.saved.isEmpty());
}

TEST_F(PageCaptureTest, StopDuringTheScrollbarWaitAssignsAndWritesNothing) {
  stopDuringDelay = true;
  Grab({.percent = 50, .removeScrollbars = true});
  EXPECT_EQ(delays, std::vector<unsigned>{1000});
  // No draw at all: the stop is looked at between the wait and the drawing.
  EXPECT_EQ(browser.draws, 0);
  EXPECT_TRUE(Thumb().Empty());
  EXPECT_TRUE(image.saved.isEmpty());
}

// Without scroll bars to remove there is no delay, so this stop has to be noticed on the way to
// the drawing itself.
TEST_F(PageCaptureTest, StopAlreadyRequestedIsSeenWithoutTheWait) {
  stop = true;
  Grab({});
  EXPECT_TRUE(delays.empty());
  EXPECT_EQ(browser.draws, 0);
  EXPECT_TRUE(image.saved.isEmpty());
}

TEST_F(PageCaptureTest, RemoveScrollbarsHidesThemWaitsAndIgnoresPageErrors) {
  browser.failingWrites << "document.body.scroll";
  Grab({.removeScrollbars = true});
  ASSERT_EQ(browser.writes.size(), 1u);
  EXPECT_EQ(browser.writes[0].first, "document.body.style.overflow");
  EXPECT_EQ(browser.writes[0].second, "hidden");
  EXPECT_EQ(delays, std::vector<unsigned>{1000});
  // The save shows that a failing page write does not end the capture.
  EXPECT_EQ(image.saved.size(), 1);
}

// The frame is 2 px; the wide crop also takes the 16 px of the scroll bars at the right and
// bottom, and only when the body's client height and scroll height both read and agree.
TEST_F(PageCaptureTest, CropFrameAndWideCrop) {
  struct Case {
    const char* name;
    bool removeScrollbars;
    std::optional<int> clientHeight;
    std::optional<int> scrollHeight;
    int width, height;
  };
  // From 1200 x 800 the frame takes 2 px on each side, leaving 1196 x 796; the wide crop takes 16
  // more, leaving 1180 x 780.
  const Case cases[] = {
      {"plain", false, 800, 800, 1196, 796},
      {"heights agree", true, 800, 800, 1180, 780},
      {"heights differ", true, 800, 2400, 1196, 796},
      {"client height unreadable", true, std::nullopt, 800, 1196, 796},
      {"scroll height unreadable", true, 800, std::nullopt, 1196, 796},
  };
  browser.page = CoordinatePixel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbers of the previous case would otherwise make the unreadable ones readable.
    browser.pageIntegers.clear();
    if (c.clientHeight) browser.pageIntegers[kClientHeight] = *c.clientHeight;
    if (c.scrollHeight) browser.pageIntegers[kScrollHeight] = *c.scrollHeight;
    Grab({.removeScrollbars = c.removeScrollbars});
    ASSERT_EQ(Thumb().Width(), c.width);
    ASSERT_EQ(Thumb().Height(), c.height);
    // Both crops start at page pixel (2, 2), so thumbnail pixel (x, y) comes from (x + 2, y + 2),
    // also in the last corner.
    EXPECT_TRUE(SameColor(Thumb().Pixel(0, 0), CoordinatePixel(2, 2)));
    EXPECT_TRUE(SameColor(Thumb().Pixel(c.width - 1, c.height - 1),
                          CoordinatePixel(c.width + 1, c.height + 1)));
  }
}

TEST_F(PageCaptureTest, PercentHundredKeepsTheCropPixelForPixel) {
  browser.page = CoordinatePixel;
  Grab({.percent = 100});
  ASSERT_EQ(Thumb().Width(), 1196);
  for (int y = 0; y < Thumb().Height(); y += 37) {
    for (int x = 0; x < Thumb().Width(); x += 41) {
      ASSERT_TRUE(SameColor(Thumb().Pixel(x, y), CoordinatePixel(x + 2, y + 2))) << x << "," << y;
    }
  }
}

TEST_F(PageCaptureTest, ShrinkingAveragesThePage) {
  // A checkerboard of red and blue: every 2 x 2 block of the 50 % thumbnail mixes both.
  browser.page = [](int x, int y) { return (x + y) % 2 == 0 ? kRed : kBlue; };
  Grab({.percent = 50});
  // Two red and two blue pixels give 510 / 4 = 127.5 in each of the two channels, truncated to
  // 127. Picking a single pixel would give pure red or pure blue.
  EXPECT_TRUE(SameColor(Thumb().Pixel(10, 10), TRGB{127, 0, 127}));
}

GrabArgs Percent(int percent) { return {.percent = percent}; }
GrabArgs FitBox(int maxWidth, int maxHeight) {
  return {.fitMode = true, .maxWidth = maxWidth, .maxHeight = maxHeight};
}

struct SizeCase {
  const char* name;
  int viewportWidth, viewportHeight;
  GrabArgs args;
  int width, height;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class ThumbnailSizeTest : public PageCaptureTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ThumbnailSizeTest, Size) {
  const SizeCase& c = GetParam();
  browser.SetWidth(c.viewportWidth);
  browser.SetHeight(c.viewportHeight);
  Grab(c.args);
  EXPECT_EQ(Thumb().Width(), c.width);
  EXPECT_EQ(Thumb().Height(), c.height);
  // Even the sizes that collapse to one pixel are written, and exactly once.
  EXPECT_EQ(image.saved.size(), 1);
}

// Sizes start from the cropped page, 1196 x 796 for 1200 x 800. Halves round to even: 1197 / 2 =
// 598.5 gives 598, 1199 / 2 = 599.5 gives 600. A fit box takes the tighter side: 500 / 1196 * 796
// = 332.8 gives 333, and 199 / 796 is a quarter, so 1196 becomes 299. Nothing is enlarged, and no
// side falls below 1. A 3 x 4 viewport has no room for the 4 px frame and is kept whole, while 10
// x 5 still leaves 6 x 1.
INSTANTIATE_TEST_SUITE_P(
    Scale, ThumbnailSizeTest,
    ::testing::Values(SizeCase{"half", 1200, 800, Percent(50), 598, 398},
                      SizeCase{"halfToEven", 1201, 800, Percent(50), 598, 398},
                      SizeCase{"halfToEvenUp", 1203, 800, Percent(50), 600, 398},
                      SizeCase{"fitBox", 1200, 800, FitBox(500, 400), 500, 333},
                      SizeCase{"fitBoxByHeight", 1200, 800, FitBox(1000, 199), 299, 199},
                      SizeCase{"fitBoxLargerThanPage", 1200, 800, FitBox(5000, 4000), 1196, 796},
                      SizeCase{"percentAboveHundred", 1200, 800, Percent(150), 1196, 796},
                      SizeCase{"onePercent", 1200, 800, Percent(1), 12, 8},
                      SizeCase{"zeroPercent", 1200, 800, Percent(0), 1, 1},
                      SizeCase{"zeroBox", 1200, 800, FitBox(0, 400), 1, 1},
                      SizeCase{"negativeBox", 1200, 800, FitBox(-5, -5), 1, 1},
                      // 30000000 * 100 does not fit 32 bits; the height decides.
                      SizeCase{"hugeBox", 1200, 800, FitBox(30000000, 398), 598, 398},
                      SizeCase{"tinyViewportKeepsAll", 3, 4, Percent(100), 3, 4},
                      SizeCase{"smallViewportFrameOnly", 10, 5, Percent(100), 6, 1},
                      SizeCase{"emptyViewport", 0, 800, Percent(50), 1, 1},
                      SizeCase{"viewportOnePixel", 1, 1, Percent(50), 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Each side falls back on its own: 15 - 20 leaves nothing, so the width loses only the frame, 15 -
// 4 = 11, while the height keeps the wide crop, 30 - 20 = 10.
TEST_F(PageCaptureTest, SmallViewportWithWideCropFallsBackToTheFrame) {
  browser.SetWidth(15);
  browser.SetHeight(30);
  browser.pageIntegers[kClientHeight] = 30;
  browser.pageIntegers[kScrollHeight] = 30;
  Grab({.removeScrollbars = true});
  EXPECT_EQ(Thumb().Width(), 11);
  EXPECT_EQ(Thumb().Height(), 10);
}

TEST_F(PageCaptureTest, AutoSizeKeepsAPanelFramingTheContentElsePlusSixteen) {
  struct Case {
    std::optional<int> content;
    int panel;
    int expected;
  };
  // A panel exactly 4 px larger than the content, the frame on both sides, stays as it is. Any
  // other becomes content plus 16, whether that shrinks it (1200 to 1016) or widens it (900 to
  // 1016). Content of 0 or unreadable content leaves the panel alone.
  const Case cases[] = {
      {1000, 1004, 1004}, {1000, 1200, 1016}, {1000, 1016, 1016},
      {1000, 900, 1016},  {0, 1200, 1200},    {std::nullopt, 1200, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.content.value_or(-1)) + " in " + std::to_string(c.panel));
    browser.pageIntegers.clear();
    if (c.content) {
      browser.pageIntegers[kScrollWidth] = *c.content;
      browser.pageIntegers[kScrollHeight] = *c.content;
    }
    browser.SetWidth(c.panel);
    browser.SetHeight(c.panel);
    Grab({.autoWidth = true});
    EXPECT_EQ(browser.Width(), c.expected);
    EXPECT_EQ(browser.Height(), c.panel);
    // The first grab may have resized the width; the second must start from the original panel for
    // its own width check to mean anything.
    browser.SetWidth(c.panel);
    Grab({.autoHeight = true});
    EXPECT_EQ(browser.Height(), c.expected);
    EXPECT_EQ(browser.Width(), c.panel);
  }
}

TEST_F(PageCaptureTest, AutoHeightOfAnEndlessPageStopsAtTheLargestBitmap) {
  // A narrow panel keeps the bitmap small although its height goes to the limit.
  browser.SetWidth(20);
  browser.pageIntegers[kScrollHeight] = 2000000000;
  Grab({.percent = 10, .autoHeight = true});
  EXPECT_EQ(browser.Height(), TBitmap::kMaxSide);
  EXPECT_EQ(image.saved.size(), 1);
}

TEST_F(PageCaptureTest, AutoSizeTrimsTheBackgroundAroundTheContent) {
  // A red block at x 300..499, y 100..149 on white, in a page the panel was sized to.
  browser.page = [](int x, int y) {
    return x >= 300 && x < 500 && y >= 100 && y < 150 ? kRed : kWhite;
  };
  // 1184 + 16 = 1200 and 784 + 16 = 800, so auto-sizing leaves the panel as it was and the smaller
  // thumbnail comes from trimming alone.
  browser.pageIntegers[kScrollWidth] = 1184;
  browser.pageIntegers[kScrollHeight] = 784;
  Grab({.autoWidth = true, .autoHeight = true});
  EXPECT_EQ(browser.Width(), 1200);
  ASSERT_EQ(Thumb().Width(), 200);
  ASSERT_EQ(Thumb().Height(), 50);
  EXPECT_TRUE(SameColor(Thumb().Pixel(0, 0), kRed));
  EXPECT_TRUE(SameColor(Thumb().Pixel(199, 49), kRed));

  Grab({.autoHeight = true});  // rows only
  // Only the auto-sized direction is trimmed, so the width is still that of the frame crop.
  EXPECT_EQ(Thumb().Width(), 1196);
  EXPECT_EQ(Thumb().Height(), 50);
}

class WatermarkTest : public PageCaptureTest {
 protected:
  WatermarkTest() : mark(10, 10) {
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) mark.Pixel(x, y) = kRed;
    // Fully opaque, so that mark pixels can be compared with plain red.
    watermarkSettings.Alpha = 100;
  }
  // The 10 x 10 square whose top-left pixel is (left, top) is red and its surroundings are not.
  void ExpectMarkAt(int left, int top) {
    // Looks at two opposite corners and one pixel beyond the right, bottom and left edges. left
    // must be at least 1 for the last look to stay inside the picture.
    EXPECT_TRUE(SameColor(Thumb().Pixel(left, top), kRed));
    EXPECT_TRUE(SameColor(Thumb().Pixel(left + 9, top + 9), kRed));
    EXPECT_TRUE(SameColor(Thumb().Pixel(left + 10, top + 9), kWhite));
    EXPECT_TRUE(SameColor(Thumb().Pixel(left + 9, top + 10), kWhite));
    EXPECT_TRUE(SameColor(Thumb().Pixel(left - 1, top), kWhite));
  }
  TBitmap mark;
};

TEST_F(WatermarkTest, DrawnAfterShrinkingAtItsOwnSizeAndAnchor) {
  struct Case {
    int hAlign, vAlign, left, top;
  };
  // 598 x 398 thumbnail, indents 10.
  const Case cases[] = {{0, 0, 10, 10}, {2, 2, 578, 378}, {1, 1, 294, 194}, {2, 0, 578, 10}};
  // Right is 598 - 10 - 10 = 578 and bottom 398 - 10 - 10 = 378. Centred it is (598 - 10) / 2 =
  // 294 and (398 - 10) / 2 = 194, without the indents. At half size the mark would measure 5 px
  // and its far corner would be white.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hAlign) + "," + std::to_string(c.vAlign));
    watermarkSettings.HAlign = c.hAlign;
    watermarkSettings.VAlign = c.vAlign;
    Grab({.percent = 50, .watermark = &mark});
    ASSERT_EQ(Thumb().Width(), 598);
    ExpectMarkAt(c.left, c.top);
  }
}

TEST_F(WatermarkTest, OpacityIsClampedAndTheKeyColourOnlyCountsWhenEnabled) {
  struct Case {
    int alpha;
    bool customColor;
    TColor color;
    TRGB expected;
  };
  // TColor keeps red in its low byte, so 0x0000FF is the mark's own red. At half opacity blue and
  // green become 255 / 2 = 127 after truncation, while red is 255 in both pictures and stays.
  const Case cases[] = {
      {150, false, 0x0000FF, kRed},         // above 100 acts as 100; key colour off
      {-20, false, 0, kWhite},              // below 0 acts as 0
      {50, false, 0, TRGB{127, 127, 255}},  // white and red, half each, truncated
      {100, true, 0x0000FF, kWhite},        // red is the key: left out
      {100, true, 0x0000FE, kRed},          // one level off the key: drawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    watermarkSettings.Alpha = c.alpha;
    watermarkSettings.CustonTrColor = c.customColor;
    watermarkSettings.TrColor = c.color;
    Grab({.percent = 50, .watermark = &mark});
    EXPECT_TRUE(SameColor(Thumb().Pixel(12, 12), c.expected));
  }
}

// The drawing comes before the save, so an error there leaves no half-made file name on record.
TEST_F(PageCaptureTest, DrawingErrorsReachTheCallerAndNothingIsWritten) {
  browser.onDraw = [] { throw BrowserError("renderer gone"); };
  EXPECT_THROW(Grab({.percent = 50}), BrowserError);
  EXPECT_TRUE(image.saved.isEmpty());
}

TEST_F(PageCaptureTest, NoDocumentWritesAOnePixelFile) {
  QTemporaryDir dir;
  TPngImage png;
  // The real encoder takes the place of the recording one, so the blank picture goes through an
  // actual PNG write.
  encoder = &png;
  browser.hasDocument = false;
  const QString fileName = dir.filePath("blank.png");
  Grab({}, fileName);
  ASSERT_TRUE(QFile::exists(fileName));
  EXPECT_EQ(png.Bitmap().Width(), 1);
}

TEST_F(PageCaptureTest, UnwritableFolderRaisesAnErrorNamingTheFile) {
  QTemporaryDir dir;
  // A path below a plain file cannot be created by any user, whereas a folder without write
  // permission would not stop root.
  const QString notAFolder = dir.filePath("plainfile");
  {
    // The block closes the file before its path is used as a folder.
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString fileName = notAFolder + "/x.jpg";
  TJPEGImage jpeg;
  encoder = &jpeg;
  try {
    Grab({.percent = 50}, fileName);
    FAIL() << "no error raised";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(fileName.toStdString()), std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(QFile::exists(fileName));
}

}  // namespace
}  // namespace vistrel
