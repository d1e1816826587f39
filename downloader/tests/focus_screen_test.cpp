// Tarnwick's windows while the focus moves between them, on a real X server without a window
// manager and, built a second time, with openbox (see xserver_openbox.sh): the manager's focus
// changes and the program's own activations must not take the focus from each other, nor take
// a click from the window it was meant for; a dialog stays above the window it blocks.
#include "downloader/downloadfrm.h"
#include "downloader/newurllink.h"
#include "downloader/tests/main_window_screen.h"
#include "downloader/unit1.h"
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/window.h"
#include "skin/kvoform.h"
#include "skin/kvotitlebar.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>

// Last: it brings the X headers, whose macros (None) the headers above must not meet.
#include "platform/backend/gtk/tests/window_manager_hints.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace screentest;

namespace {

std::vector<std::string> At(vcl::TPoint p) {
    return {"mousemove", std::to_string(p.X), std::to_string(p.Y)};
}

// The middle of a control on the screen.
vcl::TPoint Middle(vcl::TControl* c) {
    return c->ClientToScreen(vcl::TPoint{c->Width() / 2, c->Height() / 2});
}

} // namespace

// Named apart for the run with a window manager.
#ifndef TW_FOCUS_SUITE
#define TW_FOCUS_SUITE FocusScreen
#endif

class TW_FOCUS_SUITE : public twtest::MainWindowScreen {
protected:
    TW_FOCUS_SUITE() : MainWindowScreen("tw-focus") {}

    void SetUp() override { ShowMainWindow("Rip=0\nLeft=824\nTop=60\n"); }

    // Where X has the window on the screen (empty when it has none).
    win::RECT XRect(win::HWND Hwnd) {
        const auto xid = static_cast<::Window>(screen_->XWindowOf(Hwnd));
        Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        XWindowAttributes a{};
        int x = 0, y = 0;
        ::Window child;
        if (!xid || !XGetWindowAttributes(dpy, xid, &a) ||
            !XTranslateCoordinates(dpy, xid, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
            return win::RECT{};
        return win::RECT{x, y, x + a.width, y + a.height};
    }

    // The window is on the screen where the window system has it: a window manager has placed
    // it, and the window system has taken that place over.
    bool Placed(win::HWND Hwnd) {
        win::RECT r{};
        win::GetWindowRect(Hwnd, &r);
        const win::RECT x = XRect(Hwnd);
        return screen_->IsShown(Hwnd) && r.left == x.left && r.top == x.top && r.right == x.right &&
               r.bottom == x.bottom;
    }
    bool Settled(win::HWND Hwnd) {
        return WaitFor([&] { return Placed(Hwnd); });
    }

    // Closes the dialog open over the main window, or whatever else of ours takes input while
    // the main window is blocked.
    void CloseDialogs() {
        for (win::HWND h = win::GetTopWindow(nullptr); h; h = win::GetWindow(h, win::GW_HWNDNEXT))
            if (h != form_->Handle() && h != Form1->Handle() && win::IsWindowVisible(h) &&
                win::IsWindowEnabled(h) &&
                win::GetWindowThreadProcessId(h, nullptr) == win::GetCurrentThreadId())
                win::PostMessage(h, win::WM_CLOSE, 0, 0);
    }

    // The activation rests on Window: it has been there, unchanged, for two seconds running.
    bool ActivationRestsOn(win::HWND Window) {
        auto since = std::chrono::steady_clock::now();
        return WaitFor([&] {
            if (win::GetActiveWindow() != Window)
                since = std::chrono::steady_clock::now();
            return std::chrono::steady_clock::now() - since > std::chrono::seconds(2);
        });
    }
};

// Minimised, then brought back by a double click on the drop window, the main window opens its
// "Tools" menu on the next click, and the focus rests on it: the window manager's focus changes
// and the program's own requests do not take it from each other for ever, which kept the menu
// from ever being drawn while its loop held the input.
TEST_F(TW_FOCUS_SUITE, BackFromTheDropWindowToolsOpensAtOnce) {
    ASSERT_NE(Form1, nullptr);
    ASSERT_TRUE(Settled(Form1->Handle()));
    vcl::TMenuItem* tools = form_->MainOpenYoutube->Parent();
    vcl::TToolBar* bar = form_->kvoForm1->MenuBar();
    ASSERT_NE(bar, nullptr);
    vcl::TToolButton* toolsButton = nullptr;
    for (int i = 0; i < bar->ButtonCount(); ++i)
        if (bar->Buttons(i)->MenuItem() == tools)
            toolsButton = bar->Buttons(i);
    ASSERT_NE(toolsButton, nullptr);
    // Where the button is while the window shows.
    const vcl::TPoint toolsAt = Middle(toolsButton);

    skin::TkvoTitleBarButtons* buttons = form_->kvoForm1->TitleBar()->Buttons();
    for (int i = 0; i < buttons->Count(); ++i)
        if (buttons->Items(i)->ButtonType() == skin::kvoMin)
            buttons->Items(i)->DoClick();
    ASSERT_TRUE(WaitFor([&] { return !screen_->IsShown(form_->Handle()); }));

    // The menu's loop runs inside the click: this timer looks from within it, keeps a picture
    // of the menu once it is on the screen, and closes it. A menu that never shows is closed
    // after a minute, so that the loop ends.
    bool shown = false;
    const auto start = std::chrono::steady_clock::now();
    vcl::TTimer watch(nullptr);
    watch.SetInterval(50);
    watch.OnTimer = [&](vcl::TObject*) {
        if (!vcl::MenuLoopRunning())
            return;
        const vcl::TRect r = vcl::MenuItemScreenRect(form_->MainOptions);
        const win::HWND menu =
            r.IsEmpty() ? nullptr
                        : win::WindowFromPoint(win::POINT{(r.Left + r.Right) / 2, r.Top + 2});
        if (menu && screen_->IsShown(menu)) {
            shown = true;
            const win::RECT area{r.Left - 40, r.Top - 220, r.Right + 40, r.Bottom + 20};
            if (cairo_surface_t* shot = screen_->Grab(area)) {
                cairo_surface_write_to_png(shot, "focus_tools_menu.png");
                cairo_surface_destroy(shot);
            }
        } else if (std::chrono::steady_clock::now() - start < std::chrono::minutes(1)) {
            return;
        }
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    };
    watch.SetEnabled(true);

    // The user's hand: onto the drop window (whose moves start a drag while a button is down),
    // a double click there, and "Tools" as soon as the main window is back.
    const vcl::TPoint drop = Middle(Form1->Image1);
    // Moved there again until the window system has seen it: a move made while the window
    // manager still animated the minimising may not reach the drop window.
    const auto over = [&] {
        win::POINT p{};
        win::GetCursorPos(&p);
        return std::abs(p.x - drop.X) <= 1 && p.y == drop.Y;
    };
    for (int i = 0; i < 10 && !over(); ++i) {
        ASSERT_TRUE(XDoTool(At(vcl::TPoint{drop.X + i % 2, drop.Y})));
        WaitFor(over, 2000);
    }
    ASSERT_TRUE(over());
    std::vector<std::string> hand{"click", "--repeat", "2", "--delay", "80", "1", "sleep", "0.3"};
    for (const std::string& step : At(toolsAt))
        hand.push_back(step);
    hand.push_back("click");
    hand.push_back("1");
    // A hand held back for half a second between its clicks on a loaded machine makes no
    // double click: the user clicks again.
    for (int attempt = 0; attempt < 3 && !screen_->IsShown(form_->Handle()); ++attempt) {
        ASSERT_TRUE(XDoTool(hand));
        WaitFor([&] { return screen_->IsShown(form_->Handle()); }, 10000);
    }
    EXPECT_TRUE(WaitFor([&] { return shown && !vcl::MenuLoopRunning(); }, 90000));
    watch.SetEnabled(false);
    EXPECT_TRUE(screen_->IsShown(form_->Handle()));
    EXPECT_TRUE(ActivationRestsOn(form_->Handle()));
}

// Two activations in a row, the second asked before the first has reached the screen: the
// focus rests on the second window.
TEST_F(TW_FOCUS_SUITE, TwoActivationsInARowRestOnTheLast) {
    ASSERT_NE(Form1, nullptr);
    ASSERT_TRUE(WaitFor([&] { return screen_->IsShown(Form1->Handle()); }));
    for (int round = 0; round < 3; ++round) {
        win::SetActiveWindow(Form1->Handle());
        win::SetActiveWindow(form_->Handle());
        EXPECT_TRUE(ActivationRestsOn(form_->Handle())) << round;
    }
}

// With the main window active, the first click on the add dialog beside it (shown without
// taking the activation, as the clipboard watch shows it) reaches the dialog's button.
TEST_F(TW_FOCUS_SUITE, TheFirstClickOnAnInactiveWindowIsNotLost) {
    form_->SwitchToList();
    for (int round = 0; round < 6; ++round) {
        form_->OpenAddDialog("http://www.youtube.com/watch?v=abcdefghijk", true);
        ASSERT_NE(NewDownLoadFrm, nullptr);
        TNewDownLoadFrm* dialog = NewDownLoadFrm;
        ASSERT_TRUE(Settled(dialog->Handle()));
        // A click on the list below the dialog, and one on its Cancel button.
        vcl::TControl* list = form_->L_OnDownFileList;
        const vcl::TPoint free =
            list->ClientToScreen(vcl::TPoint{list->Width() / 2, list->Height() - 20});
        std::vector<std::string> hand = At(free);
        for (const char* step : {"click", "1", "sleep", "0.6"})
            hand.push_back(step);
        for (const std::string& step : At(Middle(dialog->SpeedButton2)))
            hand.push_back(step);
        hand.push_back("click");
        hand.push_back("1");
        ASSERT_TRUE(XDoTool(hand));
        ASSERT_TRUE(WaitFor([] { return NewDownLoadFrm == nullptr; }, 10000)) << round;
    }
}

// With a dialog open over the main window, a click on the main window's title (which takes no
// input meanwhile) leaves the dialog above it with the activation and the keys: a window manager
// was told that the dialog is transient for the main window and modal to it. Closed, the dialog
// is nobody's again.
TEST_F(TW_FOCUS_SUITE, AClickOnTheBlockedMainWindowLeavesTheDialogOnTop) {
    ASSERT_NE(Form1, nullptr);
    ASSERT_TRUE(Settled(form_->Handle()));
    const win::HWND main = form_->Handle();
    const uint64_t mainX = screen_->XWindowOf(main);
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"options", [&] { form_->ToolButton10Click(nullptr); }},
        // Play with no task selected says so in a message box.
        {"message box", [&] { form_->Open1Click(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the main window at rest with the keys, not while its activation after the last
        // dialog is still on its way to the window manager.
        ASSERT_TRUE(ActivationRestsOn(main));
        ASSERT_TRUE(WaitFor([&] { return screen_->HasKeyboardFocus(main); }));
        // The dialog's loop runs inside the opener: this timer acts from within it. Once the
        // dialog shows with the keys, the title is clicked; once the dialog has held its place
        // for two seconds (or after a minute at most), it is closed.
        win::HWND dialog = nullptr;
        uint64_t dialogX = 0, transientFor = 0;
        bool modal = false, dialogType = false, stayed = false;
        std::unique_ptr<Program> hand;
        std::chrono::steady_clock::time_point since, start = std::chrono::steady_clock::now();
        vcl::TTimer watch(nullptr);
        watch.SetInterval(50);
        watch.OnTimer = [&](vcl::TObject*) {
            const auto now = std::chrono::steady_clock::now();
            const win::HWND active = win::GetActiveWindow();
            if (!dialog) {
                if (active && active != main && active != Form1->Handle() && Placed(active) &&
                    screen_->HasKeyboardFocus(active)) {
                    dialog = active;
                    dialogX = screen_->XWindowOf(dialog);
                    transientFor = TransientFor(dialogX);
                    modal = HasAtom(dialogX, "_NET_WM_STATE", "_NET_WM_STATE_MODAL");
                    dialogType =
                        HasAtom(dialogX, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
                    // On the title, beside the dialog.
                    vcl::TControl* title = form_->kvoForm1->TitleBar();
                    const vcl::TPoint p =
                        title->ClientToScreen(vcl::TPoint{title->Width() / 3, title->Height() / 2});
                    EXPECT_EQ(
                        win::GetAncestor(win::WindowFromPoint(win::POINT{p.X, p.Y}), win::GA_ROOT),
                        main);
                    hand = std::make_unique<Program>(
                        std::vector<std::string>{"xdotool", "mousemove", std::to_string(p.X),
                                                 std::to_string(p.Y), "click", "1"});
                    since = now;
                }
            } else if (hand && hand->Exited()) {
                const bool onTop = active == dialog && screen_->HasKeyboardFocus(dialog) &&
                                   StackedAbove(dialogX, mainX);
                if (!onTop)
                    since = now;
                else if (now - since > std::chrono::seconds(2))
                    stayed = true;
            }
            if (stayed || now - start > std::chrono::minutes(1)) {
                if (cairo_surface_t* shot = screen_->Grab(win::RECT{0, 0, 1024, 768})) {
                    cairo_surface_write_to_png(
                        shot, (std::string("focus_blocked_") + c.name + ".png").c_str());
                    cairo_surface_destroy(shot);
                }
                watch.SetEnabled(false);
                CloseDialogs();
            }
        };
        watch.SetEnabled(true);
        c.open();
        watch.SetEnabled(false);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(transientFor, mainX);
        EXPECT_TRUE(modal);
        EXPECT_TRUE(dialogType);
        EXPECT_TRUE(stayed) << "the dialog did not stay above the main window with the keys";
        if (win::IsWindow(dialog)) {
            EXPECT_EQ(TransientFor(dialogX), 0u);
        }
    }
}

// One dialog closed by a key and another opened on the main window at once, with nothing
// between (as an answer that a message box follows): the new dialog takes the activation and the
// keys. A window manager may focus the main window meanwhile, which takes no input while the
// dialog is open; the focus goes on to the dialog.
TEST_F(TW_FOCUS_SUITE, ADialogOpenedAsAnotherClosesTakesTheKeys) {
    ASSERT_NE(Form1, nullptr);
    ASSERT_TRUE(Settled(form_->Handle()));
    const win::HWND main = form_->Handle();
    struct Dialog {
        std::function<void()> open;
        const char* key; // the key that closes it
    };
    const Dialog options{[&] { form_->ToolButton10Click(nullptr); }, "Escape"};
    // Play with no task selected says so in a message box.
    const Dialog messageBox{[&] { form_->Open1Click(nullptr); }, "Return"};
    struct Case {
        const char* name;
        Dialog first, second;
    };
    const std::vector<Case> cases = {
        {"a message box as options closes", options, messageBox},
        {"options as a message box closes", messageBox, options},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            ASSERT_TRUE(ActivationRestsOn(main));
            ASSERT_TRUE(WaitFor([&] { return screen_->HasKeyboardFocus(main); }));
            // The dialogs' loops run inside their openers: this timer acts from within them. The
            // first dialog is closed by its key once it has the keys; the second is closed once
            // it has held the activation and the keys for a second (or after half a minute, so
            // that its loop ends).
            int phase = 0;
            bool firstKeyed = false, secondKeyed = false;
            std::unique_ptr<Program> hand;
            auto since = std::chrono::steady_clock::now();
            auto start = since;
            vcl::TTimer watch(nullptr);
            watch.SetInterval(20);
            watch.OnTimer = [&](vcl::TObject*) {
                const auto now = std::chrono::steady_clock::now();
                const win::HWND active = win::GetActiveWindow();
                const bool dialogHasKeys = active && active != main && active != Form1->Handle() &&
                                           win::IsWindowEnabled(active) &&
                                           screen_->HasKeyboardFocus(active);
                if (phase == 0) {
                    if (!firstKeyed && dialogHasKeys) {
                        firstKeyed = true;
                        hand = std::make_unique<Program>(
                            std::vector<std::string>{"xdotool", "key", c.first.key});
                    }
                    if (firstKeyed || now - start < std::chrono::seconds(30))
                        return;
                } else {
                    if (!dialogHasKeys)
                        since = now;
                    secondKeyed = now - since > std::chrono::seconds(1);
                    if (!secondKeyed && now - start < std::chrono::seconds(30))
                        return;
                    if (cairo_surface_t* shot = screen_->Grab(win::RECT{0, 0, 1024, 768})) {
                        cairo_surface_write_to_png(shot, "focus_second_dialog.png");
                        cairo_surface_destroy(shot);
                    }
                }
                CloseDialogs();
            };
            watch.SetEnabled(true);
            c.first.open();
            phase = 1;
            since = start = std::chrono::steady_clock::now();
            c.second.open();
            watch.SetEnabled(false);
            ASSERT_TRUE(firstKeyed);
            ASSERT_TRUE(hand->Finish());
            EXPECT_TRUE(secondKeyed) << "the second dialog did not take the keys";
        }
    }
}
