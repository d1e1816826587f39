// The skinned frame's costs on the headless screen, each against a peer measured in the same run:
//   - one resize step (new size, then everything painted) of a 1280 x 800 form with our skin,
//     its menu bar and tool bar, against the same form in the platform's own frame;
//   - the window region traced from a worst-case title picture, 1920 x 40 with every other pixel
//     keyed, against the built-in styles' round-cornered region of a 1920 x 1080 window.
// Each figure is the median of the rounds, in milliseconds; the target is under 16 ms.
//
//   bench_skin [--rounds N (200)]
#include "platform/backend/headless/headless.h"
#include "platform/controls/toolbar.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/resources.h"
#include "skin/kvoform.h"
#include "skin/kvomainmenu.h"
#include "skin/kvotoolbar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace vcl;
using namespace skin;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of each of Rounds runs of Step.
std::vector<double> Time(int Rounds, const std::function<void(int)>& Step) {
    std::vector<double> ms;
    for (int i = 0; i < Rounds; ++i) {
        const auto start = Clock::now();
        Step(i);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

// A 1280 x 800 form with a main menu of five items and a tool bar of six buttons; with a skinned
// frame in our skin, or the platform's own.
TForm* MakeForm(TApplication* App, bool Skinned) {
    auto* f = NewForm<TForm>(App);
    f->SetBounds(0, 0, 1280, 800);
    f->SetCaption("Tarnwick");
    TWinControl* parent = f;
    TMainMenu* menu = nullptr;
    TToolBar* bar = nullptr;
    if (Skinned) {
        auto* theme = new TkvoBuiltInFileTheme(f);
        TResourceStream data("SkinData", rkData);
        theme->ReadSkinData(&data);
        auto* frame = new TkvoForm(f);
        frame->SetFileTheme(theme);
        frame->SetUIStyle(FromThemeFile);
        auto* kvoMenu = new TkvoMainMenu(f);
        kvoMenu->SetFileTheme(theme);
        menu = kvoMenu;
        auto* kvoBar = new TkvoToolBar(f);
        kvoBar->SetParent(frame);
        kvoBar->SetFileTheme(theme);
        kvoBar->SetUIStyle(FromThemeFile);
        bar = kvoBar;
        parent = frame;
        for (const char* c : {"&File", "&Edit", "&View", "&Tools", "&Help"}) {
            auto* item = new TMenuItem(f);
            item->SetCaption(c);
            menu->Items()->Add(item);
        }
        frame->SetMenu(menu);
    } else {
        menu = new TMainMenu(f);
        for (const char* c : {"&File", "&Edit", "&View", "&Tools", "&Help"}) {
            auto* item = new TMenuItem(f);
            item->SetCaption(c);
            menu->Items()->Add(item);
        }
        f->SetMenu(menu);
        bar = new TToolBar(f);
        bar->SetParent(f);
    }
    bar->SetShowCaptions(true);
    for (const char* c : {"Add", "Pause", "Resume", "Remove", "Clear", "Options"}) {
        auto* b = new TToolButton(f);
        b->SetParent(bar);
        b->SetCaption(c);
    }
    (void)parent;
    f->Show();
    sys::ProcessMessages();
    return f;
}

double ResizeStep(TApplication* App, bool Skinned, int Rounds) {
    TForm* f = MakeForm(App, Skinned);
    const std::vector<double> ms = Time(Rounds, [&](int i) {
        f->SetBounds(0, 0, i % 2 ? 1270 : 1280, i % 2 ? 790 : 800);
        sys::ProcessMessages();
    });
    f->Free();
    sys::ProcessMessages();
    return Median(ms);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    headless::Screen screen(1920, 1200);
    TApplication application(nullptr);

    const double plain = ResizeStep(&application, false, rounds);
    const double skinned = ResizeStep(&application, true, rounds);
    std::printf("resize step, 1280 x 800: skinned frame %.2f ms, platform frame %.2f ms "
                "(ratio %.2f; target < 16 ms)\n",
                skinned, plain, plain > 0 ? skinned / plain : 0);

    // Every other pixel of the title keyed: the most runs a row can have.
    TBitmap title(1920, 40);
    title.SetPixelFormat(pf24bit);
    for (int y = 0; y < 40; ++y) {
        uint8_t* row = title.ScanLine(y);
        for (int x = 0; x < 1920; ++x, row += 3) {
            const bool keyed = (x + y) % 2 == 0;
            row[0] = keyed ? 0xFF : 0x40;
            row[1] = keyed ? 0x00 : 0x50;
            row[2] = keyed ? 0xFF : 0x60;
        }
    }
    size_t rects = 0;
    const double traced = Median(Time(rounds, [&](int) {
        const win::Region r =
            TraceWindowRegion(&title, nullptr, true, false, -1, -1, -1, -1, clFuchsia, 1080, 1920);
        rects = r.Rects().size();
    }));
    const double rounded =
        Median(Time(rounds, [&](int) { (void)BuiltInWindowRegion(1920, 1080, 13, 0); }));
    std::printf("region from a 1920 x 40 title, every other pixel keyed (%zu rectangles): %.2f ms; "
                "built-in round-cornered region %.3f ms (target < 16 ms)\n",
                rects, traced, rounded);
    return 0;
}
