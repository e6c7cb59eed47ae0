// PNG decoding with libpng. Every colour type and depth becomes 8-bit B, G, R: palettes and grey
// are expanded, 16-bit samples keep their high byte, alpha and transparency chunks are dropped,
// and no gamma correction is applied. The header is checked against the size limit before the
// pixels are decompressed.

#include <QString>
#include <cstring>
#include <vector>

#include "imaging/CodecSupport.h"
#include "imaging/Decoders.h"
#include "imaging/PngSupport.h"

namespace vistrel {
namespace {

// Trivially destructible: it lives in the C++ caller and is driven by the C-style functions.
struct PngReadState {
  png_structp Png;
  png_infop Info;
  const unsigned char* Data;
  std::size_t Size;
  std::size_t Offset;
  PngMessage Error;
};

void PngReadData(png_structp png, png_bytep out, std::size_t length) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (length > state->Size - state->Offset) png_error(png, "The file ends too early");
  std::memcpy(out, state->Data + state->Offset, length);
  state->Offset += length;
}

void RequestBgr8(png_structp png, png_infop info) {
  const int colorType = png_get_color_type(png, info);
  png_set_palette_to_rgb(png);  // the calls are no-ops for pictures they do not concern
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_strip_16(png);
  if (colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// C-style: setjmp lives here; returns 0, or -1 with the message in state->Error.
int ReadPngHeader(PngReadState* state) {
  state->Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state->Error, PngError, PngWarning);
  if (state->Png == nullptr) return -1;
  state->Info = png_create_info_struct(state->Png);
  if (state->Info == nullptr) return -1;
  if (setjmp(png_jmpbuf(state->Png))) return -1;
  png_set_user_limits(state->Png, kMaxDecodedSide, kMaxDecodedSide);
  png_set_read_fn(state->Png, state, PngReadData);
  png_read_info(state->Png, state->Info);
  RequestBgr8(state->Png, state->Info);
  return 0;
}

// C-style, as above.
int ReadPngRows(PngReadState* state, png_bytep* rows) {
  if (setjmp(png_jmpbuf(state->Png))) return -1;
  png_read_image(state->Png, rows);
  return 0;
}

class PngReader {
 public:
  PngReader(std::span<const std::uint8_t> data) {
    state_.Data = data.data();
    state_.Size = data.size();
    std::snprintf(state_.Error.Text, sizeof state_.Error.Text, "Out of memory");
  }
  ~PngReader() {
    if (state_.Png != nullptr) png_destroy_read_struct(&state_.Png, &state_.Info, nullptr);
  }

  PngReadState* State() { return &state_; }
  png_uint_32 Width() const { return png_get_image_width(state_.Png, state_.Info); }
  png_uint_32 Height() const { return png_get_image_height(state_.Png, state_.Info); }
  std::size_t RowBytes() const { return png_get_rowbytes(state_.Png, state_.Info); }
  QString Message() const { return QString::fromLocal8Bit(state_.Error.Text); }

 private:
  PngReadState state_{};
};

}  // namespace

TBitmap DecodePngData(std::span<const std::uint8_t> data, const QString& sourceName) {
  PngReader reader(data);
  if (ReadPngHeader(reader.State()) != 0) {
    ThrowImageError("read", "PNG", sourceName, reader.Message());
  }
  CheckDecodedSize(reader.Width(), reader.Height(), "PNG", sourceName);
  TBitmap bitmap(static_cast<int>(reader.Width()), static_cast<int>(reader.Height()));
  if (reader.RowBytes() != 3 * static_cast<std::size_t>(bitmap.Width())) {
    ThrowImageError("read", "PNG", sourceName, QStringLiteral("Unexpected row layout"));
  }
  std::vector<png_bytep> rows(bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y)
    rows[y] = reinterpret_cast<png_bytep>(bitmap.ScanLine(y));
  if (ReadPngRows(reader.State(), rows.data()) != 0) {
    ThrowImageError("read", "PNG", sourceName, reader.Message());
  }
  return bitmap;
}

TBitmap DecodePngFile(const QString& fileName) {
  return DecodePngData(AsBytes(ReadImageFile(fileName)), fileName);
}

}  // namespace vistrel
