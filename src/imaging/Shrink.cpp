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
#include <array>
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
  const std::size_t count = 3 * static_cast<std::size_t>(source.Width());
  std::uint32_t* out = sums.data();
  const auto* row = reinterpret_cast<const std::uint8_t*>(source.ScanLine(rows.First));
  for (std::size_t i = 0; i < count; ++i) out[i] = row[i];
  for (int k = 1; k < rows.Count; ++k) {
    row += source.Stride();
    for (std::size_t i = 0; i < count; ++i) out[i] += row[i];
  }
}

// floor(sum / count) for blocks of at most 16 pixels as (sum * kReciprocals[count]) >> 16:
// with m = ceil(2^16 / d), d <= 2^4 and sum < 2^12 the product is exact (Granlund-Montgomery).
constexpr int kShortBlock = 16;
constexpr auto kReciprocals = [] {
  std::array<std::uint32_t, kShortBlock + 1> reciprocals{};
  for (std::uint32_t d = 1; d <= kShortBlock; ++d) reciprocals[d] = (65536 + d - 1) / d;
  return reciprocals;
}();

// One destination row from the column sums of its vertical span, for column spans of at most
// kMaxSpan columns and blocks of at most kShortBlock pixels: each span is summed without branches,
// masking the columns past its end (the padding of the sums keeps them inside the buffer).
template <int kMaxSpan>
void AverageShortSpans(const std::uint32_t* columnSums, const std::vector<Span>& columns,
                       int rowCount, TRGB* out) {
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const std::uint32_t* sums = columnSums + 3 * static_cast<std::size_t>(columns[x].First);
    const int count = columns[x].Count;
    std::uint32_t b = 0, g = 0, r = 0;
    for (int k = 0; k < kMaxSpan; ++k, sums += 3) {
      const std::uint32_t mask = k < count ? ~0u : 0u;
      b += sums[0] & mask;
      g += sums[1] & mask;
      r += sums[2] & mask;
    }
    const std::uint32_t m = kReciprocals[count * rowCount];
    out[x] = {static_cast<std::uint8_t>((b * m) >> 16), static_cast<std::uint8_t>((g * m) >> 16),
              static_cast<std::uint8_t>((r * m) >> 16)};
  }
}

// floor(sum / count) for any block as (sum + 0.5) * (1 / count): the half keeps exact multiples
// away from the truncation edge, and the rounding error of the doubles (below 1e-13 for values up
// to 255) is far smaller than the 0.5 / count margin.
std::uint8_t TruncatedMean(std::int64_t sum, double inverseCount) {
  return static_cast<std::uint8_t>((static_cast<double>(sum) + 0.5) * inverseCount);
}

void AverageAnySpans(const std::uint32_t* columnSums, const std::vector<Span>& columns,
                     const std::vector<double>& inverseWidths, double inverseHeight, TRGB* out) {
  for (std::size_t x = 0; x < columns.size(); ++x) {
    const std::uint32_t* sums = columnSums + 3 * static_cast<std::size_t>(columns[x].First);
    std::int64_t b = 0, g = 0, r = 0;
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

// Sums the source rows of each destination row and lets averageRow(sums, rowCount, out) fill it.
template <typename AverageRow>
void ForEachDestRow(const TBitmap& source, TBitmap& dest, const std::vector<Span>& rows,
                    std::size_t paddingPixels, AverageRow averageRow) {
  std::vector<std::uint32_t> columnSums(3 * (source.Width() + paddingPixels));
  for (int y = 0; y < dest.Height(); ++y) {
    SumRows(source, rows[y], columnSums);
    averageRow(columnSums.data(), rows[y].Count, dest.ScanLine(y));
  }
}

int Longest(const std::vector<Span>& spans) {
  int longest = 0;
  for (Span span : spans) longest = std::max(longest, span.Count);
  return longest;
}

template <int kMaxSpan>
void ShrinkShortSpans(const TBitmap& source, TBitmap& dest, const std::vector<Span>& columns,
                      const std::vector<Span>& rows) {
  ForEachDestRow(source, dest, rows, kMaxSpan - 1,
                 [&](const std::uint32_t* sums, int rowCount, TRGB* out) {
                   AverageShortSpans<kMaxSpan>(sums, columns, rowCount, out);
                 });
}

void ShrinkGeneral(const TBitmap& source, TBitmap& dest, double widthRatio, double heightRatio) {
  const std::vector<Span> columns = SourceSpans(dest.Width(), source.Width(), widthRatio);
  const std::vector<Span> rows = SourceSpans(dest.Height(), source.Height(), heightRatio);
  const int widest = Longest(columns);
  if (widest * Longest(rows) <= kShortBlock) {
    switch (widest) {
      case 1:
      case 2:
        return ShrinkShortSpans<2>(source, dest, columns, rows);
      case 3:
        return ShrinkShortSpans<3>(source, dest, columns, rows);
      case 4:
        return ShrinkShortSpans<4>(source, dest, columns, rows);
    }
  }
  std::vector<double> inverseWidths(columns.size());
  std::transform(columns.begin(), columns.end(), inverseWidths.begin(),
                 [](Span span) { return 1.0 / span.Count; });
  ForEachDestRow(source, dest, rows, 0, [&](const std::uint32_t* sums, int rowCount, TRGB* out) {
    AverageAnySpans(sums, columns, inverseWidths, 1.0 / rowCount, out);
  });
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
