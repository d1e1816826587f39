// The player drawing into a window of the class library on a real X server of its own (see
// xserver.sh): the picture shows inside the host's panel and nowhere else, a right click on it
// reaches the panel's pop-up menu, and a file without video shows its sound's waveform.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/form_on_screen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/gtk/tests/screenshot.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "player/tests/hostform.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <gdk/gdk.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace corvella;
using namespace playertest;
using screentest::BarsFill;
using screentest::Near;
using screentest::Shot;

namespace {

class PlayerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NO_FATAL_FAILURE(screentest::ShowMainForm(screen_, app_, form_));
        ASSERT_TRUE(form_->Player->LoadLibraries("")) << form_->Player->LastErrMsg();
        // The host's own handler sizes the picture; the recorder's runs after it.
        const TFileOpenEvent host = form_->Player->OnFileOpen;
        Listen(*form_->Player, events_);
        form_->Player->OnFileOpen = [host, record = form_->Player->OnFileOpen](
                                        vcl::TObject* Sender, int64_t ADuration, int AWidth,
                                        int AHeight, int& AScreenWidth, int& AScreenHeight) {
            host(Sender, ADuration, AWidth, AHeight, AScreenWidth, AScreenHeight);
            record(Sender, ADuration, AWidth, AHeight, AScreenWidth, AScreenHeight);
        };
    }
    void TearDown() override {
        if (form_)
            form_->Player->Stop(true);
        app_.reset();
        screen_.reset();
    }
    // The panel's client area on the screen.
    vcl::TRect PanelOnScreen() {
        const vcl::TPoint p = form_->VideoPanel->ClientToScreen(vcl::TPoint{0, 0});
        return vcl::TRect{p.X, p.Y, p.X + form_->VideoPanel->ClientWidth(),
                          p.Y + form_->VideoPanel->ClientHeight()};
    }

    std::unique_ptr<gtkscreen::Screen> screen_;
    std::unique_ptr<vcl::TApplication> app_;
    THostForm* form_ = nullptr;
    TEvents events_;
};

// The bars fill the rectangle's width.
bool BarsFill(const Shot& AShot, const vcl::TRect& ARect) {
    return screentest::BarsFill(AShot, ARect.Left, ARect.Top, ARect.Right);
}

TEST_F(PlayerScreen, ColourBarsPlayInsideThePanelAndNowhereElse) {
    ASSERT_TRUE(form_->Play(Media("bars.mp4")));
    const vcl::TRect r = PanelOnScreen();
    ASSERT_TRUE(screentest::WaitFor([&] { return BarsFill(Shot(), r); }));
    Shot shot(std::string(TW_RUN_DIR) + "/player_bars.png");
    // The form around the panel keeps its own colour.
    const TRGB face = shot.At(r.Left - 10, r.Top + 40);
    EXPECT_TRUE(Near(shot.At(r.Left - 3, r.Bottom - 5), face, 0));
    EXPECT_TRUE(Near(shot.At(r.Right + 3, r.Top + 5), face, 0));
    EXPECT_TRUE(Near(shot.At(r.Left + 100, r.Bottom + 3), face, 0));
    EXPECT_TRUE(Near(shot.At(r.Left + 100, r.Top - 3), face, 0));
    EXPECT_FALSE(Near(face, TRGB{191, 191, 191}));
}

// Stopped, the panel shows as it paints itself (black), not the last picture; the next file
// plays in it again.
TEST_F(PlayerScreen, AfterAStopThePanelPaintsItself) {
    ASSERT_TRUE(form_->Play(Media("bars.mp4")));
    const vcl::TRect r = PanelOnScreen();
    ASSERT_TRUE(screentest::WaitFor([&] { return BarsFill(Shot(), r); }));
    form_->Player->Stop(true);
    EXPECT_TRUE(screentest::WaitFor([&] {
        const Shot shot;
        for (int x = r.Left + 5; x < r.Right - 5; x += 15)
            for (int y = r.Top + 5; y < r.Bottom - 5; y += 15)
                if (!Near(shot.At(x, y), {0, 0, 0}, 8))
                    return false;
        return true;
    }));
    Shot stopped(std::string(TW_RUN_DIR) + "/player_stopped.png");
    ASSERT_TRUE(form_->Play(Media("bars.mp4")));
    EXPECT_TRUE(screentest::WaitFor([&] { return BarsFill(Shot(), r); }));
}

TEST_F(PlayerScreen, ARightClickOnThePictureOpensThePanelsMenu) {
    std::atomic<int> popups{0};
    form_->PanelMenu->OnPopup = [&](vcl::TObject*) {
        ++popups;
        // The menu's loop runs until a key closes it.
        std::thread([] { screentest::XDoTool({"key", "Escape"}); }).detach();
    };
    ASSERT_TRUE(form_->Play(Media("bars.mp4")));
    ASSERT_TRUE(screentest::WaitFor([&] { return events_.LastPosition() > 200000; }));
    const vcl::TRect r = PanelOnScreen();
    ASSERT_TRUE(screentest::XDoTool(
        {"mousemove", std::to_string(r.Left + 100), std::to_string(r.Top + 100), "click", "3"}));
    ASSERT_TRUE(screentest::WaitFor([&] { return popups == 1; }));
    // The click gave the picture the focus.
    EXPECT_EQ(win::GetFocus(), form_->VideoPanel->Handle());
    EXPECT_EQ(events_.Count("stop"), 0);
}

TEST_F(PlayerScreen, AFileWithoutVideoShowsItsWaveform) {
    ASSERT_TRUE(form_->Play(Media("tone10.wav")));
    const vcl::TRect r = PanelOnScreen();
    // A white trace on black across the middle of the panel.
    auto waveform = [&](const Shot& AShot) {
        int white = 0, black = 0, other = 0;
        for (int x = r.Left + 2; x < r.Right - 2; x += 3)
            for (int y = r.Top + 2; y < r.Bottom - 2; y += 3) {
                const TRGB c = AShot.At(x, y);
                white += Near(c, {255, 255, 255}, 0);
                black += Near(c, {0, 0, 0}, 0);
                other += !Near(c, {255, 255, 255}, 0) && !Near(c, {0, 0, 0}, 0);
            }
        return white > 50 && black > white && other == 0;
    };
    ASSERT_TRUE(screentest::WaitFor([&] { return waveform(Shot()); }));
    Shot shot(std::string(TW_RUN_DIR) + "/player_waveform.png");
}

TEST_F(PlayerScreen, ThePictureFollowsThePanelsSize) {
    ASSERT_TRUE(form_->Play(Media("bars.mp4")));
    ASSERT_TRUE(screentest::WaitFor([&] { return BarsFill(Shot(), PanelOnScreen()); }));
    form_->VideoPanel->SetBounds(20, 20, 200, 150);
    ASSERT_TRUE(screentest::WaitFor([&] { return BarsFill(Shot(), PanelOnScreen()); }));
    Shot shot(std::string(TW_RUN_DIR) + "/player_resized.png");
    EXPECT_EQ(form_->Player->ScreenWidth, 200);
    EXPECT_EQ(form_->Player->ScreenHeight, 150);
}

} // namespace
