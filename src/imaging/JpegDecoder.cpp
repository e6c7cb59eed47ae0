// JPEG decoding with libjpeg-turbo. Greyscale and colour pictures are converted to B, G, R by the
// library; CMYK and YCCK are read as CMYK and converted here, taking the values as inverted, as
// Adobe applications write them (R = C * K / 255). The header is checked against the size limit
// before anything is decompressed, and a progressive file may hold at most kMaxJpegScans scans.

#include <QString>
#include <cstdint>
#include <vector>

#include "imaging/CodecSupport.h"
#include "imaging/Decoders.h"
#include "imaging/JpegSupport.h"

namespace vistrel {
namespace {

constexpr int kMaxJpegScans = 500;

// Trivially destructible: it lives in the C++ caller and is driven by the C-style functions.
struct JpegReadState {
  jpeg_decompress_struct Info;
  JpegErrorManager Error;
  jpeg_progress_mgr Progress;
  bool Created;
};

// A file with thousands of tiny scans costs time out of all proportion to its size.
void LimitScans(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (info->is_decompressor && decompress->input_scan_number > kMaxJpegScans) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    std::snprintf(manager->Message, sizeof manager->Message,
                  "The progressive picture has more than %d scans", kMaxJpegScans);
    std::longjmp(manager->Jump, 1);
  }
}

bool IsCmyk(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// C-style: setjmp lives here; returns 0, or -1 with the message in state->Error.Message.
int ReadJpegHeader(JpegReadState* state, const unsigned char* data, unsigned long size) {
  state->Info.err = InitJpegErrorManager(state->Error);
  if (setjmp(state->Error.Jump)) return -1;
  jpeg_create_decompress(&state->Info);
  state->Created = true;
  state->Progress.progress_monitor = LimitScans;
  state->Info.progress = &state->Progress;
  jpeg_mem_src(&state->Info, data, size);
  jpeg_read_header(&state->Info, TRUE);
  state->Info.out_color_space = IsCmyk(state->Info.jpeg_color_space) ? JCS_CMYK : JCS_EXT_BGR;
  return 0;
}

// C-style, as above: decompresses into rows, one per picture row.
int ReadJpegRows(JpegReadState* state, unsigned char* const* rows) {
  if (setjmp(state->Error.Jump)) return -1;
  jpeg_start_decompress(&state->Info);
  while (state->Info.output_scanline < state->Info.output_height) {
    const JDIMENSION done = state->Info.output_scanline;
    jpeg_read_scanlines(&state->Info, const_cast<JSAMPARRAY>(rows + done),
                        state->Info.output_height - done);
  }
  jpeg_finish_decompress(&state->Info);
  return 0;
}

class JpegReader {
 public:
  ~JpegReader() {
    if (state_.Created) jpeg_destroy_decompress(&state_.Info);
  }

  JpegReadState* State() { return &state_; }
  const jpeg_decompress_struct& Info() const { return state_.Info; }
  QString Message() const { return QString::fromLocal8Bit(state_.Error.Message); }

 private:
  JpegReadState state_{};
};

std::vector<unsigned char*> RowPointers(unsigned char* first, std::size_t stride, int height) {
  std::vector<unsigned char*> rows(height);
  for (int y = 0; y < height; ++y) rows[y] = first + stride * y;
  return rows;
}

void ConvertInvertedCmyk(const std::vector<std::uint8_t>& cmyk, TBitmap& bitmap) {
  const std::uint8_t* in = cmyk.data();
  for (int y = 0; y < bitmap.Height(); ++y) {
    TRGB* out = bitmap.ScanLine(y);
    for (int x = 0; x < bitmap.Width(); ++x, in += 4) {
      const unsigned k = in[3];
      out[x] = {static_cast<std::uint8_t>(in[2] * k / 255),
                static_cast<std::uint8_t>(in[1] * k / 255),
                static_cast<std::uint8_t>(in[0] * k / 255)};
    }
  }
}

}  // namespace

TBitmap DecodeJpegData(std::span<const std::uint8_t> data, const QString& sourceName) {
  JpegReader reader;
  if (ReadJpegHeader(reader.State(), data.data(), static_cast<unsigned long>(data.size())) != 0) {
    ThrowImageError("read", "JPEG", sourceName, reader.Message());
  }
  const int width = static_cast<int>(reader.Info().image_width);
  const int height = static_cast<int>(reader.Info().image_height);
  CheckDecodedSize(width, height, "JPEG", sourceName);

  TBitmap bitmap(width, height);
  const bool cmyk = reader.Info().out_color_space == JCS_CMYK;
  std::vector<std::uint8_t> cmykPixels(cmyk ? std::size_t{4} * width * height : 0);
  const std::vector<unsigned char*> rows =
      cmyk ? RowPointers(cmykPixels.data(), std::size_t{4} * width, height)
           : RowPointers(bitmap.Bits(), bitmap.Stride(), height);
  if (ReadJpegRows(reader.State(), rows.data()) != 0) {
    ThrowImageError("read", "JPEG", sourceName, reader.Message());
  }
  if (cmyk) ConvertInvertedCmyk(cmykPixels, bitmap);
  return bitmap;
}

TBitmap DecodeJpegFile(const QString& fileName) {
  return DecodeJpegData(AsBytes(ReadImageFile(fileName)), fileName);
}

}  // namespace vistrel
