#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

namespace vistrel {

// Raised when a text that must be a whole number is not one.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole number the way the edits of the program are read: optional leading spaces, an
// optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X";
// nothing may follow the digits. Decimal values must lie in the signed 32-bit range; hexadecimal
// ones may use all 32 bits and are taken as a two's-complement pattern ("$FFFFFFFF" is -1).
std::optional<int> TryStrToInt(const QString& text);

// As TryStrToInt, raising EConvertError "'<text>' is not a valid integer value" on failure.
int StrToInt(const QString& text);

}  // namespace vistrel
