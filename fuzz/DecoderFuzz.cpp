// Any input either decodes within the size limits or raises a readable error; crashes, leaks,
// undefined behaviour and errors of any other type are findings.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "imaging/Decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const vistrel::TBitmap bitmap = vistrel::VISTREL_FUZZ_DECODE({data, size}, QString());
    if (bitmap.Width() > vistrel::kMaxDecodedSide || bitmap.Height() > vistrel::kMaxDecodedSide) {
      __builtin_trap();
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
