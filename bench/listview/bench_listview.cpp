// Scrolls Tarnwick's task list (its columns, its row painting, 10,000 tasks) as the plain list
// view and as the skinned one with its skinned bars attached, one after the other in the same
// place on the headless screen: by line, by page, by the wheel, by dragging the list's own
// thumb and, for the skinned one, by dragging its skinned bar's thumb. A frame is one scroll
// message or input until the screen shows the result; prints each list's median and worst
// frame, and the skinned list's ratio to the plain one.
//
//   bench_listview [--rows N (10000)] [--frames N (200 per way of scrolling)]
#include "downloader/downloadfrm.h"
#include "downloader/tasks.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/scroll.h"
#include "skin/kvolistview.h"
#include "skin/kvoscrollbar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vcl;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int rows = 10000;
    int frames = 200;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0)
            o.rows = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--frames") == 0)
            o.frames = std::max(1, std::atoi(argv[i + 1]));
    }
    return o;
}

// A task as the main window keeps it, at a stage of its life.
void FillTask(TListItem* Item, int i) {
    using tarnwick::TDownLoadFrm;
    const char* statuses[] = {"Downloading", "Completed", "Waiting",
                              "Pause",       "Failed",    "Converting"};
    Item->SetCaption(std::to_string(1000000 + i));
    for (int f = 0; f < 16; ++f)
        Item->SubItems()->Add("");
    TDownLoadFrm::SetField(Item, tarnwick::tfName, "Holiday clip " + std::to_string(i) + ".flv");
    TDownLoadFrm::SetField(Item, tarnwick::tfStatus, statuses[i % 6]);
    TDownLoadFrm::SetField(Item, tarnwick::tfSize, std::to_string(3 + i % 40) + ".4MB");
    TDownLoadFrm::SetField(Item, tarnwick::tfProgress, std::to_string(i * 37 % 101));
    TDownLoadFrm::SetField(Item, tarnwick::tfSpeed, i % 6 == 0 ? "112.4KB" : "");
    TDownLoadFrm::SetField(Item, tarnwick::tfElapsed, "00:01:2" + std::to_string(i % 10));
    TDownLoadFrm::SetField(Item, tarnwick::tfType, i % 3 ? "FLV" : "MP4");
    TDownLoadFrm::SetField(Item, tarnwick::tfURL,
                           "http://www.youtube.com/watch?v=clip" + std::to_string(i));
}

struct Frames {
    std::vector<double> ms;
    void Add(Clock::duration d) {
        ms.push_back(std::chrono::duration<double, std::milli>(d).count());
    }
    double Median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

class Bench {
public:
    Bench(headless::Screen& Screen, int FramesPerWay) : FScreen(Screen), FFrames(FramesPerWay) {}

    // One frame: the input, then until the screen shows its result.
    void Frame(Frames& Out, const std::function<void()>& Input) {
        const auto start = Clock::now();
        Input();
        sys::ProcessMessages();
        FScreen.Compose();
        Out.Add(Clock::now() - start);
    }

    // Every way of scrolling the list; Bar, when given, is its skinned bar.
    Frames Run(TCustomListView* List, skin::TkvoScrollBar* Bar, const char* Name) {
        Frames all;
        const win::HWND h = List->Handle();
        auto toTop = [&] {
            win::SendMessage(h, win::WM_VSCROLL, win::SB_TOP, 0);
            sys::ProcessMessages();
        };
        auto report = [&](const char* way, const Frames& f) {
            std::printf("  %-8s %-18s median %5.2f ms  worst %6.2f ms\n", Name, way, f.Median(),
                        f.Worst());
            all.ms.insert(all.ms.end(), f.ms.begin(), f.ms.end());
        };
        Frames line, page, wheel, thumb, barThumb, warmUp;
        // Fonts and glyphs are made on the first paints: not measured.
        toTop();
        for (int i = 0; i < 40; ++i)
            Frame(warmUp, [&] { win::SendMessage(h, win::WM_VSCROLL, win::SB_PAGEDOWN, 0); });
        toTop();
        for (int i = 0; i < FFrames; ++i)
            Frame(line, [&] { win::SendMessage(h, win::WM_VSCROLL, win::SB_LINEDOWN, 0); });
        report("line", line);
        toTop();
        for (int i = 0; i < FFrames; ++i)
            Frame(page, [&] { win::SendMessage(h, win::WM_VSCROLL, win::SB_PAGEDOWN, 0); });
        report("page", page);
        toTop();
        // The wheel turns the list that has the focus.
        List->SetFocus();
        const TPoint middle = List->ClientToScreen(TPoint{List->Width() / 2, List->Height() / 2});
        for (int i = 0; i < FFrames; ++i)
            Frame(wheel, [&] { FScreen.Wheel(middle.X, middle.Y, -120); });
        report("wheel", wheel);
        // The list's own thumb dragged from top to bottom: the window system's tracking loop
        // runs while a timer moves the pointer a step each time the loop has shown the last one.
        toTop();
        if (Bar)
            Bar->SendToBack();
        win::SCROLLBARINFO info;
        win::GetScrollBarInfo(h, win::OBJID_VSCROLL, &info);
        const int x = (info.rcScrollBar.left + info.rcScrollBar.right) / 2;
        const int y0 = info.rcScrollBar.top + (info.xyThumbTop + info.xyThumbBottom) / 2;
        const int room = (info.rcScrollBar.bottom - info.rcScrollBar.top) - 2 * info.dxyLineButton -
                         (info.xyThumbBottom - info.xyThumbTop);
        int step = 0, waited = 0;
        bool pending = false, released = false;
        Clock::time_point start;
        const int timer = sys::MainQueue().AddTimer(1, [&] {
            // Not before the last step is shown: no input waits and the list has painted.
            // The tracking loop holds the capture from the press on.
            if (!released && win::GetCapture() != h) {
                if (++waited > 5000)
                    released = true;
                return;
            }
            if (win::InputPending() || win::GetUpdateRect(h, nullptr, 0))
                return;
            if (pending) {
                FScreen.Compose();
                thumb.Add(Clock::now() - start);
                pending = false;
            }
            if (step < FFrames) {
                ++step;
                start = Clock::now();
                FScreen.MoveTo(x, y0 + static_cast<int>(int64_t(room) * step / FFrames));
                pending = true;
            } else if (!released) {
                released = true;
                FScreen.Release(x, y0 + room);
            }
        });
        FScreen.Press(x, y0);
        while (!released)
            sys::ProcessMessages();
        sys::ProcessMessages();
        sys::MainQueue().KillTimer(timer);
        if (Bar)
            Bar->BringToFront();
        report("own thumb", thumb);
        if (Bar) {
            // The skinned bar's thumb pressed and dragged down its track a step at a time.
            toTop();
            TControl* t = Bar->Track()->Slider();
            const TPoint grab = t->ClientToScreen(TPoint{t->Width() / 2, 2});
            const int room = Bar->Track()->Height() - t->Height();
            FScreen.Press(grab.X, grab.Y);
            sys::ProcessMessages();
            for (int i = 1; i <= FFrames; ++i) {
                const int y = grab.Y + static_cast<int>(int64_t(room) * i / FFrames);
                Frame(barThumb, [&] { FScreen.MoveTo(grab.X, y); });
            }
            FScreen.Release(grab.X, grab.Y + room);
            sys::ProcessMessages();
            report("bar thumb", barThumb);
        }
        return all;
    }

private:
    headless::Screen& FScreen;
    int FFrames;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    headless::Screen screen(960, 720);
    TApplication application(nullptr);
    // The main window's parts without its start-up (no settings, folders or tray).
    auto* host = new tarnwick::TDownLoadFrm(&application);
    for (int i = 0; i < host->ComponentCount(); ++i)
        if (auto* timer = dynamic_cast<TTimer*>(host->Components(i)))
            timer->SetEnabled(false);
    host->SetBounds(0, 0, 950, 700);
    host->SwitchToList();
    // The window's own list is the skinned one; both lists here are made alike, on its frame,
    // with its columns and its row painting.
    TCustomListView* own = host->L_OnDownFileList;
    own->SetVisible(false);
    auto setUp = [host, own](TCustomListView* list) {
        list->SetParent(host->kvoForm1);
        list->SetBounds(4, 40, 930, 620);
        list->SetViewStyle(vsReport);
        list->SetRowSelect(true);
        list->SetMultiSelect(true);
        list->SetHideSelection(false);
        for (int i = 0; i < own->Columns()->Count(); ++i)
            list->Columns()->Add()->Assign(own->Column(i));
        list->OnCustomDrawItem = [host](TCustomListView* Sender, TListItem* Item,
                                        TCustomDrawState State, bool& DefaultDraw) {
            host->kvotempL_OnDownFileListCustomDrawItem(Sender, Item, State, DefaultDraw);
        };
    };
    auto* plain = new TListView(host);
    setUp(plain);
    // The skinned list, made while the form is built.
    auto* skinned = new skin::TkvoListView(host);
    setUp(skinned);
    auto* vbar = new skin::TkvoScrollBar(host);
    vbar->SetParent(host->kvoForm1);
    auto* hbar = new skin::TkvoScrollBar(host);
    hbar->SetParent(host->kvoForm1);
    skinned->SetVScrollBar(vbar);
    skinned->SetHScrollBar(hbar);
    // The construction ends without the main window's start-up.
    host->OnCreate = nullptr;
    host->AfterConstruction();

    const auto fillStart = Clock::now();
    for (TCustomListView* list :
         {static_cast<TCustomListView*>(plain), static_cast<TCustomListView*>(skinned)}) {
        list->Items()->BeginUpdate();
        for (int i = 0; i < options.rows; ++i)
            FillTask(list->Items()->Add(), i);
        list->Items()->EndUpdate();
    }
    host->SetPosition(poDesigned);
    host->Show();
    host->SetBounds(0, 0, 950, 700);
    sys::ProcessMessages();
    std::printf("%d tasks in each list, filled in %.0f ms; %d frames per way of scrolling\n",
                options.rows,
                std::chrono::duration<double, std::milli>(Clock::now() - fillStart).count(),
                options.frames);

    Bench bench(screen, options.frames);
    // One list shows at a time, in the same place.
    skinned->SetVisible(false);
    sys::ProcessMessages();
    const Frames p = bench.Run(plain, nullptr, "plain");
    plain->SetVisible(false);
    skinned->SetVisible(true);
    sys::ProcessMessages();
    const Frames s = bench.Run(skinned, vbar, "skinned");
    const double base = p.Median() > 0 ? p.Median() : 1;
    std::printf("plain    median %.1f ms  worst %.1f ms  ratio %.2f\n", p.Median(), p.Worst(), 1.0);
    std::printf("skinned  median %.1f ms  worst %.1f ms  ratio %.2f\n", s.Median(), s.Worst(),
                s.Median() / base);
    std::printf("target: the skinned list's worst frame at most 16 ms: %s\n",
                s.Worst() <= 16 ? "met" : "missed");
    host->Free();
    sys::ProcessMessages();
    return 0;
}
