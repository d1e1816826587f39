/*
 * Converts between text and numbers and offers trimming, case folding and 1-based substring
 * access. The integer functions share one parser that checks range for the target width, and the
 * float functions build on from_chars and to_chars, which ignore the locale. For each number type
 * the Try form does the work; the Def form replaces a failure with a default and the plain form
 * throws.
 */
#include "platform/core/sysutils.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace sys {

// Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
// would be trimmed as blanks.
static bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
    return TrimLeft(TrimRight(s));
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact.
static char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}
static char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = Upper(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = Lower(c);
    return r;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ASCII folding never changes the length, so texts of different sizes cannot match.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The result counts from the start of s, not from offset: Pos("b", "abcb", 3) is 4.
int Pos(std::string_view sub, std::string_view s, int offset) {
    if (sub.empty() || offset < 1 || size_t(offset) > s.size())
        return 0;
    size_t p = s.find(sub, size_t(offset - 1));
    return p == std::string_view::npos ? 0 : int(p + 1);
}

// Raising the index to 1 does not shorten count: Copy("abc", -1, 2) gives "ab". A count past the
// end is cut by substr.
std::string Copy(std::string_view s, int index, int count) {
    if (index < 1)
        index = 1;
    if (count <= 0 || size_t(index) > s.size())
        return std::string();
    return std::string(s.substr(size_t(index - 1), size_t(count)));
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

// Reads the number into an unsigned magnitude; bits is the width of the target type.
static bool ParseInt(std::string_view s, int bits, int64_t& value) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int base = 10;
    // The prefix comes after the sign, so "-$10" is -16. A prefix with no digits after it is
    // rejected below.
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size())
        return false;
    // Hexadecimal may fill every bit of the target. Decimal stops at the signed range, which
    // reaches one further below zero: for 32 bits 2147483647, or 2147483648 after a minus.
    uint64_t limit = bits == 64 ? std::numeric_limits<uint64_t>::max() : 0xFFFFFFFFull;
    if (base == 10)
        limit = (uint64_t(1) << (bits - 1)) - (negative ? 0 : 1);
    uint64_t mag = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            return false;
        // Tested before multiplying, so mag cannot overflow. For "2147483648" mag is 214748364 and
        // d is 8; (2147483647 - 8) / 10 is 214748363, so the last digit is refused.
        if (mag > (limit - d) / unsigned(base))
            return false;
        mag = mag * unsigned(base) + d;
    }
    // Negating as unsigned avoids signed overflow for the lowest value, which has no positive
    // counterpart. Hexadecimal wraps here: "-$FFFFFFFF" gives 1.
    if (bits == 32) {
        uint32_t low = uint32_t(mag);
        int32_t v = int32_t(negative ? uint32_t(0) - low : low);
        value = v;
    } else {
        value = int64_t(negative ? uint64_t(0) - mag : mag);
    }
    return true;
}

// On failure value is left unchanged.
bool TryStrToInt(std::string_view s, int32_t& value) {
    int64_t v;
    if (!ParseInt(s, 32, v))
        return false;
    value = int32_t(v);
    return true;
}

bool TryStrToInt64(std::string_view s, int64_t& value) {
    return ParseInt(s, 64, value);
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

int32_t StrToInt(std::string_view s) {
    int32_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

int64_t StrToInt64(std::string_view s) {
    int64_t v;
    if (!TryStrToInt64(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

bool TryStrToFloat(std::string_view s, double& value) {
    std::string t = Trim(s);
    std::string_view v = t;
    bool negative = false;
    // from_chars does not accept a leading "+", so the sign is taken off here. The check below
    // then refuses a second sign, as in "+-1".
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    // Only digits, a point and an exponent: no "inf", "nan" or hexadecimal floats.
    if (v.empty() || !(std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '.'))
        return false;
    double d;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
    // Text left over after the number and results out of range, such as "1e999", both count as
    // failure.
    if (ec != std::errc() || end != v.data() + v.size())
        return false;
    value = negative ? -d : d;
    return true;
}

double StrToFloatDef(std::string_view s, double def) {
    double v;
    return TryStrToFloat(s, v) ? v : def;
}

double StrToFloat(std::string_view s) {
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
    return v;
}

// Fifteen digits hide binary rounding noise: 0.1 + 0.2 is written "0.3". Exponent form starts at
// 1E15 and below 0.0001.
std::string FloatToStr(double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string r(buf, end);
    // "1e+20" is written "1E20", "1e-05" is written "1E-5".
    size_t e = r.find('e');
    if (e != std::string::npos) {
        std::string mant = r.substr(0, e);
        std::string exp = r.substr(e + 1);
        bool neg = exp[0] == '-';
        // Skips the sign and the padding zeros: "-05" leaves "5", and the minus is added back
        // separately.
        size_t first = exp.find_first_not_of("+-0");
        r = mant + "E" + (neg ? "-" : "") + (first == std::string::npos ? "0" : exp.substr(first));
    }
    return r;
}

std::string FloatToStrFixed(double value, int decimals) {
    char buf[512];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                   decimals < 0 ? 0 : decimals);
    // The digits did not fit the buffer, which takes a very large number of decimals; the general
    // form is used instead.
    if (ec != std::errc())
        return FloatToStr(value);
    return std::string(buf, end);
}

} // namespace sys
