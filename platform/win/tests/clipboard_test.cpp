// The clipboard's text, named formats and the viewer chain: who hears of a change, when, and how
// windows join and leave the chain.
#include "wintest.h"

using namespace win;
using namespace wintest;

namespace {

// Viewers as programs write them: each keeps the next viewer, passes the chain's messages on,
// and writes down the clipboard changes it heard of while its owner's pause flag was off.
struct Viewer {
    HWND next = nullptr;
    std::vector<std::string> heard;
};
std::map<HWND, Viewer> viewers;
bool paused = false;
std::vector<std::string> order;

LRESULT ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Viewer& v = viewers[hwnd];
    if (msg == WM_DRAWCLIPBOARD) {
        char name[32];
        GetWindowText(hwnd, name, sizeof name);
        order.push_back(name);
        if (v.next)
            SendMessage(v.next, msg, wParam, lParam);
        std::string text;
        if (!paused)
            v.heard.push_back(GetClipboardText(&text) ? text : "<none>");
        return 0;
    }
    if (msg == WM_CHANGECBCHAIN) {
        if (reinterpret_cast<HWND>(wParam) == v.next)
            v.next = reinterpret_cast<HWND>(lParam);
        else if (v.next)
            SendMessage(v.next, msg, wParam, lParam);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class Clipboard : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        static bool registered = false;
        if (!registered) {
            registered = true;
            WNDCLASSEX wc;
            wc.lpfnWndProc = ViewerProc;
            wc.lpszClassName = "TestViewer";
            RegisterClassEx(&wc);
        }
        viewers.clear();
        order.clear();
        paused = false;
    }
    void TearDown() override {
        // No viewer of one test may hear the next test's changes.
        while (HWND v = GetClipboardViewer())
            ChangeClipboardChain(v, viewers[v].next);
        WinTest::TearDown();
    }
    HWND Join(const char* name) {
        HWND h = CreateWindowEx(0, "TestViewer", name, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
        viewers[h].next = SetClipboardViewer(h);
        return h;
    }
};

TEST_F(Clipboard, ViewersHearOfEveryChangeOnceInChainOrder) {
    ASSERT_TRUE(SetClipboardText("before"));
    HWND a = Join("a");
    // A new viewer hears at once, while its program still has the pause flag set to ignore it.
    EXPECT_EQ(order, std::vector<std::string>{"a"});
    HWND b = Join("b");
    EXPECT_EQ(viewers[b].next, a);
    EXPECT_EQ(GetClipboardViewer(), b);
    order.clear();
    viewers[a].heard.clear();
    viewers[b].heard.clear();

    // Another program's change reaches the chain from the loop, not before.
    screen_->ClipboardFromOutside("http://example.com/watch?v=1");
    EXPECT_TRUE(order.empty());
    Drain();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(viewers[a].heard, std::vector<std::string>{"http://example.com/watch?v=1"});
    EXPECT_EQ(viewers[b].heard, std::vector<std::string>{"http://example.com/watch?v=1"});

    // The program's own write is heard before the call returns: a program that pauses its
    // monitor around the write never acts on it.
    order.clear();
    paused = true;
    ASSERT_TRUE(SetClipboardText("own"));
    paused = false;
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    Drain();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(viewers[a].heard.size(), 1u);
    std::string text;
    ASSERT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, "own");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
}

TEST_F(Clipboard, WindowsLeaveTheChain) {
    HWND a = Join("a");
    HWND b = Join("b");
    HWND c = Join("c");
    // The middle one leaves: the first viewer passes the news down until a's predecessor takes
    // the follower as its next.
    ChangeClipboardChain(b, viewers[b].next);
    EXPECT_EQ(GetClipboardViewer(), c);
    EXPECT_EQ(viewers[c].next, a);
    order.clear();
    screen_->ClipboardFromOutside("x");
    Drain();
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a"}));
    // The first one leaves: its follower becomes the first.
    ChangeClipboardChain(c, viewers[c].next);
    EXPECT_EQ(GetClipboardViewer(), a);
    order.clear();
    screen_->ClipboardFromOutside("y");
    Drain();
    EXPECT_EQ(order, std::vector<std::string>{"a"});
    // A first viewer destroyed without leaving ends the chain instead of leaving it dangling.
    DestroyWindow(a);
    EXPECT_EQ(GetClipboardViewer(), nullptr);
    order.clear();
    screen_->ClipboardFromOutside("z");
    Drain();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(SetClipboardViewer(reinterpret_cast<HWND>(uintptr_t{0xDEAD})), nullptr);
    EXPECT_EQ(GetClipboardViewer(), nullptr);
}

TEST(ClipboardFormats, NamesGiveOneNumberEach) {
    const UINT url = RegisterClipboardFormat("UniformResourceLocator");
    EXPECT_GE(url, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("uniformresourcelocator"), url);
    const UINT html = RegisterClipboardFormat("HTML Format");
    EXPECT_NE(html, url);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    char name[8];
    EXPECT_EQ(GetClipboardFormatName(html, name, sizeof name), 7);
    EXPECT_STREQ(name, "HTML Fo");
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
}

} // namespace
