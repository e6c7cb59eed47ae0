// Loading the watermark picture: the not-found test comes before the type test, the extension is
// compared without regard to the case of A to Z, and the file is opened under the name given.

#include <QFileInfo>

#include "imaging/Decoders.h"
#include "imaging/Watermark.h"

namespace vistrel {
namespace {

enum class WatermarkFormat { Png, Jpeg, Bmp, Unsupported };

QString AsciiLower(QString text) {
  for (QChar& c : text) {
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  }
  return text;
}

WatermarkFormat FormatOf(const QString& fileName) {
  const QString name = AsciiLower(fileName);
  if (name.endsWith(u".png")) return WatermarkFormat::Png;
  if (name.endsWith(u".jpg") || name.endsWith(u".jpeg")) return WatermarkFormat::Jpeg;
  if (name.endsWith(u".bmp")) return WatermarkFormat::Bmp;
  return WatermarkFormat::Unsupported;
}

bool Refuse(bool showErrors, const QString& message,
            const std::function<void(const QString& message)>& showError) {
  if (showErrors && showError) showError(message);
  return false;
}

}  // namespace

bool LoadWatermarkImage(TBitmap& bitmap, const QString& fileName, bool showErrors,
                        const QString& notFoundMessage, const QString& unsupportedMessage,
                        const std::function<void(const QString& message)>& showError) {
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
    return Refuse(showErrors, notFoundMessage, showError);
  }
  switch (FormatOf(fileName)) {
    case WatermarkFormat::Png:
      bitmap = DecodePngFile(fileName);
      return true;
    case WatermarkFormat::Jpeg:
      bitmap = DecodeJpegFile(fileName);
      return true;
    case WatermarkFormat::Bmp:
      bitmap = DecodeBmpFile(fileName);
      return true;
    case WatermarkFormat::Unsupported:
      break;
  }
  return Refuse(showErrors, unsupportedMessage, showError);
}

}  // namespace vistrel
