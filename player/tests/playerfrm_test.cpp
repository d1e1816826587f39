// The player's window on the headless screen, playing clips through SDL's dummy drivers: the
// command line, the play sequence and its captions, the seek bar, volume and mute, the window
// sizes and the maximised view, and the window's end while a file plays.
#include "platform/controls/tests/controls_testing.h"
#include "platform/core/paths.h"
#include "platform/vcl/dialogs.h"
#include "player/playerfrm.h"
#include "player/tests/player_testing.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace corvella;
using namespace vcl;
using namespace playertest;

namespace {

// The process's threads by id.
std::set<int> Threads() {
    std::set<int> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(std::atoi(e->d_name));
        closedir(d);
    }
    return ids;
}

class PlayerWindow : public ctltest::ControlsTest {
protected:
    explicit PlayerWindow(int AScreenWidth = 1024, int AScreenHeight = 768)
        : screenWidth_(AScreenWidth), screenHeight_(AScreenHeight) {}
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        data_ = std::filesystem::path(TW_RUN_DIR) / "window_data" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(data_);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        screen_ = std::make_unique<headless::Screen>(screenWidth_, screenHeight_);
        win::SwapMouseButton(0);
        app_ = std::make_unique<TApplication>(nullptr);
        Drain();
    }
    void TearDown() override {
        PlayerParams().clear();
        ControlsTest::TearDown();
    }

    // The window as the program makes it, started with these arguments, and shown.
    TfrmPlayer* Start(const std::vector<std::string>& AParams = {}) {
        PlayerParams() = AParams;
        TfrmPlayer* form = nullptr;
        app_->CreateForm(form);
        form->Show();
        Drain();
        return form;
    }
    // Runs the loop until the condition holds, 20 s at most (the player works in real time).
    bool Until(const std::function<bool()>& ADone) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Drain();
            if (ADone())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Opens the file through the Open button, the dialog answered with it.
    void OpenWithButton(TfrmPlayer* AForm, const std::string& AFile) {
        TDialogScript script;
        script.Choose(AFile);
        AForm->btnOpen->Click();
        Drain();
    }
    bool Logged(TfrmPlayer* AForm, const std::string& ALine) {
        for (int i = 0; i < AForm->mmoLog->Lines()->Count(); ++i)
            if (AForm->mmoLog->Lines()->Strings(i) == ALine)
                return true;
        return false;
    }
    int LoggedCount(TfrmPlayer* AForm, const std::string& ALine) {
        int n = 0;
        for (int i = 0; i < AForm->mmoLog->Lines()->Count(); ++i)
            n += AForm->mmoLog->Lines()->Strings(i) == ALine;
        return n;
    }
    // Opens the file with the Open button and waits until it plays.
    void PlayTo(TfrmPlayer* AForm, const std::string& AFile) {
        const int played = LoggedCount(AForm, "Play");
        OpenWithButton(AForm, AFile);
        ASSERT_TRUE(Until([&] { return LoggedCount(AForm, "Play") > played; }));
    }
    win::RECT WindowRect(TfrmPlayer* AForm) {
        win::RECT r{};
        win::GetWindowRect(AForm->Handle(), &r);
        return r;
    }

    const int screenWidth_, screenHeight_;
    std::filesystem::path data_;
};

class PlayerWindowOnAWideScreen : public PlayerWindow {
protected:
    PlayerWindowOnAWideScreen() : PlayerWindow(1600, 1000) {}
};

TEST(PlayerRoutines, FormatSecondsWrapsAtOneDay) {
    const struct {
        int64_t seconds;
        const char* text;
    } rows[] = {{0, "00:00:00"},
                {3599, "00:59:59"},
                {86399, "23:59:59"},
                {86400, "00:00:00"},
                {90061, "01:01:01"}};
    for (const auto& row : rows)
        EXPECT_EQ(FormatSeconds(row.seconds), row.text) << row.seconds;
}

TEST(PlayerRoutines, TheOpenFilterOffersMediaVideoAudioAndAllFiles) {
    const std::string filter = PlayerOpenFilter();
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    parts.push_back(filter.substr(start));
    ASSERT_EQ(parts.size(), 8u);
    EXPECT_EQ(parts[0], "Video/Audio Files");
    EXPECT_EQ(parts[2], "Video Files");
    EXPECT_EQ(parts[4], "Audio Files");
    EXPECT_EQ(parts[6], "All Files");
    EXPECT_EQ(parts[7], "*.*");
    auto count = [](const std::string& s) { return std::count(s.begin(), s.end(), ';'); };
    EXPECT_EQ(count(parts[3]), 21);
    EXPECT_EQ(count(parts[5]), 20);
    EXPECT_EQ(parts[1], parts[3] + parts[5]);
    EXPECT_EQ(parts[3].substr(0, 12), "*.AVI;*.AVM;");
    EXPECT_EQ(parts[5].substr(parts[5].size() - 12), "*.AC3;*.DTS;");
}

TEST_F(PlayerWindow, TheWindowAsItStarts) {
    TfrmPlayer* form = Start();
    EXPECT_EQ(form->Caption(), "Corvella");
    EXPECT_EQ(app_->Title(), "Corvella");
    EXPECT_EQ(form->ClientWidth(), 358);
    EXPECT_EQ(form->ClientHeight(), 324);
    const win::RECT r = WindowRect(form);
    EXPECT_EQ(r.left, (1024 - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, (768 - (r.bottom - r.top)) / 2);
    EXPECT_TRUE(form->kvoForm1->Attached());
    EXPECT_EQ(form->Label3->Caption(), "00:00:00/00:00:00");
    EXPECT_EQ(form->btnPause->Caption(), "Pause");
    EXPECT_EQ(form->TrackBar2->Max(), 128);
    EXPECT_EQ(form->TrackBar2->Position(), 128);
    EXPECT_EQ(form->TrackBar1->TickStyle(), tsNone);
    EXPECT_FALSE(form->mmoLog->Visible());
    EXPECT_EQ(form->Label2->Caption(), "N/A");
    EXPECT_EQ(FindWinControlByName(form->kvoForm1, "Panel1"), form->Panel1);
    EXPECT_EQ(FindWinControlByName(form->kvoForm1, "Label3"), nullptr);
    // The shared library folder is made; nothing is loaded before the first play.
    EXPECT_TRUE(sys::DirectoryExists((data_ / "MSDLL").string()));
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(screen_->SavePng(std::string(TW_RUN_DIR) + "/corvella_window.png"));
}

TEST_F(PlayerWindow, TheCommandLinesFilePlays100msAfterStart) {
    std::filesystem::create_directories(data_);
    const struct {
        std::string arg;
        bool plays;
    } rows[] = {{Media("av.mp4"), true},
                {(data_ / "missing.mp4").string(), false},
                {data_.string(), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arg);
        TfrmPlayer* form = Start({row.arg});
        EXPECT_EQ(form->Timer1->Enabled(), row.plays);
        Wait(99);
        EXPECT_FALSE(Logged(form, "Play"));
        Wait(1);
        if (row.plays) {
            EXPECT_EQ(form->FileToPlay(), row.arg);
            EXPECT_TRUE(Until([&] { return Logged(form, "Play"); }));
        } else {
            EXPECT_EQ(form->FileToPlay(), "");
            EXPECT_FALSE(form->FFPlayer->LibrariesLoaded() && Logged(form, "Play"));
        }
        form->Free();
        Drain();
    }
}

TEST_F(PlayerWindow, CaptionsThroughPlayPauseResumeStopAndEnd) {
    TfrmPlayer* form = Start();
    // Ten seconds: the clip still plays when the buttons are pressed, however long the window
    // takes over its first pictures on a loaded machine.
    PlayTo(form, Media("long.mp4"));
    EXPECT_EQ(form->btnPause->Caption(), "Pause");
    EXPECT_EQ(form->FileToPlay(), Media("long.mp4"));
    form->btnPause->Click();
    EXPECT_EQ(form->btnPause->Caption(), "Continue");
    form->btnPause->Click();
    EXPECT_EQ(form->btnPause->Caption(), "Pause");
    form->btnStop->Click();
    EXPECT_EQ(form->btnPause->Caption(), "Play");
    EXPECT_EQ(LoggedCount(form, "Stop"), 1);
    // "Play" opens the file afresh; it plays to its end, where it is rewound and paused.
    form->btnPause->Click();
    EXPECT_TRUE(form->Timer1->Enabled());
    Wait(100);
    ASSERT_TRUE(Until([&] { return LoggedCount(form, "Play") == 2; }));
    // From its last second.
    form->FFPlayer->Seek(9000000);
    ASSERT_TRUE(Until([&] { return Logged(form, "End"); }));
    EXPECT_TRUE(Until([&] { return form->btnPause->Caption() == "Play"; }));
    EXPECT_TRUE(Logged(form, "Pause"));
    EXPECT_EQ(LoggedCount(form, "Stop"), 1);
    form->btnPause->Click();
    Wait(100);
    EXPECT_TRUE(Until([&] { return LoggedCount(form, "Play") == 3; }));
    EXPECT_TRUE(Until([&] { return form->btnPause->Caption() == "Pause"; }));
}

TEST_F(PlayerWindow, WindowSizesFollowTheVideo) {
    struct Row {
        const char* clip;
        // The window after the file opened, and after 50 %, 100 % and 200 % (0: unchanged).
        int open[2], half[2], full[2], twice[2];
    };
    // The window is never narrower than its controls as laid out (366, as it starts): the
    // panel is then wider than the picture, which keeps its proportions within it.
    const Row rows[] = {
        {"bars.mp4", {366, 374}, {366, 254}, {366, 374}, {664, 614}},
        {"narrow.mp4", {0, 0}, {366, 174}, {366, 214}, {366, 294}},
        {"audio.m4a", {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.clip);
        TfrmPlayer* form = Start();
        const win::RECT before = WindowRect(form);
        auto expect = [&](const int(&size)[2], vcl::TMenuItem* checked) {
            const win::RECT r = WindowRect(form);
            const int w = r.right - r.left, h = r.bottom - r.top;
            if (size[0] == 0) {
                EXPECT_EQ(w, before.right - before.left);
                EXPECT_EQ(h, before.bottom - before.top);
                return;
            }
            EXPECT_EQ(w, size[0]);
            EXPECT_EQ(h, size[1]);
            EXPECT_EQ(r.left, (1024 - w) / 2);
            EXPECT_EQ(r.top, (768 - h) / 2);
            for (vcl::TMenuItem* i : {form->N501, form->N1001, form->N2001, form->FullScreen1})
                EXPECT_EQ(i->Checked(), i == checked) << i->Caption();
        };
        PlayTo(form, Media(row.clip));
        expect(row.open, form->N1001);
        form->N501->Click();
        expect(row.half, form->N501);
        form->N1001->Click();
        expect(row.full, form->N1001);
        if (row.clip == std::string("bars.mp4")) {
            // The panel is as wide as the controls let it be at 100 %; our skin's frame is lower
            // than the room the sizes leave for it, so the panel is taller.
            EXPECT_EQ(form->Panel1->Width(), 342);
            EXPECT_EQ(form->Panel1->Height(), 259);
        }
        form->N2001->Click();
        expect(row.twice, form->N2001);
        if (row.clip == std::string("bars.mp4")) {
            Drain();
            EXPECT_TRUE(screen_->SavePng(std::string(TW_RUN_DIR) + "/corvella_window_200.png"));
        }
        form->Free();
        Drain();
    }
}

// A picture too large for the work area makes a window that fits it, at the picture's proportions
// and centred as far as the work area lets it be.
TEST_F(PlayerWindow, ALargePictureMakesAWindowThatFitsTheWorkArea) {
    screen_->SetWorkArea(win::RECT{300, 100, 1024, 768});
    TfrmPlayer* form = Start();
    PlayTo(form, Media("large.mp4"));
    const win::RECT r = WindowRect(form);
    EXPECT_EQ(r.right - r.left, 480 * (668 - 134) / 560 + 24);
    EXPECT_EQ(r.bottom - r.top, 668);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.left, 300);
    // Where it fits, it is centred on the screen (as wide as the controls need).
    form->N501->Click();
    const win::RECT half = WindowRect(form);
    EXPECT_EQ(half.right - half.left, 366);
    EXPECT_EQ(half.left, (1024 - 366) / 2);
    EXPECT_EQ(half.top, (768 - 414) / 2);
}

TEST_F(PlayerWindowOnAWideScreen, AFullHDPictureMakesAWindowThatFitsTheScreen) {
    TfrmPlayer* form = Start();
    PlayTo(form, Media("hd.mp4"));
    for (vcl::TMenuItem* size : {form->N1001, form->N2001}) {
        SCOPED_TRACE(size->Caption());
        size->Click();
        const win::RECT r = WindowRect(form);
        EXPECT_EQ(r.bottom - r.top, 1000);
        EXPECT_EQ(r.right - r.left, 1920 * (1000 - 134) / 1080 + 24);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.left, (1600 - (r.right - r.left)) / 2);
    }
}

TEST_F(PlayerWindow, FullScreenMaximisesAndRestores) {
    TfrmPlayer* form = Start();
    PlayTo(form, Media("bars.mp4"));
    const win::RECT normal = WindowRect(form);
    form->FullScreen1->Click();
    Drain();
    EXPECT_EQ(form->WindowState(), wsMaximized);
    EXPECT_TRUE(form->FullScreen1->Checked());
    EXPECT_FALSE(form->N1001->Checked());
    const win::RECT full = WindowRect(form);
    EXPECT_GE(full.right - full.left, 1024);
    EXPECT_GE(full.bottom - full.top, 768);
    // The picture follows the panel to the whole size.
    EXPECT_TRUE(Until([&] { return form->FFPlayer->ScreenWidth == form->Panel1->ClientWidth(); }));
    form->FullScreen1->Click();
    Drain();
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_FALSE(form->FullScreen1->Checked());
    const win::RECT back = WindowRect(form);
    EXPECT_EQ(back.right - back.left, normal.right - normal.left);
    EXPECT_EQ(back.top, normal.top);
    // Maximised some other way, the menu says so too; a size item restores first.
    win::ShowWindow(form->Handle(), win::SW_MAXIMIZE);
    Drain();
    EXPECT_TRUE(form->FullScreen1->Checked());
    form->N501->Click();
    Drain();
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(WindowRect(form).right - WindowRect(form).left, 366);
    EXPECT_TRUE(form->N501->Checked());
    EXPECT_FALSE(form->FullScreen1->Checked());
}

TEST_F(PlayerWindow, AFileWithoutDurationHasNoSlider) {
    TfrmPlayer* form = Start();
    OpenWithButton(form, Media("video.m4v"));
    ASSERT_TRUE(Until([&] { return Logged(form, "Play"); }));
    EXPECT_FALSE(form->TrackBar1->SliderVisible());
    // No length after the time played (which may have run on while the window took the file).
    EXPECT_TRUE(form->Label3->Caption().ends_with("/00:00:00")) << form->Label3->Caption();
    EXPECT_EQ(form->Duration(), -1);
    // A key on the bar has nothing to seek to.
    form->TrackBar1->SetFocus();
    Key(win::VK_RIGHT);
    EXPECT_EQ(form->TrackBar1->Position(), 1);
}

TEST_F(PlayerWindow, VolumeAndMuteReachThePlayer) {
    TfrmPlayer* form = Start();
    form->TrackBar2->SetPosition(64);
    EXPECT_EQ(form->FFPlayer->AudioVolume, 64);
    form->TrackBar2->SetFocus();
    Key(win::VK_HOME);
    EXPECT_EQ(form->FFPlayer->AudioVolume, 0);
    const win::POINT p = At(form->chkMute, 8, 9);
    screen_->Click(p.x, p.y);
    Drain();
    EXPECT_TRUE(form->chkMute->Checked());
    EXPECT_TRUE(form->FFPlayer->Mute);
    form->chkMute->SetChecked(false);
    EXPECT_FALSE(form->FFPlayer->Mute);
}

// The last positions, for a failure's message.
std::string Tail(const std::vector<int64_t>& APositions) {
    std::string text;
    for (size_t i = APositions.size() > 40 ? APositions.size() - 40 : 0; i < APositions.size(); ++i)
        text += " " + std::to_string(APositions[i]);
    return text;
}

// Positions that went back or forth by more than the step of playing: seeks.
int Jumps(const std::vector<int64_t>& APositions, int64_t AFrom, int64_t ATo) {
    int n = 0;
    for (size_t i = 1; i < APositions.size(); ++i)
        n += APositions[i] - APositions[i - 1] > AFrom && APositions[i] - APositions[i - 1] < ATo;
    return n;
}

TEST_F(PlayerWindow, ADragSeeksOnceAtReleaseAndAKeyAtOnce) {
    TfrmPlayer* form = Start();
    // The positions the window is shown, noted before anything plays. The clip plays on after
    // the test until the window goes, and what is handed over until then is delivered as the
    // window goes: the handler keeps the record it writes to.
    const auto record = std::make_shared<std::vector<int64_t>>();
    std::vector<int64_t>& positions = *record;
    form->FFPlayer->OnPosition = [record, shown = form->FFPlayer->OnPosition](vcl::TObject* Sender,
                                                                              int64_t APTS) {
        record->push_back(APTS);
        shown(Sender, APTS);
    };
    PlayTo(form, Media("bars.mp4"));
    ASSERT_TRUE(Until([&] { return form->TrackBar1->SelEnd() > 0; }));
    win::RECT thumb{};
    win::SendMessage(form->TrackBar1->Handle(), win::TBM_GETTHUMBRECT, 0,
                     reinterpret_cast<win::LPARAM>(&thumb));
    const int y = (thumb.top + thumb.bottom) / 2, x = (thumb.left + thumb.right) / 2;
    PressAt(form->TrackBar1, x, y);
    MoveAt(form->TrackBar1, form->TrackBar1->Width() / 4, y);
    MoveAt(form->TrackBar1, form->TrackBar1->Width() / 2, y);
    const size_t held = positions.size();
    ASSERT_TRUE(Until([&] { return positions.size() > held + 3; }));
    EXPECT_EQ(Jumps(positions, 5000000, 60000000), 0);
    ReleaseAt(form->TrackBar1, form->TrackBar1->Width() / 2, y);
    // Near the middle of the 30 s clip, in one step.
    ASSERT_TRUE(Until([&] { return !positions.empty() && positions.back() > 12000000; }));
    // The bar reports the release and the end of the drag: two asks for the same place.
    EXPECT_GE(Jumps(positions, 5000000, 60000000), 1);
    EXPECT_LT(positions.back(), 20000000);
    // An arrow key seeks at once: one step back from where the drag left the bar, a jump back
    // once playing has gone on from there.
    const int64_t dropped = positions.back();
    ASSERT_TRUE(Until([&] { return positions.back() > dropped + 3000000; }));
    // A seek lands on the last key frame at or before its place: about where the drag's did.
    const int64_t before = positions.back();
    Key(win::VK_LEFT);
    ASSERT_TRUE(Until([&] { return positions.back() < before - 2000000; }))
        << "from " << before << ": " << Tail(positions);
    EXPECT_GE(Jumps(positions, -60000000, -2000000), 1);
}

// Paused, End and Home on the seek bar show the time of the place each seek landed on, and the
// window stays paused.
TEST_F(PlayerWindow, ASeekWhilePausedShowsItsTimeAndStaysPaused) {
    TfrmPlayer* form = Start();
    PlayTo(form, Media("seek.flv"));
    form->btnPause->Click();
    ASSERT_EQ(form->btnPause->Caption(), "Continue");
    form->TrackBar1->SetFocus();
    // The last key frame, 6 s into the 8 s clip; then the start.
    Key(win::VK_END);
    EXPECT_TRUE(Until([&] { return form->Label3->Caption() == "00:00:06/00:00:08"; }))
        << form->Label3->Caption();
    Key(win::VK_HOME);
    EXPECT_TRUE(Until([&] { return form->Label3->Caption() == "00:00:00/00:00:08"; }))
        << form->Label3->Caption();
    EXPECT_EQ(form->btnPause->Caption(), "Continue");
    EXPECT_EQ(LoggedCount(form, "Resume"), 0);
}

// The seek bar with no range (a window too narrow for it) seeks nowhere and divides by nothing.
TEST_F(PlayerWindow, ASeekBarWithoutRangeDoesNotSeek) {
    TfrmPlayer* form = Start();
    PlayTo(form, Media("bars.mp4"));
    form->TrackBar1->SetMax(0);
    form->TrackBar1->SetPosition(5);
    form->TrackBar1Change(form->TrackBar1);
    EXPECT_EQ(form->btnPause->Caption(), "Pause");
}

// Closing ends playback before the window goes; the window's last events are not carried out
// on what is left of it, and no thread stays behind.
TEST_F(PlayerWindow, TwentyOpenPlayCloseCyclesLeaveNoThreads) {
    // The libraries and the screen's own helpers once, before counting.
    {
        TfrmPlayer* form = Start();
        PlayTo(form, Media("av.mp4"));
        form->Free();
        Drain();
    }
    // A thread joined a moment ago may still be listed while it leaves: the ones listed now
    // need not stay, but no other may be left once the cycles are over.
    const std::set<int> before = Threads();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        TfrmPlayer* form = Start();
        PlayTo(form, Media(i % 2 ? "av.mp4" : "bars.mp4"));
        // Freed while the play thread may be handing a state over.
        form->Free();
        Drain();
    }
    auto left = [&] {
        std::vector<int> ids;
        std::ranges::set_difference(Threads(), before, std::back_inserter(ids));
        return ids;
    };
    EXPECT_TRUE(Until([&] { return left().empty(); })) << left().size() << " threads left";
}

// A file that keeps its open waiting (a pipe nobody writes to): the window takes its messages
// meanwhile, and closing it ends the open.
TEST_F(PlayerWindow, ClosingTheWindowEndsAnOpenThatWaits) {
    TFifo fifo("window.fifo");
    ASSERT_TRUE(fifo.Made());
    const int threads = ThreadCount();
    TfrmPlayer* form = Start();
    // The close button, pressed while the open waits.
    win::PostMessage(form->Handle(), win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    OpenWithButton(form, fifo.Path());
    EXPECT_TRUE(app_->Terminated());
    EXPECT_FALSE(fifo.CameByItself());
    EXPECT_TRUE(Logged(form, fifo.Path() + ": the open was stopped."));
    EXPECT_FALSE(Logged(form, "Play"));
    EXPECT_EQ(form->btnPause->Caption(), "Pause");
    // Once the pipe answers, the open's thread ends by itself.
    fifo.Release();
    EXPECT_TRUE(Until([&] { return ThreadCount() <= threads; }));
}

TEST_F(PlayerWindow, PellacorOpensTheMakersPage) {
    TfrmPlayer* form = Start();
    std::vector<std::string> opened;
    form->OpenAddress = [&](const std::string& AAddress) { opened.push_back(AAddress); };
    form->btnWebSite->Click();
    EXPECT_EQ(opened, std::vector<std::string>{MakerAddress});
}

} // namespace
