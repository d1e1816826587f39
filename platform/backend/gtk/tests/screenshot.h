#pragma once
// The whole X screen as a picture, for the tests that look at what other programs drew there.
#include "platform/backend/gtk/tests/screen_testing.h"

#include <gdk/gdk.h>

#include <string>

namespace screentest {

// The whole screen as it is now; saved as a PNG at the path when one is given. The display must
// be open.
struct Shot {
    explicit Shot(const std::string& saveAs = {}) {
        GdkWindow* root = gdk_get_default_root_window();
        pixbuf = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                            gdk_window_get_height(root));
        if (!saveAs.empty() && pixbuf)
            gdk_pixbuf_save(pixbuf, saveAs.c_str(), "png", nullptr, nullptr);
    }
    ~Shot() {
        if (pixbuf)
            g_object_unref(pixbuf);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    PixelColour At(int x, int y) const {
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                          x * gdk_pixbuf_get_n_channels(pixbuf);
        return {p[0], p[1], p[2]};
    }
    GdkPixbuf* pixbuf = nullptr;
};

// The colour bars of the test picture (75 % white to blue, each 1/7 of its width) fill the width
// from left to right, 20 pixels below top.
inline bool BarsFill(const Shot& shot, int left, int top, int right) {
    static constexpr PixelColour bars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191},
                                           {0, 191, 0},     {191, 0, 191}, {191, 0, 0},
                                           {0, 0, 191}};
    for (int i = 0; i < 7; ++i) {
        const int x = left + (2 * i + 1) * (right - left) / 14;
        if (!Near(shot.At(x, top + 20), bars[i]))
            return false;
    }
    return true;
}

} // namespace screentest
