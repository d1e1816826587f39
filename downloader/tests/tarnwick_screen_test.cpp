// Tarnwick's main window on a real X server of its own (see xserver.sh) with the fake site behind
// http_proxy: an address copied by another program opens the add dialog, a link dragged from
// another program onto the dialog fills its address, and a pasted address downloaded with the
// Download button completes while the list shows its progress.
#include "downloader/downloadfrm.h"
#include "downloader/moledragdrop.h"
#include "downloader/newurllink.h"
#include "downloader/tasks.h"
#include "downloader/tests/conversion_testing.h"
#include "downloader/tests/main_window_screen.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/core/clock.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/clipboard.h"
#include "platform/win/defwindowproc.h"
#include "platform/win/message.h"
#include "platform/win/ole.h"
#include "platform/win/window.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace screentest;
using namespace twtest;

namespace {

namespace fs = std::filesystem;

// Copies text to the clipboard as another program does; that program keeps owning it.
bool CopyElsewhere(const std::string& text) {
    Program xclip({"xclip", "-selection", "clipboard", "-i"}, text);
    return xclip.Finish();
}

bool Pointer(const std::vector<std::string>& steps) {
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), steps.begin(), steps.end());
    return RunProgram(args);
}

// A click at the middle of a control, as a person makes it.
bool ClickOn(vcl::TControl* c) {
    const vcl::TPoint p = c->ClientToScreen(vcl::TPoint{c->Width() / 2, c->Height() / 2});
    return Pointer({"mousemove", std::to_string(p.X), std::to_string(p.Y), "click", "1"});
}

// A clipboard viewer in front of the main window. It passes each change on before it notes the
// text, so once it has noted a text, the main window has dealt with that change.
class ViewerInFront {
public:
    ViewerInFront() {
        static const bool registered = [] {
            win::WNDCLASSEX wc;
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = "TViewerInFront";
            return win::RegisterClassEx(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        current_ = this;
        hwnd_ = win::CreateWindowEx(0, "TViewerInFront", "", win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
        next_ = win::SetClipboardViewer(hwnd_);
    }
    ~ViewerInFront() {
        win::ChangeClipboardChain(hwnd_, next_);
        win::DestroyWindow(hwnd_);
        current_ = nullptr;
    }
    ViewerInFront(const ViewerInFront&) = delete;
    ViewerInFront& operator=(const ViewerInFront&) = delete;

    bool PassedOn(const std::string& text) const {
        return std::find(noted_.begin(), noted_.end(), text) != noted_.end();
    }

private:
    static win::LRESULT Proc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam) {
        if (msg != win::WM_DRAWCLIPBOARD || !current_)
            return win::DefWindowProc(hwnd, msg, wParam, lParam);
        if (current_->next_)
            win::SendMessage(current_->next_, msg, wParam, lParam);
        std::string text;
        if (win::GetClipboardText(&text))
            current_->noted_.push_back(text);
        return 0;
    }

    static inline ViewerInFront* current_ = nullptr;
    win::HWND hwnd_ = nullptr;
    win::HWND next_ = nullptr;
    std::vector<std::string> noted_;
};

class TarnwickScreen : public MainWindowScreen {
protected:
    TarnwickScreen() : MainWindowScreen("tw-screen") {}

    void SetUp() override {
        // Silent adds: the FLV type, no save dialog.
        ShowMainWindow("Silent=1\nSType=0\nRip=1\n");
    }

    // The address copied elsewhere comes in through the add dialog's Paste button (the
    // clipboard watch is off) and Download adds the task, silently.
    void PasteAndDownload(const std::string& url, vcl::TListItem*& task) {
        form_->Settings.Rip = false;
        TNewDownLoadFrm* dlg = OpenDialog();
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(CopyElsewhere(url));
        ASSERT_TRUE(ClickOn(dlg->kvoButton1));
        ASSERT_TRUE(WaitFor([&] { return dlg->E_FileUrlLink->Text() == url; }));
        ASSERT_TRUE(ClickOn(dlg->SpeedButton1));
        ASSERT_TRUE(WaitFor([] { return NewDownLoadFrm == nullptr; }));
        ASSERT_EQ(form_->L_OnDownFileList->Items()->Count(), 1);
        task = form_->L_OnDownFileList->Items()->Item(0);
    }

    // A picture of the window on the screen shows the colour in the task's progress cell; it is
    // kept as the PNG file then.
    bool ShotShowsProgress(vcl::TListItem* task, uint32_t colour, const char* png) {
        const vcl::TRect cell = task->DisplayRect(vcl::drBounds);
        const vcl::TPoint origin = form_->L_OnDownFileList->ClientToScreen(vcl::TPoint{0, 0});
        const vcl::TPoint formAt = form_->ClientToScreen(vcl::TPoint{0, 0});
        const win::RECT area{formAt.X - 4, formAt.Y - 24, formAt.X + form_->ClientWidth() + 4,
                             formAt.Y + form_->ClientHeight() + 4};
        cairo_surface_t* shot = screen_->Grab(area);
        if (!shot)
            return false;
        cairo_surface_flush(shot);
        const int stride = cairo_image_surface_get_stride(shot);
        const unsigned char* data = cairo_image_surface_get_data(shot);
        // The progress column: after the first four columns (5 + 250 + 90 + 70 pixels).
        const int y = origin.Y - area.top + (cell.Top + cell.Bottom) / 2;
        bool found = false;
        for (int x = origin.X - area.left + 420; x < origin.X - area.left + 540 && !found; ++x) {
            const uint32_t px = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
            found = (px & 0xFFFFFF) == colour;
        }
        if (found)
            cairo_surface_write_to_png(shot, png);
        cairo_surface_destroy(shot);
        return found;
    }
};

TEST_F(TarnwickScreen, AnAddressCopiedElsewhereOpensTheAddDialogWhileMonitoringIsOn) {
    const std::string url = "http://www.youtube.com/watch?v=tWcopied001";
    ASSERT_TRUE(CopyElsewhere(url));
    ASSERT_TRUE(
        WaitFor([&] { return NewDownLoadFrm && NewDownLoadFrm->E_FileUrlLink->Text() == url; }));
    NewDownLoadFrm->Close();
    ASSERT_TRUE(WaitFor([] { return NewDownLoadFrm == nullptr; }));

    form_->Settings.Rip = false;
    ViewerInFront inFront;
    const std::string other = "http://www.youtube.com/watch?v=tWcopied002";
    ASSERT_TRUE(CopyElsewhere(other));
    ASSERT_TRUE(WaitFor([&] { return inFront.PassedOn(other); }));
    sys::ProcessMessages();
    EXPECT_EQ(NewDownLoadFrm, nullptr);
}

TEST_F(TarnwickScreen, ALinkDroppedOnTheAddDialogFillsItsAddress) {
    const std::string url = "http://www.youtube.com/watch?v=tWdropped01";
    Program source({TW_TEST_PEER, "drag", "0", "0", "60", "60", url});
    ASSERT_TRUE(WaitFor([&] { return source.Said("ready"); }));
    TNewDownLoadFrm* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    const vcl::TPoint to = dlg->E_FileUrlLink->ClientToScreen(
        vcl::TPoint{dlg->E_FileUrlLink->Width() / 2, dlg->E_FileUrlLink->Height() / 2});

    ASSERT_TRUE(Pointer({"mousemove", "30", "30", "mousedown", "1"}));
    for (int x = 40; x <= 100; x += 10)
        ASSERT_TRUE(Pointer({"mousemove", std::to_string(x), "35"}));
    ASSERT_TRUE(WaitFor([&] { return source.Said("begin"); }));
    // A source sends no new position while it waits for the answer to the last one: the hand
    // keeps moving a little over the field until the dialog has heard a second position, so the
    // source has its answer to the first.
    int overs = 0;
    dlg->MOleDragDrop1->OnDragOver = [&](vcl::TObject*, int, vcl::TPoint, int& effect) {
        ++overs;
        effect = win::DROPEFFECT_COPY; // as without a handler
    };
    bool taken = false;
    for (int i = 0; i < 80 && !taken; ++i) {
        ASSERT_TRUE(Pointer({"mousemove", std::to_string(to.X + i % 2), std::to_string(to.Y)}));
        taken = WaitFor([&] { return overs >= 2; }, 250);
    }
    dlg->MOleDragDrop1->OnDragOver = nullptr;
    ASSERT_TRUE(taken);
    ASSERT_TRUE(Pointer({"mouseup", "1"}));
    ASSERT_TRUE(WaitFor([&] { return source.Said("end"); }));
    EXPECT_TRUE(WaitFor([&] { return dlg->E_FileUrlLink->Text() == url; }))
        << dlg->E_FileUrlLink->Text();
}

TEST_F(TarnwickScreen, APastedAddressDownloadsWhileTheListShowsItsProgress) {
    fakesite::Video video;
    video.id = "tWpasted001";
    video.title = "Harbour at dawn";
    fakesite::Media media;
    // Over thirteen seconds of trickling: the download still runs ten seconds after its first
    // fifth, however late the test's thread takes its picture of the list.
    media.size = 4000000;
    media.trickleBytes = 30000;
    media.trickleIntervalMs = 100;
    video.streams[34] = media;
    site_.AddVideo(video);
    const std::string url = "http://www.youtube.com/watch?v=" + video.id;

    vcl::TListItem* task = nullptr;
    ASSERT_NO_FATAL_FAILURE(PasteAndDownload(url, task));

    // During the download the progress cell shows its green bar on the screen.
    ASSERT_TRUE(WaitFor([&] {
        return TDownLoadFrm::Field(task, tfStatus) == stDownloading &&
               sys::StrToIntDef(TDownLoadFrm::Field(task, tfProgress), 0) >= 20;
    }));
    ASSERT_TRUE(
        WaitFor([&] { return ShotShowsProgress(task, 0x005B00, "tarnwick_download.png"); }));

    ASSERT_TRUE(WaitFor([&] { return TDownLoadFrm::Field(task, tfStatus) == stCompleted; }, 60000));
    const std::string target = (root_ / "save" / "Harbour at dawn.flv").string();
    EXPECT_EQ(TDownLoadFrm::Field(task, tfTarget), target);
    EXPECT_EQ(fakesite::FileSha256(target),
              fakesite::Sha256(fakesite::FakeSite::MediaBytes(video.streams.at(34))));
}

// A pasted address of the MP3 type downloads and converts: the list shows the conversion's
// progress on the screen, and the task ends "Completed" with an .mp3 file ffprobe reads.
TEST_F(TarnwickScreen, APastedMP3AddressConvertsWhileTheListShowsItsProgress) {
    site_.AddVideo(ClipVideo("tWpasted002", "Harbour at noon"));
    const std::string url = "http://www.youtube.com/watch?v=tWpasted002";
    form_->Settings.SType = OutputTypeByName("MP3") - OutputTypes.data();
    // The first report with progress beyond 0 waits for the picture (the list has it already).
    std::mutex mu;
    std::condition_variable cv;
    bool held = false, released = false;
    auto progress = form_->myKodrin->OnProgress;
    form_->myKodrin->OnProgress = [&, progress](int i, int f, int fps, int cur, float q, float b,
                                                int64_t size, int total) {
        progress(i, f, fps, cur, q, b, size, total);
        std::unique_lock lock(mu);
        if (held || cur <= 0)
            return;
        held = true;
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    };
    vcl::TListItem* task = nullptr;
    ASSERT_NO_FATAL_FAILURE(PasteAndDownload(url, task));

    ASSERT_TRUE(WaitFor(
        [&] {
            return TDownLoadFrm::Field(task, tfStatus) == stConverting &&
                   sys::StrToIntDef(TDownLoadFrm::Field(task, tfProgress), 0) > 0;
        },
        120000));
    const bool shown =
        WaitFor([&] { return ShotShowsProgress(task, 0xBE5601, "tarnwick_convert.png"); });
    {
        std::lock_guard lock(mu);
        released = true;
        cv.notify_all();
    }
    EXPECT_TRUE(shown);
    ASSERT_TRUE(
        WaitFor([&] { return TDownLoadFrm::Field(task, tfStatus) == stCompleted; }, 120000));
    const std::string target = (root_ / "save" / "Harbour at noon.mp3").string();
    EXPECT_EQ(TDownLoadFrm::Field(task, tfTarget), target);
    const auto probe = ProbeFile(target);
    EXPECT_EQ(probe.count("format.format_name") ? probe.at("format.format_name") : "", "mp3");
    EXPECT_EQ(CodecOf(probe, "audio"), "mp3");
    form_->myKodrin->OnProgress = progress;
}

// While another window is active, the first click on the main window's menu bar activates the
// main window and opens the menu, as in any window of the desktop.
TEST_F(TarnwickScreen, TheFirstClickOnTheMenuBarOpensItsMenu) {
    ASSERT_NE(OpenDialog(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return win::GetActiveWindow() == NewDownLoadFrm->Handle(); }));
    // The skinned frame's menu bar shows the item as one of its buttons.
    vcl::TMenuItem* file = form_->MainGetNewVideo->Parent();
    vcl::TToolBar* bar = form_->kvoForm1->MenuBar();
    ASSERT_NE(bar, nullptr);
    vcl::TRect button;
    for (int i = 0; i < bar->ButtonCount(); ++i)
        if (bar->Buttons(i)->MenuItem() == file) {
            vcl::TToolButton* b = bar->Buttons(i);
            const vcl::TPoint at = b->ClientToScreen(vcl::TPoint{0, 0});
            button = vcl::TRect{at.X, at.Y, at.X + b->Width(), at.Y + b->Height()};
        }
    ASSERT_FALSE(button.IsEmpty());
    // The menu's loop runs inside the click; this timer looks from within it, then closes it.
    bool opened = false;
    vcl::TTimer watch(nullptr);
    watch.SetInterval(50);
    watch.OnTimer = [&](vcl::TObject*) {
        if (opened || !vcl::MenuLoopRunning() ||
            vcl::MenuItemScreenRect(form_->MainGetNewVideo).IsEmpty())
            return;
        opened = true;
        const vcl::TRect r = vcl::MenuItemScreenRect(form_->MainGetNewVideo);
        const win::RECT area{r.Left - 40, r.Top - 60, r.Right + 40, r.Bottom + 80};
        if (cairo_surface_t* shot = screen_->Grab(area)) {
            cairo_surface_write_to_png(shot, "menubar_first_click.png");
            cairo_surface_destroy(shot);
        }
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    };
    watch.SetEnabled(true);
    ASSERT_TRUE(Pointer({"mousemove", std::to_string((button.Left + button.Right) / 2),
                         std::to_string((button.Top + button.Bottom) / 2), "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return opened && !vcl::MenuLoopRunning(); }));
    EXPECT_EQ(win::GetActiveWindow(), form_->Handle());
}

// Without silent adds the desktop's save dialog asks for the target; keeping the name it offers
// lets the video's title name the file.
TEST_F(TarnwickScreen, TheDesktopsSaveDialogChoosesTheTarget) {
    fakesite::Video video;
    video.id = "tWchosen001";
    video.title = "Quiet streets";
    video.streams[34].size = 40000;
    site_.AddVideo(video);
    form_->Settings.Silent = false;
    TNewDownLoadFrm* dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    dlg->E_FileUrlLink->SetText("http://www.youtube.com/watch?v=" + video.id);
    // The dialog runs inside the click: the answer comes from another program.
    // It takes the key once it has the keyboard (a minute at most).
    Program answer({"sh", "-c",
                    "w=$(xdotool search --sync --onlyvisible --name 'Save As' | head -n 1) && "
                    "n=0 && until [ \"$(xdotool getwindowfocus -f)\" = \"$w\" ] || "
                    "[ $n -ge 600 ]; do n=$((n + 1)); sleep 0.1; done && xdotool key Return"});
    ASSERT_TRUE(ClickOn(dlg->SpeedButton1));
    ASSERT_TRUE(WaitFor([&] { return form_->L_OnDownFileList->Items()->Count() == 1; }));
    EXPECT_TRUE(answer.Finish());
    vcl::TListItem* task = form_->L_OnDownFileList->Items()->Item(0);
    ASSERT_TRUE(WaitFor([&] { return TDownLoadFrm::Field(task, tfStatus) == stCompleted; }));
    EXPECT_EQ(TDownLoadFrm::Field(task, tfType), "FLV(HQ)");
    EXPECT_EQ(TDownLoadFrm::Field(task, tfTarget), (root_ / "save" / "Quiet streets.flv").string());
}

} // namespace
