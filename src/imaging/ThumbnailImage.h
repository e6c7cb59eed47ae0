#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "core/Bitmap.h"

namespace vistrel {

// The thumbnail encoder object: it takes the finished bitmap and writes it as JPEG or PNG.
// Errors (a file that cannot be written, an encoder failure) raise std::runtime_error whose
// text names the file.
class TThumbnailImage {
 public:
  virtual ~TThumbnailImage() = default;

  void Assign(const TBitmap& bitmap) { bitmap_ = bitmap; }
  const TBitmap& Bitmap() const { return bitmap_; }

  virtual std::vector<std::uint8_t> SaveToMemory() const = 0;
  virtual void SaveToFile(const QString& fileName) const = 0;
  // ".jpg" or ".png"
  virtual QString Extension() const = 0;

 protected:
  TBitmap bitmap_;
};

class TJPEGImage final : public TThumbnailImage {
 public:
  int CompressionQuality = 90;  // 1..100

  std::vector<std::uint8_t> SaveToMemory() const override;
  void SaveToFile(const QString& fileName) const override;
  QString Extension() const override { return QStringLiteral(".jpg"); }
};

class TPngImage final : public TThumbnailImage {
 public:
  std::vector<std::uint8_t> SaveToMemory() const override;
  void SaveToFile(const QString& fileName) const override;
  QString Extension() const override { return QStringLiteral(".png"); }
};

}  // namespace vistrel
