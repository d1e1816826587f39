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
    for (const auto& c : cases) {
        EXPECT_EQ(sys::Trim(c.in), c.trimmed) << c.in;
        EXPECT_EQ(sys::TrimLeft(c.in), c.left) << c.in;
        EXPECT_EQ(sys::TrimRight(c.in), c.right) << c.in;
    }
}
