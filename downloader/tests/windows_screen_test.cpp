// Tarnwick's other windows on a real X server of its own (see xserver.sh) with the fake site
// behind http_proxy, driven as a user drives them: xdotool clicks and types, xclip copies. Most
// of these windows run modally inside a click, so the hand acts from a timer that goes on
// running inside their loops.
#include "downloader/bdownlist.h"
#include "downloader/downloadfrm.h"
#include "downloader/moledragdrop.h"
#include "downloader/newurllink.h"
#include "downloader/openpath.h"
#include "downloader/tasks.h"
#include "downloader/tests/main_window_screen.h"
#include "downloader/tests/tarnwick_testing.h"
#include "downloader/unit1.h"
#include "downloader/unit2.h"
#include "downloader/usystemset.h"
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/gtk/tests/screenshot.h"
#include "platform/backend/gtk/tests/window_opacity.h"
#include "platform/core/inifiles.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace screentest;
using namespace twtest;

namespace {

namespace fs = std::filesystem;

// Where the pictures go: the folder the test started in (New Folder changes the current one).
const std::string& PictureFolder() {
    static const std::string folder = fs::current_path().string() + "/";
    return folder;
}

// The whole screen, kept as the named picture.
void Picture(const std::string& name) {
    Shot shot(PictureFolder() + name);
    EXPECT_NE(shot.pixbuf, nullptr) << name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether dark text shows on the screen over a control (a page drawn there, say).
bool TextShows(vcl::TControl* c) {
    const Shot shot;
    const vcl::TPoint origin = c->ClientToScreen(vcl::TPoint{0, 0});
    int dark = 0;
    for (int y = std::max(origin.Y, 0); y < std::min(origin.Y + c->Height(), 768); y += 2)
        for (int x = std::max(origin.X, 0); x < std::min(origin.X + c->Width(), 1024); x += 2)
            dark += Near(shot.At(x, y), PixelColour{0, 0, 0}, 90);
    return dark > 50;
}

std::vector<std::string> ClickAt(vcl::TPoint p) {
    return {"mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"};
}

// The middle of a control on the screen.
vcl::TPoint Middle(vcl::TControl* c) {
    return c->ClientToScreen(vcl::TPoint{c->Width() / 2, c->Height() / 2});
}

std::string ActiveCaption() {
    char text[256] = {};
    win::HWND active = win::GetActiveWindow();
    if (!active)
        return "";
    win::GetWindowText(active, text, sizeof text);
    return text;
}

// A user's hand: each step waits until its condition holds and the hand's last xdotool run has
// ended, then runs xdotool with the step's arguments without waiting for it (a click may open a
// modal window whose loop only ends steps later). A timer moves the hand on, inside whatever
// loop runs.
class Hand {
public:
    using Ready = std::function<bool()>;
    using Steps = std::function<std::vector<std::string>()>;

    Hand() : timer_(nullptr) {
        timer_.SetInterval(50);
        timer_.OnTimer = [this](vcl::TObject*) { Tick(); };
    }

    void Then(std::string name, Ready ready, Steps steps) {
        steps_.push_back({std::move(name), std::move(ready), std::move(steps), nullptr});
    }
    // Runs the steps again and again until the condition holds.
    void Until(std::string name, Ready done, Steps steps) {
        steps_.push_back({std::move(name), [] { return true; }, std::move(steps), std::move(done)});
    }

    // Runs the steps; false (naming the step) when one did not come within a minute. The windows
    // a stuck step left open are then closed from the top, all but Keep, so that their loops end;
    // the screen as it was is kept in "windows_screen_stuck.png".
    bool Run(win::HWND Keep) {
        keep_ = Keep;
        next_ = 0;
        since_ = std::chrono::steady_clock::now();
        timer_.SetEnabled(true);
        const bool done = WaitFor(
            [&] { return (failed_ && !Closing()) || (next_ == steps_.size() && Idle()); }, 600000);
        timer_.SetEnabled(false);
        if (!done || failed_) {
            ADD_FAILURE() << "the hand stopped before: "
                          << (next_ < steps_.size() ? steps_[next_].name : "the end")
                          << " (active: \"" << stuckIn_ << "\")";
            return false;
        }
        return true;
    }

private:
    struct Step {
        std::string name;
        Ready ready;
        Steps steps;
        Ready until;
    };

    bool Idle() { return !running_ || running_->Exited(); }

    // A window other than Keep is active: it is asked to close.
    bool Closing() {
        const win::HWND active = win::GetActiveWindow();
        if (!active || active == keep_)
            return false;
        win::PostMessage(active, win::WM_CLOSE, 0, 0);
        return true;
    }

    void Tick() {
        if (failed_) {
            Closing();
            return;
        }
        if (next_ >= steps_.size() || busy_)
            return;
        busy_ = true;
        Step& step = steps_[next_];
        if (Idle() && step.until && step.until()) {
            ++next_;
            since_ = std::chrono::steady_clock::now();
        } else if (Idle() && step.ready()) {
            std::vector<std::string> args{"xdotool"};
            for (std::string& a : step.steps())
                args.push_back(std::move(a));
            running_ = std::make_unique<Program>(args);
            if (!step.until) {
                ++next_;
                since_ = std::chrono::steady_clock::now();
            }
        } else if (std::chrono::steady_clock::now() - since_ > std::chrono::minutes(1)) {
            failed_ = true;
            stuckIn_ = ActiveCaption();
            Picture("windows_screen_stuck.png");
        }
        busy_ = false;
    }

    vcl::TTimer timer_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    bool busy_ = false;
    bool failed_ = false;
    std::chrono::steady_clock::time_point since_;
    std::unique_ptr<Program> running_;
    win::HWND keep_ = nullptr;
    std::string stuckIn_;
};

class WindowsScreen : public MainWindowScreen {
protected:
    WindowsScreen() : MainWindowScreen("tw-winscreen") { PictureFolder(); }

    void SetUp() override {
        fs::create_directories(home_.SaveFolder());
        // Silent adds of the FLV type; no clipboard watch (the test copies addresses itself).
        ShowMainWindow("Silent=1\nSType=0\nRip=0\nLeft=700\nTop=500\n" + extraSettings_);
    }

    static fakesite::Video Video(const std::string& id, const std::string& title,
                                 bool infoToken = true) {
        fakesite::Video v;
        v.id = id;
        v.title = title;
        v.infoToken = infoToken;
        v.token = "tok-" + id;
        v.streams[34].size = 30000 + id[0];
        v.streams[34].seed = static_cast<uint64_t>(id[0]);
        return v;
    }

    int Tasks() const { return form_->L_OnDownFileList->Items()->Count(); }

    // Clicks a command of the main window's menu bar: its menu, then the item once it shows.
    void MenuCommand(Hand& hand, vcl::TMenuItem* item) {
        hand.Then(
            "the menu of " + item->Caption(), [] { return !vcl::MenuLoopRunning(); },
            [this, item] {
                // The skinned frame's menu bar shows each menu as one of its buttons.
                vcl::TToolBar* bar = form_->kvoForm1->MenuBar();
                for (int i = 0; bar && i < bar->ButtonCount(); ++i)
                    if (bar->Buttons(i)->MenuItem() == item->Parent()) {
                        vcl::TToolButton* b = bar->Buttons(i);
                        const vcl::TPoint at = b->ClientToScreen(vcl::TPoint{0, 0});
                        return ClickAt(vcl::TPoint{at.X + b->Width() / 2, at.Y + b->Height() / 2});
                    }
                return std::vector<std::string>{};
            });
        hand.Then(
            item->Caption(),
            [item] { return vcl::MenuLoopRunning() && !vcl::MenuItemScreenRect(item).IsEmpty(); },
            [item] {
                const vcl::TRect r = vcl::MenuItemScreenRect(item);
                return ClickAt(vcl::TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            });
    }

    std::string extraSettings_;
};

// A search address pasted into the add dialog opens the parser on the page's videos; the user
// unticks all, ticks two, makes a folder in the folder chooser and downloads them there.
TEST_F(WindowsScreen, ASearchPageDownloadsTheTickedVideosIntoANewFolder) {
    const std::vector<fakesite::Video> videos = {
        Video("aaaaaaaaaa1", "Lanterns over the bay"), Video("bbbbbbbbbb2", "A kettle sings"),
        Video("ccccccccccc", "Through the watch page", false),
        Video("dddddddddd4", "Gulls at the pier"), Video("eeeeeeeeee5", "Night ferry")};
    for (const fakesite::Video& v : videos)
        site_.AddVideo(v);
    site_.SetListPage("/results?search_query=harbour",
                      {"aaaaaaaaaa1", "bbbbbbbbbb2", "ccccccccccc", "dddddddddd4"},
                      {"eeeeeeeeee5"});
    const std::string address = "http://www.youtube.com/results?search_query=harbour";
    const fs::path folder = fs::path(home_.SaveFolder()) / "Harbour clips";

    TNewDownLoadFrm* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    {
        Program xclip({"xclip", "-selection", "clipboard", "-i"}, address);
        ASSERT_TRUE(xclip.Finish());
    }
    ASSERT_TRUE(XDoTool(ClickAt(Middle(dlg->kvoButton1))));
    ASSERT_TRUE(WaitFor([&] { return dlg->E_FileUrlLink->Text() == address; }));

    auto parser = [] { return BDownListForm; };
    auto listed = [&] {
        return BDownListForm && BDownListForm->Answered() == 5 &&
               BDownListForm->SpeedButton1->Enabled() &&
               BDownListForm->kvoListView1->Items()->Count() == 5;
    };
    std::vector<std::string> titles;
    // The check box of a row: at the row's left end.
    auto box = [](int row) {
        vcl::TListItem* item = BDownListForm->kvoListView1->Items()->Item(row);
        const vcl::TRect r = item->DisplayRect(vcl::drBounds);
        return ClickAt(BDownListForm->kvoListView1->ClientToScreen(
            vcl::TPoint{r.Left + 8, (r.Top + r.Bottom) / 2}));
    };
    auto checked = [](int row) {
        return BDownListForm->kvoListView1->Items()->Item(row)->Checked();
    };
    auto newNode = [&]() -> vcl::TTreeNode* {
        vcl::TTreeNodes* nodes = OpenPathFrm->OpenPath->Items();
        for (int i = 0; i < nodes->Count(); ++i) {
            vcl::TShellFolder* f = OpenPathFrm->OpenPath->FolderOf(nodes->Item(i));
            if (f && f->PathName() == folder.string())
                return nodes->Item(i);
        }
        return nullptr;
    };

    Hand hand;
    hand.Then(
        "Download in the add dialog", [] { return true; },
        [&] { return ClickAt(Middle(dlg->SpeedButton1)); });
    hand.Then(
        "Unselect",
        [&] {
            if (!listed() || !screen_->IsShown(BDownListForm->Handle()))
                return false;
            for (int i = 0; i < 5; ++i)
                titles.push_back(BDownListForm->kvoListView1->Items()->Item(i)->Caption());
            Picture("windows_screen_parser.png");
            return true;
        },
        [&] { return ClickAt(Middle(parser()->kvoButton1)); });
    hand.Then(
        "tick the second box", [&] { return !checked(0) && !checked(1); }, [&] { return box(1); });
    hand.Then(
        "tick the third box", [&] { return checked(1); }, [&] { return box(2); });
    hand.Then(
        "Browse", [&] { return checked(2); }, [&] { return ClickAt(Middle(parser()->Button1)); });
    hand.Then(
        "New Folder",
        [&] { return OpenPathFrm->Visible() && screen_->IsShown(OpenPathFrm->Handle()); },
        [&] { return ClickAt(Middle(OpenPathFrm->Button1)); });
    hand.Then(
        "type the folder's name",
        [&] {
            return ActiveCaption() == "Create New Folder" &&
                   screen_->HasKeyboardFocus(win::GetActiveWindow());
        },
        [&] {
            return std::vector<std::string>{"type", "--delay", "30", folder.filename().string()};
        });
    hand.Then(
        "Enter", [] { return true; },
        [] {
            return std::vector<std::string>{"key", "Return"};
        });
    // The new folder is below the selected one: the user clicks that, opens it with the keys
    // and goes down to the new folder.
    hand.Then(
        "click the save folder",
        [&] { return fs::is_directory(folder) && ActiveCaption() == "Select path" && newNode(); },
        [&] {
            const vcl::TRect r = OpenPathFrm->OpenPath->Selected()->DisplayRect(true);
            return ClickAt(OpenPathFrm->OpenPath->ClientToScreen(
                vcl::TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
        });
    hand.Then(
        "open it", [&] { return OpenPathFrm->OpenPath->Focused(); },
        [] {
            return std::vector<std::string>{"key", "Right"};
        });
    hand.Then(
        "down to the new folder", [&] { return newNode()->IsVisible(); },
        [] {
            return std::vector<std::string>{"key", "Down"};
        });
    hand.Then(
        "OK", [&] { return OpenPathFrm->OpenPath->Path() == folder.string(); },
        [&] {
            Picture("windows_screen_folders.png");
            return ClickAt(Middle(OpenPathFrm->B_SelectPath));
        });
    hand.Then(
        "Download in the parser",
        [&] {
            return !OpenPathFrm->Visible() && parser() &&
                   parser()->Edit1->Text() == folder.string();
        },
        [&] { return ClickAt(Middle(parser()->SpeedButton1)); });
    ASSERT_TRUE(hand.Run(form_->Handle()));

    EXPECT_EQ(titles, (std::vector<std::string>{"Lanterns over the bay", "A kettle sings",
                                                "Through the watch page", "Gulls at the pier",
                                                "Night ferry"}));
    ASSERT_TRUE(WaitFor([&] { return Tasks() == 2; }));
    ASSERT_TRUE(WaitFor([] { return NewDownLoadFrm == nullptr && BDownListForm == nullptr; }));
    for (int i = 0; i < 2; ++i) {
        vcl::TListItem* task = form_->L_OnDownFileList->Items()->Item(i);
        ASSERT_TRUE(
            WaitFor([&] { return TDownLoadFrm::Field(task, tfStatus) == stCompleted; }, 60000));
    }
    // Newest first: the third row is task 0.
    const struct {
        int task;
        const fakesite::Video& video;
    } rows[] = {{1, videos[1]}, {0, videos[2]}};
    for (const auto& r : rows) {
        vcl::TListItem* task = form_->L_OnDownFileList->Items()->Item(r.task);
        const fs::path target = TDownLoadFrm::Field(task, tfTarget);
        EXPECT_EQ(target.parent_path(), folder) << target;
        EXPECT_EQ(fakesite::FileSha256(target.string()),
                  fakesite::Sha256(fakesite::FakeSite::MediaBytes(r.video.streams.at(34))))
            << target;
    }
}

// Options: the threads typed, the slider dragged; the percentage and the drop window's opacity
// follow the drag live. OK stores both, and the waiting tasks then run two at once at most.
// Another drag, then Cancel, gives the drop window its stored opacity back.
TEST_F(WindowsScreen, OptionsPreviewLiveAndOkRunsTwoAtOnce) {
    vcl::TIniFile(home_.WorkFolder() + "brenloft.ini").WriteInteger("Default", "Threads", 1);
    vcl::TIniFile(home_.WorkFolder() + "brenloft.ini").WriteInteger("Default", "SIint", 130);
    form_->Settings.Threads = 1;
    ASSERT_NE(Form1, nullptr);
    const uint64_t drop = screen_->XWindowOf(Form1->Handle());
    ASSERT_TRUE(WaitFor([&] { return OpacityOf(drop) == 130; })) << OpacityOf(drop);

    // Five tasks: one runs, four wait.
    std::vector<fakesite::Video> videos;
    for (int i = 0; i < 5; ++i) {
        fakesite::Video v = Video(std::string(10, static_cast<char>('f' + i)) + "1",
                                  "Waiting " + std::to_string(i));
        v.streams[34].size = 240000;
        v.streams[34].trickleBytes = 8000;
        v.streams[34].trickleIntervalMs = 100;
        site_.AddVideo(v);
        videos.push_back(v);
    }
    form_->CurrentTypeName = "FLV";
    for (const fakesite::Video& v : videos)
        form_->AddFromDialog("http://www.youtube.com/watch?v=" + v.id,
                             home_.SaveFolder() + "/" + v.title + ".flv");
    ASSERT_EQ(Tasks(), 5);

    TSystemSetFrm* o = form_->OptionsWindow();
    auto shown = [&] { return o->Visible() && screen_->IsShown(o->Handle()); };
    auto thumb = [&] {
        const vcl::TRect r = o->TrackBar1->SliderRect();
        return o->TrackBar1->ClientToScreen(
            vcl::TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    };
    vcl::TPoint from;
    int dragged = -1;
    bool live = false;
    Hand hand;
    MenuCommand(hand, form_->MainOptions);
    hand.Then("into the threads' box", shown, [&] {
        const vcl::TPoint p =
            o->kvoSpinEdit1->ClientToScreen(vcl::TPoint{6, o->kvoSpinEdit1->Height() / 2});
        return ClickAt(p);
    });
    hand.Then(
        "type 2", [&] { return o->kvoSpinEdit1->Focused(); },
        [] {
            return std::vector<std::string>{"key", "End", "BackSpace", "type", "2"};
        });
    hand.Then(
        "press on the slider", [&] { return o->kvoSpinEdit1->Text() == "2"; },
        [&] {
            from = thumb();
            return std::vector<std::string>{"mousemove", std::to_string(from.X),
                                            std::to_string(from.Y), "mousedown", "1"};
        });
    hand.Then(
        "drag", [] { return true; },
        [&] {
            return std::vector<std::string>{
                "mousemove", std::to_string(from.X + 20), std::to_string(from.Y),
                "mousemove", std::to_string(from.X + 50), std::to_string(from.Y)};
        });
    // While the button is still down, the label and the drop window have followed, to the
    // drag's last position (not a step on the way).
    hand.Then(
        "let go",
        [&] {
            const int p = o->TrackBar1->Position();
            if (std::abs(thumb().X - (from.X + 50)) > 3)
                return false;
            if (p <= 130 || o->Label3->Caption() != AlphaPercent(p) || OpacityOf(drop) != p)
                return false;
            dragged = p;
            live = true;
            Picture("windows_screen_options.png");
            return true;
        },
        [&] {
            return std::vector<std::string>{"mouseup", "1"};
        });
    hand.Then(
        "OK", [] { return true; }, [&] { return ClickAt(Middle(o->B_SaveConfig)); });
    ASSERT_TRUE(hand.Run(form_->Handle()));
    ASSERT_TRUE(WaitFor([&] { return !o->Visible(); }));
    EXPECT_TRUE(live);

    vcl::TIniFile ini(home_.WorkFolder() + "brenloft.ini");
    EXPECT_EQ(ini.ReadInteger("Default", "Threads", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Default", "SIint", -1), dragged);
    EXPECT_EQ(OpacityOf(drop), dragged);
    for (int i = 0; i < 5; ++i) {
        vcl::TListItem* task = form_->L_OnDownFileList->Items()->Item(i);
        ASSERT_TRUE(
            WaitFor([&] { return TDownLoadFrm::Field(task, tfStatus) == stCompleted; }, 120000))
            << i;
    }
    EXPECT_EQ(site_.MostMediaResponsesAtOnce(), 2);

    // Dragged again, then Cancel: the stored opacity comes back.
    Hand again;
    MenuCommand(again, form_->MainOptions);
    again.Then("drag the slider", shown, [&] {
        from = thumb();
        return std::vector<std::string>{"mousemove",
                                        std::to_string(from.X),
                                        std::to_string(from.Y),
                                        "mousedown",
                                        "1",
                                        "mousemove",
                                        std::to_string(from.X - 30),
                                        std::to_string(from.Y),
                                        "mousemove",
                                        std::to_string(from.X - 60),
                                        std::to_string(from.Y)};
    });
    again.Then(
        "let go", [&] { return OpacityOf(drop) < dragged; },
        [] {
            return std::vector<std::string>{"mouseup", "1"};
        });
    again.Then(
        "Cancel", [] { return true; }, [&] { return ClickAt(Middle(o->B_Cancel)); });
    ASSERT_TRUE(again.Run(form_->Handle()));
    ASSERT_TRUE(WaitFor([&] { return !o->Visible(); }));
    EXPECT_EQ(OpacityOf(drop), dragged);
    EXPECT_EQ(
        vcl::TIniFile(home_.WorkFolder() + "brenloft.ini").ReadInteger("Default", "SIint", -1),
        dragged);
}

// Another program's link dragged onto the drop window opens the add dialog with it, or, silent,
// adds the task at once. A drag with the left button moves the window; a hover does not.
TEST_F(WindowsScreen, TheDropWindowTakesDropsAndMovesOnlyWhenDragged) {
    ASSERT_NE(Form1, nullptr);
    ASSERT_TRUE(WaitFor([&] { return screen_->IsShown(Form1->Handle()); }));
    // The source sends no new position while it waits for the answer to the last one: the hand
    // keeps moving a little over the window until the window has heard a second position.
    auto dropOnto = [&](const std::string& url) {
        Program source({TW_TEST_PEER, "drag", "0", "0", "60", "60", url});
        const vcl::TPoint to = Form1->Image1->ClientToScreen(vcl::TPoint{12, 21});
        int overs = 0;
        Form1->MOleDragDrop1->OnDragOver = [&](vcl::TObject*, int, vcl::TPoint, int& effect) {
            ++overs;
            effect = win::DROPEFFECT_COPY; // as without a handler
        };
        int wiggle = 0;
        Hand hand;
        hand.Then(
            "pick the link up", [&] { return source.Said("ready"); },
            [] {
                return std::vector<std::string>{"mousemove", "30",        "30",  "mousedown", "1",
                                                "mousemove", "50",        "35",  "mousemove", "80",
                                                "35",        "mousemove", "100", "35"};
            });
        hand.Until(
            "over the drop window", [&] { return source.Said("begin") && overs >= 2; },
            [&] {
                ++wiggle;
                return std::vector<std::string>{"mousemove", std::to_string(to.X + wiggle % 2),
                                                std::to_string(to.Y)};
            });
        hand.Then(
            "let go", [] { return true; },
            [] {
                return std::vector<std::string>{"mouseup", "1"};
            });
        const bool ran = hand.Run(form_->Handle());
        Form1->MOleDragDrop1->OnDragOver = nullptr;
        return ran && WaitFor([&] { return source.Said("end"); });
    };

    const std::string url = "http://www.youtube.com/watch?v=tWdropped02";
    form_->Settings.Silent = false;
    ASSERT_TRUE(dropOnto(url));
    ASSERT_TRUE(
        WaitFor([&] { return NewDownLoadFrm && NewDownLoadFrm->E_FileUrlLink->Text() == url; }));
    ASSERT_TRUE(WaitFor([&] { return screen_->IsShown(NewDownLoadFrm->Handle()); }));
    Picture("windows_screen_drop.png");
    EXPECT_EQ(Tasks(), 0);
    NewDownLoadFrm->Close();
    ASSERT_TRUE(WaitFor([] { return NewDownLoadFrm == nullptr; }));

    fakesite::Video video = Video("tWdropped03", "Dropped quietly");
    site_.AddVideo(video);
    form_->Settings.Silent = true;
    ASSERT_TRUE(dropOnto("http://www.youtube.com/watch?v=" + video.id));
    ASSERT_TRUE(WaitFor([&] { return Tasks() == 1; }));
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    vcl::TListItem* task = form_->L_OnDownFileList->Items()->Item(0);
    EXPECT_TRUE(TDownLoadFrm::Field(task, tfURL).ends_with(video.id));
    ASSERT_TRUE(WaitFor([&] { return TDownLoadFrm::Field(task, tfStatus) == stCompleted; }, 60000));

    // A hover across the window leaves it; a drag with the left button takes it along.
    win::RECT before{};
    win::GetWindowRect(Form1->Handle(), &before);
    const vcl::TPoint at = Form1->Image1->ClientToScreen(vcl::TPoint{12, 21});
    // The window has seen the hover once it has seen its last position.
    vcl::TPoint seen{-1, -1};
    auto onMove = Form1->Image1->OnMouseMove;
    Form1->Image1->OnMouseMove = [&](vcl::TObject* S, vcl::TShiftState Shift, int X, int Y) {
        seen = vcl::TPoint{X, Y};
        onMove(S, Shift, X, Y);
    };
    ASSERT_TRUE(XDoTool({"mousemove", std::to_string(at.X - 10), std::to_string(at.Y), "mousemove",
                         std::to_string(at.X), std::to_string(at.Y), "mousemove",
                         std::to_string(at.X + 8), std::to_string(at.Y + 3)}));
    EXPECT_TRUE(WaitFor([&] { return seen.X == 20 && seen.Y == 24; }));
    Form1->Image1->OnMouseMove = onMove;
    win::RECT hovered{};
    win::GetWindowRect(Form1->Handle(), &hovered);
    EXPECT_EQ(hovered.left, before.left);
    EXPECT_EQ(hovered.top, before.top);

    Hand hand;
    hand.Then(
        "press on the drop window", [] { return true; },
        [&] {
            return std::vector<std::string>{
                "mousemove", std::to_string(at.X),     std::to_string(at.Y),    "mousedown", "1",
                "mousemove", std::to_string(at.X + 5), std::to_string(at.Y + 2)};
        });
    hand.Until(
        "drag it",
        [&] {
            win::RECT r{};
            win::GetWindowRect(Form1->Handle(), &r);
            // The window keeps its place under the pointer from where the move began.
            return r.left == before.left - 85 && r.top == before.top - 62;
        },
        [&] {
            return std::vector<std::string>{
                "mousemove", std::to_string(at.X - 40), std::to_string(at.Y - 30),
                "mousemove", std::to_string(at.X - 80), std::to_string(at.Y - 60)};
        });
    hand.Then(
        "let go", [] { return true; },
        [] {
            return std::vector<std::string>{"mouseup", "1"};
        });
    ASSERT_TRUE(hand.Run(form_->Handle()));
    win::RECT moved{};
    win::GetWindowRect(Form1->Handle(), &moved);
    EXPECT_EQ(moved.left, before.left - 85);
    EXPECT_EQ(moved.top, before.top - 62);
    Picture("windows_screen_drop_moved.png");
}

// A video behind the sign-in page: its task pauses and the sign-in window shows the page; the
// user signs in there, closes the window and resumes the task, whose watch page then comes with
// the sign-in's cookie.
TEST_F(WindowsScreen, SigningInInTheBrowserLetsThePausedTaskComplete) {
    fakesite::Video video = Video("tWsignin001", "Behind the sign-in");
    video.signIn = true;
    site_.AddVideo(video);
    auto fromBrowser = [](const fakesite::Request& r) {
        return r.Header("User-Agent").find("WebKit") != std::string::npos;
    };
    auto browserAsked = [&](const std::string& part) {
        for (const fakesite::Request& r : site_.Requests())
            if (fromBrowser(r) && r.target.find(part) != std::string::npos)
                return true;
        return false;
    };
    form_->CurrentTypeName = "FLV";
    form_->AddFromDialog("http://www.youtube.com/watch?v=" + video.id,
                         home_.SaveFolder() + "/signed.flv");
    vcl::TListItem* task = form_->L_OnDownFileList->Items()->Item(0);

    // Without a browser here the window shows nothing to sign in with: it is closed again.
    bool browser = true;
    bool paused = false;
    auto signInWindow = [] { return Form2 && Form2->Visible(); };
    Hand hand;
    hand.Then(
        "the page shows",
        [&] {
            // The keys go to the window once it has the keyboard.
            if (!signInWindow() || !screen_->IsShown(Form2->Handle()) ||
                !screen_->HasKeyboardFocus(Form2->Handle()))
                return false;
            paused = TDownLoadFrm::Field(task, tfStatus) == stPause;
            browser = Form2->EmbeddedWB1->HasBrowser();
            if (browser &&
                (!browserAsked("/watch?v=" + video.id) || !TextShows(Form2->EmbeddedWB1)))
                return false;
            Picture("windows_screen_signin.png");
            return true;
        },
        [] {
            return std::vector<std::string>{"sleep", "0"};
        });
    // Into the page, the name, the password, Enter: again should the keys come before the
    // window or the page takes them, until the site has the sign-in.
    hand.Until(
        "sign in", [&] { return !browser || browserAsked("/signin"); },
        [&] {
            std::vector<std::string> steps =
                ClickAt(Form2->EmbeddedWB1->ClientToScreen(vcl::TPoint{4, 4}));
            for (const char* k : {"key", "--delay", "30", "Tab", "s", "o", "m", "e", "o", "n", "e",
                                  "Tab", "s", "e", "c", "r", "e", "t", "Return"})
                steps.push_back(k);
            return steps;
        });
    hand.Then(
        "close the window",
        [&] {
            return !browser || ReadFile(home_.WorkFolder() + "cookies.txt").find("LOGIN_INFO") !=
                                   std::string::npos;
        },
        [&] {
            Picture("windows_screen_signed_in.png");
            std::vector<std::string> steps = ClickAt(Middle(Form2->Edit1));
            for (const char* k : {"key", "alt+F4"})
                steps.push_back(k);
            return steps;
        });
    // From here on the site hears the program's requests of the resumed task.
    hand.Then(
        "closed",
        [&] {
            if (signInWindow())
                return false;
            site_.ClearRequests();
            return true;
        },
        [] {
            return std::vector<std::string>{"sleep", "0"};
        });
    MenuCommand(hand, form_->MainResumeAll);
    ASSERT_TRUE(hand.Run(form_->Handle()));
    EXPECT_TRUE(paused);
    if (!browser)
        GTEST_SKIP() << "no web browser can start on this machine";
    ASSERT_TRUE(WaitFor([&] { return TDownLoadFrm::Field(task, tfStatus) == stCompleted; }, 60000));
    EXPECT_EQ(fakesite::FileSha256(TDownLoadFrm::Field(task, tfTarget)),
              fakesite::Sha256(fakesite::FakeSite::MediaBytes(video.streams.at(34))));
    // The program's own request for the watch page after the sign-in carries its cookie.
    int watched = 0;
    for (const fakesite::Request& r : site_.Requests()) {
        if (fromBrowser(r) || r.path != "/watch")
            continue;
        ++watched;
        EXPECT_NE(r.Header("Cookie").find("LOGIN_INFO=signed-in"), std::string::npos) << r.target;
    }
    EXPECT_GE(watched, 1);
}

} // namespace
