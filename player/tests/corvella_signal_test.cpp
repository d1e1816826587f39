// The corvella program on a real X server of its own, asked to end by the system (SIGTERM, as at
// a logout or a plain kill) or from its terminal (SIGINT): it closes as its title bar's close
// button closes it, playing or not, and ends with 0. Built twice: without a window manager and
// with openbox.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/gtk/tests/screenshot.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

using namespace playertest;
using screentest::WindowPlace;

namespace {

// The build with a window manager names its suite so.
#ifndef TW_SIGNAL_SUITE
#define TW_SIGNAL_SUITE CorvellaSignals
#endif

TEST(TW_SIGNAL_SUITE, ARequestToEndClosesTheProgramAsItsCloseButtonDoes) {
    ASSERT_TRUE(gtkscreen::Open());
    ProgramRunFolder("corvella_signal");
    const struct {
        int signal;
        bool playing;
    } rows[] = {{SIGTERM, true}, {SIGINT, true}, {SIGTERM, false}, {SIGINT, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.playing ? ", playing" : ""));
        std::vector<std::string> args{TW_CORVELLA};
        if (row.playing)
            args.push_back(Media("bars.mp4"));
        screentest::Program corvella(args);
        WindowPlace window;
        ASSERT_TRUE(screentest::WaitFor([&] {
            if (!screentest::FindVisibleWindow("^Corvella$", window))
                return false;
            // Playing: the bars show in the panel.
            return !row.playing ||
                   screentest::BarsFill(screentest::Shot(), window.x + 12,
                                        window.y + 38 +
                                            (window.h - 115 - (window.w - 24) * 3 / 4) / 2,
                                        window.x + window.w - 12);
        }));
        ASSERT_TRUE(corvella.Signal(row.signal));
        // Ended by itself, with 0, within 20 s.
        EXPECT_TRUE(corvella.Finish());
    }
}

} // namespace
