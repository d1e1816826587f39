/*
 * Puts a skinned frame round a host form by being a panel that fills it, with its own title bar
 * and menu bar as children, while the platform caption is stripped from the host window. Attach
 * takes the host's window procedure over and Detach gives it back; in between, FormWndProc sees
 * the host's messages first, sizes the non-client area and paints the border. SetUIStyle is the
 * hub for looks: it turns a skin or a built-in theme into colours and border widths, hands the
 * style on and forces the host to recompute its frame. FAttached and FDestroying gate these paths,
 * so a frame that took no host, or is going, only passes messages on or does nothing.
 */
#include "skin/kvoform.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/win/win.h"
#include "skin/kvoimagepanel.h"
#include "skin/kvomainmenu.h"
#include "skin/kvomenu.h"
#include "skin/kvopublic.h"

#include <algorithm>

using namespace vcl;

namespace skin {

namespace {

// Moves, resizes, restacks and activates nothing, so the zeros passed for position and size are
// ignored. Its one effect is to make the system send WM_NCCALCSIZE again, which is how a changed
// window style or border width takes hold.
constexpr UINT kFrameChanged = win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER |
                               win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED;
// The class library's notification of a child's WM_PARENTNOTIFY.
constexpr UINT kParentNotify = CN_BASE + 0x0210;
constexpr TColor kDisabledText = 0x808080;

int FrameOrDefault(int Value) {
    // A measured border outside 0..12 is not believed and becomes 4: 8 stays 8, while 20 or -3
    // gives 4.
    return Value < 0 || Value > 12 ? 4 : Value;
}

// Text centred on one line in Rect, "&" marking the accelerator.
void CentredText(TCanvas* Canvas, const std::string& Text, const TRect& Rect) {
    win::RECT r{Rect.Left, Rect.Top, Rect.Right, Rect.Bottom};
    win::DrawText(Canvas->Handle(), Text.c_str(), static_cast<int>(Text.size()), &r,
                  win::DT_SINGLELINE | win::DT_VCENTER | win::DT_CENTER);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TkvoMenuBar

void TkvoMenuBar::Dispatch(TMessage& Message) {
    // Bit 29 of LParam is set while Alt is held, and such a key goes straight to the toolbar.
    // Without the test below, typing a plain "f" in an edit could open a menu captioned "&File".
    if (Message.Msg == CM_DIALOGCHAR && !(Message.LParam & (LPARAM{1} << 29))) {
        // Without Alt a letter opens a menu only while one of the bar's menus is being used.
        bool navigating = false;
        // The mark 888 is set by MenuBarCustomDrawButton on a button it draws hot or selected, and
        // cleared when the button is next drawn normally, so it tells what the bar last showed.
        for (int i = 0; i < ButtonCount(); ++i)
            navigating |= Buttons(i)->Tag() == 888;
        if (!navigating)
            return;
    }
    TToolBar::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TkvoForm: taking the host over and giving it back

TkvoForm::TkvoForm(TComponent* AOwner)
    : TCustomPanel(AOwner), FBottomBitmap(std::make_unique<TBitmap>()),
      FAlive(std::make_shared<bool>(true)) {
    FBottomBitmap->SetPixelFormat(pf24bit);
    // Only an owner that is a form can be framed. With another owner the object stays an ordinary
    // panel, with FAttached false and no title bar.
    auto* host = dynamic_cast<TCustomForm*>(AOwner);
    if (!host)
        return;
    // One frame per host: a second one stays unattached. The search has to come before Attach,
    // which makes this frame a child of the host and would let it find itself.
    for (int i = 0; i < host->ControlCount(); ++i)
        if (dynamic_cast<TkvoForm*>(host->Controls(i)))
            return;
    Attach(host);
}

// The order matters. The frame is measured while the caption is still there, FAttached is set
// before SetUIStyle because that does nothing on a detached frame, and the window procedure is
// hooked last, when the members it uses are filled in.
void TkvoForm::Attach(TCustomForm* Host) {
    FForm = Host;
    FAttached = true;
    SetParent(Host);
    MeasureFrame();

    FDestroying = false;
    FTitleNeedRegion = FBottomNeedRegion = false;
    Host->SetBorderWidth(0);
    // Kept for Sizing: a host created maximized gets these bounds the first time it leaves that
    // state.
    FCreateBounds = Host->BoundsRect();
    FCreatedMaximized = Host->WindowState() == wsMaximized;

    FTitleBar = new TkvoTitleBar(this);
    FTitleBar->SetParent(this);
    FMenuBarColor = FMenuBarToColor = Color();
    FMenuBarHeight = 22;

    SetUIStyle(DeepBlue);
    FUIStyleAutoUpdateSub = false;
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    SetBorderStyle(bsNone);
    SetAlign(alClient);

    SetCaption(Host->Caption());
    // This returns early when the bar is visible already, without recording the wish, so
    // FTitleBarWanted is set by hand on the next line.
    SetTitleBarVisible(true);
    FTitleBarWanted = true;
    FTogglingTitleBar = false;
    // The text belongs in the title bar and the host; the panel's own caption is blanked so that
    // it does not serve as a second title.
    TCustomPanel::SetCaption(" ");

    // Read before the border style is changed below, since the choice of boxes depends on the
    // style the host came with.
    FOrgBorderStyle = Host->BorderStyle();
    // The title shows the boxes the host's own caption would: a dialog's border, and border
    // icons without them, have no minimise or maximise box (a minimised modal dialog would leave
    // its program waiting on a window nobody sees).
    const bool boxes = FOrgBorderStyle == bsSingle || FOrgBorderStyle == bsSizeable;
    const TBorderIcons icons = Host->BorderIcons();
    for (int i = 0; i < FTitleBar->Buttons()->Count(); ++i) {
        TkvoTitleBarButton* b = FTitleBar->Buttons()->Items(i);
        // With bsSizeable and only biMinimize among the icons, the minimise button stays and the
        // maximise button is hidden; with bsDialog both are hidden whatever the icons say.
        if ((b->ButtonType() == kvoMin && !(boxes && icons.Contains(biMinimize))) ||
            (b->ButtonType() == kvoMax && !(boxes && icons.Contains(biMaximize))))
            b->SetVisible(false);
    }
    if (FOrgBorderStyle == bsNone || FOrgBorderStyle == bsSingle || FOrgBorderStyle == bsToolWindow)
        Host->SetBorderStyle(bsDialog);

    // Fetched only now, because changing the border style can recreate the window and leave an
    // earlier handle stale.
    const win::HWND hwnd = Host->Handle();
    win::SetWindowLong(hwnd, win::GWL_STYLE,
                       win::GetWindowLong(hwnd, win::GWL_STYLE) &
                           ~static_cast<win::LONG>(win::WS_CAPTION));
    // The old procedure must be saved before it is replaced: FormWndProc forwards to it and Detach
    // restores it.
    FOldWindowProc = Host->WindowProc;
    Host->WindowProc = [this](TMessage& Message) { FormWndProc(Message); };
    // Has no owner, so its lifetime is the unique_ptr's alone and the destructor can end it before
    // anything else is taken down.
    FAppEvents = std::make_unique<TApplicationEvents>(nullptr);
    FAppEvents->OnMessage = [this](win::MSG& Msg, bool& Handled) { AppMessage(Msg, Handled); };
    win::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameChanged);
}

// FAlive goes false first, so that a FormWndProc call still on the stack, whose handler led here,
// sees it and leaves without touching a member. The application hook goes next, which keeps
// AppMessage from running on a half-destroyed frame.
TkvoForm::~TkvoForm() {
    *FAlive = false;
    FDestroying = true;
    FAppEvents.reset();
    // The member is cleared before the bar is freed, here and for the title bar, so that code
    // reached during the Free finds no bar instead of a dying one.
    if (FMenuBar) {
        TkvoMenuBar* bar = FMenuBar;
        FMenuBar = nullptr;
        bar->Free();
    }
    if (FTitleBar) {
        TkvoTitleBar* bar = FTitleBar;
        FTitleBar = nullptr;
        bar->Free();
    }
    // The removal notice (this frame's own) gives the host back its procedure.
    ReleaseReferences();
    // Does nothing when the removal notice has detached the frame already; otherwise this is the
    // last chance to unhook the host.
    Detach();
    // Done in the body rather than left to the base destructor, so that messages sent on the way
    // still meet this class's overrides with its members intact.
    DestroyControlsAndHandle();
}

// Reached from both Notification and the destructor. FAttached makes the second call a no-op,
// which matters because the first has already handed the procedure back.
void TkvoForm::Detach() {
    if (!FAttached)
        return;
    FAttached = false;
    // The menu may outlive the frame, so its pointer back is cut here.
    if (TkvoMainMenu* menu = MainMenu())
        menu->FFrame = nullptr;
    FDestroying = true;
    // Whether or not the host has a window, it never keeps a procedure of a frame that goes.
    FForm->WindowProc = FOldWindowProc;
    // Asking for Handle() would create a window that does not exist, hence the test before the
    // caption style is put back.
    if (FForm->HandleAllocated()) {
        const win::HWND h = FForm->Handle();
        win::SetWindowLong(h, win::GWL_STYLE,
                           win::GetWindowLong(h, win::GWL_STYLE) |
                               static_cast<win::LONG>(win::WS_CAPTION));
        win::SetWindowPos(h, nullptr, 0, 0, 0, 0, kFrameChanged);
    }
}

void TkvoForm::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // The frame's own removal: the host is released and the rest is skipped, as the references
    // below go with the frame.
    if (AComponent == this) {
        Detach();
        return;
    }
    if (AComponent == FTitleBar)
        FTitleBar = nullptr;
    if (AComponent == FMenuBar)
        FMenuBar = nullptr;
    if (AComponent == FFormPanel)
        FFormPanel = nullptr;
    // FMenu is often null, so the component is tested as well. DestroyMenuBar also clears FMenu,
    // leaving nothing that points at the menu being freed.
    if (AComponent && AComponent == FMenu)
        DestroyMenuBar();
    // When the skin in use is freed, the contained controls are moved off it first and then the
    // frame itself, both to DeepBlue. The controls are covered here whether or not
    // FUIStyleAutoUpdateSub is set.
    if (FileThemeRemoved(AComponent, Operation, FFileTheme)) {
        ContainerApplyUIStyle(this, DeepBlue, nullptr);
        SetUIStyle(DeepBlue);
    }
}

void TkvoForm::MeasureFrame() {
    // The host's frame as the window system gives it, caption and all.
    const win::HWND h = FForm->Handle();
    // GetWindowRect gives screen coordinates and GetClientRect client ones, so the client origin
    // is mapped to the screen before they are compared. With a window bottom of 608, a client
    // origin at y 30 and a client height of 570, the bottom border is 608 - 600 = 8.
    win::RECT wr{}, cr{};
    win::GetWindowRect(h, &wr);
    win::GetClientRect(h, &cr);
    win::POINT origin{0, 0};
    win::ClientToScreen(h, &origin);
    FFrameHeight = FrameOrDefault(wr.bottom - (origin.y + cr.bottom));
    FFrameWidth = FrameOrDefault(origin.x - wr.left);
}

void TkvoForm::RemoveCaptionStyle() {
    if (!FForm || !FForm->HandleAllocated())
        return;
    const win::HWND h = FForm->Handle();
    const win::LONG style = win::GetWindowLong(h, win::GWL_STYLE);
    // WS_CAPTION is two bits, and either one is enough to go on. Returning when both are clear
    // spares the host a frame change on each notification that leads here.
    if (!(style & static_cast<win::LONG>(win::WS_CAPTION)))
        return;
    win::SetWindowLong(h, win::GWL_STYLE, style & ~static_cast<win::LONG>(win::WS_CAPTION));
    win::SetWindowPos(h, nullptr, 0, 0, 0, 0, kFrameChanged);
}

bool TkvoForm::FormMinimized() const {
    return FForm && FForm->HandleAllocated() && win::IsIconic(FForm->WindowHandle());
}

// ---------------------------------------------------------------------------------------------
// The host's window procedure

void TkvoForm::FormWndProc(TMessage& Message) {
    // A frame that is detached or going is transparent: the host's messages pass through
    // unchanged.
    if (FDestroying || !FAttached) {
        if (FOldWindowProc)
            FOldWindowProc(Message);
        return;
    }
    const UINT msg = Message.Msg;
    // L, R and B are the skin's border sizes, zero for a built-in style; H and V are the platform
    // frame's measured width and height, which the sums below make up for.
    const int L = FLeftBorderWidth, R = FRightBorderWidth, B = FBottomBorderHeight;
    const int H = FFrameWidth, V = FFrameHeight, BW = FBorderWidth;
    if (msg == win::WM_NCCALCSIZE) {
        if (Message.WParam & 0xFF) {
            // Keep the formulas: the old procedure takes the platform's frame off afterwards.
            auto* p = reinterpret_cast<win::NCCALCSIZE_PARAMS*>(Message.LParam);
            const win::WINDOWPOS& wp = *p->lppos;
            win::RECT& r = p->rgrc[0];
            // With V at 8 this is wp.y - 4; once the old procedure takes its 8 off, the client
            // area starts 4 below the window's top. The platform's border thickness cancels out,
            // so the visible frame is the same for thin and thick ones.
            r.top = wp.y + 4 - std::max(4, V);
            // With a skin, L = 6 and H = 8 give wp.x - 1, and so a left border of 7 after the old
            // procedure. Without one, H = 8 gives wp.x - 4 and a border of 4. Borders below 4
            // count as 4.
            if (L != 0) {
                r.left = wp.x + std::max(L, 4) - std::max(4, H) + 1;
                r.right = wp.x + wp.cx - std::max(R, 4) + std::max(4, H) - 1;
            } else {
                r.left = wp.x - std::max(4, H) + 4;
                r.right = wp.x + wp.cx + std::max(4, H) - 4;
            }
            // Skin first, then the built-in widths. With V at 8, a BW of 3 gives 4 past the
            // window's bottom and so a border of 4; a BW of 1 gives 5 past it and a border of 3.
            if (B != 0)
                r.bottom = wp.y + wp.cy - std::max(B, 4) + std::max(4, V) - 1;
            else if (BW == 3)
                r.bottom = wp.y + wp.cy + std::max(4, V) - 4;
            else
                r.bottom = wp.y + wp.cy + std::max(4, V) - BW - 2;
            p->rgrc[1] = p->rgrc[0];
            Message.Result = win::WVR_VALIDRECTS;
        } else {
            Message.Result = 0;
        }
    }
    // A private query, answered here without reaching the host. With no skin border and V at 4 the
    // answer is 3.
    if (msg == KVOM_GETBORDERWIDTH) {
        Message.Result = L != 0 ? std::max(L, 4) : V - 1;
        return;
    }
    // A handler that the old procedure runs may free the frame.
    const std::shared_ptr<bool> alive = FAlive;
    // The two non-client messages are held back because the platform would draw its own frame over
    // the skinned one; the switch below deals with them. Everything else reaches the host first,
    // so the cases below act on what the host has already done.
    if (msg != win::WM_NCPAINT && msg != win::WM_NCACTIVATE) {
        // The host's own sizing realigns the panel; the shape follows in Sizing, once.
        FInHostSizing = msg == win::WM_SIZE;
        FOldWindowProc(Message);
        if (!*alive)
            return;
        FInHostSizing = false;
        if (FDestroying)
            return;
    }
    switch (msg) {
    case win::WM_KEYDOWN:
        // Replaces whatever result the old procedure left: 1 when the menu took the key, otherwise
        // 0.
        Message.Result = HandleMenuShortCut(Message);
        break;
    case win::WM_SHOWWINDOW:
        // The menu is shown by the frame's own bar, so the window is kept from having a native
        // menu row as well.
        FForm->SetMenu(nullptr);
        break;
    case win::WM_WINDOWPOSCHANGING:
    case win::WM_WINDOWPOSCHANGED:
        // Shaped before it is first seen (or as it shows, when its move skips the first).
        if (FShapePending &&
            (reinterpret_cast<win::WINDOWPOS*>(Message.LParam)->flags & win::SWP_SHOWWINDOW))
            ShapeWindow();
        break;
    case win::WM_ACTIVATE:
        // Only the low word holds the activation state; the high word tells whether the window is
        // minimised and would confuse the comparison.
        if (FTitleBar)
            FTitleBar->SetFormActive(win::LOWORD(Message.WParam) != win::WA_INACTIVE);
        PaintFrame();
        break;
    case win::WM_NCACTIVATE:
    case win::WM_NCPAINT:
        // The frame is ours to paint, but for a minimised host's.
        if (FormMinimized()) {
            // The one case in which these messages still reach the old procedure, having been
            // skipped above.
            FOldWindowProc(Message);
            break;
        }
        // The title paints with the window's next painting: a window that shows is activated
        // and has its frame painted in one go, and its title is drawn once for both.
        if (FTitleBar)
            FTitleBar->Invalidate();
        PaintFrame();
        // Zero would refuse the change when the window is being deactivated.
        if (msg == win::WM_NCACTIVATE)
            Message.Result = 1;
        break;
    case CM_RECREATEWND:
        // The new window has the frame of the host's border style now (a borderless host became
        // a dialog): measured again before its caption goes.
        if (FForm->HandleAllocated())
            MeasureFrame();
        RemoveCaptionStyle();
        break;
    case CM_FLOAT:
    case kParentNotify:
        // Docking and child notifications can come with the caption style set again; when it is
        // not, the call returns at once.
        RemoveCaptionStyle();
        break;
    case win::WM_SIZE:
        Sizing();
        break;
    default:
        break;
    }
}

void TkvoForm::Sizing() {
    const bool maximized = FForm->WindowState() == wsMaximized;
    // The flag is cleared before the bounds are set, because that can bring another WM_SIZE here
    // and the restore must happen once only.
    if (FCreatedMaximized && !maximized) {
        FCreatedMaximized = false;
        FForm->SetBoundsRect(FCreateBounds);
    }
    if (maximized) {
        const TRect work = GetWorkAreaRect();
        // Reaches slightly past the work area on three sides but stops one pixel short at the
        // bottom: 0,0,1920,1040 becomes -2,-2,1922,1039.
        FForm->SetBoundsRect(TRect{work.Left - 2, work.Top - 2, work.Right + 2, work.Bottom - 1});
    }
    if (FTitleBar) {
        FTitleBar->UpdateMaxButtons();
        FTitleBar->Repaint();
    }
    PaintFrame();
    UpdateRoundCorner();
}

LRESULT TkvoForm::HandleMenuShortCut(TMessage& Message) {
    if (FDestroying || !FAttached)
        return 0;
    // Shared by the host's WM_KEYDOWN and the application hook, and the hook runs for keys meant
    // for other windows too. Without the activity tests a shortcut could fire the menu of a form
    // in the background.
    if (!IsFormActive(FForm) || !FForm->Active() || !FMenu)
        return 0;
    return FMenu->IsShortCut(Message.WParam, Message.LParam) ? 1 : 0;
}

void TkvoForm::AppMessage(win::MSG& Msg, bool& Handled) {
    if (FDestroying || !FAttached)
        return;
    if (Msg.message == win::WM_SYSKEYDOWN && Msg.wParam == win::VK_SPACE) {
        // Only the active window's frame opens its system menu, at its own window.
        if (!IsFormActive(FForm) || !FForm->Active() || !FTitleBar)
            return;
        // Marked handled so that the system does not go on to open its own window menu. The popup
        // appears at the host's left edge, one title bar height below its top.
        Handled = true;
        FTitleBar->SystemMenu()->Popup(FForm->Left(), FForm->Top() + FTitleBar->Height());
        return;
    }
    if (Msg.message == win::WM_KEYDOWN) {
        TMessage m{Msg.message, Msg.wParam, Msg.lParam, 0};
        // Another frame may have run the key already: a hook only ever sets Handled.
        if (!Handled && HandleMenuShortCut(m))
            Handled = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Style and properties

TkvoMainMenu* TkvoForm::MainMenu() const {
    // Null both without a menu and with a plain TMainMenu. Callers then fall back to the frame's
    // own style and fonts.
    return dynamic_cast<TkvoMainMenu*>(FMenu);
}

void TkvoForm::SetUIStyle(TkvoUIStyle Value) {
    // Stored even when detached, but everything after needs a host. The chosen Value is what gets
    // passed on to the title bar and menu; effective serves only for the lookups made here.
    FUIStyle = Value;
    if (!FAttached)
        return;
    TkvoUIStyle effective = Value;
    // The skin branch fills the border measures from picture sizes and the region limits from the
    // skin's numbers. All of this must be in place before the frame change below, which makes
    // FormWndProc read it.
    if (CanUseFileTheme(FFileTheme, Value, effective)) {
        SetColor(FFileTheme->GetColor(2));
        SetMenuBarColor(FFileTheme->GetColor(3));
        SetMenuBarToColor(FFileTheme->GetColor(4));
        // A picture the skin lacks counts as an empty one; one larger than the screen gives a
        // border the screen holds.
        const TRect work = GetWorkAreaRect();
        auto width = [&](int Bitmap) {
            TBitmap* b = FFileTheme->GetBitmap(Bitmap);
            return HeldSkinMeasure(b ? b->Width() : 0, work.Width());
        };
        FLeftBorderWidth = width(5);
        FRightBorderWidth = width(6);
        TBitmap* bottom = FFileTheme->GetBitmap(7);
        FBottomBorderHeight = HeldSkinMeasure(bottom ? bottom->Height() : 0, work.Height());
        FTransColor = FFileTheme->GetColor(0);
        FTitleNeedRegion = FFileTheme->GetBool(2);
        FBottomNeedRegion = FFileTheme->GetBool(3);
        if (FTitleBar) {
            TGraphic* full = nullptr;
            FTitleBar->GetSectionPicture(-1, full);
            if (full) {
                full->SetTransparent(FTitleNeedRegion);
                if (auto* b = dynamic_cast<TBitmap*>(full))
                    b->SetTransparentColor(FTransColor);
            }
        }
        FBottomBitmap->SetTransparent(FBottomNeedRegion);
        FBottomBitmap->SetTransparentColor(FTransColor);
        FTitleRegionMinY = FFileTheme->GetInt(5);
        FTitleRegionMaxY = FFileTheme->GetInt(6);
        FBottomRegionMinY = FFileTheme->GetInt(7);
        FBottomRegionMaxY = FFileTheme->GetInt(8);
    } else {
        SetRoundCornerBottom(0);
        // Zero borders are what tell FormWndProc to use its formulas for built-in styles, where
        // FBorderWidth decides the bottom edge.
        FLeftBorderWidth = FRightBorderWidth = FBottomBorderHeight = 0;
        FTransColor = 0xFF00FF;
        SetBorderColor(GetBuiltInThemeColor(effective, 16));
        SetBorderWidth(GetBuiltInThemeInt(effective, 17));
        const TColor face = GetBuiltInThemeColor(effective, 15);
        SetColor(face);
        SetMenuBarColor(face);
        SetMenuBarToColor(face);
        SetRoundCorner(GetBuiltInThemeInt(effective, 14));
    }
    if (FTitleBar) {
        // Theme before style, so that the bar applies the style with the new skin already in hand.
        FTitleBar->SetFileTheme(FFileTheme);
        FTitleBar->SetUIStyle(Value);
    }
    if (TkvoMainMenu* menu = MainMenu()) {
        menu->SetUIStyle(Value);
        menu->SetFileTheme(FFileTheme);
    }
    if (FUIStyleAutoUpdateSub)
        ContainerApplyUIStyle(this, FUIStyle, FFileTheme);
    // Sends the host a fresh WM_NCCALCSIZE; without it the client area would keep the old style's
    // borders until the next resize.
    if (FForm->HandleAllocated())
        win::SetWindowPos(FForm->Handle(), nullptr, 0, 0, 0, 0, kFrameChanged);
    Invalidate();
    PaintFrame();
    UpdateRoundCorner();
    // The window the frame's pieces add up to is one the screen holds.
    FForm->Constraints()->SetMinHeight(HeldSkinMeasure(
        int64_t{MenuBarHeight()} + (FTitleBar ? FTitleBar->Height() : 0) + FBottomBorderHeight + 3,
        GetWorkAreaRect().Height()));
}

void TkvoForm::SetFileTheme(TkvoFileTheme* Value) {
    // Setting the theme already in use does nothing, so a theme whose contents changed has to be
    // applied again through SetUIStyle.
    if (Value == FFileTheme)
        return;
    // A form being built that takes another form's skin gets the room that skin's frame needs
    // over the one it was laid out with.
    if (FAttached && ComponentState().Contains(csLoading) && Value && Value->Owner() != FForm) {
        // A client area of 300 by 200 becomes 304 by 203.
        FForm->SetClientHeight(FForm->ClientHeight() + 3);
        FForm->SetClientWidth(FForm->ClientWidth() + 4);
    }
    SetFileThemeReference(this, FFileTheme, Value);
    // The style is unchanged, but applying it again is what reads the new skin, or falls back when
    // Value is null.
    SetUIStyle(FUIStyle);
}

void TkvoForm::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    PaintFrame();
}

void TkvoForm::SetBorderWidth(int Value) {
    FBorderWidth = Value;
    PaintFrame();
}

bool TkvoForm::TitleBarVisible() const {
    return FTitleBar && FTitleBar->Visible();
}

void TkvoForm::SetTitleBarVisible(bool Value) {
    // Without a title bar the request is dropped, and the wish is not recorded either.
    if (!FTitleBar || Value == FTitleBar->Visible())
        return;
    // FTogglingTitleBar marks a temporary switch, which must not overwrite what was asked for.
    if (!FTogglingTitleBar)
        FTitleBarWanted = Value;
    FTitleBar->SetVisible(Value);
    // Controls aligned to the top stack by their position, so this puts the title back above the
    // menu bar.
    FTitleBar->SetTop(0);
    PaintFrame();
}

bool TkvoForm::TitleBarCustom() const {
    // Here and in the properties that follow, the value lives in the title bar. Without one,
    // reading gives a default and writing is dropped.
    return FTitleBar && FTitleBar->Custom();
}

void TkvoForm::SetTitleBarCustom(bool Value) {
    if (FTitleBar)
        FTitleBar->SetCustom(Value);
}

std::string TkvoForm::Caption() const {
    return FTitleBar ? FTitleBar->Caption() : std::string();
}

void TkvoForm::SetCaption(const std::string& Value) {
    // Both are written: the title bar draws the text, while the host's caption is what the system
    // shows for the window elsewhere.
    if (FTitleBar)
        FTitleBar->SetCaption(Value);
    if (FForm)
        FForm->SetCaption(Value);
}

void TkvoForm::SetFormPanel(TCustomPanel* Value) {
    // Aligning the frame inside itself makes no sense, so it is refused and the previous panel
    // stays.
    if (Value == this) {
        MessageDlg("Sorry, you can't select the Form assign to FormPanel property", mtError,
                   TMsgDlgButtons{mbOK});
        return;
    }
    // The notification is what lets Notification clear FFormPanel when the panel is freed, so it
    // moves along with the pointer. Null just lets the old panel go, without restoring its look.
    if (FFormPanel)
        FFormPanel->RemoveFreeNotification(this);
    FFormPanel = Value;
    if (!Value)
        return;
    Value->FreeNotification(this);
    Value->SetAlign(alClient);
    if (auto* panel = dynamic_cast<TPanel*>(Value)) {
        panel->SetBevelOuter(bvNone);
        panel->SetBevelInner(bvNone);
        panel->SetBorderStyle(bsNone);
        panel->SetCaption("");
    } else if (dynamic_cast<TkvoImagePanel*>(Value)) {
        Value->SetCaption("");
    }
}

TkvoTitleBarButtons* TkvoForm::TitleBarButtons() const {
    return FTitleBar ? FTitleBar->Buttons() : nullptr;
}

void TkvoForm::SetTitleBarButtons(TkvoTitleBarButtons* Value) {
    if (FTitleBar)
        FTitleBar->SetButtons(Value);
}

TkvoTitleBarSections* TkvoForm::TitleBarSections() const {
    return FTitleBar ? FTitleBar->Sections() : nullptr;
}

void TkvoForm::SetTitleBarSections(TkvoTitleBarSections* Value) {
    if (FTitleBar)
        FTitleBar->SetSections(Value);
}

bool TkvoForm::TitleBarDrawAppIcon() const {
    return !FTitleBar || FTitleBar->DrawAppIcon();
}

void TkvoForm::SetTitleBarDrawAppIcon(bool Value) {
    if (FTitleBar)
        FTitleBar->SetDrawAppIcon(Value);
}

TFont* TkvoForm::Font() const {
    return FTitleBar ? FTitleBar->Font() : TCustomPanel::Font();
}

void TkvoForm::SetFont(TFont* Value) {
    if (FTitleBar)
        FTitleBar->Font()->Assign(Value);
}

TColor TkvoForm::InactiveCaptionColor() const {
    return FTitleBar ? FTitleBar->InactiveCaptionColor() : clInactiveCaption;
}

void TkvoForm::SetInactiveCaptionColor(TColor Value) {
    if (FTitleBar)
        FTitleBar->SetInactiveCaptionColor(Value);
}

int TkvoForm::RoundCorner() const {
    // A hidden title bar reports square corners, though the value set stays stored in the bar and
    // counts again once it shows.
    return TitleBarVisible() ? FTitleBar->RoundCorner() : 0;
}

void TkvoForm::SetRoundCorner(int Value) {
    if (FTitleBar)
        FTitleBar->SetRoundCorner(Value);
    UpdateRoundCorner();
}

int TkvoForm::RoundCornerBottom() const {
    return TitleBarVisible() ? FTitleBar->RoundCornerBottom() : 0;
}

void TkvoForm::SetRoundCornerBottom(int Value) {
    if (FTitleBar)
        FTitleBar->SetRoundCornerBottom(Value);
    UpdateRoundCorner();
}

std::string TkvoForm::About() const {
    return "Tarnwick skinned form frame";
}

TkvoTitleBarButtonClickEvent TkvoForm::OnTitleBarCustomBtnsClick() const {
    return FTitleBar ? FTitleBar->OnCustomBtnsClick : nullptr;
}

void TkvoForm::SetOnTitleBarCustomBtnsClick(const TkvoTitleBarButtonClickEvent& Value) {
    if (FTitleBar)
        FTitleBar->OnCustomBtnsClick = Value;
}

TkvoTitleBarButtonClickEvent TkvoForm::OnTitleBarHelpBtnClick() const {
    return FTitleBar ? FTitleBar->OnHelpBtnClick : nullptr;
}

void TkvoForm::SetOnTitleBarHelpBtnClick(const TkvoTitleBarButtonClickEvent& Value) {
    if (FTitleBar)
        FTitleBar->OnHelpBtnClick = Value;
}

int TkvoForm::GetTitleBarBottom() const {
    // The 3 is a gap under the bar: a title 26 high ends at 29.
    return TitleBarVisible() ? FTitleBar->Height() + 3 : 0;
}

// ---------------------------------------------------------------------------------------------
// The panel

void TkvoForm::Loaded() {
    // MDI children have no counterpart here: nothing more than the panel's loading.
    TCustomPanel::Loaded();
}

void TkvoForm::Resize() {
    TCustomPanel::Resize();
    if (FTitleBar)
        FTitleBar->SetAlign(alTop);
    // A region traced from the title follows the title's width, which follows the panel's:
    // a host that realigns its controls late (once it is loaded) has no size change of its own.
    TkvoUIStyle effective = FUIStyle;
    // During the host's own WM_SIZE this is skipped, as Sizing shapes the window right afterwards.
    // Tracing a region twice for each size step would be wasted work.
    if (FAttached && !FInHostSizing && (FTitleNeedRegion || FBottomNeedRegion) &&
        CanUseFileTheme(FFileTheme, FUIStyle, effective))
        UpdateRoundCorner();
}

void TkvoForm::Paint() {
    if (FDestroying)
        return;
    const TRect r = ClientRect();
    TCanvas* c = Canvas();
    // An empty client area takes the plain path, since there is no bitmap to build for it.
    if (FAttached && (FUIStyle == MacOS || FUIStyle == Protein) && r.Width() > 0 &&
        r.Height() > 0) {
        TBitmap tile;
        tile.LoadFromResourceName(FUIStyle == MacOS ? "MACOS_FORM_BACKGROUND"
                                                    : "PROTEIN_FORM_BACKGROUND");
        TBitmap bm(r.Width(), r.Height());
        bm.Canvas()->Brush()->SetBitmap(&tile);
        bm.Canvas()->FillRect(r);
        // The brush only refers to the tile, a local, so it is detached before the tile is
        // destroyed.
        bm.Canvas()->Brush()->SetBitmap(nullptr);
        c->Draw(0, 0, &bm);
    } else {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
    PaintFrame();
}

void TkvoForm::Dispatch(TMessage& Message) {
    if (Message.Msg == win::WM_ERASEBKGND) {
        // Paint covers the whole client area itself, so erasing first would only add flicker.
        Message.Result = 1;
        return;
    }
    TCustomPanel::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// The menu bar

void TkvoForm::SetMenu(TMainMenu* Value) {
    // Cut before FMenu changes, as afterwards the old menu could no longer be found and would keep
    // pointing at this frame.
    if (TkvoMainMenu* old = MainMenu())
        old->FFrame = nullptr;
    if (FMenu && FMenu != Value)
        FMenu->RemoveFreeNotification(this);
    FMenu = Value;
    if (!Value) {
        DestroyMenuBar();
        return;
    }
    Value->FreeNotification(this);
    if (TkvoMainMenu* menu = MainMenu())
        menu->FFrame = this;
    // An existing bar is kept and only refilled. On a detached frame CreateMenuBar makes none and
    // UpdateMenu then returns, so the menu is held without being shown.
    if (!FMenuBar)
        CreateMenuBar();
    UpdateMenu();
    if (FTitleBar)
        FTitleBar->SetTop(0);
}

void TkvoForm::CreateMenuBar() {
    if (FMenuBar || !FAttached)
        return;
    FMenuBar = new TkvoMenuBar(this);
    FMenuBar->FFrame = this;
    FMenuBar->SetParent(this);
    FMenuBar->SetFlat(true);
    FMenuBar->SetEdgeBorders(TEdgeBorders{});
    FMenuBar->SetShowCaptions(true);
    FMenuBar->SetHeight(FMenuBarHeight);
    FMenuBar->SetColor(FMenuBarColor);
    // The handlers capture the frame, which holds because the destructor frees the bar before the
    // frame goes.
    FMenuBar->OnCustomDrawButton = [this](TToolBar* Sender, TToolButton* Button,
                                          TCustomDrawState State, bool& DefaultDraw) {
        MenuBarCustomDrawButton(Sender, Button, State, DefaultDraw);
    };
    FMenuBar->OnCustomDraw = [this](TToolBar* Sender, const TRect& ARect, bool& DefaultDraw) {
        MenuBarCustomDraw(Sender, ARect, DefaultDraw);
    };
    FMenuBar->SetWrapable(true);
    FMenuBar->SetAutoSize(true);
    if (FTitleBar)
        FTitleBar->SetTop(0);
}

void TkvoForm::DestroyMenuBar() {
    if (FMenuBar) {
        TkvoMenuBar* bar = FMenuBar;
        FMenuBar = nullptr;
        bar->Free();
    }
    FMenu = nullptr;
}

void TkvoForm::UpdateMenu() {
    if (!FMenuBar)
        return;
    if (!FMenu) {
        DestroyMenuBar();
        return;
    }
    // Auto-sizing is off while the buttons are replaced, so the bar is laid out once at the end
    // and not after each one.
    FMenuBar->SetAutoSize(false);
    if (TkvoMainMenu* menu = MainMenu()) {
        if (menu->UseSystemFont())
            AssignSystemMenuFont(FMenuBar->Font());
        else
            FMenuBar->Font()->SetSize(menu->FontSize());
    }
    // The loop relies on each Free taking the button off the bar. Going from the last one spares
    // the others a shift.
    while (FMenuBar->ButtonCount() > 0)
        FMenuBar->Buttons(FMenuBar->ButtonCount() - 1)->Free();
    TMenuItem* items = FMenu->Items();
    for (int i = 0; i < items->Count(); ++i) {
        auto* b = new TToolButton(this);
        b->SetParent(FMenuBar);
        b->SetGrouped(true);
        b->SetMenuItem(items->Items(i));
        b->SetAutoSize(true);
    }
    FMenuBar->SetAutoSize(true);
}

void TkvoForm::UpdateMenuItemStates() {
    if (!FMenuBar)
        return;
    // Refreshes the buttons that exist. Items added, removed or reordered need UpdateMenu, which
    // builds them anew.
    for (int i = 0; i < FMenuBar->ButtonCount(); ++i) {
        TToolButton* b = FMenuBar->Buttons(i);
        if (TMenuItem* item = b->MenuItem()) {
            b->SetCaption(item->Caption());
            b->SetEnabled(item->Enabled());
        }
    }
}

void TkvoForm::UpdateMenuBarFont() {
    TkvoMainMenu* menu = MainMenu();
    if (!FMenuBar || !menu)
        return;
    if (menu->UseSystemFont()) {
        AssignSystemMenuFont(FMenuBar->Font());
    } else {
        FMenuBar->Font()->SetName(menu->FontName());
        FMenuBar->Font()->SetSize(menu->FontSize());
        FMenuBar->Font()->SetCharset(menu->FontCharset());
    }
    FMenuBar->Invalidate();
}

void TkvoForm::SetMenuBarColor(TColor Value) {
    FMenuBarColor = Value;
    if (FMenuBar)
        FMenuBar->SetColor(Value);
}

void TkvoForm::SetMenuBarToColor(TColor Value) {
    FMenuBarToColor = Value;
    // FMenuBarToColor is the far end of the gradient; when it equals FMenuBarColor the bar is one
    // flat colour.
    if (FMenuBar)
        FMenuBar->Invalidate();
}

int TkvoForm::MenuBarHeight() const {
    return FMenuBar && FMenuBar->Visible() ? FMenuBar->Height() : 0;
}

void TkvoForm::SetMenuBarHeight(int Value) {
    // Remembered even without a bar, for CreateMenuBar to use.
    FMenuBarHeight = Value;
    if (!FMenuBar)
        return;
    FMenuBar->SetHeight(Value);
    for (int i = 0; i < FMenuBar->ButtonCount(); ++i)
        FMenuBar->Buttons(i)->SetHeight(Value);
}

void TkvoForm::MenuBarBackground(TCanvas* Canvas, const TRect& Rect) {
    if (FMenuBarToColor == FMenuBarColor) {
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(FMenuBar ? FMenuBar->Color() : FMenuBarColor);
        Canvas->FillRect(Rect);
    } else {
        DrawVerticalGradient(Canvas, Rect, FMenuBarColor, FMenuBarToColor);
    }
}

void TkvoForm::MenuBarCustomDraw(TToolBar* Sender, const TRect& ARect, bool&) {
    TkvoMainMenu* menu = MainMenu();
    // A TkvoMainMenu brings its own style, which may differ from the frame's. When the colours are
    // equal and the style is not MacOS nothing is drawn here, and the bar's own colour shows.
    const TkvoUIStyle style = menu ? menu->UIStyle() : FUIStyle;
    if (style == MacOS) {
        TBitmap bar;
        bar.LoadFromResourceName("MACOS_MENU_BAR");
        Sender->Canvas()->StretchDraw(ARect, &bar);
    } else if (FMenuBarToColor != FMenuBarColor) {
        DrawVerticalGradient(Sender->Canvas(), ARect, FMenuBarColor, FMenuBarToColor);
    }
}

void TkvoForm::MenuBarCustomDrawButton(TToolBar* Sender, TToolButton* Button,
                                       TCustomDrawState State, bool& DefaultDraw) {
    // The toolbar's own drawing is switched off for good, so each path below must draw the caption
    // itself.
    DefaultDraw = false;
    Button->SetTag(0);
    TkvoMainMenu* menu = MainMenu();
    const TkvoUIStyle style = menu ? menu->UIStyle() : FUIStyle;
    TkvoFileTheme* theme = menu ? menu->FileTheme() : FFileTheme;
    TCanvas* c = Sender->Canvas();
    if (menu) {
        if (menu->UseSystemFont()) {
            AssignSystemMenuFont(c->Font());
        } else {
            c->Font()->SetName(menu->FontName());
            c->Font()->SetSize(menu->FontSize());
            c->Font()->SetCharset(menu->FontCharset());
            c->Font()->SetColor(menu->FontColor());
        }
    }
    const TRect r = Button->BoundsRect();
    const std::string caption = Button->Caption();
    TkvoUIStyle effective = style;
    const bool themed = CanUseFileTheme(theme, style, effective);
    // The tag set here is what TkvoMenuBar::Dispatch looks for when a letter is typed without Alt.
    if (State.Contains(cdsHot) || State.Contains(cdsSelected)) {
        Button->SetTag(888);
        if (style == MacOS) {
            // Composed off screen and copied in one go, so the stretched picture is not seen
            // without its caption. The text box is 2 taller than the face, which moves centred
            // text down by 1.
            TBitmap face(r.Width(), r.Height());
            TBitmap select;
            select.LoadFromResourceName("MACOS_MENU_SELECT");
            face.Canvas()->StretchDraw(Rect(0, 0, r.Width(), r.Height()), &select);
            face.Canvas()->Brush()->SetStyle(bsClear);
            face.Canvas()->SetFont(c->Font());
            face.Canvas()->Font()->SetColor(GetBuiltInThemeColor(MacOS, 20));
            CentredText(face.Canvas(), caption, Rect(0, 0, r.Width(), r.Height() + 2));
            c->Draw(r.Left, r.Top, &face);
            return;
        }
        const TColor fill = themed ? theme->GetColor(5) : GetBuiltInThemeColor(effective, 19);
        const TColor frame = themed ? theme->GetColor(6) : GetBuiltInThemeColor(effective, 18);
        const TColor text = themed ? theme->GetColor(7) : GetBuiltInThemeColor(effective, 20);
        FillMenuRect(c, r, fill);
        FrameMenuRect(c, r, frame);
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(text);
        // Starting the box 2 lower moves the text 1 down: in a button 22 high the centre goes from
        // 11 to 12.
        CentredText(c, caption, TRect{r.Left, r.Top + 2, r.Right, r.Bottom});
        return;
    }
    c->Brush()->SetStyle(bsClear);
    TColor text = themed ? theme->GetColor(8) : GetBuiltInThemeColor(effective, 22);
    // Disabled text is the same grey under a skin and a built-in style, so this comes after the
    // theme's colour.
    if (!Button->Enabled())
        text = kDisabledText;
    c->Font()->SetColor(text);
    CentredText(c, caption, TRect{r.Left, r.Top + 2, r.Right, r.Bottom});
}

} // namespace skin
