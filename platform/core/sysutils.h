#pragma once
// Text helpers with the exact rules the system's code relies on. Case rules are ASCII only, text
// is UTF-8 bytes, positions are 1-based, and numbers are read and written in the C locale whatever
// locale the process runs in.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sys {

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Removes leading and trailing characters at or below the blank (control characters too).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

// 1-based position of the first sub in s at or after offset; 0 when absent or sub is empty.
int Pos(std::string_view sub, std::string_view s, int offset = 1);
// count characters from the 1-based index; an index below 1 counts from 1, past the end gives
// empty text, a negative count gives empty text.
std::string Copy(std::string_view s, int index, int count);

std::string IntToStr(int64_t value);
// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);
// Integers: optional leading blanks, a sign, then decimal digits or a hexadecimal number after
// "$", "0x" or "x"; nothing may follow. Hexadecimal covers the whole unsigned range and wraps
// (as "$FFFFFFFF" = -1); a decimal value out of range is not a number.
bool TryStrToInt(std::string_view s, int32_t& value);
bool TryStrToInt64(std::string_view s, int64_t& value);
int32_t StrToIntDef(std::string_view s, int32_t def);
int64_t StrToInt64Def(std::string_view s, int64_t def);
int32_t StrToInt(std::string_view s);   // raises EConvertError
int64_t StrToInt64(std::string_view s); // raises EConvertError

// Floats with "." as the decimal separator: surrounding blanks, a sign, digits with an optional
// fraction and exponent.
bool TryStrToFloat(std::string_view s, double& value);
double StrToFloatDef(std::string_view s, double def);
double StrToFloat(std::string_view s); // raises EConvertError
// Up to 15 significant digits, exponent form only for very large or small values ("1E20").
std::string FloatToStr(double value);
// Fixed notation with the given number of decimals ("3.14").
std::string FloatToStrFixed(double value, int decimals);

} // namespace sys
