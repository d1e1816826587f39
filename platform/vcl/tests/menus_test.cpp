// Menus on the headless screen: items and their lists, shortcuts and their names, change
// notices, and pop-up menus driven by the pointer and the keyboard while their loop runs.
#include "platform/vcl/menus.h"

#include "platform/backend/headless/headless.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Runs vcl menus on a headless screen and checks what the user and the program would see of them.
// The plain tests need no window: they call the shortcut helpers and the item lists directly and
// compare results and change notices. The Menus fixture adds a test clock, a screen and a target
// window. There Popup and TrackMenuItems return after the menu's loop has ended, so a Script must
// be built before the call; its timer feeds input from inside the loop. What happened is then read
// back from clicks_, from TheTarget's log and from the windows still up.
win::BOOL CollectWindow(win::HWND h, win::LPARAM lp) {
    reinterpret_cast<std::vector<win::HWND>*>(lp)->push_back(h);
    // A zero here would end the enumeration at the first window.
    return 1;
}

// The handles are gathered before anyone uses them, so a caller such as TearDown can destroy
// windows while it walks the list.
std::vector<win::HWND> TopWindows() {
    std::vector<win::HWND> tops;
    win::EnumThreadWindows(win::GetCurrentThreadId(), CollectWindow,
                           reinterpret_cast<win::LPARAM>(&tops));
    return tops;
}

// Counts just the visible windows of the pop-up class: an open menu gives 1, one with a sub-menu
// open gives 2, and the test's own target window is left out.
int MenuWindowCount() {
    int n = 0;
    for (win::HWND h : TopWindows()) {
        char cls[64];
        win::GetClassName(h, cls, sizeof cls);
        if (std::string(cls) == "TPopupMenuWindow" && win::IsWindowVisible(h))
            ++n;
    }
    return n;
}

// Halves are cut to whole pixels: edges 10 and 21 give 15. The rectangle must belong to an item
// that is showing, because a closed item's is empty and its centre would point elsewhere.
TPoint Center(const TRect& r) {
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Steps that run one at a time whenever the loop has nothing left to do: a timer of the test
// clock only comes due once the queue is idle, so each step sees the menu after the previous
// step's input was taken and painted. A menu still open after the last step is closed (and the
// test fails) rather than waited for forever.
class Script {
public:
    explicit Script(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        // The timer repeats every 10 ms of the clock in use and calls back through this, which is
        // why the destructor must kill it and why a Script cannot be copied: a copy would kill the
        // same timer while the original still needed it.
        timer_ = sys::MainQueue().AddTimer(10, [this] { Tick(); });
    }
    ~Script() { sys::MainQueue().KillTimer(timer_); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

private:
    void Tick() {
        if (next_ < steps_.size()) {
            // The index moves on before the step runs, so a tick that arrives while the step is
            // still at work takes the next step and does not repeat this one.
            steps_[next_++]();
            return;
        }
        // Counts ticks that find the steps used up and the loop still running. Three are let pass,
        // and the fourth (4 > 3) fails the test and cancels the menu through the window that holds
        // the capture, so that Popup can return.
        if (MenuLoopRunning() && ++idle_ > 3) {
            ADD_FAILURE() << "the menu is still open after the script";
            win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
        }
    }
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    int idle_ = 0;
    int timer_ = 0;
};

// A window that answers key-downs with its menu's IsShortCut and writes down what it gets.
struct Target {
    // Borrowed from the running test, which owns the menu. While it is null, keys are logged and
    // not offered to a menu.
    TMenu* Menu = nullptr;
    std::vector<std::string> Log;
};
// One shared record, because a window procedure is a plain function with no way to reach the
// fixture. It lasts from test to test, so SetUp has to reset it.
Target& TheTarget() {
    static Target t;
    return t;
}

win::LRESULT TargetProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) {
    Target& t = TheTarget();
    switch (msg) {
    case win::WM_KEYDOWN:
    // Keys pressed while Alt is down arrive as system keys, so a shortcut such as Alt+X would be
    // missed without this case.
    case win::WM_SYSKEYDOWN:
        t.Log.push_back("key " + std::to_string(wParam));
        // IsShortCut does more than look: it also runs the item it finds, and its result says
        // whether the key was taken.
        if (t.Menu && t.Menu->IsShortCut(wParam, lParam))
            t.Log.push_back("shortcut");
        return 0;
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
        t.Log.push_back(msg == win::WM_LBUTTONDOWN   ? "ldown"
                        : msg == win::WM_LBUTTONUP   ? "lup"
                        : msg == win::WM_RBUTTONDOWN ? "rdown"
                                                     : "rup");
        return 0;
    // wParam is 1 for a pop-up menu, so a full run of the loop leaves "enter 1" and "exit 1" in
    // the log.
    case win::WM_ENTERMENULOOP:
        t.Log.push_back("enter " + std::to_string(wParam));
        return 0;
    case win::WM_EXITMENULOOP:
        t.Log.push_back("exit " + std::to_string(wParam));
        return 0;
    default:
        return win::DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

class Menus : public ::testing::Test {
protected:
    // The guard is built from clock_, and members are built in the order they are declared, so
    // clock_ must stay declared ahead of clockGuard_.
    Menus() : clockGuard_(clock_) {}

    void SetUp() override {
        screen_ = std::make_unique<headless::Screen>(800, 600);
        // A window class stays registered after the test that made it, so it is registered once
        // for the whole run and not once per test.
        static bool registered = false;
        if (!registered) {
            registered = true;
            win::WNDCLASSEX wc;
            wc.lpfnWndProc = TargetProc;
            // By the Win32 convention a system colour is given as its index plus one, since zero
            // would mean no background brush.
            wc.hbrBackground =
                reinterpret_cast<win::HBRUSH>(static_cast<uintptr_t>(win::COLOR_WINDOW + 1));
            wc.lpszClassName = "MenuTestTarget";
            win::RegisterClassEx(&wc);
        }
        TheTarget() = Target{};
        // Drains the queue so that messages left from before do not reach the windows of this
        // test.
        sys::ProcessMessages();
    }

    // The order matters: windows go and the queue is emptied while the screen still exists, and
    // the screen is released last.
    void TearDown() override {
        TheTarget().Menu = nullptr;
        for (win::HWND h : TopWindows())
            win::DestroyWindow(h);
        win::SetFocus(nullptr);
        sys::ProcessMessages();
        screen_.reset();
    }

    // A shown, active window with the focus.
    win::HWND MakeTarget(int x, int y, int w, int h) {
        win::HWND hwnd =
            win::CreateWindowEx(0, "MenuTestTarget", "target", win::WS_POPUP | win::WS_VISIBLE, x,
                                y, w, h, nullptr, nullptr, nullptr, nullptr);
        // The focus brings the keys sent through screen_ to this window, where TargetProc logs
        // them.
        win::SetFocus(hwnd);
        sys::ProcessMessages();
        // Cleared after the queue is pumped, so the test's log starts empty.
        TheTarget().Log.clear();
        return hwnd;
    }

    // An item under parent whose click is written down in clicks_.
    TMenuItem* Add(TMenuItem* parent, const std::string& caption, TShortCut sc = 0) {
        // The item belongs to owner_ and, once added, to its list as well. A menu that is local to
        // a test frees its items when it goes, so nobody deletes them by hand.
        auto* item = new TMenuItem(&owner_);
        item->SetCaption(caption);
        item->SetShortCut(sc);
        item->OnClick = [this, item](TObject* sender) {
            EXPECT_EQ(sender, item);
            // The caption is read when the item runs, and without its accelerator mark, so "&Two"
            // is written down as "Two".
            clicks_.push_back(StripHotkey(item->Caption()));
            // The item runs once its menu is gone.
            EXPECT_FALSE(MenuLoopRunning());
            EXPECT_EQ(MenuWindowCount(), 0);
        };
        // Every item gets a click handler, parents of sub-menus included. A parent's name turning
        // up in clicks_ would therefore show that opening its sub-menu also ran it.
        parent->Add(item);
        return item;
    }

    void ClickAt(const TRect& r) {
        const TPoint p = Center(r);
        screen_->Click(p.X, p.Y);
    }
    void MoveTo(const TRect& r) {
        const TPoint p = Center(r);
        screen_->MoveTo(p.X, p.Y);
    }

    sys::TestClock clock_;
    sys::ScopedClock clockGuard_;
    std::unique_ptr<headless::Screen> screen_;
    TComponent owner_{nullptr};
    std::vector<std::string> clicks_;
};

// ---------------------------------------------------------------------------------------------

TEST(ShortCuts, NamesAndBack) {
    struct Case {
        TShortCut sc;
        const char* text;
    };
    // Each row is checked in both directions, so the text must be the exact form ShortCutToText
    // writes, with the modifiers in the order Shift, Ctrl, Alt.
    const Case cases[] = {
        {ShortCut('A', {ssCtrl}), "Ctrl+A"},
        {ShortCut(win::VK_DELETE, {ssShift}), "Shift+Del"},
        {win::VK_F5, "F5"},
        {ShortCut(win::VK_F12, {ssShift, ssCtrl, ssAlt}), "Shift+Ctrl+Alt+F12"},
        {ShortCut(win::VK_RETURN, {ssAlt}), "Alt+Enter"},
        {ShortCut(win::VK_NUMPAD0 + 1, {ssCtrl}), "Ctrl+Num 1"},
        {ShortCut(win::VK_ADD, {}), "Num +"},
        {ShortCut(win::VK_OEM_COMMA, {ssCtrl}), "Ctrl+,"},
        {win::VK_ESCAPE, "Esc"},
        {win::VK_BACK, "BkSp"},
        {win::VK_INSERT, "Ins"},
        {win::VK_PRIOR, "PgUp"},
        {'7', "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.sc), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.sc) << c.text;
    }
    // Without regard to case; modifiers in any order.
    EXPECT_EQ(TextToShortCut("ctrl+shift+s"), ShortCut('S', {ssCtrl, ssShift}));
    // Nothing, or a key without a name, has no text; text that names nothing is no shortcut.
    EXPECT_EQ(ShortCutToText(0), "");
    // The Windows key has no name, and the whole text is then empty instead of a bare "Ctrl+".
    EXPECT_EQ(ShortCutToText(ShortCut(win::VK_LWIN, {ssCtrl})), "");
    // In turn: no text, a modifier without a key, an unknown modifier, a key name that does not
    // exist, and a modifier standing where the key should be.
    for (const char* bad : {"", "Ctrl+", "Hyper+A", "Ctrl+AB", "A+Ctrl"})
        EXPECT_EQ(TextToShortCut(bad), 0) << bad;
    // The key code must fit in a byte. Cut to its low byte, 0x141 would be 0x41, the letter A, and
    // would wrongly give Ctrl+A; the result is 0, no shortcut.
    EXPECT_EQ(ShortCut(0x141, {ssCtrl}), 0);
    uint16_t key;
    TShiftState shift;
    ShortCutToKey(ShortCut(win::VK_DELETE, {ssShift, ssAlt}), key, shift);
    EXPECT_EQ(key, win::VK_DELETE);
    EXPECT_EQ(shift, (TShiftState{ssShift, ssAlt}));
}

TEST(ShortCuts, Accelerators) {
    struct Case {
        const char* caption;
        const char* shown;
        char32_t hotkey;
    };
    // A doubled ampersand stands for a real one and a single one marks the next character. In
    // "&&&x" the first two give "&" and the third marks x, so "&x" is shown with the hotkey X. A
    // mark with nothing after it is dropped. The \xC3\xA9 bytes are one UTF-8 character, and its
    // hotkey is the whole code point U+00E9, not a byte.
    const Case cases[] = {
        {"&File", "File", U'F'},
        {"Save &as", "Save as", U'A'},
        {"Fish && Chips", "Fish & Chips", 0},
        {"&&&x", "&x", U'X'},
        {"end&", "end", 0},
        {"&\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", U'\u00E9'},
        {"-", "-", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StripHotkey(c.caption), c.shown) << c.caption;
        EXPECT_EQ(GetHotkey(c.caption), c.hotkey) << c.caption;
    }
}

TEST(MenuItems, ListsAndOwnership) {
    TComponent owner(nullptr);
    TPopupMenu menu(&owner);
    auto* a = new TMenuItem(&owner);
    auto* b = new TMenuItem(&owner);
    auto* c = new TMenuItem(&owner);
    a->SetCaption("&Alpha");
    b->SetCaption("Beta");
    c->SetCaption("Gamma");
    menu.Items()->Add(a);
    menu.Items()->Add(c);
    // Goes in between the two: Gamma moves from index 1 to 2.
    menu.Items()->Insert(1, b);
    ASSERT_EQ(menu.Items()->Count(), 3);
    EXPECT_EQ(menu.Items()->Items(1), b);
    EXPECT_EQ(menu.Items()->IndexOf(c), 2);
    EXPECT_EQ(b->Parent(), menu.Items());
    EXPECT_EQ(b->GetParentMenu(), &menu);
    // Find ignores case and accelerator marks on both sides: "alpha" matches "&Alpha", and "&Beta"
    // matches "Beta".
    EXPECT_EQ(menu.Items()->Find("alpha"), a);
    EXPECT_EQ(menu.Items()->Find("&Beta"), b);
    EXPECT_EQ(menu.Items()->Find("Delta"), nullptr);

    EXPECT_THROW(menu.Items()->Items(3), EMenuError);
    // With three items, position 5 lies past the end. The refused item stays with owner, which
    // frees it.
    EXPECT_THROW(menu.Items()->Insert(5, new TMenuItem(&owner)), EMenuError);
    EXPECT_THROW(menu.Items()->Add(b), EMenuError); // already in a list
    EXPECT_THROW(b->Add(menu.Items()), EMenuError); // a menu's root
    c->Add(new TMenuItem(&owner));
    // Remove looks at the list's direct items, and this one sits a level deeper, under Gamma.
    EXPECT_THROW(menu.Items()->Remove(c->Items(0)), EMenuError); // not a sub-item
    auto* x = new TMenuItem(&owner);
    auto* y = new TMenuItem(&owner);
    x->Add(y);
    // y already lies under x, so this would close a ring of parents. x itself is in no list, so
    // the refusal is not the one for an item that already has a parent.
    EXPECT_THROW(y->Add(x), EMenuError); // into itself
    EXPECT_THROW(x->Add(x), EMenuError);

    // Delete and Remove take items out without freeing them.
    menu.Items()->Delete(0);
    menu.Items()->Remove(b);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->GetParentMenu(), nullptr);
    EXPECT_EQ(menu.Items()->Count(), 1);
    // Works because Delete cleared a's parent; otherwise Add would refuse it as already listed.
    b->Add(a);
    EXPECT_EQ(a->Parent(), b);

    // Freeing an item takes it out of its list and frees its sub-items; Clear frees.
    const int before = owner.ComponentCount();
    // Two components go, Gamma and its sub-item, hence before - 2.
    delete c; // with its sub-item
    EXPECT_EQ(menu.Items()->Count(), 0);
    EXPECT_EQ(owner.ComponentCount(), before - 2);
    // Frees Alpha, which was moved under b above, so the count drops by one more and a must not be
    // used from here on.
    b->Clear();
    EXPECT_EQ(b->Count(), 0);
    EXPECT_EQ(owner.ComponentCount(), before - 3);

    // One default item per list.
    auto* d = new TMenuItem(&owner);
    auto* e = new TMenuItem(&owner);
    menu.Items()->Add(d);
    menu.Items()->Add(e);
    d->SetDefault(true);
    // Making e the default takes the mark from d.
    e->SetDefault(true);
    EXPECT_FALSE(d->Default());
    EXPECT_TRUE(e->Default());
}

TEST(MenuItems, FreeingTheMenuFreesItsItems) {
    TComponent owner(nullptr);
    auto* menu = new TMainMenu(&owner);
    auto* file = new TMenuItem(&owner);
    menu->Items()->Add(file);
    file->Add(new TMenuItem(&owner));
    // The menu, File and its sub-item make three; the menu's root item is not among the owner's
    // components.
    EXPECT_EQ(owner.ComponentCount(), 3);
    delete menu;
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(MenuItems, ChangeNotices) {
    TComponent owner(nullptr);
    TMainMenu menu(&owner);
    std::vector<std::string> log;
    // The source is the item that changed, the root when the top list changed, or null when the
    // change concerns the menu as a whole. The flag is set for changes to what is listed: adding,
    // removing, showing or hiding.
    menu.OnChange = [&](TObject* sender, TMenuItem* source, bool rebuild) {
        EXPECT_EQ(sender, &menu);
        log.push_back((source == menu.Items() ? std::string("root")
                       : source               ? StripHotkey(source->Caption())
                                              : std::string("menu")) +
                      (rebuild ? " rebuild" : ""));
    };
    auto* file = new TMenuItem(&owner);
    // The item is not in the menu yet, so this gives no notice. The first line of the log comes
    // from the Add that follows.
    file->SetCaption("File");
    menu.Items()->Add(file);
    auto* open = new TMenuItem(&owner);
    open->SetCaption("Open");
    file->Add(open);
    file->SetCaption("&File");
    open->SetEnabled(false);
    open->SetEnabled(false); // no change, no notice
    open->SetChecked(true);
    open->SetImageIndex(2);
    open->SetShortCut(ShortCut('O', {ssCtrl}));
    open->SetVisible(false);
    file->Remove(open);
    TImageList images(nullptr);
    menu.SetImages(&images);
    // The four plain "Open" entries are enabled, checked, image index and shortcut. The caption of
    // Open was set before it joined File and left no entry, nor did the repeated SetEnabled.
    EXPECT_EQ(log,
              (std::vector<std::string>{"root rebuild", "File rebuild", "File", "Open", "Open",
                                        "Open", "Open", "Open rebuild", "File rebuild", "menu"}));
    log.clear();
    delete open;
    EXPECT_TRUE(log.empty()); // not in the menu any more
    {
        // The list is freed while the menu still refers to it. The menu drops its reference and
        // tells of it, so the log gets one notice for the setting and one for the loss.
        TImageList gone(nullptr);
        menu.SetImages(&gone);
    }
    EXPECT_EQ(menu.Images(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"menu", "menu"}));
}

TEST(MenuItems, AutomaticAccelerators) {
    TComponent owner(nullptr);
    TPopupMenu menu(&owner);
    std::vector<TMenuItem*> items;
    for (const char* caption : {"File", "Find", "Format", "&Tools", "-", "Fit", "123"}) {
        items.push_back(new TMenuItem(&owner));
        items.back()->SetCaption(caption);
        menu.Items()->Add(items.back());
    }
    auto* sub = new TMenuItem(&owner);
    sub->SetCaption("Open");
    items[0]->Add(sub);
    // Affects the sub-items of Find, not Find's own caption, which follows the list it stands in.
    items[1]->SetAutoHotkeys(maManual);
    auto* manual = new TMenuItem(&owner);
    manual->SetCaption("Open");
    items[1]->Add(manual);

    // In manual mode RethinkHotkeys leaves the captions as they are.
    menu.SetAutoHotkeys(maManual);
    menu.RethinkHotkeys();
    EXPECT_EQ(items[0]->Caption(), "File");

    menu.SetAutoHotkeys(maAutomatic);
    menu.RethinkHotkeys();
    std::vector<std::string> captions;
    for (TMenuItem* i : items)
        captions.push_back(i->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"&File", "F&ind", "F&ormat", "&Tools", "-", "Fit",
                                                  "&123"}));
    // Each list has its own letters: O is free here although Format uses it one level up.
    EXPECT_EQ(sub->Caption(), "&Open");
    EXPECT_EQ(manual->Caption(), "Open");
}

// ---------------------------------------------------------------------------------------------

TEST_F(Menus, ShortcutsRunTheFirstEnabledItem) {
    TMainMenu menu(&owner_);
    TMenuItem* edit = Add(menu.Items(), "Edit");
    Add(edit, "Copy", ShortCut('C', {ssCtrl}));
    // Shares its shortcut with Remove below and comes first, so the search must go on past it
    // while it is disabled.
    TMenuItem* off = Add(edit, "Delete", win::VK_DELETE);
    off->SetEnabled(false);
    Add(edit, "Remove", win::VK_DELETE);
    TMenuItem* tools = Add(menu.Items(), "Tools");
    tools->SetEnabled(false);
    Add(tools, "Print", ShortCut('P', {ssCtrl}));
    TMenuItem* hidden = Add(menu.Items(), "Refresh", win::VK_F5);
    hidden->SetVisible(false);
    Add(menu.Items(), "Exit", ShortCut('X', {ssAlt}));

    MakeTarget(10, 10, 200, 100);
    TheTarget().Menu = &menu;
    // Holds the modifiers, strikes the key, lets go, and then pumps the queue so that the target
    // has answered one chord before the next begins.
    auto chord = [&](std::vector<win::UINT> mods, win::UINT vk) {
        for (win::UINT m : mods)
            screen_->KeyDown(m);
        screen_->Key(vk);
        for (win::UINT m : mods)
            screen_->KeyUp(m);
        sys::ProcessMessages();
    };
    chord({win::VK_CONTROL}, 'C');
    chord({}, 'C');                               // C alone is no shortcut
    chord({win::VK_SHIFT, win::VK_CONTROL}, 'C'); // nor Shift+Ctrl+C
    chord({}, win::VK_DELETE);                    // the disabled item is passed over
    chord({win::VK_CONTROL}, 'P');                // under a disabled parent
    chord({}, win::VK_F5);                        // hidden items keep their shortcuts
    chord({win::VK_MENU}, 'X');                   // Alt comes with the key data
    EXPECT_EQ(clicks_, (std::vector<std::string>{"Copy", "Remove", "Refresh", "Exit"}));
    int accepted = 0;
    for (const std::string& e : TheTarget().Log)
        accepted += e == "shortcut";
    // Of the seven chords, four run an item. The other three must also be reported as not taken,
    // which clicks_ alone would not show.
    EXPECT_EQ(accepted, 4);
}

TEST_F(Menus, PopupRunsTheItemClickedAfterClosing) {
    TPopupMenu menu(&owner_);
    int popups = 0;
    // The notice comes before any window is up, while a handler can still change the items that
    // will be shown.
    menu.OnPopup = [&](TObject* sender) {
        EXPECT_EQ(sender, &menu);
        EXPECT_EQ(MenuWindowCount(), 0);
        ++popups;
    };
    Add(menu.Items(), "First");
    TMenuItem* second = Add(menu.Items(), "Second");
    Script s({[&] {
        EXPECT_EQ(MenuWindowCount(), 1);
        // The window's top-left corner is at the point.
        EXPECT_EQ(MenuItemScreenRect(menu.Items()->Items(0)).TopLeft(), Point(103, 83));
        ClickAt(MenuItemScreenRect(second));
    }});
    // The point is the corner of the window. Its edge is 3 pixels wide, so the first item starts
    // at (103, 83).
    menu.Popup(100, 80);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(clicks_, std::vector<std::string>{"Second"});
    EXPECT_FALSE(MenuLoopRunning());
    EXPECT_EQ(win::GetCapture(), nullptr);
}

TEST_F(Menus, EscapeAndAClickOutsideCloseWithoutRunning) {
    // Covers the whole screen, so a click or key that slipped past the menu would land here and
    // show in the log.
    win::HWND target = MakeTarget(0, 0, 800, 600);
    TPopupMenu menu(&owner_);
    menu.SetWindowHandle(target);
    TMenuItem* first = Add(menu.Items(), "First");
    Add(menu.Items(), "Second");
    {
        // Each script has a block of its own, so its timer is gone before the next menu opens.
        Script s({[&] { screen_->Key(win::VK_ESCAPE); }});
        menu.Popup(100, 80);
    }
    EXPECT_TRUE(clicks_.empty());
    EXPECT_EQ(MenuWindowCount(), 0);
    // The keys went to the menu, not to the focused window; it heard the loop start and end.
    EXPECT_EQ(TheTarget().Log, (std::vector<std::string>{"enter 1", "exit 1"}));

    TheTarget().Log.clear();
    {
        Script s({[&] {
            // The pop-up belongs to the menu's window.
            const TPoint p = Center(MenuItemScreenRect(first));
            EXPECT_EQ(win::GetWindow(win::WindowFromPoint(p), win::GW_OWNER), target);
            screen_->Click(400, 400);
        }});
        menu.Popup(100, 80);
    }
    // Pumped before the log is read, so a press or release still waiting in the queue would be
    // seen.
    sys::ProcessMessages();
    EXPECT_TRUE(clicks_.empty());
    EXPECT_EQ(MenuWindowCount(), 0);
    // Neither the press nor its release reached the window under the pointer.
    EXPECT_EQ(TheTarget().Log, (std::vector<std::string>{"enter 1", "exit 1"}));
    // The window has its clicks again.
    screen_->Click(400, 400);
    sys::ProcessMessages();
    EXPECT_EQ(TheTarget().Log, (std::vector<std::string>{"enter 1", "exit 1", "ldown", "lup"}));
}

TEST_F(Menus, TheLoopReportsHowItEnded) {
    TPopupMenu menu(&owner_);
    TMenuItem* first = Add(menu.Items(), "First");
    TMenuItem* sub = Add(menu.Items(), "Sub");
    Add(sub, "Inner");
    // BarNavigation lets Left and Right at the top level end the loop with mtPrevMenu or
    // mtNextMenu, and SelectFirst opens the menu with its first item selected, so that Return
    // picks it straight away.
    TMenuTrackOptions bar;
    bar.BarNavigation = true;
    bar.SelectFirst = true;
    TMenuTrackResult r;
    {
        Script s({[&] { screen_->Key(win::VK_LEFT); }});
        r = TrackMenuItems(menu.Items(), 10, 10, bar);
    }
    EXPECT_EQ(r.End, mtPrevMenu);
    {
        // Right opens a sub-menu where there is one; else it moves on to the next menu.
        Script s({[&] { screen_->Key(win::VK_UP); }, [&] { screen_->Key(win::VK_RIGHT); },
                  [&] {
                      EXPECT_FALSE(MenuItemScreenRect(sub->Items(0)).IsEmpty());
                      screen_->Key(win::VK_LEFT);
                  },
                  [&] {
                      EXPECT_TRUE(MenuItemScreenRect(sub->Items(0)).IsEmpty());
                      screen_->Key(win::VK_UP);
                  },
                  [&] { screen_->Key(win::VK_RIGHT); }});
        // The selection goes from First round to Sub with Up, Right opens the sub-menu, Left
        // closes that alone, Up returns to First, and Right there ends the loop because First has
        // nothing to open.
        r = TrackMenuItems(menu.Items(), 10, 10, bar);
    }
    EXPECT_EQ(r.End, mtNextMenu);
    {
        Script s({[&] { screen_->Click(500, 300, win::MouseButton::Right); }});
        r = TrackMenuItems(menu.Items(), 10, 10);
    }
    EXPECT_EQ(r.End, mtClickOutside);
    // The place of the press is handed back in screen coordinates, so the caller can tell what was
    // clicked.
    EXPECT_EQ(r.Point, Point(500, 300));
    {
        Script s({[&] { screen_->Key(win::VK_RETURN); }});
        r = TrackMenuItems(menu.Items(), 10, 10, bar);
    }
    EXPECT_EQ(r.End, mtChosen);
    EXPECT_EQ(r.Item, first);
    EXPECT_TRUE(clicks_.empty()); // the caller clicks
    // A list with nothing to show shows nothing.
    first->SetVisible(false);
    sub->SetVisible(false);
    // No script is needed: with both items hidden, the call returns without waiting for input.
    r = TrackMenuItems(menu.Items(), 10, 10);
    EXPECT_EQ(r.End, mtCancelled);
}

// Once the activation moves on while a menu is open, to another window or to another program,
// the menu closes without running anything: the loop never holds the input for a menu the user
// no longer looks at.
TEST_F(Menus, TheMenuClosesWhenTheActivationMovesOn) {
    win::HWND other = MakeTarget(500, 0, 200, 200);
    // Made second, so it holds the focus. The two windows do not overlap: this one ends at x = 400
    // and the other starts at 500.
    win::HWND target = MakeTarget(0, 0, 400, 400);
    TPopupMenu menu(&owner_);
    menu.SetWindowHandle(target);
    TMenuItem* first = Add(menu.Items(), "First");
    const std::function<void()> moves[] = {
        [&] { win::SetActiveWindow(other); },
        [] { win::detail::Activate(nullptr, win::WA_INACTIVE); },
    };
    for (const auto& move : moves) {
        // The round before left the activation elsewhere, so each round has to bring it back
        // first.
        win::SetActiveWindow(target);
        ASSERT_EQ(win::GetActiveWindow(), target);
        TheTarget().Log.clear();
        {
            // Hovered first: the menu window itself never counts as the activation moving.
            Script s({[&] { MoveTo(MenuItemScreenRect(first)); }, move});
            menu.Popup(100, 80);
        }
        EXPECT_FALSE(MenuLoopRunning());
        EXPECT_EQ(MenuWindowCount(), 0);
        EXPECT_EQ(win::GetCapture(), nullptr);
        EXPECT_TRUE(clicks_.empty());
        EXPECT_EQ(TheTarget().Log, (std::vector<std::string>{"enter 1", "exit 1"}));
    }
}

TEST_F(Menus, KeyboardNavigationAndSubMenus) {
    TPopupMenu menu(&owner_);
    Add(menu.Items(), "&New");
    Add(menu.Items(), "&Disabled")->SetEnabled(false);
    Add(menu.Items(), "-");
    TMenuItem* recent = Add(menu.Items(), "&Recent");
    TMenuItem* one = Add(recent, "&One");
    TMenuItem* two = Add(recent, "&Two");
    Add(menu.Items(), "E&xit");
    // Down skips the disabled item and the separator; Right opens the sub-menu at its first
    // item; Escape closes only the sub-menu.
    Script s({[&] { screen_->Key(win::VK_DOWN); }, [&] { screen_->Key(win::VK_DOWN); },
              [&] { screen_->Key(win::VK_RIGHT); },
              [&] {
                  EXPECT_EQ(MenuWindowCount(), 2);
                  // The sub-menu opens beside its item, its first item level with it.
                  const TRect parent = MenuItemScreenRect(recent), first = MenuItemScreenRect(one);
                  // Lining up the items, not the windows, means the sub-menu's window starts above
                  // its parent item by the width of its own edge.
                  EXPECT_EQ(first.Top, parent.Top);
                  EXPECT_GE(first.Left, parent.Right);
                  screen_->Key(win::VK_ESCAPE);
              },
              [&] {
                  EXPECT_EQ(MenuWindowCount(), 1);
                  screen_->Key(win::VK_DOWN); // Exit
              },
              [&] { screen_->Key(win::VK_UP); }, [&] { screen_->Key(win::VK_RETURN); },
              [&] { screen_->Key(win::VK_DOWN); }, [&] { screen_->Key(win::VK_RETURN); }});
    // Nothing is selected at first. Down goes to New, then to Recent; Right opens and Escape
    // closes the sub-menu; Down reaches Exit and Up comes back to Recent. Return then opens the
    // sub-menu again at One, Down moves to Two, and Return runs it.
    menu.Popup(200, 100);
    EXPECT_EQ(clicks_, std::vector<std::string>{"Two"});

    // Accelerators: a letter opens a sub-menu or runs an item; a disabled item's letter does
    // nothing.
    clicks_.clear();
    // The D of the disabled item leaves the menu open, R opens Recent and T runs Two. The first
    // script is still alive and allows this menu three idle ticks of its own, so the steps here
    // must stay few.
    Script s2({[&] { screen_->Key('D'); }, [&] { screen_->Key('R'); }, [&] { screen_->Key('T'); }});
    menu.Popup(200, 100);
    EXPECT_EQ(clicks_, std::vector<std::string>{"Two"});
    (void)two;
}

TEST_F(Menus, PointerOpensSubMenusAndRunsItems) {
    TPopupMenu menu(&owner_);
    TMenuItem* open = Add(menu.Items(), "Open");
    TMenuItem* recent = Add(menu.Items(), "Recent");
    TMenuItem* off = Add(menu.Items(), "Off");
    off->SetEnabled(false);
    TMenuItem* one = Add(recent, "One");
    TMenuItem* two = Add(recent, "Two");
    Script s({[&] { MoveTo(MenuItemScreenRect(recent)); },
              [&] {
                  EXPECT_EQ(MenuWindowCount(), 2);
                  MoveTo(MenuItemScreenRect(open)); // another item closes it
              },
              [&] {
                  EXPECT_EQ(MenuWindowCount(), 1);
                  ClickAt(MenuItemScreenRect(off)); // a disabled item stays open
              },
              [&] {
                  EXPECT_EQ(MenuWindowCount(), 1);
                  ClickAt(MenuItemScreenRect(recent)); // a click opens it too
              },
              [&] {
                  EXPECT_FALSE(MenuItemScreenRect(one).IsEmpty());
                  ClickAt(MenuItemScreenRect(two));
              }});
    menu.Popup(50, 50);
    // Off and Recent were clicked too and both have handlers, so a single entry shows that neither
    // of them ran.
    EXPECT_EQ(clicks_, std::vector<std::string>{"Two"});
}

TEST_F(Menus, OwnerDrawnItemsGetTheirState) {
    TPopupMenu menu(&owner_);
    menu.SetOwnerDraw(true);
    TMenuItem* a = Add(menu.Items(), "Alpha");
    TMenuItem* b = Add(menu.Items(), "Beta");
    TMenuItem* c = Add(menu.Items(), "Gamma");
    c->SetEnabled(false);
    c->SetChecked(true);
    c->SetDefault(true);
    std::map<std::string, std::vector<bool>> drawn;
    TOwnerDrawState gammaState;
    for (TMenuItem* item : {a, b}) {
        // Width and height come in with the menu's own measure and go out with the handler's. The
        // later checks for 150 and 30 show that the menu lays out and draws with the changed
        // values.
        item->OnMeasureItem = [](TObject*, TCanvas* canvas, int& w, int& h) {
            EXPECT_GT(w, 0);
            EXPECT_EQ(canvas->Font()->Name(), "Tahoma");
            w = 150;
            h = 30;
        };
        // item is captured by value, as the loop variable changes with each round, while drawn is
        // shared by both handlers.
        item->OnDrawItem = [&drawn, item](TObject* sender, TCanvas* canvas, const TRect& r,
                                          bool selected) {
            EXPECT_EQ(sender, item);
            EXPECT_EQ(r.Height(), 30);
            EXPECT_EQ(r.Width(), 150);
            // The canvas draws on the pop-up window itself, which a skin may frame.
            char cls[64] = "";
            win::GetClassName(win::WindowFromDC(canvas->Handle()), cls, sizeof cls);
            EXPECT_STREQ(cls, "TPopupMenuWindow");
            canvas->Brush()->SetColor(selected ? clRed : clWhite);
            canvas->FillRect(r);
            drawn[StripHotkey(item->Caption())].push_back(selected);
        };
    }
    // This handler is given the full set of states, where OnDrawItem gets just the selected flag.
    c->OnAdvancedDrawItem = [&](TObject*, TCanvas*, const TRect&, TOwnerDrawState state) {
        gammaState = state;
    };
    Script s({[&] { MoveTo(MenuItemScreenRect(b)); },
              [&] {
                  const TRect rb = MenuItemScreenRect(b);
                  EXPECT_EQ(rb.Height(), 30);
                  // What the handler drew is what the screen shows.
                  EXPECT_EQ(screen_->Pixel(rb.Left + 5, rb.Top + 5), win::RGB(255, 0, 0));
                  // Five pixels above Beta lies inside Alpha, which is 30 high and not selected,
                  // so it shows the white its handler painted.
                  EXPECT_EQ(screen_->Pixel(rb.Left + 5, rb.Top - 5), win::RGB(255, 255, 255));
                  screen_->Key(win::VK_ESCAPE);
              }});
    menu.Popup(100, 100);
    ASSERT_FALSE(drawn["Beta"].empty());
    // An item may be drawn several times, before and after the pointer reaches it, so the last
    // entry is the one that counts.
    EXPECT_TRUE(drawn["Beta"].back());
    EXPECT_FALSE(drawn["Alpha"].back());
    // A disabled item carries both odDisabled and odGrayed. There is no selected state, since the
    // pointer rests on Beta.
    EXPECT_EQ(gammaState, (TOwnerDrawState{odDisabled, odGrayed, odChecked, odDefault}));
}

TEST_F(Menus, PopupsStayOnTheWorkArea) {
    // Leaves the bottom 40 rows of the 600 out, so a menu kept merely on the screen would fail the
    // check against 560.
    screen_->SetWorkArea(win::RECT{0, 0, 800, 560});
    TPopupMenu menu(&owner_);
    TMenuItem* first = Add(menu.Items(), "First item");
    Add(menu.Items(), "Second item");
    // A flip means that the window lies on the other side of the point, with its right or bottom
    // edge there instead of its left or top.
    struct Case {
        int x, y;
        bool flipX, flipY;
    };
    // At x = 790 just 10 columns are left, too few for the menu, so its right edge goes to 790. At
    // y = 550 just 10 rows are left above 560, so its bottom edge goes to 550. The last case flips
    // both ways.
    for (const Case& c : {Case{100, 100, false, false}, Case{790, 100, true, false},
                          Case{100, 550, false, true}, Case{799, 559, true, true}}) {
        TRect window;
        Script s({[&] {
            const TRect r = MenuItemScreenRect(first);
            win::RECT w;
            // The item's own rectangle lies inside the window's edge, so the frame is asked of the
            // window found under the item's corner.
            win::GetWindowRect(win::WindowFromPoint(win::POINT{r.Left, r.Top}), &w);
            window = ToTRect(w);
            screen_->Key(win::VK_ESCAPE);
        }});
        menu.Popup(c.x, c.y);
        EXPECT_EQ(c.flipX ? window.Right : window.Left, c.x) << c.x << "," << c.y;
        EXPECT_EQ(c.flipY ? window.Bottom : window.Top, c.y) << c.x << "," << c.y;
        EXPECT_LE(window.Bottom, 560);
    }
}

TEST_F(Menus, ChangesWhileOpen) {
    TPopupMenu menu(&owner_);
    TMenuItem* a = Add(menu.Items(), "Short");
    TMenuItem* b = Add(menu.Items(), "Other");
    // Kept outside the script because the first step writes it and the second compares with it.
    int width = 0;
    // A caption that changes while the menu shows widens its window.
    Script s({[&] {
                  width = MenuItemScreenRect(a).Width();
                  // The new width is checked in the next step, once the loop has had its turn to
                  // deal with the change.
                  a->SetCaption("A much longer caption than before");
              },
              [&] {
                  EXPECT_GT(MenuItemScreenRect(a).Width(), width);
                  // An item freed while the menu shows closes the menu.
                  delete b;
              }});
    menu.Popup(100, 100);
    EXPECT_FALSE(MenuLoopRunning());
    EXPECT_EQ(MenuWindowCount(), 0);
    EXPECT_TRUE(clicks_.empty());
}

TEST_F(Menus, AHandlerThatRaisesLeavesNoMenuBehind) {
    TPopupMenu menu(&owner_);
    menu.SetOwnerDraw(true);
    TMenuItem* item = Add(menu.Items(), "Item");
    // Raises when the item is drawn selected, so the menu opens normally and the error comes up
    // once the pointer is over the item and the loop is running.
    item->OnDrawItem = [](TObject*, TCanvas*, const TRect&, bool selected) {
        if (selected)
            throw EMenuError("drawing failed");
    };
    {
        Script s({[&] { MoveTo(MenuItemScreenRect(item)); }});
        // The exception passes out through Popup to the caller, and the checks below show that the
        // window, the loop and the capture are gone by then.
        EXPECT_THROW(menu.Popup(100, 100), EMenuError);
    }
    EXPECT_FALSE(MenuLoopRunning());
    EXPECT_EQ(MenuWindowCount(), 0);
    EXPECT_EQ(win::GetCapture(), nullptr);
    // The next pop-up works.
    item->OnDrawItem = nullptr;
    Script s({[&] { ClickAt(MenuItemScreenRect(item)); }});
    menu.Popup(100, 100);
    EXPECT_EQ(clicks_, std::vector<std::string>{"Item"});
}

TEST_F(Menus, RendersAMenuWithASubMenuOpen) {
    // Declared ahead of the menu that uses it, so it is destroyed after it.
    TImageList images(nullptr);
    // Paints a disc on fuchsia and adds it with fuchsia as the mask colour, so the corners around
    // the disc are see-through. The index AddMasked returns is what SetImageIndex needs.
    auto picture = [&](TColor fill, TColor ink) {
        TBitmap bmp(16, 16);
        bmp.Canvas()->Brush()->SetColor(clFuchsia);
        bmp.Canvas()->FillRect(Rect(0, 0, 16, 16));
        bmp.Canvas()->Brush()->SetColor(fill);
        bmp.Canvas()->Pen()->SetColor(ink);
        bmp.Canvas()->Ellipse(1, 1, 15, 15);
        return images.AddMasked(&bmp, clFuchsia);
    };
    TPopupMenu menu(&owner_);
    menu.SetImages(&images);
    TMenuItem* play = Add(menu.Items(), "&Play...", win::VK_RETURN);
    play->SetImageIndex(picture(clLime, clGreen));
    play->SetDefault(true);
    Add(menu.Items(), "&Find Target...");
    Add(menu.Items(), "Copy URL...", ShortCut('C', {ssCtrl}))->SetChecked(true);
    Add(menu.Items(), "-");
    TMenuItem* pause = Add(menu.Items(), "Pause Selected", ShortCut(win::VK_PAUSE, {}));
    pause->SetEnabled(false);
    pause->SetImageIndex(picture(clYellow, clOlive));
    TMenuItem* more = Add(menu.Items(), "More");
    Add(more, "Resume All")->SetImageIndex(picture(clSkyBlue, clNavy));
    TMenuItem* checked = Add(more, "Checked with an image");
    checked->SetImageIndex(picture(clRed, clMaroon));
    checked->SetChecked(true);
    Add(more, "Clear List", ShortCut(win::VK_DELETE, {ssShift}));
    TMenuItem* inner = nullptr;
    Script s({[&] { MoveTo(MenuItemScreenRect(more)); },
              [&] {
                  // Index 2 is "Clear List", the third item of the sub-menu; inner is set here and
                  // used again by the next step.
                  inner = more->Items(2);
                  MoveTo(MenuItemScreenRect(inner));
              },
              [&] {
                  const TRect r = MenuItemScreenRect(inner);
                  // Two pixels in from the corner there is background and no text, so the plain
                  // highlight colour must show there.
                  EXPECT_EQ(screen_->Pixel(r.Left + 2, r.Top + 2),
                            win::GetSysColor(win::COLOR_HIGHLIGHT));
                  EXPECT_TRUE(screen_->SavePng("menus_demo.png"));
                  // Closes the sub-menu alone; the last step's Escape closes the menu itself and
                  // lets Popup return.
                  screen_->Key(win::VK_ESCAPE);
              },
              [&] { screen_->Key(win::VK_ESCAPE); }});
    menu.Popup(40, 30);
    EXPECT_TRUE(clicks_.empty());
}

} // namespace
