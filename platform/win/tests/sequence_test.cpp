// Scenarios of input and window changes, each with the ordered list of messages the window
// procedures received.
#include "wintest.h"

using namespace win;
using namespace wintest;

namespace {

// Runs a table of message-order scenarios through one parameterised test. A scenario's setup
// builds windows, its action drives the screen or calls the window API, and the names recorded by
// the shared log are then compared, in order, with the expected list. The fixture carries the
// window handles from setup to action and check, and a handler installed in the log lets a
// scenario react inside a window procedure. The fixture is declared ahead because the scenario's
// callbacks take it while it is itself parameterised by the scenario.
class Sequence;

struct Scenario {
    const char* name;
    // Makes the windows (their messages so far are forgotten afterwards).
    std::function<void(Sequence&)> setup;
    // Does what the scenario is about; the loop runs afterwards until it is idle.
    std::function<void(Sequence&)> action;
    // An entry is the window's name, a colon and the message; mouse moves and button messages also
    // carry the client coordinates, as in "child:WM_LBUTTONDOWN(27,18)".
    std::vector<std::string> expected;
    // Messages left out of the comparison.
    std::set<UINT> ignored;
    // Further checks after the action.
    std::function<void(Sequence&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Scenario's namespace;
// without it a failure would print the parameter's raw bytes.
void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

// The scenario callbacks are plain lambdas, not members, so what they need from the base fixture
// is made public here.
class Sequence : public WinTest, public ::testing::WithParamInterface<Scenario> {
public:
    using WinTest::Make;
    using WinTest::MakeMain;
    headless::Screen& screen() { return *screen_; }
    sys::TestClock& clock() { return clock_; }
    HWND main = nullptr, child = nullptr, other = nullptr;
};

// For scenarios about buttons, focus or activation. The hit tests, cursor queries and moves around
// a click are dropped, while the coordinates in the button entries still show where it landed.
const std::set<UINT> kPointerNoise = {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_PARENTNOTIFY};

// A child 100 x 50 at (20, 20) of a main window at (100, 100): its client area starts at screen
// point (123, 142); (150, 160) is its point (27, 18).
void MainWithChild(Sequence& s, const char* cls) {
    s.main = s.MakeMain();
    s.child = s.Make("child", cls, WS_CHILD | WS_VISIBLE, 20, 20, 100, 50, s.main);
}

// Takes the capture on the press and gives it up on the release, for the window named "child"
// alone. It returns false even after acting and leaves the result unset. ReleaseCapture runs
// inside the handling of the release, which is why WM_CAPTURECHANGED is expected after
// WM_LBUTTONUP.
bool CaptureHandler(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    if (TheLog().names[hwnd] != "child")
        return false;
    if (msg == WM_LBUTTONDOWN)
        SetCapture(hwnd);
    else if (msg == WM_LBUTTONUP)
        ReleaseCapture();
    return false;
}

bool FocusOnClick(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) {
    // rfind with position 0 matches a prefix, so "edit1" and "edit2" both qualify and "main" does
    // not.
    if (msg == WM_LBUTTONDOWN && TheLog().names[hwnd].rfind("edit", 0) == 0)
        SetFocus(hwnd);
    return false;
}

} // namespace

namespace {

// GoogleTest builds this list before a fixture exists, so callbacks must reach windows, screen and
// clock through their argument and not capture them.
std::vector<Scenario> Scenarios() {
    return {
        {"CreateAndShowCaptionedWindow",
         nullptr,
         [](Sequence& s) {
             // Created without WS_VISIBLE, so creation and showing give separate groups of
             // messages. There is no setup here because whatever setup causes is cleared from the
             // log.
             s.main = s.Make("main", "TestMain", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
             ShowWindow(s.main, SW_SHOW);
         },
         {"main:WM_GETMINMAXINFO", "main:WM_NCCREATE", "main:WM_NCCALCSIZE", "main:WM_CREATE",
          "main:WM_SIZE", "main:WM_MOVE", "main:WM_SHOWWINDOW", "main:WM_WINDOWPOSCHANGING",
          "main:WM_ACTIVATEAPP", "main:WM_NCACTIVATE", "main:WM_ACTIVATE", "main:WM_SETFOCUS",
          "main:WM_NCPAINT", "main:WM_ERASEBKGND", "main:WM_WINDOWPOSCHANGED", "main:WM_PAINT"},
         {},
         [](Sequence& s) {
             RECT r;
             GetClientRect(s.main, &r);
             // The frame takes 3 pixels on each side and the caption 19: 300 - 6 = 294 wide, 200 -
             // 6 - 19 = 175 high.
             EXPECT_EQ(r.right, 294);
             EXPECT_EQ(r.bottom, 175);
             EXPECT_EQ(GetActiveWindow(), s.main);
             EXPECT_EQ(GetFocus(), s.main);
         }},
        {"FrameChangedAfterCaptionCleared",
         [](Sequence& s) { s.main = s.MakeMain(); },
         [](Sequence& s) {
             const LONG style = GetWindowLong(s.main, GWL_STYLE);
             // Changing the style gives just the two style messages; the client area is
             // recalculated by the SetWindowPos that follows, where WM_NCCALCSIZE appears.
             SetWindowLong(s.main, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION));
             SetWindowPos(s.main, nullptr, 0, 0, 0, 0, 0x37);
         },
         {"main:WM_STYLECHANGING", "main:WM_STYLECHANGED", "main:WM_WINDOWPOSCHANGING",
          "main:WM_NCCALCSIZE", "main:WM_NCPAINT", "main:WM_ERASEBKGND", "main:WM_WINDOWPOSCHANGED",
          "main:WM_MOVE", "main:WM_SIZE", "main:WM_PAINT"},
         {},
         [](Sequence& s) {
             RECT r;
             GetClientRect(s.main, &r);
             EXPECT_EQ(r.right, 294);
             // Without the caption the client area gains its 19 pixels, 175 + 19 = 194, while the
             // window rectangle stays from 100 to 400.
             EXPECT_EQ(r.bottom, 194);
             RECT w;
             GetWindowRect(s.main, &w);
             EXPECT_EQ(w.left, 100);
             EXPECT_EQ(w.right, 400);
         }},
        {"ClickOnChild",
         [](Sequence& s) { MainWithChild(s, "TestChild"); },
         [](Sequence& s) { s.screen().Click(150, 160); },
         {"child:WM_NCHITTEST", "child:WM_SETCURSOR", "main:WM_SETCURSOR",
          "child:WM_MOUSEMOVE(27,18)", "child:WM_NCHITTEST", "child:WM_SETCURSOR",
          "main:WM_SETCURSOR", "main:WM_PARENTNOTIFY", "child:WM_LBUTTONDOWN(27,18)",
          "child:WM_NCHITTEST", "child:WM_LBUTTONUP(27,18)"},
         {},
         nullptr},
        {"DragWithCapture",
         [](Sequence& s) {
             MainWithChild(s, "TestChild");
             TheLog().handler = CaptureHandler;
         },
         [](Sequence& s) {
             s.screen().Press(150, 160);
             // This point lies below the main window, whose bottom edge is at 300, so the child
             // hears of it through the capture alone. Coordinates stay relative to its client area
             // and may pass its 100 x 50 size: 300 - 123 = 177 and 400 - 142 = 258.
             s.screen().MoveTo(300, 400);
             s.screen().Release(300, 400);
         },
         {"child:WM_MOUSEMOVE(27,18)", "child:WM_LBUTTONDOWN(27,18)", "child:WM_MOUSEMOVE(177,258)",
          "child:WM_LBUTTONUP(177,258)", "child:WM_CAPTURECHANGED"},
         {WM_NCHITTEST, WM_SETCURSOR, WM_PARENTNOTIFY},
         [](Sequence&) { EXPECT_EQ(GetCapture(), nullptr); }},
        {"SecondClickOnDoubleClickClass",
         [](Sequence& s) { MainWithChild(s, "TestDbl"); },
         [](Sequence& s) {
             s.screen().Click(150, 160);
             // One tick inside the limit. The test clock is moved by hand, so the result does not
             // depend on how fast the test runs.
             s.clock().Advance(GetDoubleClickTime() - 1);
             s.screen().Click(150, 160);
         },
         {"child:WM_LBUTTONDOWN(27,18)", "child:WM_LBUTTONUP(27,18)",
          "child:WM_LBUTTONDBLCLK(27,18)", "child:WM_LBUTTONUP(27,18)"},
         kPointerNoise,
         nullptr},
        {"SecondClickWithoutDoubleClicks",
         [](Sequence& s) { MainWithChild(s, "TestChild"); },
         [](Sequence& s) {
             s.screen().Click(150, 160);
             // The class decides here: on "TestChild" the second press is expected as another
             // WM_LBUTTONDOWN, not as WM_LBUTTONDBLCLK.
             s.clock().Advance(100);
             s.screen().Click(150, 160);
         },
         {"child:WM_LBUTTONDOWN(27,18)", "child:WM_LBUTTONUP(27,18)", "child:WM_LBUTTONDOWN(27,18)",
          "child:WM_LBUTTONUP(27,18)"},
         kPointerNoise,
         nullptr},
        {"SecondClickAfterDoubleClickTime",
         [](Sequence& s) { MainWithChild(s, "TestDbl"); },
         [](Sequence& s) {
             s.screen().Click(150, 160);
             // One tick past the limit, so even the class that takes double clicks gets a plain
             // second press.
             s.clock().Advance(GetDoubleClickTime() + 1);
             s.screen().Click(150, 160);
         },
         {"child:WM_LBUTTONDOWN(27,18)", "child:WM_LBUTTONUP(27,18)", "child:WM_LBUTTONDOWN(27,18)",
          "child:WM_LBUTTONUP(27,18)"},
         kPointerNoise,
         nullptr},
        {"FocusMovesBetweenEdits",
         [](Sequence& s) {
             s.main = s.MakeMain();
             s.child = s.Make("edit1", "TestChild", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, s.main);
             s.other = s.Make("edit2", "TestChild", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, s.main);
             // Gives edit1 the focus to lose; the messages this causes are cleared before the
             // action.
             SetFocus(s.child);
             TheLog().handler = FocusOnClick;
         },
         // edit2's client area starts at (113, 162).
         [](Sequence& s) { s.screen().Click(120, 170); },
         {"edit2:WM_LBUTTONDOWN(7,8)", "edit1:WM_KILLFOCUS", "edit2:WM_SETFOCUS",
          "edit2:WM_LBUTTONUP(7,8)"},
         kPointerNoise,
         [](Sequence& s) { EXPECT_EQ(GetFocus(), s.other); }},
        {"ActivationBetweenTopLevelWindows",
         [](Sequence& s) {
             s.main = s.MakeMain("a", 50, 50);
             // Made last, so b is active when the click on a comes. The windows do not overlap: a
             // ends at x = 350.
             s.other = s.MakeMain("b", 420, 50);
         },
         // a's client area starts at (53, 72).
         [](Sequence& s) { s.screen().Click(200, 150); },
         {"a:WM_MOUSEACTIVATE", "a:WM_WINDOWPOSCHANGING", "a:WM_WINDOWPOSCHANGED",
          "b:WM_NCACTIVATE", "b:WM_ACTIVATE", "a:WM_NCACTIVATE", "a:WM_ACTIVATE", "b:WM_KILLFOCUS",
          "a:WM_SETFOCUS", "a:WM_LBUTTONDOWN(147,78)", "a:WM_LBUTTONUP(147,78)"},
         kPointerNoise,
         [](Sequence& s) {
             EXPECT_EQ(GetActiveWindow(), s.main);
             EXPECT_EQ(GetTopWindow(nullptr), s.main);
         }},
    };
}

} // namespace

TEST_P(Sequence, MessagesInOrder) {
    const Scenario& sc = GetParam();
    if (sc.setup)
        sc.setup(*this);
    Drain();
    // The queue is drained first, so that late messages from setup, such as painting, are
    // forgotten too and cannot show up in the action's list.
    Entries().clear();
    TheLog().ignored = sc.ignored;
    sc.action(*this);
    // Posted input and painting arrive only when the loop runs, so the comparison has to wait for
    // this.
    Drain();
    EXPECT_EQ(Entries(), sc.expected);
    if (sc.check)
        sc.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Sequence, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             // The scenario's name becomes part of the test's name, so it must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });
