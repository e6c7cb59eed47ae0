// PNG encoding with libpng: 8-bit RGB written from B, G, R rows (png_set_bgr), not interlaced,
// with libpng's default filters and zlib's default level.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "imaging/CodecSupport.h"
#include "imaging/PngSupport.h"
#include "imaging/ThumbnailImage.h"

namespace vistrel {
namespace {

// Trivially destructible: it lives in the C++ caller and is driven by the C-style function.
struct PngWriteState {
  png_structp Png;
  png_infop Info;
  std::vector<std::uint8_t>* Output;
  PngMessage Error;
};

void PngWriteData(png_structp png, png_bytep data, std::size_t length) {
  auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
  if (!AppendBytes(*state->Output, data, length)) png_error(png, "Out of memory");
}

void PngFlush(png_structp) {}

// C-style: setjmp lives here; returns 0, or -1 with the message in state->Error.
int WritePng(PngWriteState* state, const TBitmap* bitmap) {
  state->Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state->Error, PngError, PngWarning);
  if (state->Png == nullptr) return -1;
  state->Info = png_create_info_struct(state->Png);
  if (state->Info == nullptr) return -1;
  if (setjmp(png_jmpbuf(state->Png))) return -1;
  png_set_write_fn(state->Png, state, PngWriteData, PngFlush);
  png_set_IHDR(state->Png, state->Info, static_cast<png_uint_32>(bitmap->Width()),
               static_cast<png_uint_32>(bitmap->Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state->Png, state->Info);
  png_set_bgr(state->Png);
  for (int y = 0; y < bitmap->Height(); ++y) {
    png_write_row(state->Png, reinterpret_cast<png_const_bytep>(bitmap->ScanLine(y)));
  }
  png_write_end(state->Png, state->Info);
  return 0;
}

class PngWriter {
 public:
  explicit PngWriter(std::vector<std::uint8_t>& output) {
    state_.Output = &output;
    std::snprintf(state_.Error.Text, sizeof state_.Error.Text, "Out of memory");
  }
  ~PngWriter() {
    if (state_.Png != nullptr) png_destroy_write_struct(&state_.Png, &state_.Info);
  }

  PngWriteState* State() { return &state_; }
  QString Message() const { return QString::fromLocal8Bit(state_.Error.Text); }

 private:
  PngWriteState state_{};
};

std::vector<std::uint8_t> EncodePng(const TBitmap& bitmap, const QString& target) {
  if (bitmap.Empty())
    ThrowImageError("write", "PNG", target, QStringLiteral("The picture is empty"));
  std::vector<std::uint8_t> output;
  output.reserve(bitmap.Bytes() / 2);
  PngWriter writer(output);
  if (WritePng(writer.State(), &bitmap) != 0)
    ThrowImageError("write", "PNG", target, writer.Message());
  return output;
}

}  // namespace

std::vector<std::uint8_t> TPngImage::SaveToMemory() const { return EncodePng(bitmap_, QString()); }

void TPngImage::SaveToFile(const QString& fileName) const {
  WriteImageFile(fileName, EncodePng(bitmap_, fileName));
}

}  // namespace vistrel
