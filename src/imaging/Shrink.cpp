// Box-filter shrinking, general path.
//
// WidthRatio = source width / dest width and HeightRatio = source height / dest height, both
// doubles. Destination column x covers source columns [Trunc(x * WidthRatio),
// Trunc((x + 1) * WidthRatio)); each product is formed in extended precision (x86-64 long double,
// 64-bit mantissa) and truncated, so a ratio just below the true quotient drops a bound by one
// (1200/700: 7 * ratio gives 11). Rows likewise. Each channel is the block's sum divided by its
// pixel count, truncated. Edge policy: a ratio below 1 would give empty spans, so a span always
// holds at least one source pixel, clamped to the last one: enlarging repeats pixels and nothing
// outside the source is read. Whole ratios go to the factor path when the source is tall enough
// for the factor taken from the widths; otherwise (say ratios 3 and 2) this path does them.

#include "imaging/Shrink.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vistrel {
namespace {

struct Span {
  int First;
  int Count;
};

int TruncatedBound(int index, double ratio) {
  return static_cast<int>(static_cast<long double>(index) * ratio);
}

std::vector<Span> SourceSpans(int destLength, int sourceLength, double ratio) {
  std::vector<Span> spans(destLength);
  int begin = 0;
  for (int i = 0; i < destLength; ++i) {
    const int end = TruncatedBound(i + 1, ratio);
    const int first = std::min(begin, sourceLength - 1);
    const int last = std::clamp(end, first + 1, sourceLength);
    spans[i] = {first, last - first};
    begin = end;
  }
  return spans;
}

// Per-byte sums of the source rows of one vertical span.
void SumRows(const TBitmap& source, Span rows, std::vector<std::uint32_t>& sums) {
  const std::size_t count = sums.size();
  std::uint32_t* out = sums.data();
  const auto* row = reinterpret_cast<const std::uint8_t*>(source.ScanLine(rows.First));
  for (std::size_t i = 0; i < count; ++i) out[i] = row[i];
  for (int k = 1; k < rows.Count; ++k) {
    row += source.Stride();
    for (std::size_t i = 0; i < count; ++i) out[i] += row[i];
  }
}

// The truncated quotient sum / count as (sum + 0.5) * (1 / count): the half keeps exact multiples
// away from the truncation edge, and the rounding error of the doubles (below 1e-13 for values up
// to 255) is far smaller than the 0.5 / count margin, so the result equals the integer division.
std::uint8_t TruncatedMean(std::uint64_t sum, double inverseCount) {
  return static_cast<std::uint8_t>((static_cast<double>(sum) + 0.5) * inverseCount);
}

void AverageSpans(const std::vector<std::uint32_t>& columnSums, const std::vector<Span>& columns,
                  const std::vector<double>& inverseWidths, double inverseHeight, TRGB* out) {
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const std::uint32_t* sums = columnSums.data() + 3 * static_cast<std::size_t>(columns[x].First);
    std::uint64_t b = 0, g = 0, r = 0;
    for (int k = 0; k < columns[x].Count; ++k, sums += 3) {
      b += sums[0];
      g += sums[1];
      r += sums[2];
    }
    const double inverseCount = inverseWidths[x] * inverseHeight;
    out[x] = {TruncatedMean(b, inverseCount), TruncatedMean(g, inverseCount),
              TruncatedMean(r, inverseCount)};
  }
}

void ShrinkGeneral(const TBitmap& source, TBitmap& dest, double widthRatio, double heightRatio) {
  const std::vector<Span> columns = SourceSpans(dest.Width(), source.Width(), widthRatio);
  const std::vector<Span> rows = SourceSpans(dest.Height(), source.Height(), heightRatio);
  std::vector<double> inverseWidths(columns.size());
  std::transform(columns.begin(), columns.end(), inverseWidths.begin(),
                 [](Span span) { return 1.0 / span.Count; });
  std::vector<std::uint32_t> columnSums(3 * static_cast<std::size_t>(source.Width()));
  for (int y = 0; y < dest.Height(); ++y) {
    SumRows(source, rows[y], columnSums);
    AverageSpans(columnSums, columns, inverseWidths, 1.0 / rows[y].Count, dest.ScanLine(y));
  }
}

bool IsWhole(double ratio) { return std::trunc(ratio) == ratio; }

}  // namespace

void ShrinkBitmap(const TBitmap& source, TBitmap& dest) {
  if (dest.Empty()) return;
  if (source.Empty()) throw std::invalid_argument("Cannot shrink an empty picture");
  const double heightRatio = static_cast<double>(source.Height()) / dest.Height();
  const double widthRatio = static_cast<double>(source.Width()) / dest.Width();
  const int factor = source.Width() / dest.Width();
  if (IsWhole(widthRatio) && IsWhole(heightRatio) &&
      std::int64_t{factor} * dest.Height() <= source.Height()) {
    ShrinkBitmapByFactor(source, dest);
    return;
  }
  ShrinkGeneral(source, dest, widthRatio, heightRatio);
}

}  // namespace vistrel
