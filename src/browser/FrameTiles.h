#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

#include "core/Bitmap.h"

namespace vistrel {

// The engine renders no frame taller or wider than this (the OpenGL texture limit); a larger
// viewport is drawn as several frames of one smaller size, joined.
inline constexpr int kMaxFrameSide = 16384;

// The smallest equal split of viewport into frames no side of which exceeds maxSide.
QSize FramePartSize(QSize viewport, int maxSide);

// Top-left corners of the frames of size part that cover viewport, row by row. The last row
// and column are moved back to end at the viewport's edge, so every frame has the same size.
std::vector<QPoint> FrameOrigins(QSize viewport, QSize part);

// Copies a frame into area of target. Pixel (x, y) of area comes from frame pixel
// (x - area.left + shift.x, y - area.top + shift.y); where that lies past the frame's last row
// or column (a page too short to scroll that far) the edge pixel is repeated.
void PasteFrame(TBitmap& target, const QRect& area, const TBitmap& frame, QPoint shift);

}  // namespace vistrel
