#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vistrel {

// One pixel of a 24-bit bitmap, in memory order B, G, R.
struct TRGB {
  std::uint8_t B;
  std::uint8_t G;
  std::uint8_t R;
};
static_assert(sizeof(TRGB) == 3, "TRGB must be packed to three bytes");

using pRGBArray = TRGB*;

// A rectangle in pixels; Right and Bottom are exclusive.
struct TRect {
  int Left;
  int Top;
  int Right;
  int Bottom;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// A 24-bit picture: rows of ((w * 24 + 31) & ~31) / 8 bytes, row 0 on top.
// Rows are stored top-down, so ScanLine(y + 1) lies Stride() bytes after ScanLine(y).
// Width and height are never negative; a 0 x 0 bitmap owns no memory.
class TBitmap {
 public:
  // Largest side and area accepted; larger requests raise std::length_error before allocating.
  static constexpr int kMaxSide = 65535;
  static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;  // 256 Mpx, 768 MB

  TBitmap() = default;
  TBitmap(int width, int height) { SetSize(width, height); }

  TBitmap(const TBitmap& other) { *this = other; }
  TBitmap& operator=(const TBitmap& other) {
    if (this != &other) {
      SetSize(other.width_, other.height_);
      if (Bytes() != 0) std::memcpy(data_.get(), other.data_.get(), Bytes());
    }
    return *this;
  }
  TBitmap(TBitmap&&) noexcept = default;
  TBitmap& operator=(TBitmap&&) noexcept = default;

  static std::size_t StrideFor(int width) {
    return ((static_cast<std::size_t>(width) * 24 + 31) & ~std::size_t{31}) / 8;
  }

  // Resizes to width x height; the pixels are zeroed (black). Negative sides count as 0.
  void SetSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (width > kMaxSide || height > kMaxSide || std::int64_t{width} * height > kMaxPixels) {
      throw std::length_error("Bitmap too large");
    }
    width_ = width;
    height_ = height;
    stride_ = StrideFor(width);
    data_.reset(Bytes() != 0 ? new std::uint8_t[Bytes()]() : nullptr);
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Stride() const { return stride_; }
  std::size_t Bytes() const { return stride_ * static_cast<std::size_t>(height_); }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  pRGBArray ScanLine(int y) { return reinterpret_cast<pRGBArray>(data_.get() + stride_ * y); }
  const TRGB* ScanLine(int y) const {
    return reinterpret_cast<const TRGB*>(data_.get() + stride_ * y);
  }
  std::uint8_t* Bits() { return data_.get(); }
  const std::uint8_t* Bits() const { return data_.get(); }

  TRGB& Pixel(int x, int y) { return ScanLine(y)[x]; }
  const TRGB& Pixel(int x, int y) const { return ScanLine(y)[x]; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::unique_ptr<std::uint8_t[]> data_;
};

// A white picture of width x height: what a page that has shown nothing yet looks like.
inline TBitmap WhiteBitmap(int width, int height) {
  TBitmap picture(width, height);
  if (!picture.Empty()) std::memset(picture.Bits(), 0xFF, picture.Bytes());
  return picture;
}

}  // namespace vistrel
