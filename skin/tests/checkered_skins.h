#pragma once
// Shaped skins whose title, or bottom border, is a picture of 16384 x 232 keyed pixel by pixel
// (one bit a pixel: a skin of about a kilobyte): traced exactly, either would shape a window with
// some 183,000 rectangles.
#include "platform/gdi/bitmap.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/tests/picture_testing.h"
#include "tools/pictures/skinpack.h"

#include <cstdint>
#include <string>
#include <vector>

namespace skintest {

struct CheckeredSkin {
    std::string what;
    std::vector<uint8_t> file;
};

inline std::vector<CheckeredSkin> CheckeredShapedSkins() {
    using namespace skinpack;
    const int W = 16384, H = 232;
    const std::vector<uint8_t> checkered = gditest::TwoColourBmp(
        W, H, 0xFF00FF, 0x000080, [](int X, int Y) { return (X + Y) % 2 == 1; });
    auto picture = [](int Width, int Height) {
        return win::WriteBmp(win::Bitmap(Width, Height, 24));
    };
    const std::vector<Item> common = {Integer("SKIN2_TRANSCOLOR", 0xFF00FF),
                                      Bitmap("SKIN2_TITLEBAR2", picture(4, 30)),
                                      Bitmap("SKIN2_TITLEBAR3", picture(40, 30)),
                                      Bitmap("SKIN2_TITLEBUTTONS", picture(18 * 5, 17))};
    struct Row {
        const char* what;
        std::vector<Item> items;
    };
    const Row rows[] = {
        {"a checkered title",
         {Bitmap("SKIN2_TITLEBAR1", checkered), Flag("SKIN2_TITLEBARNEEDREGION", true)}},
        {"a checkered bottom border",
         {Bitmap("SKIN2_TITLEBAR1", picture(40, 30)), Bitmap("SKIN2_FORMBOTTOMBORDER1", checkered),
          Flag("SKIN2_BOTTOMBORDERNEEDREGION", true)}},
    };
    std::vector<CheckeredSkin> skins;
    for (const Row& r : rows) {
        std::vector<Item> items = common;
        items.insert(items.end(), r.items.begin(), r.items.end());
        skins.push_back({r.what, Archive(SkinData(items))});
    }
    return skins;
}

} // namespace skintest
