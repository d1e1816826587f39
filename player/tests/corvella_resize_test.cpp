// The corvella program on a real X server of its own, its window resized from outside as a
// window manager's border or keyboard would (xdotool windowsize): the form, the picture's panel
// and the controls below it follow the window's size, larger and smaller, though never narrower
// than the controls need. Built twice: without a window manager and with openbox.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/gtk/tests/screenshot.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace playertest;
using screentest::Near;
using screentest::Shot;
using screentest::WindowPlace;

namespace {

bool FindWindow(WindowPlace& APlace) {
    return screentest::FindVisibleWindow("^Corvella$", APlace);
}

// The 4:3 picture as large as the panel holds, centred in it; the panel keeps its distances to
// the window's edges.
bool PictureFills(const Shot& AShot, const WindowPlace& AWindow) {
    const int left = AWindow.x + 12, top = AWindow.y + 38;
    const int width = AWindow.w - 24, height = AWindow.h - 115;
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    const int x = left + (width - w) / 2, y = top + (height - h) / 2;
    return screentest::BarsFill(AShot, x, y, x + w);
}

// The middle of the Open button, which keeps its distance to the window's bottom left corner.
TRGB OpenButton(const Shot& AShot, const WindowPlace& AWindow) {
    return AShot.At(AWindow.x + 38, AWindow.y + AWindow.h - 24);
}

// The build with a window manager names its suite and pictures so.
#ifndef TW_RESIZE_SUITE
#define TW_RESIZE_SUITE CorvellaResize
#define TW_RESIZE_NAME ""
#endif

TEST(TW_RESIZE_SUITE, TheFormFollowsTheWindowsSizeFromOutside) {
    ASSERT_TRUE(gtkscreen::Open());
    ProgramRunFolder("corvella_resize");
    screentest::Program corvella({TW_CORVELLA, Media("bars.mp4")});

    // The 320 x 240 picture at its own size would make the window narrower than its controls
    // need: it is as wide as they are laid out, and the picture keeps its proportions.
    WindowPlace window;
    ASSERT_TRUE(screentest::WaitFor(
        [&] { return FindWindow(window) && window.w == 366 && window.h == 374; }));
    ASSERT_TRUE(screentest::WaitFor([&] { return PictureFills(Shot(), window); }));
    Shot(std::string(TW_RUN_DIR) + "/" + TW_RESIZE_NAME + "corvella_narrow_video.png");
    // The picture may come before the controls are painted: the Open button's colour is taken
    // once it stays the same for half a second.
    TRGB button{};
    ASSERT_TRUE(screentest::WaitFor([&] {
        const TRGB before = OpenButton(Shot(), window);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        button = OpenButton(Shot(), window);
        return Near(before, button, 0);
    }));
    // Narrower than the controls need, it keeps their width.
    const struct {
        int width, height, takenWidth;
        const char* shot;
    } sizes[] = {{600, 500, 600, "corvella_resized_larger.png"},
                 {300, 320, 366, "corvella_resized_smaller.png"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.shot);
        ASSERT_TRUE(screentest::XDoTool(
            {"windowsize", window.id, std::to_string(size.width), std::to_string(size.height)}));
        bool fills = false;
        TRGB now{};
        EXPECT_TRUE(screentest::WaitFor([&] {
            if (!FindWindow(window) || window.w != size.takenWidth || window.h != size.height)
                return false;
            const Shot shot;
            fills = PictureFills(shot, window);
            now = OpenButton(shot, window);
            return fills && Near(now, button, 8);
        })) << "window "
            << window.w << "x" << window.h << ", picture fills: " << fills << ", Open button "
            << now.R << "," << now.G << "," << now.B << " for " << button.R << "," << button.G
            << "," << button.B;
        Shot(std::string(TW_RUN_DIR) + "/" + TW_RESIZE_NAME + size.shot);
    }
    // The title bar's close button, at the new right edge, ends the program.
    ASSERT_TRUE(screentest::XDoTool({"mousemove", std::to_string(window.x + window.w - 16),
                                     std::to_string(window.y + 17), "click", "1"}));
    EXPECT_TRUE(corvella.Finish());
}

} // namespace
