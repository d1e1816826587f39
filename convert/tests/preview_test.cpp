// The preview window on the headless screen: frames handed over from a conversion's thread are
// drawn on the main thread with their time in the caption; a press on the picture drags the
// window; closing it stops the previews of that conversion, which goes on.
#include "convert/previewer.h"
#include "convert/tests/engine_testing.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/forms.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <set>
#include <thread>

namespace {

using namespace convert;
using namespace engine_testing;
using convert_testing::TempFolder;

// Runs the main thread's loop until the condition holds; false when 20 s pass first.
bool WaitFor(const std::function<bool()>& ADone) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // Input goes through the application's loop, as in a program.
        if (vcl::Application)
            vcl::Application->ProcessMessages();
        sys::ProcessMessages();
        if (ADone())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
    }
}

// ShowFrame on a thread of its own, as a conversion calls it, while the main thread's loop runs.
bool ShowFromWorker(TPreviewer& APreviewer, vcl::TBitmap* ABitmap, int64_t APTS) {
    std::atomic<bool> done{false};
    bool shown = false;
    std::thread worker([&] {
        shown = APreviewer.ShowFrame(ABitmap, 0, APTS);
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    return shown;
}

class PreviewTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        screen = std::make_unique<headless::Screen>(800, 600);
        app = std::make_unique<vcl::TApplication>(nullptr);
    }
    void TearDown() override {
        app.reset();
        sys::ProcessMessages();
        screen.reset();
    }
    // The colour of a client point of the window on the screen.
    win::COLORREF ClientPixel(win::HWND AWindow, int AX, int AY) {
        win::POINT p{AX, AY};
        win::ClientToScreen(AWindow, &p);
        return screen->Pixel(p.x, p.y);
    }

    std::unique_ptr<headless::Screen> screen;
    std::unique_ptr<vcl::TApplication> app;
};

TEST_F(PreviewTest, TimesReadAsHoursMinutesSecondsAndMilliseconds) {
    struct Case {
        int64_t pts;
        std::string text;
    } cases[] = {
        {0, "00:00:00.000"},      {3723456789, "01:02:03.456"},
        {999999, "00:00:00.999"}, {360000000000, "100:00:00.000"},
        {AV_NOPTS_VALUE, "N/A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPreviewer::PtsText(c.pts), c.text) << c.pts;
}

TEST_F(PreviewTest, AFrameShowsInAStayOnTopWindowThatDragsByItsPicture) {
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf24bit);
    bitmap.SetSize(160, 120);
    bitmap.Canvas()->Brush()->SetColor(vcl::TColor(0x0000FF));
    bitmap.Canvas()->FillRect(vcl::Rect(0, 0, 160, 120));
    bitmap.Canvas()->Brush()->SetColor(vcl::TColor(0x00FF00));
    bitmap.Canvas()->FillRect(vcl::Rect(80, 0, 160, 120));

    auto previewer = std::make_unique<TPreviewer>();
    EXPECT_EQ(previewer->Window(), nullptr);
    ASSERT_TRUE(ShowFromWorker(*previewer, &bitmap, 3723456789));
    vcl::TForm* window = previewer->Window();
    ASSERT_NE(window, nullptr);
    const win::HWND hwnd = window->Handle();
    WaitFor([] { return true; });
    EXPECT_EQ(window->Caption(), "01:02:03.456");
    EXPECT_TRUE(window->Visible());
    EXPECT_TRUE(win::GetWindowLong(hwnd, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST);
    EXPECT_EQ(window->ClientWidth(), 160);
    EXPECT_EQ(window->ClientHeight(), 120);
    EXPECT_EQ(ClientPixel(hwnd, 10, 10), win::COLORREF(0x0000FF));
    EXPECT_EQ(ClientPixel(hwnd, 150, 110), win::COLORREF(0x00FF00));
    screen->SaveWindowPng(hwnd, "preview_window.png");

    // A later frame of another size is drawn at the window's origin; the window keeps its size.
    bitmap.SetSize(32, 24);
    bitmap.Canvas()->Brush()->SetColor(vcl::TColor(0xFF0000));
    bitmap.Canvas()->FillRect(vcl::Rect(0, 0, 32, 24));
    ASSERT_TRUE(ShowFromWorker(*previewer, &bitmap, 40000));
    WaitFor([] { return true; });
    EXPECT_EQ(window->Caption(), "00:00:00.040");
    EXPECT_EQ(window->ClientWidth(), 160);
    EXPECT_EQ(ClientPixel(hwnd, 10, 10), win::COLORREF(0xFF0000));
    EXPECT_EQ(ClientPixel(hwnd, 150, 110), win::COLORREF(0x00FF00));

    // Pressed on the picture, it follows the pointer as if pressed on its caption.
    win::RECT before{}, after{};
    win::GetWindowRect(hwnd, &before);
    win::POINT p{20, 20};
    win::ClientToScreen(hwnd, &p);
    screen->Press(p.x, p.y);
    screen->MoveTo(p.x + 30, p.y + 20);
    screen->Release(p.x + 30, p.y + 20);
    WaitFor([] { return true; });
    win::GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);

    // Closed by the user: no more frames, none drawn.
    window->Close();
    WaitFor([] { return true; });
    EXPECT_TRUE(previewer->Closed());
    EXPECT_FALSE(window->Visible());
    EXPECT_FALSE(ShowFromWorker(*previewer, &bitmap, 80000));
    EXPECT_EQ(window->Caption(), "00:00:00.040");
    previewer.reset();
    EXPECT_FALSE(win::IsWindow(hwnd));
}

TEST_F(PreviewTest, PreviewersComeAndGoInAnyOrder) {
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(vcl::pf24bit);
    bitmap.SetSize(40, 30);
    auto first = std::make_unique<TPreviewer>();
    auto second = std::make_unique<TPreviewer>();
    ASSERT_TRUE(ShowFromWorker(*first, &bitmap, 0));
    ASSERT_TRUE(ShowFromWorker(*second, &bitmap, 0));
    // The first made goes first; the second still drags by its picture.
    first.reset();
    const win::HWND hwnd = second->Window()->Handle();
    WaitFor([] { return true; });
    win::RECT before{}, after{};
    win::GetWindowRect(hwnd, &before);
    win::POINT p{10, 10};
    win::ClientToScreen(hwnd, &p);
    screen->Press(p.x, p.y);
    screen->MoveTo(p.x - 15, p.y + 5);
    screen->Release(p.x - 15, p.y + 5);
    WaitFor([] { return true; });
    win::GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.left - before.left, -15);
    EXPECT_EQ(after.top - before.top, 5);
}

// Reads the window the engine made for its previews.
class TPeekEngine : public TCustomFFmpeg {
public:
    std::shared_ptr<TPreviewer> Previewer() {
        std::lock_guard lock(PreviewLock);
        return FPreviewer;
    }
    // Starts a conversion of a minute of small pictures on a thread, each picture previewed.
    void StartPreviewed(const std::string& AOutput) {
        OnTerminate = [this](vcl::TObject*) { ended = true; };
        ASSERT_TRUE(ApplyLines(*this, {{"i", In("engine_long.mp4")},
                                       {"an", ""},
                                       {"vcodec", "mpeg4"},
                                       {"t", "60"},
                                       {"o", AOutput}}));
        PreviewInterval = 0;
        SetPreviewFlags(pfPreview);
        TConvertThread* worker = Start(true);
        ASSERT_NE(worker, nullptr);
        worker->Resume();
    }
    // The window, once it shows.
    vcl::TForm* ShownWindow() {
        std::shared_ptr<TPreviewer> previewer = Previewer();
        vcl::TForm* window = previewer ? previewer->Window() : nullptr;
        return window && window->Visible() ? window : nullptr;
    }
    std::atomic<bool> ended{false};
};

TEST_F(PreviewTest, AConversionShowsItsPicturesUntilTheWindowIsClosed) {
    TempFolder dir;
    TPeekEngine engine;
    engine.Reset();
    engine.StartPreviewed(dir / "out.mkv");
    std::string caption;
    std::set<win::COLORREF> colours;
    bool closed = false;
    ASSERT_TRUE(WaitFor([&] {
        if (!closed) {
            if (vcl::TForm* window = engine.ShownWindow()) {
                caption = window->Caption();
                // A window is never narrower than its caption needs.
                EXPECT_GE(window->ClientWidth(), 64);
                EXPECT_EQ(window->ClientHeight(), 48);
                for (int x = 2; x < 64; x += 6)
                    colours.insert(ClientPixel(window->Handle(), x, 24));
                screen->SaveWindowPng(window->Handle(), "preview_conversion.png");
                window->Close();
                closed = true;
            }
        }
        return engine.ended.load();
    }));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(std::regex_match(caption, std::regex(R"(00:00:\d\d\.\d\d\d)"))) << caption;
    // The test picture's bars, not an empty window.
    EXPECT_GE(colours.size(), 4u);
    EXPECT_TRUE(engine.Finished) << engine.ErrorMessage;
    EXPECT_EQ(engine.GetPreviewFlags(), 0);
    EXPECT_EQ(engine.Previewer(), nullptr);
}

// The preview switched off from the main thread while frames are on their way to the window:
// neither waits for the other, the window goes, the conversion goes on.
TEST_F(PreviewTest, SwitchingThePreviewOffWhileFramesArriveFreesTheWindow) {
    TempFolder dir;
    TPeekEngine engine;
    engine.Reset();
    engine.StartPreviewed(dir / "out.mkv");
    bool off = false;
    win::HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        if (!off) {
            if (vcl::TForm* shown = engine.ShownWindow()) {
                window = shown->Handle();
                engine.SetPreviewFlags(0);
                off = true;
            }
        }
        return engine.ended.load();
    }));
    ASSERT_TRUE(off);
    EXPECT_TRUE(engine.Finished) << engine.ErrorMessage;
    EXPECT_EQ(engine.Previewer(), nullptr);
    EXPECT_FALSE(win::IsWindow(window));
}

} // namespace
