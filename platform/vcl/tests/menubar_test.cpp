// A form's menu bar on the headless screen: the room it takes from the client area, what it
// shows, and its menus opened by the pointer, by Alt and a letter, and by Alt or F10 alone.
#include "formtest.h"

#include "platform/gdi/gdi.h"

#include <cairo.h>

using namespace formtest;
using namespace win;

namespace {

TPoint Center(const TRect& r) {
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// The screen's pixels as they are now, read without composing the screen again each time.
class Snapshot {
public:
    explicit Snapshot(headless::Screen& screen) : surface_(screen.Compose()) {}
    COLORREF operator()(int x, int y) const {
        const auto* row = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_));
        const uint32_t p = row[x];
        return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
    }

private:
    cairo_surface_t* surface_;
};

// Text is drawn smoothed: its pixels come near its colour.
bool Near(COLORREF a, COLORREF b) {
    auto close = [](int x, int y) { return x - y < 40 && y - x < 40; };
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
           close(GetBValue(a), GetBValue(b));
}

class MenuBar : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        form = MakeForm(100, 100, 400, 300);
        form->SetCaption("Menus");
        panel = new TTestPanel(form);
        panel->SetParent(form);
        panel->SetAlign(alClient);
        menu = new TMainMenu(form);
        file = Add(menu->Items(), "&File");
        open = Add(file, "&Open", ShortCut('O', {ssCtrl}));
        Add(file, "-");
        Add(file, "E&xit");
        edit = Add(menu->Items(), "&Edit");
        copy = Add(edit, "&Copy");
        Add(edit, "&Paste");
        view = Add(menu->Items(), "&View");
        Add(view, "&Status bar");
        view->SetEnabled(false);
        go = Add(menu->Items(), "&Go");
        help = Add(menu->Items(), "&Help");
        about = Add(help, "&About");
        form->SetMenu(menu);
        form->Show();
        Drain();
        clicks.clear();
    }

    // An item whose click is written down; it runs once every menu is gone.
    TMenuItem* Add(TMenuItem* parent, const std::string& caption, TShortCut key = 0) {
        auto* item = new TMenuItem(form);
        item->SetCaption(caption);
        item->SetShortCut(key);
        item->OnClick = [this, item](TObject*) {
            clicks.push_back(StripHotkey(item->Caption()));
            EXPECT_FALSE(MenuLoopRunning());
        };
        parent->Add(item);
        return item;
    }

    void Click(const TRect& r) {
        const TPoint p = Center(r);
        screen_->Click(p.X, p.Y);
    }
    TRect Bar(TMenuItem* item) { return form->MenuBarItemRect(item); }
    bool Shown(TMenuItem* item) { return !MenuItemScreenRect(item).IsEmpty(); }
    HWND Wnd() { return form->WindowHandle(); }
    LRESULT HitTest(POINT p) { return SendMessage(Wnd(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)); }

    TForm* form = nullptr;
    TTestPanel* panel = nullptr;
    TMainMenu* menu = nullptr;
    TMenuItem *file, *open, *edit, *copy, *view, *go, *help, *about;
    std::vector<std::string> clicks;
};

} // namespace

TEST_F(MenuBar, TakesItsRowFromTheClientAreaWhileItShows) {
    const int row = GetSystemMetrics(SM_CYMENU);
    const int withBar = form->ClientHeight();
    const int height = form->Height();
    // The bar lies right above the client area.
    EXPECT_EQ(HitTest(At(form, 5, -1)), HTMENU);
    EXPECT_EQ(HitTest(At(form, 5, -row)), HTMENU);
    EXPECT_NE(HitTest(At(form, 5, -row - 1)), HTMENU);
    EXPECT_EQ(HitTest(At(form, 5, 0)), HTCLIENT);
    EXPECT_EQ(Bar(file).Bottom, At(form, 0, 0).y);

    // Cleared, turned off (as a frame that shows the menu itself does) or freed, it gives the
    // row back; the window keeps its size and the client-aligned panel follows.
    const std::function<void()> away[] = {
        [&] { form->SetMenu(nullptr); },
        [&] { form->SetMenuBarVisible(false); },
        [&] {
            delete menu;
            menu = nullptr;
        },
    };
    for (const auto& takeAway : away) {
        takeAway();
        Drain();
        EXPECT_EQ(form->ClientHeight(), withBar + row);
        EXPECT_EQ(form->Height(), height);
        EXPECT_EQ(panel->Height(), withBar + row);
        EXPECT_EQ(HitTest(At(form, 5, 1)), HTCLIENT);
        EXPECT_TRUE(Bar(file).IsEmpty());
        if (!menu)
            break;
        form->SetMenuBarVisible(true);
        form->SetMenu(menu);
        Drain();
        EXPECT_EQ(form->ClientHeight(), withBar);
        EXPECT_EQ(panel->Height(), withBar);
    }
}

TEST_F(MenuBar, WithTheBarOffTheShortcutsStillWorkButAltOpensNothing) {
    form->SetMenuBarVisible(false);
    Drain();
    screen_->KeyDown(VK_CONTROL);
    screen_->Key('O');
    screen_->KeyUp(VK_CONTROL);
    screen_->KeyDown(VK_MENU);
    screen_->Key('F');
    screen_->KeyUp(VK_MENU);
    screen_->Key(VK_F10);
    Drain();
    EXPECT_EQ(clicks, std::vector<std::string>{"Open"});
    EXPECT_FALSE(MenuLoopRunning());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenuBar, AFormBuiltWithAMenuGetsTheClientSizeItAskedFor) {
    class TMenuForm : public TForm {
    public:
        explicit TMenuForm(TComponent* AOwner) : TForm(AOwner) {
            auto* m = new TMainMenu(this);
            auto* item = new TMenuItem(this);
            item->SetCaption("&File");
            m->Items()->Add(item);
            SetMenu(m);
            SetClientSize(360, 240);
        }
    };
    auto* f = NewForm<TMenuForm>(Application);
    EXPECT_EQ(f->ClientHeight(), 240);
    f->Show();
    Drain();
    EXPECT_EQ(f->ClientWidth(), 360);
    EXPECT_EQ(f->ClientHeight(), 240);
}

TEST_F(MenuBar, ItemsWrapOntoMoreRowsInANarrowWindow) {
    const int row = GetSystemMetrics(SM_CYMENU);
    const int oneRow = form->ClientHeight();
    form->SetWidth(120);
    Drain();
    const int rows = (oneRow - form->ClientHeight()) / row + 1;
    EXPECT_GT(rows, 1);
    EXPECT_EQ(form->ClientHeight(), oneRow - (rows - 1) * row);
    EXPECT_EQ(Bar(file).Top, Bar(help).Top - (rows - 1) * row);
    EXPECT_EQ(Bar(help).Bottom, At(form, 0, 0).y);
    form->SetWidth(400);
    Drain();
    EXPECT_EQ(form->ClientHeight(), oneRow);
}

TEST_F(MenuBar, ShowsTheVisibleItemsAndFollowsTheirChanges) {
    const int row = GetSystemMetrics(SM_CYMENU);
    const COLORREF menuColour = GetSysColor(COLOR_MENU);
    const TRect f = Bar(file), e = Bar(edit), v = Bar(view), h = Bar(help);
    EXPECT_EQ(f.Left, At(form, 0, 0).x);
    EXPECT_EQ(e.Left, f.Right);
    EXPECT_EQ(f.Height(), row);
    // The bar is in the menu colour where no item is; a caption's text is drawn in the menu
    // text colour, a disabled one's in grey, each with its accelerator underlined.
    auto count = [&](const TRect& r, COLORREF c) {
        const Snapshot shot(*screen_);
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                n += Near(shot(x, y), c);
        return n;
    };
    auto underlined = [&](const TRect& r, COLORREF c) {
        const Snapshot shot(*screen_);
        for (int y = r.Top + r.Height() / 2; y < r.Bottom; ++y) {
            int run = 0;
            for (int x = r.Left; x < r.Right; ++x) {
                run = shot(x, y) == c ? run + 1 : 0;
                if (run >= 4)
                    return true;
            }
        }
        return false;
    };
    EXPECT_EQ(screen_->Pixel(h.Right + 20, h.Top + 3), menuColour);
    EXPECT_GT(count(f, GetSysColor(COLOR_MENUTEXT)), 10);
    EXPECT_EQ(count(v, GetSysColor(COLOR_MENUTEXT)), 0);
    EXPECT_GT(count(v, GetSysColor(COLOR_GRAYTEXT)), 10);
    EXPECT_TRUE(underlined(f, GetSysColor(COLOR_MENUTEXT)));
    EXPECT_TRUE(underlined(v, GetSysColor(COLOR_GRAYTEXT)));

    // A hidden item leaves the bar and the next takes its place; a longer caption moves the
    // items after it; enabling repaints the item.
    edit->SetVisible(false);
    Drain();
    EXPECT_TRUE(Bar(edit).IsEmpty());
    EXPECT_EQ(Bar(view).Left, e.Left);
    edit->SetVisible(true);
    edit->SetCaption("&Edit the list");
    view->SetEnabled(true);
    Drain();
    EXPECT_GT(Bar(edit).Width(), e.Width());
    EXPECT_EQ(Bar(view).Left, Bar(edit).Right);
    EXPECT_GT(count(Bar(view), GetSysColor(COLOR_MENUTEXT)), 10);

    // Where the items need two rows, hiding some gives a row back and showing them takes it
    // again; a new item takes its place at the end.
    form->SetWidth(140);
    Drain();
    const int twoRows = form->ClientHeight();
    ASSERT_GT(Bar(help).Top, Bar(file).Top);
    edit->SetVisible(false);
    view->SetVisible(false);
    Drain();
    ASSERT_EQ(Bar(help).Top, Bar(file).Top);
    EXPECT_EQ(form->ClientHeight(), twoRows + row);
    edit->SetVisible(true);
    Drain();
    EXPECT_EQ(form->ClientHeight(), twoRows);
    TMenuItem* extra = Add(menu->Items(), "E&xtra");
    Drain();
    EXPECT_FALSE(Bar(extra).IsEmpty());
    EXPECT_GE(Bar(extra).Top, Bar(help).Top);
    // Changes deeper down do not touch the bar.
    about->SetCaption("&About this program");
    Drain();
    EXPECT_EQ(form->ClientHeight(), twoRows);
}

TEST_F(MenuBar, AClickOpensTheMenuUnderTheItemAndAClickThereRunsTheEntry) {
    const TRect f = Bar(file);
    const COLORREF menuColour = GetSysColor(COLOR_MENU);
    EXPECT_EQ(screen_->Pixel(f.Left, f.Top), menuColour);
    Script s({[&] {
        // The menu hangs from the item's bottom-left corner; the item shows pressed.
        const RECT w = [&] {
            RECT r{};
            GetWindowRect(WindowFromPoint(Center(MenuItemScreenRect(open))), &r);
            return r;
        }();
        EXPECT_EQ(w.left, f.Left);
        EXPECT_EQ(w.top, f.Bottom);
        EXPECT_EQ(screen_->Pixel(f.Left, f.Top), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(screen_->Pixel(f.Right - 1, f.Bottom - 1), GetSysColor(COLOR_BTNHIGHLIGHT));
        Click(MenuItemScreenRect(open));
    }});
    Click(f);
    Drain();
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(clicks, std::vector<std::string>{"Open"});
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(screen_->Pixel(f.Left, f.Top), menuColour);

    // A disabled item opens nothing; an item without sub-items runs on its click.
    Click(Bar(view));
    Drain();
    EXPECT_FALSE(MenuLoopRunning());
    Click(Bar(go));
    Drain();
    EXPECT_EQ(clicks, (std::vector<std::string>{"Open", "Go"}));
    // Released away from it, it does not run.
    const TPoint p = Center(Bar(go));
    screen_->Press(p.X, p.Y);
    screen_->Release(p.X, p.Y + 60);
    Drain();
    EXPECT_EQ(clicks, (std::vector<std::string>{"Open", "Go"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenuBar, ArrowsAndClicksOnTheBarMoveFromMenuToMenu) {
    // Right and Left go to the neighbours that have a menu to show (round the ends), each
    // opened with its first item selected; Enter runs it.
    {
        Script s({[&] { screen_->Key(VK_RIGHT); },
                  [&] {
                      EXPECT_TRUE(Shown(copy));
                      EXPECT_FALSE(Shown(open));
                      screen_->Key(VK_RIGHT); // past the disabled item and the one without a menu
                  },
                  [&] {
                      EXPECT_TRUE(Shown(about));
                      screen_->Key(VK_RIGHT);
                  },
                  [&] {
                      EXPECT_TRUE(Shown(open));
                      screen_->Key(VK_LEFT);
                  },
                  [&] {
                      EXPECT_TRUE(Shown(about));
                      screen_->Key(VK_LEFT);
                  },
                  [&] {
                      EXPECT_TRUE(Shown(copy));
                      screen_->Key(VK_RETURN);
                  }});
        Click(Bar(file));
        Drain();
        EXPECT_TRUE(s.Done());
    }
    EXPECT_EQ(clicks, std::vector<std::string>{"Copy"});

    // A click on another item of the bar opens its menu; on the open one it closes it.
    clicks.clear();
    Script s2(
        {[&] { Click(Bar(help)); },
         [&] {
             EXPECT_TRUE(Shown(about));
             EXPECT_FALSE(Shown(open));
             EXPECT_EQ(screen_->Pixel(Bar(help).Left, Bar(help).Top), GetSysColor(COLOR_BTNSHADOW));
             EXPECT_EQ(screen_->Pixel(Bar(file).Left, Bar(file).Top), GetSysColor(COLOR_MENU));
             Click(Bar(help));
         }});
    Click(Bar(file));
    Drain();
    EXPECT_TRUE(s2.Done());
    EXPECT_FALSE(MenuLoopRunning());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(MenuBar, AltAndAnAcceleratorOpenThatMenuAtItsFirstItem) {
    Script s({[&] {
                  EXPECT_TRUE(Shown(copy));
                  screen_->Key(VK_DOWN);
              },
              [&] { screen_->Key(VK_RETURN); }});
    screen_->KeyDown(VK_MENU);
    screen_->Key('E');
    screen_->KeyUp(VK_MENU);
    Drain();
    EXPECT_TRUE(s.Done());
    EXPECT_EQ(clicks, std::vector<std::string>{"Paste"});

    // An item without sub-items runs; a disabled one does nothing.
    for (UINT key : {UINT('V'), UINT('G')}) {
        screen_->KeyDown(VK_MENU);
        screen_->Key(key);
        screen_->KeyUp(VK_MENU);
    }
    Drain();
    EXPECT_EQ(clicks, (std::vector<std::string>{"Paste", "Go"}));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MenuBar, AltOrF10AloneSelectTheBarFromTheKeyboard) {
    const COLORREF raised = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The first item shows raised; Right moves on, Down opens the menu at its first item.
    {
        Script s({[&] {
                      EXPECT_FALSE(MenuLoopRunning());
                      EXPECT_EQ(screen_->Pixel(Bar(file).Left, Bar(file).Top), raised);
                      screen_->Key(VK_RIGHT);
                  },
                  [&] {
                      EXPECT_EQ(screen_->Pixel(Bar(edit).Left, Bar(edit).Top), raised);
                      EXPECT_EQ(screen_->Pixel(Bar(file).Left, Bar(file).Top),
                                GetSysColor(COLOR_MENU));
                      screen_->Key(VK_DOWN);
                  },
                  [&] {
                      EXPECT_TRUE(Shown(copy));
                      screen_->Key(VK_RETURN);
                  }});
        screen_->Key(VK_MENU);
        Drain();
        EXPECT_TRUE(s.Done());
    }
    EXPECT_EQ(clicks, std::vector<std::string>{"Copy"});

    // F10, then a letter opens that item's menu; Escape closes it.
    clicks.clear();
    {
        Script s2({[&] { screen_->Key('H'); },
                   [&] {
                       EXPECT_TRUE(Shown(about));
                       screen_->Key(VK_ESCAPE);
                   }});
        screen_->Key(VK_F10);
        Drain();
        EXPECT_TRUE(s2.Done());
    }
    EXPECT_FALSE(MenuLoopRunning());

    // Escape, or Alt again, leaves the bar; Alt's release does not select it anew.
    for (UINT leave : {UINT(VK_ESCAPE), UINT(VK_MENU)}) {
        Script s3({[&] {
            EXPECT_EQ(GetCapture(), Wnd());
            screen_->Key(leave);
        }});
        screen_->Key(VK_MENU);
        Drain();
        EXPECT_TRUE(s3.Done());
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(screen_->Pixel(Bar(file).Left, Bar(file).Top), GetSysColor(COLOR_MENU));
    }

    // Alt held while another key goes down is no menu key.
    screen_->KeyDown(VK_MENU);
    screen_->Key(VK_SHIFT);
    screen_->KeyUp(VK_MENU);
    Drain();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(clicks.empty());
}
