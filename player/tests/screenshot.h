#pragma once
// The whole X screen as a picture, for the tests that look at what the player drew.
#include "player/tests/player_testing.h"

#include <gdk/gdk.h>

#include <cstdlib>
#include <string>

namespace playertest {

// The whole screen as it is now; saved as a PNG in the test's run folder when a name is given.
struct Shot {
    explicit Shot(const char* ASaveAs = nullptr) {
        GdkWindow* root = gdk_get_default_root_window();
        pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                            gdk_window_get_height(root));
        if (ASaveAs && pixbuf)
            gdk_pixbuf_save(pixbuf, (std::string(TW_RUN_DIR) + "/" + ASaveAs).c_str(), "png",
                            nullptr, nullptr);
    }
    ~Shot() {
        if (pixbuf)
            g_object_unref(pixbuf);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    TRGB At(int AX, int AY) const {
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + AY * gdk_pixbuf_get_rowstride(pixbuf) +
                          AX * gdk_pixbuf_get_n_channels(pixbuf);
        return {p[0], p[1], p[2]};
    }
    GdkPixbuf* pixbuf = nullptr;
};

inline bool Near(TRGB A, TRGB B, int ATolerance = 24) {
    return std::abs(A.R - B.R) <= ATolerance && std::abs(A.G - B.G) <= ATolerance &&
           std::abs(A.B - B.B) <= ATolerance;
}

// The bars of the top two thirds of the test picture, 75 % white to blue, each 1/7 of its width.
inline constexpr TRGB Bars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};

// The bars fill the rectangle's width, 20 pixels below its top.
inline bool BarsFill(const Shot& AShot, int ALeft, int ATop, int ARight) {
    for (int i = 0; i < 7; ++i) {
        const int x = ALeft + (2 * i + 1) * (ARight - ALeft) / 14;
        if (!Near(AShot.At(x, ATop + 20), Bars[i]))
            return false;
    }
    return true;
}

} // namespace playertest
