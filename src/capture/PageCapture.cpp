/*
 * Turns the shown page into a thumbnail in one pass: the panel is fitted to the content, the
 * scroll bars are hidden, the page is drawn, and one working bitmap goes through crop, trim,
 * shrink and watermark before it is handed over. The order matters, as the drawing size is read
 * after the panel has changed and the watermark goes on last, so it is not shrunk with the page. A
 * BrowserError from a page value falls back to a default, while one from drawing reaches the
 * caller.
 */
#include "capture/PageCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/Shrink.h"
#include "imaging/Trim.h"
#include "imaging/Watermark.h"

namespace vistrel {

namespace {

const QString kScrollWidth = QStringLiteral("document.body.scrollWidth");
const QString kScrollHeight = QStringLiteral("document.body.scrollHeight");
const QString kClientHeight = QStringLiteral("document.body.clientHeight");

constexpr int kFrame = 2;       // the control's border, cut from every side
constexpr int kWideFrame = 18;  // the border plus the scroll bar, cut at the right and bottom
constexpr unsigned kScrollbarSettleMs = 1000;

// Zero stands for a failed read as well as for empty content; ContentPanelSide then keeps the
// panel's current side.
int ReadPageIntegerOrZero(IWebBrowser& browser, const QString& chain) {
  try {
    return browser.ReadPageInteger(chain);
  } catch (const BrowserError&) {
    return 0;
  }
}

void TryWritePageValue(IWebBrowser& browser, const QString& chain, const QString& value) {
  try {
    browser.WritePageValue(chain, value);
  } catch (const BrowserError&) {
    // A page without that object keeps its style; the capture goes on.
  }
}

// What the empty control shows: the panel's white.
TBitmap BlankPicture() {
  TBitmap picture(1, 1);
  picture.Pixel(0, 0) = TRGB{255, 255, 255};
  return picture;
}

// A null image drops the picture even when a file name is given.
void HandOver(TThumbnailImage* thumbnailImage, const TBitmap& picture, const QString& fileName) {
  if (thumbnailImage == nullptr) return;
  thumbnailImage->Assign(picture);
  if (!fileName.isEmpty()) thumbnailImage->SaveToFile(fileName);
}

// Tries the given margin, then the narrow one, then no cut. With an end margin of 18, a side of
// 100 keeps 2 to 82; a side of 20 would end at 2, so it keeps 2 to 18; a side of 4 stays whole.
std::pair<int, int> CropSpan(int size, int endMargin) {
  for (const int margin : {endMargin, kFrame}) {
    if (size - margin > kFrame) return {kFrame, size - margin};
  }
  return {0, size};
}

// Percent of the cropped capture. The fit box takes the smaller of its two ratios; the products
// are formed in 64 bits so that a huge maximum cannot wrap round to a negative scale.
double ThumbnailScale(const TBitmap& crop, bool fitMode, int percent, int maxWidth, int maxHeight) {
  if (!fitMode) return percent;
  const double a = static_cast<double>(std::int64_t{maxWidth} * 100) / crop.Width();
  const double b = static_cast<double>(std::int64_t{maxHeight} * 100) / crop.Height();
  // A 1000 x 500 crop in a 500 x 400 box has ratios 50 and 80; taking 50 gives 500 x 250, which
  // fits both ways.
  return a >= b ? b : a;
}

// Rounded half to even (the default rounding mode). The box filter only shrinks, so a scale
// above 100 keeps the side, and a side never drops below one pixel.
int ScaledSide(int side, double scale) {
  // At 50 percent a side of 5 gives 2.5 and becomes 2, while 7 gives 3.5 and becomes 4. The clamp
  // needs side to be at least 1.
  const double scaled = std::nearbyint(side * scale / 100);
  return static_cast<int>(std::clamp(scaled, 1.0, static_cast<double>(side)));
}

void CropAndTrim(TBitmap& working, bool wideCrop, bool trimRows, bool trimColumns) {
  TRect rect = CropRectangle(working.Width(), working.Height(), wideCrop);
  TrimBackground(working, rect, trimRows, trimColumns);
  TBitmap cropped = CopyRect(working, rect);
  SwapBitmaps(working, cropped);
}

void ShrinkToScale(TBitmap& working, double scale) {
  const int width = ScaledSide(working.Width(), scale);
  const int height = ScaledSide(working.Height(), scale);
  if (width == working.Width() && height == working.Height()) return;
  TBitmap shrunk(width, height);
  ShrinkBitmap(working, shrunk);
  SwapBitmaps(working, shrunk);
}

void BlendWatermark(TBitmap& thumbnail, const TBitmap& watermark,
                    const TWatermarkSettings& settings) {
  // Clamped as a percentage, then divided, so a setting of 150 blends like 100.
  const float alpha = std::clamp(static_cast<float>(settings.Alpha), 0.0f, 100.0f) / 100;
  const TColor keyColor = settings.CustonTrColor ? settings.TrColor : kNoColor;
  DrawWatermark(thumbnail, watermark, AlignOf(settings.HAlign), AlignOf(settings.VAlign),
                settings.HIndent, settings.VIndent, keyColor, alpha);
}

}  // namespace

void ShapeThumbnail(TBitmap& drawn, const TThumbnailShape& shape, const TBitmap* watermark,
                    const TWatermarkSettings& watermarkSettings) {
  CropAndTrim(drawn, shape.WideCrop, shape.TrimRows, shape.TrimColumns);
  // The scale is measured on the bitmap as cropped and trimmed, so the fit box applies to what is
  // left of the page.
  ShrinkToScale(drawn, ThumbnailScale(drawn, shape.FitMode, shape.Percent, shape.MaxWidth,
                                      shape.MaxHeight));
  if (watermark != nullptr) BlendWatermark(drawn, *watermark, watermarkSettings);
}

void SwapBitmaps(TBitmap& a, TBitmap& b) { std::swap(a, b); }

int ContentPanelSide(int content, int current, int otherSide, std::int64_t maxPixels) {
  if (content == 0 || std::int64_t{content} + 4 == current) return current;
  // Formed in 64 bits, as content near the int limit would overflow.
  const std::int64_t wanted = std::int64_t{content} + 16;
  const std::int64_t pixels = std::min(maxPixels, TBitmap::kMaxPixels);
  // With maxPixels 1000000, otherSide 1000 and current 800, the pixel limit allows a side of 1000,
  // so content of 2000 gives 1000 instead of 2016. Taking at least current keeps the pixel limit
  // from shrinking the panel.
  const std::int64_t fitsBitmap = std::min<std::int64_t>(
      TBitmap::kMaxSide, std::max<std::int64_t>(pixels / std::max(otherSide, 1), current));
  return static_cast<int>(std::min(wanted, fitsBitmap));
}


TRect CropRectangle(int width, int height, bool wideCrop) {
  const int endMargin = wideCrop ? kWideFrame : kFrame;
  const auto [left, right] = CropSpan(width, endMargin);
  const auto [top, bottom] = CropSpan(height, endMargin);
  return TRect{left, top, right, bottom};
}

TBitmap CopyRect(const TBitmap& source, const TRect& rect) {
  TBitmap copy(rect.Width(), rect.Height());
  const std::size_t rowBytes = sizeof(TRGB) * static_cast<std::size_t>(copy.Width());
  for (int y = 0; y < copy.Height(); ++y) {
    std::memcpy(copy.ScanLine(y), source.ScanLine(rect.Top + y) + rect.Left, rowBytes);
  }
  return copy;
}

// The browser, panel and settings are held by reference and must outlive this object; a changed
// setting shows in the next capture. Both callbacks are called without a check, so neither may be
// empty.
TPageCapture::TPageCapture(IWebBrowser& browser, IBrowserPanel& panel, DelayFunction delay,
                           StopQuery stopRequested, const TWatermarkSettings& watermarkSettings)
    : browser_(browser),
      panel_(panel),
      delay_(std::move(delay)),
      stopRequested_(std::move(stopRequested)),
      watermarkSettings_(watermarkSettings) {}

bool TPageCapture::GrabThumbnail(TThumbnailImage* thumbnailImage, const QString& fileName,
                                 bool fitMode, int percent, int maxWidth, int maxHeight,
                                 bool removeScrollbars, bool autoWidth, bool autoHeight,
                                 const TBitmap* watermark) {
  if (!browser_.HasDocument()) {
    HandOver(thumbnailImage, BlankPicture(), fileName);
    return true;
  }
  FitPanelToContent(autoWidth, autoHeight);
  // Without removeScrollbars the page's style is left alone and the settling wait is skipped.
  const bool wideCrop = removeScrollbars && HideScrollbars();
  if (stopRequested_()) return false;

  const int width = browser_.Width();
  const int height = browser_.Height();
  if (width < 1 || height < 1) {
    HandOver(thumbnailImage, BlankPicture(), fileName);
    return true;
  }
  TBitmap working(width, height);
  if (!browser_.DrawDocument(working)) return false;

  // The braces follow the field order of TThumbnailShape: autoHeight lands in TrimRows and
  // autoWidth in TrimColumns.
  ShapeThumbnail(working, {wideCrop, autoHeight, autoWidth, fitMode, percent, maxWidth, maxHeight},
                 watermark, watermarkSettings_);
  HandOver(thumbnailImage, working, fileName);
  return true;
}

void TPageCapture::FitPanelToContent(bool autoWidth, bool autoHeight) {
  if (autoWidth) {
    const int side = ContentPanelSide(ReadPageIntegerOrZero(browser_, kScrollWidth), panel_.Width(),
                                      panel_.Height());
    if (side != panel_.Width()) panel_.SetWidth(side);
  }
  // Comes after the width, since a new width can reflow the text and change the content's height;
  // the pixel limit then also uses the new width.
  if (autoHeight) {
    const int side = ContentPanelSide(ReadPageIntegerOrZero(browser_, kScrollHeight),
                                      panel_.Height(), panel_.Width());
    if (side != panel_.Height()) panel_.SetHeight(side);
  }
}

// Returns whether the body, once its scroll bars are gone, is exactly as tall as its content:
// then the bars' strip at the right and bottom is cut as well.
bool TPageCapture::HideScrollbars() {
  // Each write ignores its own failure, so the second is tried even if the first is refused.
  TryWritePageValue(browser_, QStringLiteral("document.body.style.overflow"),
                    QStringLiteral("hidden"));
  TryWritePageValue(browser_, QStringLiteral("document.body.scroll"), QStringLiteral("no"));
  delay_(kScrollbarSettleMs);
  try {
    const int clientHeight = browser_.ReadPageInteger(kClientHeight);
    return clientHeight == browser_.ReadPageInteger(kScrollHeight);
  } catch (const BrowserError&) {
    // Heights that cannot be read count as unequal, which leaves the narrow crop.
    return false;
  }
}

}  // namespace vistrel
