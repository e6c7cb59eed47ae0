#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "core/Bitmap.h"
#include "core/WatermarkSettings.h"

namespace vistrel {

// r, g, b are the low, middle and high bytes of color; the top byte is ignored.
void SplitColor(TColor color, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// Blends watermark onto dest in place, placed by hAlign / vAlign with the indents measured from
// the edge it keeps to. Watermark pixels equal to keyColor (unless kNoColor) are left out.
// alpha is the opacity 0..1 (clamped). Whatever falls outside dest is clipped.
void DrawWatermark(TBitmap& dest, const TBitmap& watermark, TAlign hAlign, TAlign vAlign,
                   int hIndent, int vIndent, TColor keyColor, float alpha);

// What both front ends say when the watermark cannot be loaded.
inline constexpr char16_t kWatermarkNotFound[] = u"Watermark image file not found";
inline constexpr char16_t kWatermarkUnsupported[] = u"Unsupported watermark image type";

// Loads a ".png", ".jpg", ".jpeg" or ".bmp" file (extension in any case) as a 24-bit picture.
// A missing file or an empty name reports notFoundMessage, another extension
// unsupportedMessage, through showError when showErrors is set; both return false and leave
// bitmap alone. A file that cannot be read or decoded raises std::runtime_error naming it.
bool LoadWatermarkImage(TBitmap& bitmap, const QString& fileName, bool showErrors,
                        const QString& notFoundMessage, const QString& unsupportedMessage,
                        const std::function<void(const QString& message)>& showError);

}  // namespace vistrel
