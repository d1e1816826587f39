#include "platform/vcl/graphics.h"

namespace vcl {

namespace {

// The standard scheme's values, 0x00BBGGRR, by system colour index.
constexpr int32_t kSysColors[31] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
    0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
    0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
    0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0x6A240A, 0xC8D0D4,
};

int32_t SysColorValue(int Index) {
    return Index >= 0 && Index < 31 ? kSysColors[Index] : 0;
}

} // namespace

int32_t ColorToRGB(TColor Color) {
    if (Color < 0)
        return SysColorValue(Color & 0xFF);
    return Color;
}

} // namespace vcl
