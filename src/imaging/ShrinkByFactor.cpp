// Box-filter shrinking by a whole factor F = source width div dest width.
//
// Destination pixel (x, y) comes from the F x F source block at column F x, row F y; each channel
// on its own, truncating:
//   F = 2: the 4 samples, sum >> 2 (four output pixels per pass while four remain, with SSSE3
//          where the processor has it);
//   F = 3: 8 of the 9 samples (rows 3y and 3y + 1 at all three columns, row 3y + 2 at the first
//          two; the lower-right sample is not read), sum >> 3;
//   F = 4: the 16 samples, sum >> 4;
//   other: the F * F samples, sum div F * F (F = 1 copies).
// Only the top-left F * dest size pixels of the source are read; a source without them is refused.

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "imaging/Shrink.h"
#include "imaging/Simd.h"

namespace vistrel {
namespace {

using Byte = std::uint8_t;

const Byte* SourceRow(const TBitmap& source, int factor, int destRow, int offset) {
  return reinterpret_cast<const Byte*>(source.ScanLine(factor * destRow + offset));
}

Byte* DestRow(TBitmap& dest, int row) { return reinterpret_cast<Byte*>(dest.ScanLine(row)); }

void CopyTopLeft(const TBitmap& source, TBitmap& dest) {
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(dest.Width());
  for (int y = 0; y < dest.Height(); ++y) {
    std::memcpy(DestRow(dest, y), source.ScanLine(y), rowBytes);
  }
}

#if VISTREL_X86
// Four output pixels per pass with SSSE3: the two samples of a pair of neighbouring pixels are
// shuffled next to each other and added with pmaddubsw, the two rows added, the sums shifted and
// packed. Each pass stores 16 bytes of which 12 are its own, so it stops two pixels before the
// end of the row and returns how many pixels it made.
// The sums of the samples of three neighbouring pairs of pixels, 16-bit, in lanes 0 to 5.
__attribute__((target("ssse3"))) __m128i PairSums(const Byte* bytes, __m128i pairing) {
  const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return _mm_maddubs_epi16(_mm_shuffle_epi8(loaded, pairing), _mm_set1_epi8(1));
}

__attribute__((target("ssse3"))) int ShrinkRowBy2Ssse3(const Byte* r0, const Byte* r1, Byte* out,
                                                       int width) {
  // Pixels 0 and 1 of a pass lie in bytes 0 to 11, pixels 2 and 3 in bytes 12 to 23 (loaded at 8).
  const __m128i firstHalf = _mm_setr_epi8(0, 3, 1, 4, 2, 5, 6, 9, 7, 10, 8, 11, -1, -1, -1, -1);
  const __m128i secondHalf =
      _mm_setr_epi8(4, 7, 5, 8, 6, 9, 10, 13, 11, 14, 12, 15, -1, -1, -1, -1);
  const __m128i compact = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
  int x = 0;
  for (; x + 6 <= width; x += 4, r0 += 24, r1 += 24, out += 12) {
    const __m128i left = _mm_add_epi16(PairSums(r0, firstHalf), PairSums(r1, firstHalf));
    const __m128i right = _mm_add_epi16(PairSums(r0 + 8, secondHalf), PairSums(r1 + 8, secondHalf));
    const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(left, 2), _mm_srli_epi16(right, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(packed, compact));
  }
  return x;
}
#else
int ShrinkRowBy2Ssse3(const Byte*, const Byte*, Byte*, int) { return 0; }
#endif

void ShrinkRowBy2(const Byte* r0, const Byte* r1, Byte* out, int width) {
  int x = HasSsse3() ? ShrinkRowBy2Ssse3(r0, r1, out, width) : 0;
  r0 += 6 * x;
  r1 += 6 * x;
  out += 3 * x;
  for (; x + 4 <= width; x += 4, r0 += 24, r1 += 24, out += 12) {
    for (int k = 0; k < 12; ++k) {
      const int i = 6 * (k / 3) + k % 3;
      out[k] = static_cast<Byte>((r0[i] + r0[i + 3] + r1[i] + r1[i + 3]) >> 2);
    }
  }
  for (; x < width; ++x, r0 += 6, r1 += 6, out += 3) {
    for (int c = 0; c < 3; ++c) {
      out[c] = static_cast<Byte>((r0[c] + r0[c + 3] + r1[c] + r1[c + 3]) >> 2);
    }
  }
}

void ShrinkRowBy3(const Byte* r0, const Byte* r1, const Byte* r2, Byte* out, int width) {
  for (int x = 0; x < width; ++x, r0 += 9, r1 += 9, r2 += 9, out += 3) {
    for (int c = 0; c < 3; ++c) {
      const int sum =
          r0[c] + r0[c + 3] + r0[c + 6] + r1[c] + r1[c + 3] + r1[c + 6] + r2[c] + r2[c + 3];
      out[c] = static_cast<Byte>(sum >> 3);
    }
  }
}

void ShrinkRowBy4(const Byte* const rows[4], Byte* out, int width) {
  for (int x = 0; x < width; ++x, out += 3) {
    const std::size_t at = 12 * static_cast<std::size_t>(x);
    for (int c = 0; c < 3; ++c) {
      int sum = 0;
      for (int r = 0; r < 4; ++r) {
        const Byte* p = rows[r] + at + c;
        sum += p[0] + p[3] + p[6] + p[9];
      }
      out[c] = static_cast<Byte>(sum >> 4);
    }
  }
}

void ShrinkRowByAny(const TBitmap& source, int factor, int destRow, Byte* out, int width) {
  const std::uint64_t samples = std::uint64_t(factor) * std::uint64_t(factor);
  const std::size_t blockBytes = 3 * static_cast<std::size_t>(factor);
  for (int x = 0; x < width; ++x, out += 3) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (int r = 0; r < factor; ++r) {
      const Byte* p = SourceRow(source, factor, destRow, r) + blockBytes * x;
      for (int k = 0; k < factor; ++k, p += 3) {
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
      }
    }
    for (int c = 0; c < 3; ++c) out[c] = static_cast<Byte>(sum[c] / samples);
  }
}

}  // namespace

void ShrinkBitmapByFactor(const TBitmap& source, TBitmap& dest) {
  if (dest.Empty()) return;
  const int factor = source.Width() / dest.Width();
  if (factor < 1 || std::int64_t{factor} * dest.Height() > source.Height()) {
    throw std::invalid_argument("The picture is too small for the shrink factor");
  }
  if (factor == 1) {
    CopyTopLeft(source, dest);
    return;
  }
  const int width = dest.Width();
  for (int y = 0; y < dest.Height(); ++y) {
    Byte* out = DestRow(dest, y);
    switch (factor) {
      case 2:
        ShrinkRowBy2(SourceRow(source, 2, y, 0), SourceRow(source, 2, y, 1), out, width);
        break;
      case 3:
        ShrinkRowBy3(SourceRow(source, 3, y, 0), SourceRow(source, 3, y, 1),
                     SourceRow(source, 3, y, 2), out, width);
        break;
      case 4: {
        const Byte* rows[4] = {SourceRow(source, 4, y, 0), SourceRow(source, 4, y, 1),
                               SourceRow(source, 4, y, 2), SourceRow(source, 4, y, 3)};
        ShrinkRowBy4(rows, out, width);
        break;
      }
      default:
        ShrinkRowByAny(source, factor, y, out, width);
    }
  }
}

}  // namespace vistrel
