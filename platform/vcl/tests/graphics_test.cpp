/*
 * Checks that ColorToRGB turns system colours into fixed RGB values and leaves plain ones
 * unchanged.
 */
#include "platform/vcl/graphics.h"

#include <gtest/gtest.h>

using namespace vcl;

TEST(Colors, SystemColoursResolveAndPlainColoursPassThrough) {
    EXPECT_EQ(static_cast<uint32_t>(clBtnFace), 0x8000000Fu);
    // Red is the low byte, so 0xC8D0D4 is red 212, green 208, blue 200.
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC8D0D4);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
    EXPECT_EQ(ColorToRGB(clHighlight), 0x6A240A);
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    EXPECT_NE(clNone, clDefault);
    EXPECT_GT(clNone, 0);
}
