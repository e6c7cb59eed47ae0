// JPEG encoding with libjpeg-turbo: B, G, R rows are handed to the library as they lie
// (JCS_EXT_BGR), with the library's defaults (4:2:0, baseline) and jpeg_set_quality.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/CodecSupport.h"
#include "imaging/JpegSupport.h"
#include "imaging/ThumbnailImage.h"

namespace vistrel {
namespace {

constexpr std::size_t kChunkBytes = 16384;

// Trivially destructible: it lives in the C++ caller and is driven by the C-style function.
struct JpegWriteState {
  jpeg_compress_struct Info;
  JpegErrorManager Error;
  jpeg_destination_mgr Destination;
  // Borrowed from the caller; must outlive the compression.
  std::vector<std::uint8_t>* Output;
  bool Created;
  JOCTET Chunk[kChunkBytes];
};

JpegWriteState* StateOf(j_compress_ptr info) {
  return static_cast<JpegWriteState*>(info->client_data);
}

void StartChunk(j_compress_ptr info) {
  JpegWriteState* state = StateOf(info);
  state->Destination.next_output_byte = state->Chunk;
  state->Destination.free_in_buffer = kChunkBytes;
}

boolean FlushChunk(j_compress_ptr info) {
  JpegWriteState* state = StateOf(info);
  // The library calls this when the chunk is full, so its whole length is taken whatever
  // free_in_buffer says. ERREXIT does not return: it ends in the longjmp to WriteJpeg.
  if (!AppendBytes(*state->Output, state->Chunk, kChunkBytes)) ERREXIT(info, JERR_OUT_OF_MEMORY);
  StartChunk(info);
  return TRUE;
}

void FinishChunks(j_compress_ptr info) {
  JpegWriteState* state = StateOf(info);
  // The last chunk is usually partly filled: with 16000 bytes still free, 384 are appended.
  const std::size_t used = kChunkBytes - state->Destination.free_in_buffer;
  if (!AppendBytes(*state->Output, state->Chunk, used)) ERREXIT(info, JERR_OUT_OF_MEMORY);
}

// C-style: setjmp lives here; returns 0, or -1 with the message in state->Error.Message.
int WriteJpeg(JpegWriteState* state, const TBitmap* bitmap, int quality) {
  // The error manager and the jump target must be in place before the first library call, since
  // creating the compressor can already fail.
  state->Info.err = InitJpegErrorManager(state->Error);
  if (setjmp(state->Error.Jump)) return -1;
  jpeg_create_compress(&state->Info);
  state->Created = true;
  // The callbacks receive only the library's struct; this pointer leads them back to the state.
  state->Info.client_data = state;
  state->Destination.init_destination = StartChunk;
  state->Destination.empty_output_buffer = FlushChunk;
  state->Destination.term_destination = FinishChunks;
  state->Info.dest = &state->Destination;
  state->Info.image_width = static_cast<JDIMENSION>(bitmap->Width());
  state->Info.image_height = static_cast<JDIMENSION>(bitmap->Height());
  state->Info.input_components = 3;
  state->Info.in_color_space = JCS_EXT_BGR;
  // The defaults depend on in_color_space, so it is set first; they also reset the quality, so
  // jpeg_set_quality follows.
  jpeg_set_defaults(&state->Info);
  jpeg_set_quality(&state->Info, quality, TRUE);
  jpeg_start_compress(&state->Info, TRUE);
  while (state->Info.next_scanline < state->Info.image_height) {
    // The library's row type is not const, but the compressor only reads the pixels.
    JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(
        bitmap->ScanLine(static_cast<int>(state->Info.next_scanline))));
    jpeg_write_scanlines(&state->Info, &row, 1);
  }
  // Writes out what is still buffered and calls FinishChunks; without it the tail of the picture
  // would be lost.
  jpeg_finish_compress(&state->Info);
  return 0;
}

class JpegWriter {
 public:
  // The braces zero the state, so Created is false until the library struct really exists.
  explicit JpegWriter(std::vector<std::uint8_t>& output) : state_(new JpegWriteState{}) {
    state_->Output = &output;
  }
  // Runs after a failed WriteJpeg too, because the longjmp ends inside that function and it
  // returns normally.
  ~JpegWriter() {
    if (state_->Created) jpeg_destroy_compress(&state_->Info);
  }

  JpegWriteState* State() { return state_.get(); }
  QString Message() const { return QString::fromLocal8Bit(state_->Error.Message); }

 private:
  std::unique_ptr<JpegWriteState> state_;  // on the heap: it holds the output chunk
};

std::vector<std::uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality, const QString& target) {
  if (bitmap.Empty())
    ThrowImageError("write", "JPEG", target, QStringLiteral("The picture is empty"));
  std::vector<std::uint8_t> output;
  // Only a starting guess to save reallocations; the vector grows if the picture compresses less
  // well.
  output.reserve(bitmap.Bytes() / 8);
  JpegWriter writer(output);
  // Out-of-range qualities are pulled in: 0 becomes 1 and 150 becomes 100.
  if (WriteJpeg(writer.State(), &bitmap, std::clamp(quality, 1, 100)) != 0) {
    ThrowImageError("write", "JPEG", target, writer.Message());
  }
  return output;
}

}  // namespace

std::vector<std::uint8_t> TJPEGImage::SaveToMemory() const {
  return EncodeJpeg(bitmap_, CompressionQuality, QString());
}

void TJPEGImage::SaveToFile(const QString& fileName) const {
  // Encoding finishes before WriteImageFile starts, so a failed encode leaves an existing file
  // untouched.
  WriteImageFile(fileName, EncodeJpeg(bitmap_, CompressionQuality, fileName));
}

}  // namespace vistrel
