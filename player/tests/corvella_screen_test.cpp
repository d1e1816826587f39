// The corvella program on a real X server of its own, driven as a user with xdotool only: it
// plays the clip named on its command line inside its panel, seeks once a drag of the seek bar
// ends, mutes and unmutes its sound, takes the sizes of its picture's menu and the maximised
// view, and ends with 0 when its title bar's close button is pressed.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/gtk/tests/screenshot.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace playertest;
using screentest::BarsFill;
using screentest::Near;
using screentest::Shot;

namespace {

using screentest::XDoTool;

// The program's window, as xdotool finds it by its title.
struct TGeometry {
    int X = 0, Y = 0, W = 0, H = 0;
};
bool FindWindow(TGeometry& AGeometry) {
    screentest::WindowPlace place;
    if (!screentest::FindVisibleWindow("^Corvella$", place))
        return false;
    AGeometry = {place.x, place.y, place.w, place.h};
    return true;
}

// The colour of the clip's band at a second, as the ffmpeg tool decodes it.
TRGB BandAt(const std::string& AClip, int ASecond) {
    const std::string bytes =
        RunOutput({"ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", std::to_string(ASecond),
                   "-i", AClip, "-frames:v", "1", "-vf", "crop=2:2:160:210", "-f", "rawvideo",
                   "-pix_fmt", "rgb24", "-"});
    if (bytes.size() < 3)
        return {-1000, -1000, -1000};
    return {uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2])};
}

int64_t FileSize(const std::filesystem::path& APath) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(APath, ec);
    return ec ? 0 : int64_t(size);
}

// The bytes of the file from AFrom on.
std::string BytesFrom(const std::filesystem::path& APath, int64_t AFrom) {
    std::ifstream in(APath, std::ios::binary);
    in.seekg(AFrom);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the bytes from AFrom on hold ACount zero bytes in a row.
bool ZeroRun(const std::filesystem::path& APath, int64_t AFrom, int64_t ACount) {
    int64_t run = 0;
    for (char c : BytesFrom(APath, AFrom))
        if ((run = c ? 0 : run + 1) >= ACount)
            return true;
    return false;
}

class CorvellaScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gtkscreen::Open()); }

    // Where the panel is in a window of this geometry: the panel keeps its distances to the
    // window's edges.
    static TGeometry Panel(const TGeometry& AWindow) {
        return {AWindow.X + 12, AWindow.Y + 38, AWindow.W - 24, AWindow.H - 115};
    }
    // Where the 4:3 picture is: as large as the panel holds, centred in it.
    static TGeometry Picture(const TGeometry& AWindow) {
        const TGeometry p = Panel(AWindow);
        int w = p.W, h = p.W * 3 / 4;
        if (h > p.H) {
            h = p.H;
            w = p.H * 4 / 3;
        }
        return {p.X + (p.W - w) / 2, p.Y + (p.H - h) / 2, w, h};
    }
    static bool PictureFills(const TGeometry& AWindow) {
        const TGeometry p = Picture(AWindow);
        return BarsFill(Shot(), p.X, p.Y, p.X + p.W);
    }
    // The band's colour on the screen now.
    static TRGB Band(const TGeometry& AWindow) {
        const TGeometry p = Picture(AWindow);
        return Shot().At(p.X + p.W / 2, p.Y + p.H * 210 / 240);
    }
    // Chooses the item of the picture's pop-up menu (0: "50%" ... 3: "Full Screen").
    bool MenuItem(const TGeometry& AWindow, int AIndex) {
        const TGeometry p = Panel(AWindow);
        std::vector<std::string> steps{"mousemove",
                                       std::to_string(p.X + p.W / 2),
                                       std::to_string(p.Y + p.H / 2),
                                       "click",
                                       "3",
                                       "sleep",
                                       "0.5"};
        for (int i = 0; i <= AIndex; ++i)
            steps.insert(steps.end(), {"key", "Down"});
        steps.insert(steps.end(), {"key", "Return"});
        return XDoTool(steps);
    }
    // Waits for the window to take the size, centred on the 1024 x 768 screen.
    bool Sized(TGeometry& AWindow, int AWidth, int AHeight) {
        return screentest::WaitFor([&] {
            return FindWindow(AWindow) && AWindow.W == AWidth && AWindow.H == AHeight &&
                   AWindow.X == (1024 - AWidth) / 2 && AWindow.Y == (768 - AHeight) / 2;
        });
    }
};

TEST_F(CorvellaScreen, PlaysSeeksMutesSizesAndCloses) {
    const std::filesystem::path sound = ProgramRunFolder("corvella_screen") / "sound.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    const std::string clip = Media("bands.mp4");
    // The band's colours a second or three either side of the middle (the bar's position stands
    // for whole pixels); none of the first 45 s comes near them.
    std::vector<TRGB> middle;
    for (int second = 57; second <= 63; ++second)
        middle.push_back(BandAt(clip, second));
    screentest::Program corvella({TW_CORVELLA, clip});

    // As wide as the controls need, which is wider than the picture at its size.
    TGeometry window;
    ASSERT_TRUE(Sized(window, 366, 374));
    ASSERT_TRUE(screentest::WaitFor([&] { return PictureFills(window); }));
    Shot(std::string(TW_RUN_DIR) + "/corvella_playing.png");

    // A drag of the seek bar to its middle: nothing happens until the release.
    auto inMiddle = [&](TRGB AColour) {
        for (const TRGB& c : middle)
            if (Near(AColour, c, 20))
                return true;
        return false;
    };
    const int barY = window.Y + window.H - 54;
    const int barMiddle = window.X + 4 + (window.W - 8 - 103) / 2;
    ASSERT_TRUE(
        XDoTool({"mousemove", std::to_string(window.X + 13), std::to_string(barY), "mousedown", "1",
                 "mousemove", std::to_string(window.X + 60), std::to_string(barY), "mousemove",
                 std::to_string(barMiddle), std::to_string(barY)}));
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(inMiddle(Band(window)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(XDoTool({"mouseup", "1"}));
    EXPECT_TRUE(screentest::WaitFor([&] { return inMiddle(Band(window)); }, 10000));
    Shot(std::string(TW_RUN_DIR) + "/corvella_seeked.png");

    // Mute: what the sound device is given from then on is silence; unmuted, sound again.
    // A second of 16-bit samples of one channel (a half when the device took two).
    const int64_t second = 44100 * 2;
    const std::string muteX = std::to_string(window.X + 315),
                      muteY = std::to_string(window.Y + window.H - 35);
    // The program takes a click when it comes to it, later on a loaded machine, while the device
    // goes on (a second of sound is some seconds of writing to the file).
    ASSERT_TRUE(XDoTool({"mousemove", muteX, muteY, "click", "1"}));
    const int64_t muted = FileSize(sound);
    EXPECT_TRUE(screentest::WaitFor([&] { return ZeroRun(sound, muted, second); }, 40000));
    ASSERT_TRUE(XDoTool({"mousemove", muteX, muteY, "click", "1"}));
    const int64_t unmuted = FileSize(sound);
    EXPECT_TRUE(screentest::WaitFor([&] {
        const std::string played = BytesFrom(sound, unmuted);
        return played.find_first_not_of('\0') != std::string::npos;
    }));

    // The picture's menu: the sizes, centred, the picture as large as the panel holds at each
    // (at 50 % the window keeps the controls' width, and the picture its proportions).
    const struct {
        int item, width, height;
        const char* shot;
    } sizes[] = {{0, 366, 254, "corvella_50.png"},
                 {2, 664, 614, "corvella_200.png"},
                 {1, 366, 374, "corvella_100.png"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.shot);
        ASSERT_TRUE(MenuItem(window, size.item));
        ASSERT_TRUE(Sized(window, size.width, size.height));
        EXPECT_TRUE(screentest::WaitFor([&] { return PictureFills(window); }));
        Shot shot(std::string(TW_RUN_DIR) + "/" + size.shot);
        // Where the panel is taller or wider than the picture: black either side of it, not what
        // the window showed there before.
        const TGeometry p = Panel(window), picture = Picture(window);
        if (picture.Y - p.Y >= 4)
            for (int x = p.X + 2; x < p.X + p.W - 2; x += 7) {
                EXPECT_TRUE(Near(shot.At(x, p.Y + 2), {0, 0, 0}, 8)) << x;
                EXPECT_TRUE(Near(shot.At(x, p.Y + p.H - 3), {0, 0, 0}, 8)) << x;
            }
        if (picture.X - p.X >= 4)
            for (int y = p.Y + 2; y < p.Y + p.H - 2; y += 7) {
                EXPECT_TRUE(Near(shot.At(p.X + 2, y), {0, 0, 0}, 8)) << y;
                EXPECT_TRUE(Near(shot.At(p.X + p.W - 3, y), {0, 0, 0}, 8)) << y;
            }
    }
    // "Full Screen" fills the screen; again, and the window is as it was.
    ASSERT_TRUE(MenuItem(window, 3));
    TGeometry full;
    ASSERT_TRUE(screentest::WaitFor([&] { return FindWindow(full) && full.W >= 1024; }));
    EXPECT_GE(full.H, 768);
    EXPECT_TRUE(screentest::WaitFor([&] {
        const TGeometry p = Panel(full);
        return BarsFill(Shot(), p.X + (p.W - p.H * 4 / 3) / 2, p.Y, p.X + (p.W + p.H * 4 / 3) / 2);
    }));
    Shot(std::string(TW_RUN_DIR) + "/corvella_full.png");
    ASSERT_TRUE(MenuItem(full, 3));
    ASSERT_TRUE(Sized(window, 366, 374));

    // The title bar's close button ends the program.
    ASSERT_TRUE(XDoTool({"mousemove", std::to_string(window.X + window.W - 16),
                         std::to_string(window.Y + 17), "click", "1"}));
    EXPECT_TRUE(corvella.Finish());
}

} // namespace
