/*
 * Turns text into a signed 32-bit number. TryStrToInt steps over spaces, sign and prefix, then
 * gathers the digits in 64 bits against a limit set by base and sign; StrToInt turns its empty
 * result into an exception.
 */
#include "settings/WholeNumber.h"

#include <cstdint>
#include <limits>

namespace vistrel {
namespace {

// The base is checked last, so 'f' gives 15 in base 16 but -1 in base 10.
int DigitValue(QChar c, int base) {
  const char16_t u = c.unicode();
  int value = -1;
  if (u >= u'0' && u <= u'9') {
    value = u - u'0';
  } else if (u >= u'a' && u <= u'f') {
    value = u - u'a' + 10;
  } else if (u >= u'A' && u <= u'F') {
    value = u - u'A' + 10;
  }
  return value < base ? value : -1;
}

// Length of the hexadecimal prefix at `pos`, or 0 for a decimal number.
qsizetype HexPrefixLength(const QString& text, qsizetype pos) {
  // Past the end a null character stands in, which matches no prefix, so "0" alone stays decimal.
  const QChar c = pos < text.size() ? text[pos] : QChar();
  if (c == u'$' || c == u'x' || c == u'X') return 1;
  const QChar next = pos + 1 < text.size() ? text[pos + 1] : QChar();
  if (c == u'0' && (next == u'x' || next == u'X')) return 2;
  return 0;
}

}  // namespace

std::optional<int> TryStrToInt(const QString& text) {
  qsizetype pos = 0;
  while (pos < text.size() && text[pos] == u' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  const qsizetype prefix = HexPrefixLength(text, pos);
  const int base = prefix > 0 ? 16 : 10;
  pos += prefix;
  // Decimal may reach 2^31 only as the magnitude of the most negative value; hexadecimal may
  // fill all 32 bits.
  const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint32_t>::max()
                              : negative ? std::uint64_t{1} << 31
                                         : std::numeric_limits<std::int32_t>::max();
  // Refuses blank text, a lone sign and a bare prefix such as "0x".
  if (pos == text.size()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = DigitValue(text[pos], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Checked at each digit, so the 64-bit magnitude cannot overflow however long the text is.
    if (magnitude > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(magnitude);
  // Negating unsigned keeps "-2147483648" free of signed overflow; "-$10" gives -16.
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

int StrToInt(const QString& text) {
  if (const std::optional<int> value = TryStrToInt(text)) return *value;
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
}

}  // namespace vistrel
