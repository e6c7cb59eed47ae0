/*
 * Runs one table of texts through both TryStrToInt and StrToInt, so the two must agree on what a
 * whole number is. Where the first gives a value, the second returns it; where the first gives
 * nullopt, the second throws EConvertError. A last test pins the wording of that error.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "settings/WholeNumber.h"

namespace vistrel {
namespace {

struct TWholeNumberCase {
  const char16_t* Text;
  std::optional<int> Value;
};

// The order is spaces, sign, prefix, digits, with nothing after them: " -$10" is 16 negated. The
// sign applies after the 32-bit pattern is read, so "-0xFFFFFFFF" is -1 negated, which is 1.
// "$100000000" needs a 33rd bit and is refused.
const TWholeNumberCase kCases[] = {
    {u"0", 0},
    {u"123", 123},
    {u"   42", 42},
    {u"-17", -17},
    {u"+5", 5},
    {u"000000000000000000012", 12},
    {u"2147483647", INT_MAX},
    {u"-2147483648", INT_MIN},
    {u"$FF", 255},
    {u"xff", 255},
    {u"X1a", 26},
    {u"0x10", 16},
    {u"0X10", 16},
    {u" -$10", -16},
    {u"$00000000000FF", 255},
    // Hexadecimal fills all 32 bits as a two's-complement pattern.
    {u"$7FFFFFFF", INT_MAX},
    {u"$80000000", INT_MIN},
    {u"$FFFFFFFF", -1},
    {u"-0xFFFFFFFF", 1},
    // Not whole numbers.
    {u"", std::nullopt},
    {u"   ", std::nullopt},
    {u"+", std::nullopt},
    {u"-", std::nullopt},
    {u"$", std::nullopt},
    {u"0x", std::nullopt},
    {u"12 ", std::nullopt},
    {u"1 2", std::nullopt},
    {u"\t5", std::nullopt},
    {u"- 1", std::nullopt},
    {u"--1", std::nullopt},
    {u"0x-1", std::nullopt},
    {u"$$1", std::nullopt},
    {u"1.5", std::nullopt},
    {u"1e3", std::nullopt},
    {u"12abc", std::nullopt},
    {u"$FG", std::nullopt},
    {u"\u0663", std::nullopt},  // ARABIC-INDIC DIGIT THREE
    {u"\uFF11", std::nullopt},  // FULLWIDTH DIGIT ONE
    {u"2147483648", std::nullopt},
    {u"-2147483649", std::nullopt},
    {u"99999999999999999999999", std::nullopt},
    {u"$100000000", std::nullopt},
};

TEST(WholeNumberTest, AcceptsExactlyThePlatformForms) {
  for (const TWholeNumberCase& c : kCases) {
    // Reads up to the terminating zero, so a case cannot hold a NUL character.
    const QString text = QString::fromUtf16(c.Text);
    SCOPED_TRACE("'" + text.toStdString() + "'");
    EXPECT_EQ(TryStrToInt(text), c.Value);
    if (c.Value) {
      EXPECT_EQ(StrToInt(text), *c.Value);
    } else {
      EXPECT_THROW(StrToInt(text), EConvertError);
    }
  }
}

TEST(WholeNumberTest, ErrorQuotesTheText) {
  try {
    StrToInt(QStringLiteral("12 px"));
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'12 px' is not a valid integer value");
  }
}

}  // namespace
}  // namespace vistrel
