/*
 * Pins down the text helpers of sys, mostly through tables of inputs and expected results that a
 * loop runs through. Trimming comes first, then case and search, then the conversions between text
 * and integers or floats in both directions. The tests share no state, so their order does not
 * matter.
 */
#include "platform/core/sysutils.h"

#include <gtest/gtest.h>

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
    struct Case {
        const char* in;
        const char* trimmed;
        const char* left;
        const char* right;
    } cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {" \t a b \r\n", "a b", "a b \r\n", " \t a b"},
        {"x", "x", "x", "x"},
    };
    // Only the ends are cut: the blank between a and b stays, and the one-sided functions leave
    // the other end as it was.
    for (const auto& c : cases) {
        EXPECT_EQ(sys::Trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(sys::TrimLeft(c.in), c.left) << c.in;
        EXPECT_EQ(sys::TrimRight(c.in), c.right) << c.in;
    }
}

TEST(Text, CaseAndSearchFollowTheSystemsRules) {
    EXPECT_EQ(sys::UpperCase("abc-XYZ-äö"), "ABC-XYZ-äö"); // ASCII only
    EXPECT_EQ(sys::LowerCase("ABC-xyz-ÄÖ"), "abc-xyz-ÄÖ");
    EXPECT_TRUE(sys::SameText("Default", "dEFAULT"));
    EXPECT_FALSE(sys::SameText("Default", "Defaults"));

    // Positions count from 1 in the whole of s, wherever the search starts: b in abcb from offset
    // 3 gives 4, not 2. Zero means not found, and also answers an offset of 0 or one past the end.
    struct PosCase {
        const char *sub, *s;
        int offset, expected;
    } pos[] = {
        {"b", "abcb", 1, 2}, {"b", "abcb", 3, 4}, {"cb", "abcb", 1, 3}, {"x", "abc", 1, 0},
        {"", "abc", 1, 0},   {"a", "", 1, 0},     {"a", "abc", 4, 0},   {"a", "abc", 0, 0},
    };
    for (const auto& c : pos)
        EXPECT_EQ(sys::Pos(c.sub, c.s, c.offset), c.expected) << c.sub << " in " << c.s;

    // An index below 1 is raised to 1 without shortening the count, so (0, 2) gives ab and not a.
    // A count that runs past the end is cut, so (4, 10) gives def.
    struct CopyCase {
        int index, count;
        const char* expected;
    } copy[] = {
        {1, 3, "abc"}, {2, 2, "bc"}, {0, 2, "ab"}, {-5, 1, "a"}, {4, 10, "def"},
        {6, 5, "f"},   {7, 1, ""},   {2, 0, ""},   {2, -1, ""},
    };
    for (const auto& c : copy)
        EXPECT_EQ(sys::Copy("abcdef", c.index, c.count), c.expected) << c.index << "," << c.count;
}

TEST(Text, IntegerConversions) {
    // Decimal text must fit the signed range, but hexadecimal text only the bit width: $FFFFFFFF
    // is -1 in 32 bits and 4294967295 in 64, while $100000000 needs a 33rd bit and fails in 32.
    // Leading spaces pass; a trailing space or a leading tab does not.
    struct Case {
        const char* in;
        bool ok32;
        int32_t v32;
        bool ok64;
        int64_t v64;
    } cases[] = {
        {"0", true, 0, true, 0},
        {"  42", true, 42, true, 42},
        {"+7", true, 7, true, 7},
        {"-2147483648", true, INT32_MIN, true, -2147483648LL},
        {"2147483647", true, INT32_MAX, true, 2147483647},
        {"2147483648", false, 0, true, 2147483648LL},
        {"$1F", true, 31, true, 31},
        {"0x1f", true, 31, true, 31},
        {"x10", true, 16, true, 16},
        {"-$10", true, -16, true, -16},
        {"$FFFFFFFF", true, -1, true, 0xFFFFFFFFLL},
        {"$100000000", false, 0, true, 0x100000000LL},
        {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
        {"9223372036854775807", false, 0, true, INT64_MAX},
        {"9223372036854775808", false, 0, false, 0},
        {"-9223372036854775808", false, 0, true, INT64_MIN},
        {"", false, 0, false, 0},
        {" ", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"$", false, 0, false, 0},
        {"12 ", false, 0, false, 0},
        {"1.5", false, 0, false, 0},
        {"\t5", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"$G", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        // The fallback -99 equals no expected value in the table, so a refused text cannot be
        // mistaken for a parsed one.
        EXPECT_EQ(sys::StrToIntDef(c.in, -99), c.ok32 ? c.v32 : -99) << '"' << c.in << '"';
        EXPECT_EQ(sys::StrToInt64Def(c.in, -99), c.ok64 ? c.v64 : -99) << '"' << c.in << '"';
    }
    EXPECT_THROW(sys::StrToInt("1x"), sys::EConvertError);
    EXPECT_EQ(sys::StrToInt64("-5"), -5);
    EXPECT_EQ(sys::IntToStr(-1234567890123LL), "-1234567890123");
}

TEST(Text, FloatsInTheCLocale) {
    struct Case {
        const char* in;
        bool ok;
        double v;
    } cases[] = {
        {"1.5", true, 1.5}, {" -0.25 ", true, -0.25}, {"+2", true, 2},     {"1e3", true, 1000},
        {".5", true, 0.5},  {"5.", true, 5},          {"1,5", false, 0},   {"", false, 0},
        {"inf", false, 0},  {"nan", false, 0},        {"0x1p3", false, 0}, {"1.5x", false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::StrToFloatDef(c.in, -1), c.ok ? c.v : -1) << '"' << c.in << '"';
    EXPECT_THROW(sys::StrToFloat("x"), sys::EConvertError);

    struct Out {
        double v;
        const char* text;
    } outs[] = {
        {0, "0"},         {1.5, "1.5"},
        {-2, "-2"},       {0.1, "0.1"},
        {1e20, "1E20"},   {1.25e-7, "1.25E-7"},
        {1e-4, "0.0001"}, {123456789012345.0, "123456789012345"},
    };
    for (const auto& o : outs)
        EXPECT_EQ(sys::FloatToStr(o.v), o.text);
    EXPECT_EQ(sys::FloatToStrFixed(3.14159, 2), "3.14");
    // 2.5 is exact in binary, so this is a true tie, and it goes to the even neighbour 2 rather
    // than up to 3.
    EXPECT_EQ(sys::FloatToStrFixed(2.5, 0), "2");
    EXPECT_EQ(sys::FloatToStrFixed(-0.5, 1), "-0.5");
}
