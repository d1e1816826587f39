// Tarnwick's main window on a real X server of its own, built beside the corvella program: "Play"
// and a double click on a completed task start corvella on the task's file, which then shows its
// picture; with no task selected "Play" says so and starts nothing.
#include "downloader/downloadfrm.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/form_on_screen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/gtk/tests/screenshot.h"
#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace screentest;

namespace {

namespace fs = std::filesystem;

// The player's visible window, if there is one.
bool FindPlayer(WindowPlace& g) {
    return FindVisibleWindow("^Corvella$", g);
}

class TarnwickPlay : public ::testing::Test {
protected:
    TarnwickPlay() : home_("tw-play", false) {}

    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::create_directories(home_.SaveFolder());
        clip_ = home_.SaveFolder() + "/Bars clip.mp4";
        fs::copy_file(TW_CLIP, clip_);
        home_.WriteSettings(home_.SaveFolder());
        // One completed task whose file is the clip.
        const std::string fields[TaskFieldCount] = {"Bars clip.mp4",
                                                    std::string(stCompleted),
                                                    "1.5MB",
                                                    "100",
                                                    "",
                                                    "0:00:00",
                                                    "MP4",
                                                    "http://www.youtube.com/watch?v=tWplay00001",
                                                    "14/05/2013 09:30:00",
                                                    "0",
                                                    "0",
                                                    clip_,
                                                    "100",
                                                    "",
                                                    "",
                                                    "0"};
        std::ostringstream list;
        list << "[1001]\n";
        for (int k = 0; k < TaskFieldCount; ++k)
            list << k << "=" << fields[k] << "\n";
        home_.WriteFile("list.ini", list.str());
        ASSERT_NO_FATAL_FAILURE(ShowMainForm(screen_, app_, form_));
        ASSERT_EQ(form_->L_OnDownFileList->Items()->Count(), 1);
    }

    void TearDown() override {
        if (app_)
            twtest::CloseMainWindow(*app_, form_);
        app_.reset();
        screen_.reset();
    }

    // A click (or two) at the middle of a control.
    static bool ClickOn(vcl::TControl* c, int clicks = 1) {
        const vcl::TPoint p = c->ClientToScreen(vcl::TPoint{c->Width() / 2, c->Height() / 2});
        return XDoTool({"mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "--repeat",
                        std::to_string(clicks), "1"});
    }
    bool ClickOnTask(int clicks) {
        const vcl::TRect r = form_->L_OnDownFileList->Items()->Item(0)->DisplayRect(vcl::drLabel);
        const vcl::TPoint p = form_->L_OnDownFileList->ClientToScreen(
            vcl::TPoint{r.Left + 10, (r.Top + r.Bottom) / 2});
        return XDoTool({"mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "--repeat",
                        std::to_string(clicks), "1"});
    }

    // The player shows the clip's bars in its panel; it is then closed by its close button.
    void PlayerShowsTheClip(const std::string& shot) {
        WindowPlace g;
        ASSERT_TRUE(WaitFor([&] { return FindPlayer(g); }));
        // The picture is as wide as the panel, 12 pixels in from the window's sides.
        EXPECT_TRUE(WaitFor([&] {
            return FindPlayer(g) &&
                   BarsFill(Shot(), g.x + 12, g.y + 38 + (g.h - 115 - (g.w - 24) * 3 / 4) / 2,
                            g.x + g.w - 12);
        }));
        Shot(std::string(TW_RUN_DIR) + "/" + shot);
        ASSERT_TRUE(XDoTool(
            {"mousemove", std::to_string(g.x + g.w - 16), std::to_string(g.y + 17), "click", "1"}));
        EXPECT_TRUE(WaitFor([&] { return !FindPlayer(g); }));
    }

    twtest::TempHome home_;
    std::string clip_;
    std::unique_ptr<gtkscreen::Screen> screen_;
    std::unique_ptr<vcl::TApplication> app_;
    TDownLoadFrm* form_ = nullptr;
};

TEST_F(TarnwickPlay, PlayAndADoubleClickStartThePlayerOnTheTasksFile) {
    // Nothing selected: the message, and no player.
    form_->L_OnDownFileList->ClearSelection();
    {
        vcl::TDialogScript script;
        script.Press(vcl::IDOK);
        ASSERT_TRUE(ClickOn(form_->ToolButton3));
        ASSERT_TRUE(WaitFor([&] { return script.Requests().size() == 1; }));
        EXPECT_EQ(script.Requests()[0].Text,
                  "You have not selected the video file, please select a completed file to play.");
    }
    WindowPlace g;
    EXPECT_FALSE(FindPlayer(g));

    ASSERT_TRUE(ClickOnTask(1));
    ASSERT_TRUE(WaitFor([&] { return form_->L_OnDownFileList->Selected() != nullptr; }));
    ASSERT_TRUE(ClickOn(form_->ToolButton3));
    PlayerShowsTheClip("tarnwick_play.png");

    ASSERT_TRUE(ClickOnTask(2));
    PlayerShowsTheClip("tarnwick_play_dblclick.png");
}

} // namespace
