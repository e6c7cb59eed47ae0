#pragma once

#include <QString>
#include <functional>

#include "core/Bitmap.h"
#include "core/WatermarkSettings.h"
#include "core/WebBrowser.h"
#include "imaging/ThumbnailImage.h"

namespace vistrel {

// Exchanges the two pictures; each stage of the capture swaps its result into the working bitmap.
void SwapBitmaps(TBitmap& a, TBitmap& b);

// The part of a width x height capture that the thumbnail keeps: a 2 px frame is cut off, and
// 18 px instead of 2 at the right and bottom when the page's scroll bars were hidden (wideCrop).
// An axis too short for that frame keeps the 2 px frame alone, or all of itself when even that
// would leave nothing. width and height must be at least 1.
TRect CropRectangle(int width, int height, bool wideCrop);

// A new bitmap holding the pixels of rect, which lies inside source and is not empty.
TBitmap CopyRect(const TBitmap& source, const TRect& rect);

// The panel side that shows all of a page's content: one that frames it exactly (content + 4)
// stays, anything else becomes content + 16; 0 content keeps current. Capped so that the
// capture still fits in a bitmap of maxPixels (at least current x otherSide): a very long page is
// cut, it does not end the run.
int ContentPanelSide(int content, int current, int otherSide,
                     std::int64_t maxPixels = TBitmap::kMaxPixels);

// How a drawn page becomes its thumbnail.
struct TThumbnailShape {
  bool WideCrop = false;  // the page's scroll bars were hidden: their strip is cut as well
  bool TrimRows = false;  // the page was sized to its content's height: background rows go
  bool TrimColumns = false;
  bool FitMode = false;  // shrink into MaxWidth x MaxHeight, else to Percent
  int Percent = 50;
  int MaxWidth = 500;
  int MaxHeight = 400;
};

// Crops, trims, shrinks and watermarks drawn into the thumbnail. Touches nothing but its
// arguments, so it may run on any thread. watermark may be null.
void ShapeThumbnail(TBitmap& drawn, const TThumbnailShape& shape, const TBitmap* watermark,
                    const TWatermarkSettings& watermarkSettings);

// Turns the page the browser shows into the thumbnail: sizes the panel to the content, hides the
// scroll bars, draws, crops, trims, shrinks, blends the watermark and hands the result to the
// encoder. Page-object failures are ignored step by step; every other error reaches the caller.
class TPageCapture {
 public:
  using DelayFunction = std::function<void(unsigned milliseconds)>;
  using StopQuery = std::function<bool()>;

  TPageCapture(IWebBrowser& browser, IBrowserPanel& panel, DelayFunction delay,
               StopQuery stopRequested, const TWatermarkSettings& watermarkSettings);

  // fileName empty: the thumbnail is only assigned to thumbnailImage. watermark may be null.
  // False when nothing was assigned: Stop came during the capture's wait, or there was no view.
  bool GrabThumbnail(TThumbnailImage* thumbnailImage, const QString& fileName, bool fitMode,
                     int percent, int maxWidth, int maxHeight, bool removeScrollbars,
                     bool autoWidth, bool autoHeight, const TBitmap* watermark);

 private:
  void FitPanelToContent(bool autoWidth, bool autoHeight);
  bool HideScrollbars();

  IWebBrowser& browser_;
  IBrowserPanel& panel_;
  DelayFunction delay_;
  StopQuery stopRequested_;
  const TWatermarkSettings& watermarkSettings_;
};

}  // namespace vistrel
