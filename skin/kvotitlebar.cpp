/*
 * Draws a form's title bar from picture sections and buttons, and turns mouse input on it into
 * window actions. SetUIStyle rebuilds the sections from a skin file or the built-in table, then
 * restyles the buttons and the menu and sets the height. Painting composes an off-screen bitmap:
 * DrawSections must run before DrawButtonsAndCaption, which reads the shortened caption it leaves.
 * Layout computes the button rectangles for both drawing and hit testing, so the two agree. A
 * press is remembered by MouseDown, and then either MouseMove turns it into a window drag or
 * MouseUp into a button's action.
 */
#include "skin/kvotitlebar.h"

#include "platform/core/clock.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/resources.h"
#include "platform/win/win.h"
#include "skin/kvoform.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <cstdlib>

using namespace vcl;

namespace skin {

namespace {

bool HasGraphic(const TPicture* Picture) {
    return Picture && Picture->Graphic() && !Picture->Graphic()->Empty();
}

// The part of Rect that lies on the bitmap (empty when none does).
TRect VisiblePart(const TRect& Rect, TBitmap* Bm) {
    // A rectangle wholly outside gives a width or height of 0 or less, so callers test both before
    // making a bitmap. On a bitmap 100 wide, 90..110 becomes 90..100, while 120..140 becomes
    // 120..100.
    return TRect{std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Bm->Width()),
                 std::min(Rect.Bottom, Bm->Height())};
}

// The program's icon at 16 x 16, made once; null when the program has none.
TIcon* SmallAppIcon() {
    // The lambda runs at the first call alone, and its result is kept even when it is null, so a
    // missing resource is not looked for at each paint.
    static TIcon* icon = [] {
        if (!ResourceExists("MAINICON", rkIcon))
            return static_cast<TIcon*>(nullptr);
        auto* i = new TIcon;
        i->SetSize(16, 16);
        i->LoadFromResourceName("MAINICON");
        return i;
    }();
    return icon;
}

// Text followed by "..." with characters taken off its end until it fits Width (or nothing of
// the text is left).
std::string EllipsisText(TCanvas* Canvas, const std::string& Text, int Width) {
    // The dots are added even when the whole text would fit, so the caller tests that first. With
    // a Width too small for the dots, zero or negative, the loop ends at the empty string and the
    // result is just the dots.
    std::string s = Text;
    while (!s.empty() && Canvas->TextWidth(s + "...") > Width) {
        // Whole characters of UTF-8 text.
        size_t n = s.size() - 1;
        // Bytes of the form 10xxxxxx continue a character. For a two-byte character C3 A9, n steps
        // back from A9 to C3 and both bytes go, so no half character is left for the measuring or
        // the drawing.
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
        s.resize(n);
    }
    return s + "...";
}

// The pictures' cells of each title button type: normal, mouse over, pressed from the first.
int FirstCell(TkvoTitleBarBtnType Type) {
    // Cells count from 1 in a strip of 18. Close takes 16, 17 and 18, the last ones. Cells 10 to
    // 12 are missing here because UpdateMaxPicture uses them for the maximise button of a
    // maximised window. A custom button has no cells and gets 0.
    switch (Type) {
    case kvoControlBox:
        return 1;
    case kvoHelp:
        return 4;
    case kvoMax:
        return 7;
    case kvoMin:
        return 13;
    case kvoClose:
        return 16;
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TkvoTitleBarItems

template <class T>
T* TkvoTitleBarItems<T>::Items(int Index) const {
    // The check comes before the cast to size_t, which would turn a negative index into a huge
    // one.
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)].get();
}

// The list owns the item, and the returned pointer stays good while the list grows, since the
// vector moves the owning pointers and not the items. It ends with Clear or Assign.
template <class T>
T* TkvoTitleBarItems<T>::Add() {
    FItems.push_back(std::make_unique<T>(FBar));
    FBar->Invalidate();
    return FItems.back().get();
}

template <class T>
void TkvoTitleBarItems<T>::Clear() {
    FItems.clear();
    FBar->Invalidate();
}

// Builds new items for this list's own bar and copies the contents into them, so that they repaint
// this bar and not the source's.
template <class T>
void TkvoTitleBarItems<T>::Assign(const TkvoTitleBarItems& Source) {
    // Without this test, assigning a list to itself would clear the very items it is about to
    // copy.
    if (&Source == this)
        return;
    FItems.clear();
    for (const auto& item : Source.FItems)
        Add()->Assign(item.get());
}

// Compares addresses, not contents; -1 when the item is not in this list.
template <class T>
int TkvoTitleBarItems<T>::IndexOf(const T* Item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Item)
            return static_cast<int>(i);
    return -1;
}

// The member bodies stand in this file, so these two instantiations provide the code that other
// files link to.
template class TkvoTitleBarItems<TkvoTitleBarSection>;
template class TkvoTitleBarItems<TkvoTitleBarButton>;

// ---------------------------------------------------------------------------------------------
// TkvoTitleBarSection

TkvoTitleBarSection::TkvoTitleBarSection(TkvoTitleBar* Bar)
    : FBar(Bar), FPicture(std::make_unique<TPicture>()) {}

TkvoTitleBarSection::~TkvoTitleBarSection() = default;

// The setters come here, and a section made without a bar has nothing to repaint.
void TkvoTitleBarSection::Changed() {
    if (FBar)
        FBar->Invalidate();
}

void TkvoTitleBarSection::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TkvoTitleBarSection*>(Source);
    if (!s) {
        // A source of another class is left to the base class.
        TPersistent::Assign(Source);
        return;
    }
    // The fields are copied directly, not through the setters: SetAlign would look for another
    // client section and could answer with its message.
    FWidth = s->FWidth;
    FAlign = s->FAlign;
    FPicture->Assign(s->FPicture.get());
    FStretch = s->FStretch;
    FAutoSize = s->FAutoSize;
    Changed();
}

void TkvoTitleBarSection::SetWidth(int Value) {
    FWidth = Value;
    Changed();
}

void TkvoTitleBarSection::SetAlign(TkvoTitleBarAlign Value) {
    if (Value == kvoClient && FBar) {
        TkvoTitleBarSections* sections = FBar->Sections();
        for (int i = 0; i < sections->Count(); ++i)
            if (sections->Items(i)->FAlign == kvoClient) {
                MessageDlg("Sorry, only one section's Align property can be \"kvoClient\"", mtError,
                           TMsgDlgButtons{mbOK});
                // The refusal leaves the section's alignment as it was.
                return;
            }
    }
    // A client section fills what the others leave, so it has to stretch. SetStretch keeps this
    // rule by ignoring false while the alignment is kvoClient.
    if (Value == kvoClient)
        FStretch = true;
    FAlign = Value;
    Changed();
}

void TkvoTitleBarSection::SetPicture(TPicture* Value) {
    FPicture->Assign(Value);
    if (FAutoSize)
        FWidth = FPicture->Width();
    Changed();
}

void TkvoTitleBarSection::SetStretch(bool Value) {
    FStretch = Value || FAlign == kvoClient;
    Changed();
}

void TkvoTitleBarSection::SetAutoSize(bool Value) {
    FAutoSize = Value;
    // The width is taken from the picture for either Value; the flag decides whether later calls
    // of SetPicture take it again. An empty picture leaves the width unchanged.
    if (HasGraphic(FPicture.get()))
        FWidth = FPicture->Width();
    Changed();
}

// DrawSections gives such a section the width of the caption text instead of its picture's or its
// own.
void TkvoTitleBarSection::SetCapSec(bool Value) {
    FCapSec = Value;
    Changed();
}

// ---------------------------------------------------------------------------------------------
// TkvoTitleBarButton

TkvoTitleBarButton::TkvoTitleBarButton(TkvoTitleBar* Bar)
    : FBar(Bar), FPicNormal(std::make_unique<TPicture>()),
      FPicMouseOn(std::make_unique<TPicture>()), FPicMouseDown(std::make_unique<TPicture>()) {}

TkvoTitleBarButton::~TkvoTitleBarButton() = default;

void TkvoTitleBarButton::Changed() {
    if (FBar)
        FBar->Invalidate();
}

// Searched for at each call, so it stays right when the list changes; -1 for a button without a
// bar.
int TkvoTitleBarButton::Index() const {
    return FBar ? FBar->Buttons()->IndexOf(this) : -1;
}

void TkvoTitleBarButton::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TkvoTitleBarButton*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    FVisible = s->FVisible;
    FButtonType = s->FButtonType;
    FTransparent = s->FTransparent;
    FTop = s->FTop;
    FUIStyle = s->FUIStyle;
    FPicNormal->Assign(s->FPicNormal.get());
    FPicMouseOn->Assign(s->FPicMouseOn.get());
    FPicMouseDown->Assign(s->FPicMouseDown.get());
    // Copied together with the pictures, because it records which strip cell they show. With a
    // stale number UpdateMaxPicture could skip a needed change.
    FShownCell = s->FShownCell;
    // Goes through the setter, unlike the fields above, so that this button's own bar is told when
    // the menu is freed.
    SetControlBoxMenu(s->FControlBoxMenu);
    Changed();
}

void TkvoTitleBarButton::SetVisible(bool Value) {
    FVisible = Value;
    Changed();
}

// One control box is allowed because Layout keeps a single index for it and places it at the left.
// The new type must be stored before UpdateUIStyle, which chooses the cells by it.
void TkvoTitleBarButton::SetButtonType(TkvoTitleBarBtnType Value) {
    if (Value == kvoControlBox && FBar) {
        TkvoTitleBarButtons* buttons = FBar->Buttons();
        for (int i = 0; i < buttons->Count(); ++i)
            if (buttons->Items(i)->FButtonType == kvoControlBox) {
                MessageDlg("Sorry, only one button's ButtonType property can be \"kvoControlBox\"",
                           mtError, TMsgDlgButtons{mbOK});
                return;
            }
    }
    FButtonType = Value;
    UpdateUIStyle();
    Changed();
}

void TkvoTitleBarButton::SetTransparent(bool Value) {
    FTransparent = Value;
    Changed();
}

void TkvoTitleBarButton::SetTop(int Value) {
    FTop = Value;
    Changed();
}

void TkvoTitleBarButton::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    UpdateUIStyle();
}

void TkvoTitleBarButton::SetPicNormal(TPicture* Value) {
    // 0 is no cell of the strip: it marks the pictures as not known to come from there. On a
    // maximise button the next UpdateMaxPicture then finds 7 or 10 different and loads the strip's
    // cells, unless the bar is custom.
    FShownCell = 0;
    FPicNormal->Assign(Value);
    Changed();
}

void TkvoTitleBarButton::SetPicMouseOn(TPicture* Value) {
    FShownCell = 0;
    FPicMouseOn->Assign(Value);
    Changed();
}

void TkvoTitleBarButton::SetPicMouseDown(TPicture* Value) {
    FShownCell = 0;
    FPicMouseDown->Assign(Value);
    Changed();
}

void TkvoTitleBarButton::SetControlBoxMenu(TPopupMenu* Value) {
    FControlBoxMenu = Value;
    // The bar hears of the menu's going and forgets it here.
    if (Value && FBar)
        Value->FreeNotification(FBar);
    Changed();
}

// Takes one cell of the 18-cell button strip, which is bitmap 11 in a skin file and entry 5 in the
// built-in table. CanUseFileTheme decides between them, and the fallback draws with the style it
// leaves in effective.
void TkvoTitleBarButton::StripCell(TPicture* Picture, int Cell) {
    TkvoUIStyle effective = FUIStyle;
    TkvoFileTheme* theme = FBar ? FBar->FileTheme() : nullptr;
    // Drawn from its top-left corner at its own size: no more of a skin's cell is taken than a
    // screen shows.
    const TSize room = SkinPictureRoom();
    if (CanUseFileTheme(theme, FUIStyle, effective))
        theme->GetBitmapCell(11, Picture->Bitmap(), Cell, 18, room.cx, room.cy);
    else
        GetBuiltInThemeBitmapCell(effective, 5, Picture->Bitmap(), Cell, 18);
}

void TkvoTitleBarButton::UpdateUIStyle() {
    TkvoUIStyle effective = FUIStyle;
    TkvoFileTheme* theme = FBar ? FBar->FileTheme() : nullptr;
    const bool themed = CanUseFileTheme(theme, FUIStyle, effective);
    FTransparent = themed ? theme->GetBool(4) : GetBuiltInThemeBool(effective, 6);
    // A custom button follows the style in its transparency alone and keeps its own pictures and
    // top.
    if (FButtonType == kvoCustom)
        return;
    const int first = FirstCell(FButtonType);
    StripCell(FPicNormal.get(), first);
    StripCell(FPicMouseOn.get(), first + 1);
    StripCell(FPicMouseDown.get(), first + 2);
    FShownCell = first;
    FTop = themed ? theme->GetInt(4) : GetBuiltInThemeInt(effective, 9);
    // Must follow the setting of FShownCell. The cells from 7 are in place by now; in a maximised
    // window UpdateMaxPicture sees 10 against 7 and replaces them, otherwise it returns at once.
    if (FButtonType == kvoMax)
        UpdateMaxPicture();
}

// Keeps the maximise button in step with the window: cells 7 to 9 for a normal window, 10 to 12
// for a maximised one. A bar without a form counts as normal. The comparison with FShownCell
// spares the reload and repaint when nothing has changed, which makes frequent calls cheap.
void TkvoTitleBarButton::UpdateMaxPicture() {
    if (FButtonType != kvoMax || !FBar || FBar->Custom())
        return;
    TCustomForm* form = FBar->ParentForm();
    const bool maximized = form && form->WindowState() == wsMaximized;
    const int first = maximized ? 10 : 7;
    if (first == FShownCell)
        return;
    FShownCell = first;
    StripCell(FPicNormal.get(), first);
    StripCell(FPicMouseOn.get(), first + 1);
    StripCell(FPicMouseDown.get(), first + 2);
    Changed();
}

// Acts on the form the bar stands on. Help and custom buttons do nothing here; MouseUp raises
// their events after this call.
void TkvoTitleBarButton::DoClick() {
    if (!FBar)
        return;
    TCustomForm* form = FBar->ParentForm();
    if (!form)
        return;
    switch (FButtonType) {
    case kvoMax:
        if (form->WindowState() == wsMaximized) {
            form->SetWindowState(wsNormal);
        } else {
            form->SetWindowState(wsMaximized);
            // On a bar whose parent is not a TkvoForm the bounds are set by hand, a little over
            // the work area: a work area of 0, 0, 1920, 1040 gives -2, -2, 1922, 1041.
            if (!FBar->IsOnKvoForm()) {
                const TRect work = GetWorkAreaRect();
                form->SetBoundsRect(
                    TRect{work.Left - 2, work.Top - 2, work.Right + 2, work.Bottom - 1});
            }
        }
        // The window state has just changed, so the button's cells have to change with it.
        UpdateMaxPicture();
        break;
    case kvoMin:
        // The main form is minimised through the system command, other forms through their window
        // state. The system menu's Minimize item makes the same choice.
        if (Application && Application->MainForm() == form)
            form->Perform(win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
        else
            form->SetWindowState(wsMinimized);
        break;
    case kvoClose:
        form->Close();
        break;
    case kvoControlBox:
        if (FControlBoxMenu) {
            // The menu opens at the bar's lower left corner. With the window partly off the left
            // edge p.X is negative, and the menu then starts at 0.
            TPoint p = FBar->ClientToScreen(TPoint{0, FBar->Height()});
            FControlBoxMenu->Popup(std::max(0, p.X), p.Y);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TkvoTitleBarPopupMenu

TkvoTitleBarPopupMenu::TkvoTitleBarPopupMenu(TComponent* AOwner, TkvoTitleBar* TitleBar)
    : TkvoPopupMenu(AOwner), FTitleBar(TitleBar) {
    // Keeps the letters marked with & in the captions as written, instead of having the menu
    // reassign them.
    SetAutoHotkeys(maManual);
    auto add = [this](const char* Caption) {
        // The menu owns the item, so the raw pointers kept in the fields need no delete.
        auto* item = new TMenuItem(this);
        item->SetCaption(Caption);
        Items()->Add(item);
        return item;
    };
    FMinimize = add("Mi&nimize");
    FMaximize = add("Ma&ximize/Restore");
    add("-");
    FClose = add("&Close");
    // The handlers look up the form when clicked, not now: the menu is made in the bar's
    // constructor, before the bar has been placed on a form.
    FMinimize->OnClick = [this](TObject*) {
        TCustomForm* form = GetParentForm(FTitleBar);
        if (!form)
            return;
        if (Application && Application->MainForm() == form)
            form->Perform(win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
        else
            form->SetWindowState(wsMinimized);
    };
    // Clicks the bar's own maximise button, so that the window state, the bounds and the button's
    // picture change the same way as from the mouse.
    FMaximize->OnClick = [this](TObject*) {
        TkvoTitleBarButtons* buttons = FTitleBar->Buttons();
        for (int i = 0; i < buttons->Count(); ++i) {
            TkvoTitleBarButton* b = buttons->Items(i);
            if (b->Visible() && b->ButtonType() == kvoMax)
                b->DoClick();
        }
    };
    FClose->OnClick = [this](TObject*) {
        if (TCustomForm* form = GetParentForm(FTitleBar))
            form->Close();
    };
    HookMenuItems();
}

// Drops the result. MouseUp calls Track itself because it needs to know how the menu ended.
void TkvoTitleBarPopupMenu::Popup(int X, int Y) {
    Track(X, Y);
}

TMenuTrackResult TkvoTitleBarPopupMenu::Track(int X, int Y) {
    // A menu loop is already running: a second one is not nested in it, and the caller gets an
    // empty result.
    if (MenuLoopRunning())
        return {};
    bool minimize = false, maximize = false, close = false;
    TkvoTitleBarButtons* buttons = FTitleBar->Buttons();
    for (int i = 0; i < buttons->Count(); ++i) {
        TkvoTitleBarButton* b = buttons->Items(i);
        // A hidden button does not enable its item. On a bar showing just a close button, Minimize
        // and Maximize are greyed.
        if (!b->Visible())
            continue;
        minimize |= b->ButtonType() == kvoMin;
        maximize |= b->ButtonType() == kvoMax;
        close |= b->ButtonType() == kvoClose;
    }
    FMinimize->SetEnabled(minimize);
    FMaximize->SetEnabled(maximize);
    FClose->SetEnabled(close);
    DoPopup(this);
    const TMenuTrackResult result = TrackMenuItems(Items(), X, Y);
    if (result.End == mtChosen && result.Item)
        result.Item->Click();
    // The chosen item has run by now and may have closed the form, so nothing but the local result
    // is used after the click.
    return result;
}

// ---------------------------------------------------------------------------------------------
// TkvoTitleBar

TkvoTitleBar::TkvoTitleBar(TComponent* AOwner)
    : TCustomPanel(AOwner), FSections(std::make_unique<TkvoTitleBarSections>(this)),
      FButtons(std::make_unique<TkvoTitleBarButtons>(this)),
      FFullImage(std::make_unique<TBitmap>()), FBackImage(std::make_unique<TBitmap>()) {
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls});
    SetBevelOuter(bvNone);
    SetText("");
    // The composed images have a fixed format of 24 bits a pixel, whatever the pictures drawn into
    // them use.
    FFullImage->SetPixelFormat(pf24bit);
    FBackImage->SetPixelFormat(pf24bit);
    FSystemMenu = new TkvoTitleBarPopupMenu(this, this);
    // The order is the one Layout works through from the right edge: close outermost, then
    // maximise, then minimise, while the control box goes to the left. The type is set as a field
    // because SetButtonType would load the pictures too early; SetUIStyle below does it for the
    // whole list.
    for (TkvoTitleBarBtnType type : {kvoControlBox, kvoClose, kvoMax, kvoMin}) {
        TkvoTitleBarButton* b = FButtons->Add();
        b->FButtonType = type;
    }
    SetAlign(alTop);
    Font()->SetColor(clWhite);
    Font()->SetName("Tahoma");
    Font()->SetStyle(TFontStyles{fsBold});
    // Comes last: it fills the sections, restyles the buttons and the menu made above, and
    // replaces the white font colour where the style asks for another.
    SetUIStyle(GetFormUIStyle(AOwner));
}

TkvoTitleBar::~TkvoTitleBar() {
    // The buttons and sections repaint the bar as they go: they go while it is whole.
    FButtons.reset();
    FSections.reset();
    DestroyControlsAndHandle();
}

TCustomForm* TkvoTitleBar::ParentForm() const {
    return GetParentForm(const_cast<TkvoTitleBar*>(this));
}

// Tests the direct parent, not the form. When it is a TkvoForm the bar's pictures start 3 pixels
// above the bar, and the tops and the height are reduced by the same 3.
bool TkvoTitleBar::IsOnKvoForm() const {
    return dynamic_cast<TkvoForm*>(Parent()) != nullptr;
}

int TkvoTitleBar::FormBorderWidth() const {
    TCustomForm* form = ParentForm();
    return form ? static_cast<int>(form->Perform(KVOM_GETBORDERWIDTH, 0, 0)) : 0;
}

// FUIStyle keeps the requested style, while the rebuilding uses the one CanUseFileTheme leaves in
// effective. A custom bar records the style and keeps its sections, buttons and colours.
void TkvoTitleBar::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    if (FCustom)
        return;
    // The update functions append their sections, so the old ones have to go first.
    FSections->Clear();
    TkvoUIStyle effective = Value;
    const bool themed = CanUseFileTheme(FFileTheme, Value, effective);
    if (themed)
        UpdateFromFileTheme();
    else
        UpdateFromBuiltInTheme(effective);
    for (int i = 0; i < FButtons->Count(); ++i)
        FButtons->Items(i)->SetUIStyle(effective);
    FSystemMenu->SetUIStyle(effective);
    FSystemMenu->SetFileTheme(FFileTheme);
    // MacOS gets black even before a skin's colour is considered, then a usable skin gives its
    // colour 1, and the rest get white. SetFileTheme suppresses this step.
    if (!FKeepFontColor)
        Font()->SetColor(Value == MacOS ? clBlack : themed ? FFileTheme->GetColor(1) : clWhite);
    // Has to follow the rebuilding, since the height comes from the first section's picture.
    SetAutoSize(true);
    Invalidate();
}

void TkvoTitleBar::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    // Set for the length of the rebuild, so that a change of skin leaves the caption colour as it
    // is.
    FKeepFontColor = true;
    SetUIStyle(FUIStyle);
    FKeepFontColor = false;
}

void TkvoTitleBar::SetAutoSize(bool Value) {
    FAutoSize = Value;
    // Without a section there is no picture to take a height from, so the property falls back to
    // false and the height stays.
    if (FSections->Count() == 0) {
        FAutoSize = false;
        return;
    }
    // A skin without the picture gives an empty one: the bar is never less than nothing high. A
    // skin's picture may be taller than the screen: the bar is held to what the screen holds.
    const int h =
        HeldSkinMeasure(FSections->Items(0)->Picture()->Height(), GetWorkAreaRect().Height());
    // On a TkvoForm the top 3 rows of the picture lie above the bar: a picture 30 high gives a bar
    // 27 high.
    SetHeight(std::max(0, h - (IsOnKvoForm() ? 3 : 0)));
}

// Builds three sections (left, client, right) or, when the skin's flag 0 is set, five: left,
// caption, left, client, right. The offsets, tops and colours are read next, and last the form's
// minimum width is worked out from the pictures, which needs a parent form.
void TkvoTitleBar::UpdateFromFileTheme() {
    FFiveSections = FFileTheme->GetBool(0);
    FTransColor = FFileTheme->GetColor(0);
    auto add = [&](int Bitmap, bool AutoSize, TkvoTitleBarAlign Align, bool CapSec) {
        TkvoTitleBarSection* s = FSections->Add();
        s->FPicture->Bitmap()->Assign(FFileTheme->GetBitmap(Bitmap));
        // Alignment and stretch are set as fields, past SetAlign's check and message. SetAutoSize
        // comes last because it reads the width of the picture assigned above.
        if (Align == kvoClient)
            s->FStretch = true;
        s->FAlign = Align;
        s->FCapSec = CapSec;
        s->SetAutoSize(AutoSize);
    };
    add(0, true, kvoLeft, false);
    add(1, false, FFiveSections ? kvoLeft : kvoClient, FFiveSections);
    add(2, true, FFiveSections ? kvoLeft : kvoRight, false);
    if (FFiveSections) {
        add(3, false, kvoClient, false);
        add(4, true, kvoRight, false);
    }
    FLeftBtnXOffset = FFileTheme->GetInt(0);
    FRightBtnXOffset = FFileTheme->GetInt(3);
    // Button and icon tops are lifted here, but the caption's is not: DrawButtonsAndCaption takes
    // its 3 off when it draws.
    const int lift = IsOnKvoForm() ? 3 : 0;
    FButtonTop = FFileTheme->GetInt(4) - lift;
    FIconTop = FFileTheme->GetInt(1) - lift;
    FCaptionTop = FFileTheme->GetInt(2);
    FBackColor = FFileTheme->GetColor(2);
    TCustomForm* form = ParentForm();
    if (!form)
        return;
    auto width = [&](int Bitmap) {
        TBitmap* b = FFileTheme->GetBitmap(Bitmap);
        return b ? b->Width() : 0;
    };
    TBitmap* strip = FFileTheme->GetBitmap(11);
    // Bitmap 11 holds 18 cells, so a strip 360 wide means 20 a button; four buttons and an offset
    // of 10 need 90. The sum is 64 bits wide, so a very wide picture cannot overflow it.
    const int64_t buttons =
        int64_t{strip ? strip->Width() / 18 : 0} * FButtons->Count() + FRightBtnXOffset;
    // The right end needs its picture or the buttons, whichever is wider. With pictures 0, 2 and 4
    // of 30, 40 and 60 and buttons of 90, five sections need 30 + 40 + 90 + 16 = 176. With three,
    // pictures of 30 and 60 need 30 + 90 = 120.
    const int64_t least = FFiveSections
                              ? width(0) + width(2) + std::max<int64_t>(width(4), buttons) + 16
                              : width(0) + std::max<int64_t>(width(2), buttons);
    // A skin's pictures and offsets may add up to more than the screen holds.
    form->Constraints()->SetMinWidth(HeldSkinMeasure(least, GetWorkAreaRect().Width()));
}

void TkvoTitleBar::UpdateFromBuiltInTheme(TkvoUIStyle Style) {
    auto add = [&](int Entry, bool AutoSize, TkvoTitleBarAlign Align) {
        TkvoTitleBarSection* s = FSections->Add();
        GetBuiltInThemeBitmap(Style, Entry, s->FPicture->Bitmap());
        if (Align == kvoClient)
            s->FStretch = true;
        s->FAlign = Align;
        s->SetAutoSize(AutoSize);
    };
    // The client section may stand last, as here, or between the others, as in a skin:
    // DrawSections puts it off to the end. The left section must be first, since SetAutoSize takes
    // the height from section 0.
    add(10, true, kvoLeft);
    add(12, true, kvoRight);
    add(11, false, kvoClient);
    FLeftBtnXOffset = GetBuiltInThemeInt(Style, 7);
    FRightBtnXOffset = GetBuiltInThemeInt(Style, 8);
    // For WinXP entry 9 is 5, which makes 2 on a TkvoForm. The icon shares this top, where a skin
    // file gives it one of its own.
    FButtonTop = GetBuiltInThemeInt(Style, 9) - (IsOnKvoForm() ? 3 : 0);
    FIconTop = FButtonTop;
    if (TCustomForm* form = ParentForm()) {
        form->Constraints()->SetMinWidth(GetBuiltInThemeInt(Style, 13));
        form->Constraints()->SetMinHeight(50);
    }
    FRoundCorner = GetBuiltInThemeInt(Style, 14);
    FRoundCornerBottom = 0;
}

// Copies the contents into the bar's own list; the caller keeps Value, and null changes nothing.
void TkvoTitleBar::SetSections(TkvoTitleBarSections* Value) {
    if (Value)
        FSections->Assign(*Value);
}

void TkvoTitleBar::SetButtons(TkvoTitleBarButtons* Value) {
    if (Value)
        FButtons->Assign(*Value);
}

// The gap counts both in Layout's button positions and in the width DrawSections reserves for the
// buttons.
void TkvoTitleBar::SetButtonInterval(int Value) {
    FButtonInterval = Value;
    Invalidate();
}

void TkvoTitleBar::SetCaption(const std::string& Value) {
    FCaption = Value;
    Invalidate();
}

void TkvoTitleBar::SetFormActive(bool Value) {
    FFormActive = Value;
    Invalidate();
}

void TkvoTitleBar::SetLeftBtnXOffset(int Value) {
    FLeftBtnXOffset = Value;
    Invalidate();
}

void TkvoTitleBar::SetRightBtnXOffset(int Value) {
    FRightBtnXOffset = Value;
    Invalidate();
}

void TkvoTitleBar::SetDrawAppIcon(bool Value) {
    FDrawAppIcon = Value;
    Invalidate();
}

void TkvoTitleBar::SetInactiveCaptionColor(TColor Value) {
    FInactiveCaptionColor = Value;
    Invalidate();
}

// Lends a picture owned by the bar: -1 the composed title, -2 the same over the back colour,
// otherwise a section's own. With fewer than three sections or an unknown index Graphic is left
// untouched, so the caller should set it beforehand. The composed ones are as fresh as the last
// DrawSections.
void TkvoTitleBar::GetSectionPicture(int Index, TGraphic*& Graphic) {
    if (FSections->Count() <= 2)
        return;
    if (Index == -1)
        Graphic = FFullImage.get();
    else if (Index == -2)
        Graphic = FBackImage.get();
    else if (Index >= 0 && Index < FSections->Count())
        Graphic = FSections->Items(Index)->Picture()->Graphic();
}

// 3 and 5 are the counts that the two update functions build.
bool TkvoTitleBar::HasThemeSections() const {
    return FSections->Count() == 3 || FSections->Count() == 5;
}

void TkvoTitleBar::ForcePaint() {
    Paint();
}

// Runs DrawSections on a throwaway bitmap for what it leaves behind: FFullImage, FBackImage and
// FShortCaption. Nothing is put on the screen.
void TkvoTitleBar::ComposeSections() {
    TBitmap bm(std::max(Width(), 0), std::max(Height(), 0));
    bm.Canvas()->Brush()->SetStyle(bsClear);
    // The caption's section is as wide as the caption in the bar's font.
    bm.Canvas()->SetFont(Font());
    DrawSections(&bm);
}

void TkvoTitleBar::UpdateMaxButtons() {
    for (int i = 0; i < FButtons->Count(); ++i)
        FButtons->Items(i)->UpdateMaxPicture();
}

// Composes the bar off screen and shows it in one draw, which avoids flicker. Without a window
// handle the images and the caption state are still brought up to date. The size is held to 0 or
// more before the bitmap is made.
void TkvoTitleBar::Paint() {
    TBitmap bm(std::max(Width(), 0), std::max(Height(), 0));
    bm.Canvas()->Brush()->SetStyle(bsClear);
    bm.Canvas()->SetFont(Font());
    DrawSections(&bm);
    DrawButtonsAndCaption(&bm);
    if (HandleAllocated() && Width() > 0 && Height() > 0)
        Canvas()->Draw(0, 0, &bm);
}

// Draws the sections twice: into Bm, which is the bar's own area, and into FFullImage, which also
// includes the strips beside and above the bar that the form's frame covers. Positions in
// FFullImage are those in Bm less offX and offY.
void TkvoTitleBar::DrawSections(TBitmap* Bm) {
    if (!ParentForm())
        return;
    int offX = 0, offY = 0;
    if (IsOnKvoForm()) {
        const int a = FormBorderWidth();
        // The pictures start outside the bar by the width of the border, or by 3 when the form
        // reports none.
        offX = a ? -a : -3;
        offY = -3;
    }
    int sumB = 0;
    for (int i = 0; i < FButtons->Count(); ++i)
        sumB += FButtons->Items(i)->PicNormal()->Width() + FButtonInterval;
    // A bar of 400 by 27 with offsets of -4 and -3 makes a full image of 408 by 30.
    FFullImage->SetSize(std::max(0, Bm->Width() - 2 * offX), std::max(0, Bm->Height() - offY));
    FBackImage->SetSize(FFullImage->Width(), FFullImage->Height());
    FBackImage->Canvas()->Brush()->SetStyle(bsSolid);
    FBackImage->Canvas()->Brush()->SetColor(FBackColor);
    FBackImage->Canvas()->FillRect(Rect(0, 0, FBackImage->Width(), FBackImage->Height()));

    TCanvas* bc = Bm->Canvas();
    TCanvas* fc = FFullImage->Canvas();
    // The free span xl..xr starts wider than the bar by the offsets and shrinks as left and right
    // sections are placed; the client section gets what remains.
    int xl = offX, xr = Bm->Width() - offX, lastW = 0;
    bool captionDrawn = false;
    TkvoTitleBarSection* client = nullptr;
    for (int i = 0; i < FSections->Count(); ++i) {
        TkvoTitleBarSection* s = FSections->Items(i);
        TGraphic* g = s->Picture()->Graphic();
        // An empty picture counts as none: its section takes no width but still goes through the
        // steps below.
        if (!g || g->Empty())
            g = nullptr;
        const int w = g ? g->Width() : 0, h = g ? g->Height() : 0;
        if (s->CapSec()) {
            const int nextW = i + 1 < FSections->Count() ? FSections->Items(i + 1)->Width() : 0;
            // The text gets what the offset, the buttons and the next section leave. A bar of 400
            // with an offset of 10, buttons of 90 and a next section of 40 leaves 400 - 10 - 21 -
            // 90 - 40 = 239.
            FShortCaption =
                ShortenTextToWidth(bc, FCaption, Bm->Width() - FLeftBtnXOffset - 21 - sumB - nextW);
            // xl already includes lastW, so it is taken off again, and the section ends 17 past
            // the text. With a text of 100, an offset of 10 and a left picture of 30, wc is 100 +
            // 10 - 30 + 17 = 97.
            const int wc = bc->TextWidth(FShortCaption) + FLeftBtnXOffset - lastW + 17;
            if (g) {
                bc->StretchDraw(TRect{xl, offY, xl + wc, offY + h}, g);
                fc->StretchDraw(TRect{xl - offX, 0, xl + wc - offX, h}, g);
            }
            xl += wc;
            captionDrawn = true;
            continue;
        }
        switch (s->Align()) {
        case kvoLeft:
            if (g) {
                bc->Draw(xl, offY, g);
                fc->Draw(xl - offX, 0, g);
            }
            xl += w;
            lastW = w;
            break;
        case kvoRight:
            if (g) {
                // Over the background colour, the key colour left out: only the part of it the
                // bar shows, drawn straight from the picture.
                const TRect shown = VisiblePart(Bounds(xr - w, offY, w, h), Bm);
                if (shown.Width() > 0 && shown.Height() > 0) {
                    TBitmap over(shown.Width(), shown.Height());
                    over.Canvas()->Brush()->SetColor(FBackColor);
                    over.Canvas()->FillRect(Rect(0, 0, shown.Width(), shown.Height()));
                    // The corner of the visible part within the picture. A picture 60 wide ending
                    // at 404 on a bar of 400 shows columns 344 to 400, so dx is 0; with offY at -3
                    // its top 3 rows are hidden and dy is 3.
                    const int dx = shown.Left - (xr - w), dy = shown.Top - offY;
                    if (auto* bmp = dynamic_cast<TBitmap*>(g)) {
                        DrawBitmapPart(over.Canvas(), 0, 0, bmp,
                                       Bounds(dx, dy, shown.Width(), shown.Height()), true,
                                       FTransColor);
                    } else {
                        // A graphic of another class cannot be drawn in part with a key colour, so
                        // it is turned into a bitmap first and that bitmap is keyed.
                        TBitmap keyed;
                        keyed.Assign(g);
                        keyed.SetTransparentColor(FTransColor);
                        keyed.SetTransparent(true);
                        over.Canvas()->Draw(-dx, -dy, &keyed);
                    }
                    bc->Draw(shown.Left, shown.Top, &over);
                }
                fc->Draw(xr - offX - w, 0, g);
            }
            // The next right section ends where this one starts, so right sections listed first
            // stand outermost.
            xr -= w;
            break;
        case kvoClient:
            // Kept for after the loop: its width is known when the left and right sections have
            // all been placed.
            client = s;
            break;
        }
    }
    if (client) {
        if (TGraphic* g = client->Picture()->Graphic(); g && !g->Empty()) {
            // Stretched in width alone; the height stays the picture's.
            bc->StretchDraw(TRect{xl, offY, xr, offY + g->Height()}, g);
            fc->StretchDraw(TRect{xl - offX, 0, xr - offX, g->Height()}, g);
        }
    }
    FBackImage->Canvas()->Draw(0, 0, FFullImage.get());
    // An empty FShortCaption tells DrawButtonsAndCaption to fit the caption itself. With a caption
    // section the widths of the sections depend on the text, so the frame is painted again once
    // the composed images are finished.
    if (!captionDrawn)
        FShortCaption.clear();
    else if (auto* frame = dynamic_cast<TkvoForm*>(Parent()))
        frame->PaintFrame();
}

// Works out the button rectangles and the span left for the caption from the bar's present state,
// changing nothing. Buttons are placed from the right edge inwards in list order, and the control
// box at the left.
TkvoTitleBar::TLayout TkvoTitleBar::Layout(int BarWidth) const {
    TLayout out;
    out.Rects.assign(static_cast<size_t>(FButtons->Count()), TRect{});
    out.BorderWidth = FormBorderWidth();
    // For a bar of 400, an offset of -2 and a border of 4, x starts at 405. A close button 21 wide
    // would stand at 384 and end past the bar, so the limit below moves it to 378.
    int x = BarWidth - FRightBtnXOffset + out.BorderWidth - 1;
    for (int i = 0; i < FButtons->Count(); ++i) {
        TkvoTitleBarButton* b = FButtons->Items(i);
        // A hidden button, or one lacking one of its three pictures, keeps its empty rectangle.
        // ButtonAt and the drawing take that as not there, and the next button moves up into its
        // place.
        if (!b->Visible() || !HasGraphic(b->PicNormal()) || !HasGraphic(b->PicMouseOn()) ||
            !HasGraphic(b->PicMouseDown()))
            continue;
        const int w = b->PicNormal()->Width(), h = b->PicNormal()->Height();
        if (b->ButtonType() == kvoControlBox) {
            out.ControlBox = i;
            continue;
        }
        x -= b->ButtonType() == kvoClose ? w : w + 1 + FButtonInterval;
        if (x + w + 1 > BarWidth)
            x = BarWidth - w - 1;
        out.Rects[static_cast<size_t>(i)] = Bounds(x, FButtonTop, w, h);
    }
    out.Right = x;
    int xl = std::max(0, FLeftBtnXOffset - 3 - out.BorderWidth);
    if (out.ControlBox >= 0) {
        TkvoTitleBarButton* b = FButtons->Items(out.ControlBox);
        out.Rects[static_cast<size_t>(out.ControlBox)] =
            Bounds(xl, FIconTop, b->PicNormal()->Width(), b->PicNormal()->Height());
        // The icon is drawn 3 in and is 16 wide, so 21 leaves 2 before the caption. A button
        // picture is followed by 5.
        xl += FDrawAppIcon ? 21 : b->PicNormal()->Width() + 5;
    }
    // With nothing at the left the caption still starts 6 from the edge.
    out.Left = xl == 0 ? 6 : xl;
    return out;
}

int TkvoTitleBar::ButtonAt(TPoint P) const {
    const TLayout layout = Layout(Width());
    for (size_t i = 0; i < layout.Rects.size(); ++i) {
        const TRect& r = layout.Rects[i];
        // The width test is needed because the point test includes the edges: an empty rectangle
        // at 0, 0 would otherwise be hit by the point 0, 0.
        if (r.Width() > 0 && PtInRectInclusive(P, r))
            return static_cast<int>(i);
    }
    return -1;
}

void TkvoTitleBar::DrawButtonsAndCaption(TBitmap* Bm) {
    if (!ParentForm())
        return;
    TCanvas* bc = Bm->Canvas();
    const TLayout layout = Layout(Bm->Width());
    // Found afresh at each paint from the real cursor position. MouseDown reads it after forcing a
    // repaint.
    FHotButton = -1;
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    // Without a window there is nothing to convert with, and a point this far off hits no button.
    const TPoint p =
        HandleAllocated() ? ScreenToClient(TPoint{cursor.x, cursor.y}) : TPoint{-1000000, -1000000};
    TkvoUIStyle effective = FUIStyle;
    const bool themed = CanUseFileTheme(FFileTheme, FUIStyle, effective);
    // A button's picture for its state, drawn keyed when the button is transparent.
    auto draw = [&](TkvoTitleBarButton* b, int Index, int X, int Y) {
        TPicture* shown = b->PicNormal();
        if (PtInRectInclusive(p, layout.Rects[static_cast<size_t>(Index)])) {
            FHotButton = Index;
            // The pressed picture shows while the pointer is on the button that took the press.
            // When it slides off, the normal one returns, and another button under it shows as
            // hot, not pressed.
            shown = FMouseDown && FPressedButton == Index ? b->PicMouseDown() : b->PicMouseOn();
        }
        b->PicNormal()->Graphic()->SetTransparent(false);
        // The picture at the normal one's size, only the part of it the bar shows.
        const TRect whole = Bounds(X, Y, b->PicNormal()->Width(), b->PicNormal()->Height());
        const TRect part = VisiblePart(whole, Bm);
        if (part.Width() <= 0 || part.Height() <= 0)
            return;
        TBitmap w;
        // Setting the key colour also takes the bitmap out of tmAuto, so the corner lookup below
        // applies to the built-in styles and not to a skin.
        if (FUIStyle == FromThemeFile) {
            w.SetPixelFormat(pf24bit);
            w.SetTransparentColor(FTransColor);
        }
        w.SetSize(part.Width(), part.Height());
        w.Canvas()->Draw(whole.Left - part.Left, whole.Top - part.Top, shown->Graphic());
        if (b->Transparent() && w.TransparentMode() == tmAuto &&
            (part.Left > whole.Left || part.Bottom < whole.Bottom)) {
            // Keyed, as the whole picture would be, by its bottom-left pixel.
            TBitmap corner(1, 1);
            // Shifts the picture up so that its bottom row falls on the single row of the 1 by 1
            // bitmap: for a height of 21 it is drawn at -20.
            corner.Canvas()->Draw(0, 1 - whole.Height(), shown->Graphic());
            w.SetTransparentColor(corner.Canvas()->Pixels(0, 0));
        }
        w.SetTransparent(b->Transparent());
        bc->Draw(part.Left, part.Top, &w);
    };
    for (size_t i = 0; i < layout.Rects.size(); ++i) {
        const TRect& r = layout.Rects[i];
        if (r.Width() <= 0 || static_cast<int>(i) == layout.ControlBox)
            continue;
        draw(FButtons->Items(static_cast<int>(i)), static_cast<int>(i), r.Left, r.Top);
    }
    if (layout.ControlBox >= 0) {
        const TRect& r = layout.Rects[static_cast<size_t>(layout.ControlBox)];
        if (FDrawAppIcon) {
            // The icon replaces the button's picture, so just the hot state is recorded and no
            // mouse-over or pressed picture appears.
            if (PtInRectInclusive(p, r))
                FHotButton = layout.ControlBox;
            if (TIcon* icon = SmallAppIcon())
                bc->StretchDraw(Bounds(r.Left + 3, FIconTop, 16, 16), icon);
        } else {
            draw(FButtons->Items(layout.ControlBox), layout.ControlBox, r.Left, FIconTop - 1);
        }
    }
    if (!FFormActive)
        bc->Font()->SetColor(FInactiveCaptionColor);
    // May be negative on a narrow bar; EllipsisText then shortens the text to the dots.
    const int room = layout.Right - layout.Left;
    std::string text;
    if (!FShortCaption.empty())
        text = FShortCaption;
    else if (bc->TextWidth(FCaption) <= room)
        text = FCaption;
    else
        text = EllipsisText(bc, FCaption, room);
    FShownCaption.clear();
    if (FCaption.empty() && FShortCaption.empty())
        return;
    // Records the text as drawn, possibly shortened; it stays empty when there is no caption.
    FShownCaption = text;
    bc->Brush()->SetStyle(bsClear);
    const int y = themed ? FCaptionTop - 3 : FButtonTop + (effective == Protein ? 3 : 0);
    bc->TextOut(layout.Left, y, text);
}

void TkvoTitleBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    FMouseDown = true;
    FPressedButton = ButtonAt(TPoint{X, Y});
    // Repaints at once, not later: this shows the pressed picture and refreshes FHotButton, which
    // the test below relies on.
    Repaint();
    TCustomForm* form = ParentForm();
    // The second press of a double click has maximised or restored the window already: the
    // title has moved from under the pointer, and the window stays where that put it.
    if (!form || FHotButton >= 0 || FPressedButton >= 0 || form->WindowState() == wsMaximized ||
        Shift.Contains(ssDouble))
        return;
    // The window follows the pointer once it moves with the button held. Handed over at the
    // press, the move would take a click's release, and the press of a double click with it
    // when a window manager runs the move.
    FDragFrom = TPoint{X, Y};
    FDragArmed = true;
}

// Repaints on each move so that the hot button follows the pointer, then decides whether an armed
// press has become a drag.
void TkvoTitleBar::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseMove(Shift, X, Y);
    Invalidate();
    if (!FDragArmed)
        return;
    // The left button is up although the drag is still armed, so its release did not arrive here;
    // the drag is given up.
    if (!Shift.Contains(ssLeft)) {
        FDragArmed = false;
        return;
    }
    // Both distances must stay within the system's drag limits for the press to remain a click.
    // With a limit of 4, a move of 4 changes nothing and one of 5 starts the drag.
    if (std::abs(X - FDragFrom.X) <= win::GetSystemMetrics(win::SM_CXDRAG) &&
        std::abs(Y - FDragFrom.Y) <= win::GetSystemMetrics(win::SM_CYDRAG))
        return;
    TCustomForm* form = ParentForm();
    // Disarmed before the message is sent, because the send can last for the whole window move and
    // mouse events may come in meanwhile.
    FDragArmed = false;
    if (!form)
        return;
    // The window system drags the window from the caption, from where the press was.
    win::ReleaseCapture();
    // The window move consumes the button's release, so MouseUp may not come to clear the press;
    // it is cleared here.
    FMouseDown = false;
    FPressedButton = -1;
    const TPoint at = ClientToScreen(FDragFrom);
    win::SendMessage(form->Handle(), win::WM_NCLBUTTONDOWN, win::HTCAPTION,
                     win::MAKELPARAM(at.X, at.Y));
}

void TkvoTitleBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // Read before the fields are reset. A release without a press on this bar counts as -1 and
    // triggers nothing.
    const int pressed = FMouseDown ? FPressedButton : -1;
    FMouseDown = false;
    FDragArmed = false;
    FPressedButton = -1;
    // Shown released before the action, which may close the form.
    Invalidate();
    const int hot = ButtonAt(TPoint{X, Y});
    // The action needs press and release on the same button, so sliding off before letting go
    // cancels it.
    if (hot < 0 || hot != pressed)
        return;
    TkvoTitleBarButton* b = FButtons->Items(hot);
    // A control box with a menu of its own takes the ordinary path below, where DoClick opens that
    // menu.
    if (b->ButtonType() == kvoControlBox && !b->ControlBoxMenu()) {
        // The menu takes the second click of a double click on the control box: that click
        // closes the window, as the double click does.
        const int64_t opened = sys::TickCount64();
        const TPoint p = ClientToScreen(TPoint{0, Height()});
        const TMenuTrackResult r = FSystemMenu->Track(p.X, p.Y);
        if (r.End == mtClickOutside && ButtonAt(ScreenToClient(r.Point)) == hot &&
            sys::TickCount64() - opened <= static_cast<int64_t>(win::GetDoubleClickTime()))
            if (TCustomForm* form = ParentForm())
                form->Close();
        return;
    }
    // Type and handlers are copied before DoClick, which may close the form and take the bar with
    // it. Afterwards the bar is used just for custom and help buttons, for which DoClick does
    // nothing.
    const TkvoTitleBarBtnType type = b->ButtonType();
    const TkvoTitleBarButtonClickEvent custom = OnCustomBtnsClick, help = OnHelpBtnClick;
    b->DoClick();
    if (type == kvoCustom && custom)
        custom(this, hot);
    else if (type == kvoHelp && help)
        help(this, hot);
}

// The event carries no position, so the cursor is asked for it. Off the buttons a double click
// does what the first visible maximise button does, and nothing when there is none; on the control
// box it closes the form.
void TkvoTitleBar::DblClick() {
    TCustomPanel::DblClick();
    win::POINT cursor{};
    win::GetCursorPos(&cursor);
    const int hot = ButtonAt(ScreenToClient(TPoint{cursor.x, cursor.y}));
    if (hot < 0) {
        for (int i = 0; i < FButtons->Count(); ++i) {
            TkvoTitleBarButton* b = FButtons->Items(i);
            if (b->Visible() && b->ButtonType() == kvoMax) {
                b->DoClick();
                // One click is enough: a second maximise button would undo the first.
                return;
            }
        }
    } else if (FButtons->Items(hot)->ButtonType() == kvoControlBox) {
        if (TCustomForm* form = ParentForm())
            form->Close();
    }
}

void TkvoTitleBar::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    // The destructor releases the button list before the rest of the bar goes, so a notification
    // may find it gone.
    if (Operation == opRemove && FButtons)
        for (int i = 0; i < FButtons->Count(); ++i)
            if (FButtons->Items(i)->FControlBoxMenu == AComponent)
                FButtons->Items(i)->FControlBoxMenu = nullptr;
    // Without its skin component the bar is rebuilt in the built-in DeepBlue style.
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

void TkvoTitleBar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        // Reports the background as erased: Paint covers the whole bar, and an erase before it
        // would flicker.
        Message.Result = 1;
        return;
    case CM_FONTCHANGED:
    case CM_MOUSELEAVE:
        TCustomPanel::Dispatch(Message);
        // After the pointer has left, the repaint finds no button under it and draws them normal
        // again; after a font change the caption is measured anew.
        Invalidate();
        return;
    // Non-client mouse messages that reach the bar are passed to the form and its answer is
    // returned, so the form treats them as its own. Without a form they take the usual way.
    case win::WM_NCLBUTTONDOWN:
    case win::WM_NCLBUTTONUP:
    case win::WM_NCMOUSEMOVE:
        if (TCustomForm* form = ParentForm()) {
            Message.Result =
                win::SendMessage(form->Handle(), Message.Msg, Message.WParam, Message.LParam);
            return;
        }
        break;
    default:
        break;
    }
    TCustomPanel::Dispatch(Message);
}

} // namespace skin
