/*
 * Draws skinned push buttons and a check box through an off-screen bitmap and turns mouse,
 * keyboard and dialog messages into clicks. The input handlers change the hover and pressed flags
 * and call Invalidate; Paint later reads those flags, picks the picture of the state and hands it
 * to virtual hooks that the derived buttons override. Style and skin changes go through
 * SetUIStyle, which stores the style and then lets the control adapt its colours, transparency or
 * size. Pictures come from the skin when it can be used, otherwise from the built-in strips, and a
 * picture that fails to load leaves the caption alone.
 */
#include "skin/kvobutton.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/forms.h"
#include "platform/win/win.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <exception>

using namespace vcl;

namespace skin {

namespace {

constexpr TColor kGreyText = 0x808080;

// The picture with its colours washed out toward a light grey, pixels of Key kept as they are.
void Grey(TBitmap* Picture, TColor Key) {
    // The loop steps three bytes a pixel in the order blue, green, red, so the format must be set
    // before ScanLine is used.
    Picture->SetPixelFormat(pf24bit);
    const int32_t key = ColorToRGB(Key);
    for (int y = 0; y < Picture->Height(); ++y) {
        uint8_t* p = Picture->ScanLine(y);
        for (int x = 0; x < Picture->Width(); ++x, p += 3) {
            // Puts the bytes together as a TColor, red lowest. Key pixels must stay exact, or the
            // later transparent draw would no longer recognise them.
            if ((p[2] | p[1] << 8 | p[0] << 16) == key)
                continue;
            // The weights add up to 100, so lum stays in 0..255 and the result in 128..255. Pure
            // red gives 255 * 30 / 100 = 76 and then 128 + 38 = 166; black becomes 128 and white
            // stays 255.
            const int lum = (p[2] * 30 + p[1] * 59 + p[0] * 11) / 100;
            p[0] = p[1] = p[2] = static_cast<uint8_t>(128 + lum / 2);
        }
    }
}

// Draws Source (part Part of it) at (X, Y): keyed by its top-left pixel when Masked, greyed
// when Greyed.
void DrawPicture(TCanvas* Canvas, int X, int Y, TBitmap* Source, const TRect& Part, bool Masked,
                 bool Greyed) {
    if (Source->Empty() || Part.Width() <= 0 || Part.Height() <= 0)
        return;
    // Works on a copy, so that neither the greying nor the transparency settings touch Source,
    // which may be the skin's own strip or the button's glyph.
    TBitmap copy(Part.Width(), Part.Height());
    copy.SetPixelFormat(pf24bit);
    win::BitBlt(copy.Canvas()->Handle(), 0, 0, Part.Width(), Part.Height(),
                Source->Canvas()->Handle(), Part.Left, Part.Top, win::SRCCOPY);
    // The key is the corner of Part, not of the whole bitmap, so a cell of a strip is keyed by its
    // own first pixel.
    const TColor key = Source->Canvas()->Pixels(Part.Left, Part.Top);
    if (Greyed)
        Grey(&copy, Masked ? key : clNone);
    copy.SetTransparentColor(key);
    copy.SetTransparent(Masked);
    Canvas->Draw(X, Y, &copy);
}

// Text drawn with DrawText in Rect: pressed one pixel right and down; disabled as a white copy
// one pixel right and down under the grey text.
void DrawCaption(TCanvas* Canvas, const std::string& Text, TRect R, win::UINT Format, bool Pressed,
                 bool Disabled) {
    // With a clear brush the text leaves its background alone; otherwise the grey pass of a
    // disabled caption would wipe out the white one beneath it.
    Canvas->Brush()->SetStyle(bsClear);
    if (Pressed)
        R = Bounds(R.Left + 1, R.Top + 1, R.Width(), R.Height());
    auto draw = [&](const TRect& at) {
        win::RECT r{at.Left, at.Top, at.Right, at.Bottom};
        win::DrawText(Canvas->Handle(), Text.c_str(), static_cast<int>(Text.size()), &r, Format);
    };
    if (Disabled) {
        // The colour is put back at the end, so the canvas font leaves here as it came in.
        const TColor own = Canvas->Font()->Color();
        Canvas->Font()->SetColor(clWhite);
        draw(Bounds(R.Left + 1, R.Top + 1, R.Width(), R.Height()));
        Canvas->Font()->SetColor(kGreyText);
        draw(R);
        Canvas->Font()->SetColor(own);
        return;
    }
    draw(R);
}

// An empty string counts as blank too, since the search then finds nothing either.
bool Blank(const std::string& S) {
    return S.find_first_not_of(" \t\r\n") == std::string::npos;
}

// What a check box shows of its state picture (Part of Picture): a skin's picture may be larger
// than the screen, and no more of it is shown than the screen holds, from its top-left corner.
TSize ShownPictureSize(TBitmap* Picture, const TRect& Part) {
    // No picture takes no room, so callers can use the size without a test of their own.
    if (!Picture)
        return TSize{0, 0};
    const TSize room = SkinPictureRoom();
    return TSize{std::min(Part.Width(), room.cx), std::min(Part.Height(), room.cy)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TkvoCustomButton

TkvoCustomButton::TkvoCustomButton(TComponent* AOwner) : TCustomControl(AOwner) {
    // A double click arrives as two clicks.
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls, csDoubleClicks});
    SetTabStop(true);
    SetText("");
    // Stored directly, not through SetUIStyle: a virtual call made here would not reach the
    // UIStyleChanged of a derived class. Derived constructors call ApplyFirstStyle for that.
    FUIStyle = GetFormUIStyle(AOwner);
}

TkvoCustomButton::~TkvoCustomButton() {
    // The timer's handler holds a pointer to this button, so the timer goes before the window
    // does.
    StopRepeat();
    DestroyControlsAndHandle();
}

// Switching it off keeps the current size, as AutoSizeChanged then does nothing.
void TkvoCustomButton::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AutoSizeChanged();
    Invalidate();
}

void TkvoCustomButton::SetCaption(const std::string& Value) {
    SetText(Value);
}

void TkvoCustomButton::SetDefault(bool Value) {
    FDefault = Value;
    // Without a window the flag is only stored; CreateWnd copies it into FActive later.
    if (!HandleAllocated())
        return;
    // Every button works out again which one Enter clicks.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TkvoCustomButton::SetTransparent(bool Value) {
    FTransparent = Value;
    TransparentChanged();
}

void TkvoCustomButton::SetFocusedRectMargin(int Value) {
    FFocusedRectMargin = Value;
    Invalidate();
}

void TkvoCustomButton::SetEnabled(bool Value) {
    TCustomControl::SetEnabled(Value);
    EnabledChanged();
    Invalidate();
}

// Does its work even when Value is the current style. SetFileTheme and ApplyFirstStyle depend on
// this: they pass the style already set just to run UIStyleChanged again. The field is written
// first because the overrides read it.
void TkvoCustomButton::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    UIStyleChanged();
    Invalidate();
}

void TkvoCustomButton::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoCustomButton::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    // Once the skin in use is removed, the button goes on with a built-in style.
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

void TkvoCustomButton::TransparentChanged() {
    // FTransparent decides what background Paint lays down, FMasked whether the picture is keyed.
    // An override that does not call this version leaves FMasked at its old value.
    FMasked = FTransparent;
    Invalidate();
}

void TkvoCustomButton::AutoSizeChanged() {
    if (!FAutoSize)
        return;
    // The style's own strip, never the skin's: FromThemeFile has none and counts as 74 x 21.
    TBitmap strip;
    try {
        GetBuiltInThemeBitmap(FUIStyle, 1, &strip);
    } catch (const std::exception&) {
        // A strip that cannot be had is treated like a style without one.
        strip.Assign(nullptr);
    }
    // The strip holds three cells side by side, hence the division. Without a strip the button
    // becomes 74 / 3 = 24 wide and 21 high.
    const int w = strip.Empty() ? 74 : strip.Width();
    const int h = strip.Empty() ? 21 : strip.Height();
    SetBounds(Left(), Top(), w / 3, h);
}

void TkvoCustomButton::AssignStripCell(TPicture* Picture, int Cell) {
    // The built-in lookup below takes effective as it stands after CanUseFileTheme, not FUIStyle.
    // The other style lookups follow the same pattern.
    TkvoUIStyle effective = FUIStyle;
    if (CanUseFileTheme(FFileTheme, FUIStyle, effective))
        Picture->Assign(nullptr); // Drawn straight from the skin's strip (SkinStripCell).
    else
        GetBuiltInThemeBitmapCell(effective, 1, Picture->Bitmap(), Cell, 3);
}

// The state is worked out again here, disabled before pressed before hover, in the same order as
// in Paint. Both places must agree, or a skin and a built-in style would show different states.
TBitmap* TkvoCustomButton::SkinStripCell(TRect& Part) {
    TkvoUIStyle effective = FUIStyle;
    if (!CanUseFileTheme(FFileTheme, FUIStyle, effective))
        return nullptr;
    // The cells of the state pictures: 1 normal and disabled, 2 mouse over, 3 pressed.
    const int cell = !Enabled() ? 1 : FPressed ? 3 : FHover ? 2 : 1;
    TBitmap* strip = FFileTheme->GetBitmap(15); // "SKIN2_BUTTON"
    Part = BitmapCellRect(strip, cell, 3);
    // For a cell without width the callers turn to their Picture, which AssignStripCell has left
    // empty for a ready skin, so no button picture is drawn.
    return Part.Width() > 0 ? strip : nullptr;
}

void TkvoCustomButton::PaintNineParts(TCanvas* Canvas, TPicture* Picture) {
    TRect part;
    if (TBitmap* strip = SkinStripCell(part))
        DrawNinePartBitmap(strip, Canvas, ClientRect(), FMasked, part);
    else if (auto* bmp = dynamic_cast<TBitmap*>(Picture->Graphic()))
        DrawNinePartBitmap(bmp, Canvas, ClientRect(), FMasked);
}

bool TkvoCustomButton::StyleTransparent() {
    TkvoUIStyle effective = FUIStyle;
    if (CanUseFileTheme(FFileTheme, FUIStyle, effective))
        return FFileTheme->GetBool(5); // "SKIN2_BUTTONTRANS"
    return GetBuiltInThemeBool(effective, 2);
}

void TkvoCustomButton::AssignPicNormal(TPicture* Picture) {
    AssignStripCell(Picture, 1);
}

void TkvoCustomButton::AssignPicMouseOn(TPicture* Picture) {
    AssignStripCell(Picture, 2);
}

void TkvoCustomButton::AssignPicMouseDown(TPicture* Picture) {
    AssignStripCell(Picture, 3);
}

// Shares cell 1 with the normal state. The inherited PaintPic greys it while drawing;
// PaintNineParts does not, so there the disabled look comes from the caption, glyph or both.
void TkvoCustomButton::AssignPicDisabled(TPicture* Picture) {
    AssignStripCell(Picture, 1);
}

void TkvoCustomButton::PaintPic(TCanvas* Canvas, TPicture* Picture) {
    TRect part;
    TBitmap* bmp = SkinStripCell(part);
    if (!bmp) {
        // The cast also gives null when Picture holds no graphic at all, which covers a picture
        // that failed to load.
        bmp = dynamic_cast<TBitmap*>(Picture->Graphic());
        if (!bmp)
            return;
        part = vcl::Rect(0, 0, bmp->Width(), bmp->Height());
    }
    // Unscaled from the top-left corner: no more of it than the button shows.
    part.Right = std::min(part.Right, part.Left + std::max(Width(), 0));
    // On a button 27 high, a cell 60 high that starts at row 0 gets Bottom = min(60, 27) = 27, so
    // the copy in DrawPicture stays as small as the button.
    part.Bottom = std::min(part.Bottom, part.Top + std::max(Height(), 0));
    DrawPicture(Canvas, 0, 0, bmp, part, FMasked, !Enabled());
}

void TkvoCustomButton::PaintText(TCanvas* Canvas, const std::string& Text) {
    // The style must be set before the text is measured, since bold text is wider. The flag is
    // cleared at once, so a later paint without focus is plain again.
    if (FBoldCaption) {
        Canvas->Font()->SetStyle(Canvas->Font()->Style() + TFontStyles{fsBold});
        FBoldCaption = false;
    }
    const TRect client = ClientRect();
    // The first DrawText call only measures: it wraps at the client width and writes the needed
    // size into calc.
    win::RECT calc{0, 0, client.Right, client.Bottom};
    win::DrawText(Canvas->Handle(), Text.c_str(), static_cast<int>(Text.size()), &calc,
                  win::DT_CALCRECT | win::DT_EXPANDTABS | win::DT_WORDBREAK);
    // A text of 40 x 13 on a client area of 80 x 27 gives dx = 20 and dy = 7, so it is drawn in
    // the rectangle from (20, 7) to (60, 20).
    const int dx = (client.Width() - (calc.right - calc.left)) / 2;
    const int dy = (client.Height() - (calc.bottom - calc.top)) / 2;
    DrawCaption(Canvas, Text,
                TRect{calc.left + dx, calc.top + dy, calc.right + dx, calc.bottom + dy},
                win::DT_CENTER | win::DT_EXPANDTABS | win::DT_WORDBREAK, FPressed, !Enabled());
}

void TkvoCustomButton::PaintFocus(TCanvas* Canvas) {
    // With a margin of 2 on a button of 80 x 27 the rectangle runs from (2, 2) to (78, 25). The
    // brush and font colours set here stay on the canvas afterwards.
    const int m = FFocusedRectMargin;
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(clWhite);
    Canvas->Font()->SetColor(clBlack);
    Canvas->DrawFocusRect(vcl::Rect(m, m, Width() - m, Height() - m));
}

void TkvoCustomButton::Paint() {
    TPicture picture;
    try {
        if (!Enabled())
            AssignPicDisabled(&picture);
        else if (FPressed)
            AssignPicMouseDown(&picture);
        else if (FHover)
            AssignPicMouseOn(&picture);
        else
            AssignPicNormal(&picture);
    } catch (const std::exception&) {
        // A picture that cannot be had: the caption alone.
        picture.Assign(nullptr);
    }
    // For graphics drawn as they are, as in TkvoImageButton, this is what turns transparency on;
    // DrawPicture sets it on its own copy instead.
    if (picture.Graphic())
        picture.Graphic()->SetTransparent(FMasked);

    // A button of zero width or height still gets a bitmap of one pixel to draw on. Everything is
    // composed there and reaches the screen in one step, which avoids flicker.
    TBitmap buffer(std::max(Width(), 1), std::max(Height(), 1));
    buffer.SetPixelFormat(pf24bit);
    TCanvas* c = buffer.Canvas();
    if (!FTransparent) {
        c->Brush()->SetColor(Color());
        c->FillRect(vcl::Rect(0, 0, Width(), Height()));
    } else if (Parent() && ClassNameOf(Parent()) == "TkvoToolBar") {
        // On a TkvoToolBar the toolbar, not the button, is passed as the control whose background
        // is wanted.
        DrawParentBackground(c, Parent());
    } else {
        DrawParentBackground(c, this);
    }
    // The order of picture, focus and caption matters: TkvoButton's PaintPic works out where the
    // caption goes and its PaintFocus may ask for bold, and PaintText uses both.
    PaintPic(c, &picture);
    if (Focused() && TabStop())
        PaintFocus(c);
    if (!Blank(Text())) {
        // Set after PaintFocus, which turns the canvas font black; set earlier, the caption of a
        // focused button would lose its own colour.
        c->SetFont(Font());
        PaintText(c, Text());
    }
    Canvas()->Draw(0, 0, &buffer);
}

void TkvoCustomButton::CreateWnd() {
    TCustomControl::CreateWnd();
    // A new window starts with the default button answering Enter; the next CM_FOCUSCHANGED
    // decides again.
    FActive = FDefault;
}

// Destroys the timer instead of pausing it, so the next press makes a new one with the interval
// valid at that time. Calling it with no timer running does nothing.
void TkvoCustomButton::StopRepeat() {
    FRepeatTimer.reset();
}

void TkvoCustomButton::EndPress() {
    StopRepeat();
    FPressed = false;
    Invalidate();
}

void TkvoCustomButton::Click() {
    if (FPressed)
        EndPress();
    // The form's result is written before the inherited click, so a handler run by that click can
    // still replace it.
    if (TCustomForm* form = GetParentForm(this))
        form->SetModalResult(FModalResult);
    TCustomControl::Click();
}

void TkvoCustomButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        FPressed = true;
        if (!FRepeatTimer) {
            FRepeatTimer = std::make_unique<TTimer>(nullptr);
            // Negative values are held to 0 before the cast; -1 would otherwise turn into
            // 4294967295 milliseconds.
            FRepeatTimer->SetInterval(static_cast<uint32_t>(std::max(FInterval, 0)));
            FRepeatTimer->OnTimer = [this](TObject*) {
                // Tested at each tick, so the handler may be assigned or taken away during a
                // press.
                if (OnMouseContinuouslyDown)
                    OnMouseContinuouslyDown(this);
            };
        }
        if (TabStop() && CanFocus() && Enabled() && Visible()) {
            try {
                SetFocus();
            } catch (const std::exception&) {
                // The focus stays where it was.
            }
        }
        Invalidate();
    }
    // The inherited call comes last, so what it triggers finds the button already pressed and,
    // where possible, focused.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TkvoCustomButton::MouseMove(TShiftState Shift, int X, int Y) {
    // While the mouse is captured, moves outside the button arrive here too. Dragging out drops
    // the press, and dragging back in does not restore it, as FPressed is set again only by a new
    // mouse or key press.
    if (X < 0 || Y < 0 || X > Width() || Y > Height()) {
        FHover = false;
        FPressed = false;
        Invalidate();
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TkvoCustomButton::KeyDown(win::WORD& Key, TShiftState Shift) {
    if ((Key == win::VK_SPACE || Key == win::VK_RETURN) && Focused() && Enabled()) {
        // The key only shows the button pressed; the click waits for KeyUp, so a held key that
        // repeats does not click repeatedly.
        FPressed = true;
        Invalidate();
    }
    TCustomControl::KeyDown(Key, Shift);
}

void TkvoCustomButton::KeyUp(win::WORD& Key, TShiftState Shift) {
    // FPressed must be set, so a key pressed in another control and released here after the focus
    // moved does not click.
    if ((Key == win::VK_SPACE || Key == win::VK_RETURN) && Focused() && FPressed && Enabled()) {
        FPressed = false;
        Invalidate();
        Click();
    }
    TCustomControl::KeyUp(Key, Shift);
}

// Cases that break still go on to the inherited Dispatch, with the state already updated; those
// that return have dealt with the message for good.
void TkvoCustomButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case KVOM_ISKVOBUTTON:
        Message.Result = 1;
        return;
    case CM_MOUSEENTER:
        // VCL also passes this message up to the parent with the child in LParam; only zero means
        // the pointer entered this button itself. CM_MOUSELEAVE works alike.
        if (!Message.LParam) {
            FHover = true;
            Invalidate();
            if (OnMouseEnter)
                OnMouseEnter(this);
        }
        break;
    case CM_MOUSELEAVE:
        if (!Message.LParam) {
            FHover = false;
            FPressed = false;
            StopRepeat();
            Invalidate();
            if (OnMouseExit)
                OnMouseExit(this);
        }
        break;
    // Clears the same state as leaving with the mouse, but raises no OnMouseExit.
    case CM_CANCELMODE:
        FHover = false;
        FPressed = false;
        StopRepeat();
        Invalidate();
        break;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
    case CM_FONTCHANGED:
        Invalidate();
        break;
    case CM_TEXTCHANGED:
        CaptionChanged();
        Invalidate();
        break;
    case win::WM_ERASEBKGND:
        // The paint covers every pixel.
        Message.Result = 1;
        return;
    case CM_DIALOGKEY:
        // Enter needs FActive, Escape needs Cancel, and neither may come with a shift key.
        // CanFocus keeps a button that cannot take the focus from answering. Result 1 reports the
        // key as used.
        if (((Message.WParam == win::VK_RETURN && FActive) ||
             (Message.WParam == win::VK_ESCAPE && FCancel)) &&
            KeyDataToShiftState(Message.LParam).Empty() && CanFocus()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_DIALOGCHAR: {
        // With Alt the accelerator works wherever the focus is. Without Alt the focused window
        // must answer KVOM_ISKVOBUTTON with 1, so typing an S into an edit box does not click a
        // button captioned "&Save".
        const bool alt = KeyDataToShiftState(Message.LParam).Contains(ssAlt);
        if (IsAccel(static_cast<unsigned>(Message.WParam), Text()) &&
            (alt || win::SendMessage(win::GetFocus(), KVOM_ISKVOBUTTON, 0, 0) == 1) && Parent() &&
            Parent()->Enabled() && Enabled() && Visible()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    }
    case CM_FOCUSCHANGED: {
        auto* focused = reinterpret_cast<TControl*>(Message.LParam);
        // If a TkvoButton has the focus, Enter belongs to it alone; otherwise to the default
        // button. With the focus on Help, a default OK gets false and Help true; once an edit box
        // has it, OK is true again. A null pointer counts as no TkvoButton.
        FActive = dynamic_cast<TkvoButton*>(focused) ? focused == this : FDefault;
        Invalidate();
        break;
    }
    default:
        break;
    }
    TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TkvoButton

TkvoButton::TkvoButton(TComponent* AOwner)
    : TkvoCustomButton(AOwner), FGlyph(std::make_unique<TBitmap>()) {
    // Size and style are applied here because FGlyph exists by now and virtual calls reach
    // TkvoButton's own UIStyleChanged.
    SetBounds(Left(), Top(), 80, 27);
    ApplyFirstStyle();
}

void TkvoButton::SetGlyph(TBitmap* Value) {
    // Copies into the button's own bitmap, so Glyph() keeps returning the same object.
    FGlyph->Assign(Value);
    Invalidate();
}

void TkvoButton::SetLayout(TButtonLayout Value) {
    FLayout = Value;
    Invalidate();
}

void TkvoButton::SetSpacing(int Value) {
    FSpacing = Value;
    Invalidate();
}

// Runs at each style or skin change and overwrites the font colour and Transparent, so values set
// by a program last only until the next such change.
void TkvoButton::UIStyleChanged() {
    TkvoUIStyle effective = UIStyle();
    if (CanUseFileTheme(FileTheme(), UIStyle(), effective))
        Font()->SetColor(FileTheme()->GetColor(24)); // "SKIN2_BUTTONFONTCOLOR"
    else
        Font()->SetColor(clBlack);
    SetTransparent(StyleTransparent());
}

void TkvoButton::PaintPic(TCanvas* Canvas, TPicture* Picture) {
    PaintNineParts(Canvas, Picture);
    if (FGlyph->Empty())
        return;
    int gw = FGlyph->Width();
    const int gh = FGlyph->Height();
    // A glyph of 32 x 16 counts as two images of 16 x 16; one of 32 x 32 is a single image.
    const bool twoImages = gw == 2 * gh;
    if (twoImages)
        gw = gh;
    const TSize text = Canvas->TextExtent(Text());
    // A blank caption takes no room, but the spacing still counts: a 16 pixel glyph with spacing 4
    // on a button 80 wide lands at (80 - 16 - 4) / 2 = 30.
    const int tw = Blank(Text()) ? 0 : text.cx, th = Blank(Text()) ? 0 : text.cy;
    const int W = Width(), H = Height(), S = FSpacing;
    int gx = 0, gy = 0;
    switch (FLayout) {
    // Glyph, gap and caption are centred as one block. With W = 80, H = 27, a 16 x 16 glyph, a 30
    // x 13 text and S = 4, the glyph goes to (15, 5) and the caption to (35, 7), ending at 65 and
    // leaving 15 on either side.
    case blGlyphLeft:
        gx = (W - gw - tw - S) / 2;
        gy = (H - gh) / 2;
        FCaptionX = gx + gw + S;
        FCaptionY = (H - th) / 2;
        break;
    case blGlyphRight:
        // The same block mirrored: with those sizes gx = (80 + 30 + 4 - 16) / 2 = 49 and the
        // caption starts at 49 - 30 - 4 = 15.
        gx = (W + tw + S - gw) / 2;
        gy = (H - gh) / 2;
        FCaptionX = gx - tw - S;
        FCaptionY = (H - th) / 2;
        break;
    case blGlyphTop:
        gx = (W - gw) / 2;
        // Here the block is stacked. With H = 60 and the same glyph and text, gy = (60 - 13 - 16 -
        // 4) / 2 = 13 and the caption starts at 13 + 16 + 4 = 33.
        gy = (H - th - gh - S) / 2;
        FCaptionX = (W - tw) / 2;
        FCaptionY = gy + gh + S;
        break;
    case blGlyphBottom:
        gx = (W - gw) / 2;
        gy = (H + th + S - gh) / 2;
        FCaptionX = (W - tw) / 2;
        FCaptionY = gy - th - S;
        break;
    }
    // Only the glyph moves here, after the caption's place is stored. DrawCaption shifts a pressed
    // caption itself, so moving FCaptionX and FCaptionY as well would shift it twice.
    if (Pressed()) {
        ++gx;
        ++gy;
    }
    // A disabled button shows the second image as it is; a glyph with one image is greyed instead.
    const bool second = twoImages && !Enabled();
    DrawPicture(Canvas, gx, gy, FGlyph.get(), Bounds(second ? gw : 0, 0, gw, gh), true,
                !Enabled() && !twoImages);
}

void TkvoButton::PaintText(TCanvas* Canvas, const std::string& Text) {
    // FCaptionX and FCaptionY are meaningful only after PaintPic has placed a glyph; without one
    // the inherited version centres the caption.
    if (FGlyph->Empty()) {
        TkvoCustomButton::PaintText(Canvas, Text);
        return;
    }
    DrawCaption(Canvas, Text, vcl::Rect(FCaptionX, FCaptionY, Width(), Height()),
                win::DT_SINGLELINE, Pressed(), !Enabled());
}

void TkvoButton::PaintFocus(TCanvas* Canvas) {
    // These two styles show the focus by a bold caption in place of the rectangle.
    if (UIStyle() == MacOS || UIStyle() == BlueGlass)
        FBoldCaption = true;
    else
        TkvoCustomButton::PaintFocus(Canvas);
}

// ---------------------------------------------------------------------------------------------
// TkvoImageButton

TkvoImageButton::TkvoImageButton(TComponent* AOwner)
    : TkvoCustomButton(AOwner), FPicNormal(std::make_unique<TPicture>()),
      FPicMouseOn(std::make_unique<TPicture>()), FPicMouseDown(std::make_unique<TPicture>()),
      FPicDisabled(std::make_unique<TPicture>()) {}

TkvoImageButton::~TkvoImageButton() = default;

namespace {

// A graphic without contents counts as missing, so that AssignOwn falls back to PicNormal.
bool HasGraphic(TPicture* P) {
    return P->Graphic() && !P->Graphic()->Empty();
}

} // namespace

void TkvoImageButton::SetPicture(TPicture* Own, TPicture* Value) {
    Own->Assign(Value);
    // Runs for whichever picture was set, though only PicNormal decides the size.
    AutoSizeChanged();
    Invalidate();
}

void TkvoImageButton::SetPicNormal(TPicture* Value) {
    SetPicture(FPicNormal.get(), Value);
}

void TkvoImageButton::SetPicMouseOn(TPicture* Value) {
    SetPicture(FPicMouseOn.get(), Value);
}

void TkvoImageButton::SetPicMouseDown(TPicture* Value) {
    SetPicture(FPicMouseDown.get(), Value);
}

void TkvoImageButton::SetPicDisabled(TPicture* Value) {
    SetPicture(FPicDisabled.get(), Value);
}

void TkvoImageButton::SetStretch(bool Value) {
    FStretch = Value;
    Invalidate();
}

void TkvoImageButton::SetDrawFocused(bool Value) {
    FDrawFocused = Value;
    Invalidate();
}

void TkvoImageButton::AutoSizeChanged() {
    // Its pictures may come from a skin: the button is no larger than a screen holds.
    const TSize room = SkinPictureRoom();
    // Measured from PicNormal alone, so the size does not change with the state. Without a parent
    // or a normal picture the current size stays.
    if (Parent() && AutoSize() && HasGraphic(FPicNormal.get()))
        SetBounds(Left(), Top(), HeldSkinMeasure(FPicNormal->Width(), room.cx),
                  HeldSkinMeasure(FPicNormal->Height(), room.cy));
}

void TkvoImageButton::AssignOwn(TPicture* Picture, TPicture* Own) {
    TPicture* shown = HasGraphic(Own) ? Own : FPicNormal.get();
    // With no normal picture to fall back on either, Picture stays empty and PaintPic draws
    // nothing.
    if (!HasGraphic(shown))
        return;
    // Drawn unscaled from its top-left corner, a bitmap gives no more than the button shows.
    auto* bmp = dynamic_cast<TBitmap*>(shown->Graphic());
    // A bitmap of 2000 x 1500 on a button of 80 x 27 is cut to 80 x 27 before it is copied. A
    // stretched one is needed whole.
    if (bmp && !FStretch && (bmp->Width() > Width() || bmp->Height() > Height()))
        GetBitmapCell(bmp, Picture->Bitmap(), 1, 1, std::max(Width(), 1), std::max(Height(), 1));
    else
        Picture->Assign(shown);
}

void TkvoImageButton::AssignPicNormal(TPicture* Picture) {
    AssignOwn(Picture, FPicNormal.get());
}

void TkvoImageButton::AssignPicMouseOn(TPicture* Picture) {
    AssignOwn(Picture, FPicMouseOn.get());
}

void TkvoImageButton::AssignPicMouseDown(TPicture* Picture) {
    AssignOwn(Picture, FPicMouseDown.get());
}

void TkvoImageButton::AssignPicDisabled(TPicture* Picture) {
    AssignOwn(Picture, FPicDisabled.get());
}

void TkvoImageButton::PaintPic(TCanvas* Canvas, TPicture* Picture) {
    TGraphic* g = Picture->Graphic();
    if (!g || g->Empty())
        return;
    // Only bitmaps are keyed by their top-left pixel. Picture is Paint's temporary copy, so the
    // user's own picture keeps its settings.
    if (auto* bmp = dynamic_cast<TBitmap*>(g))
        bmp->SetTransparentColor(bmp->Canvas()->Pixels(0, 0));
    if (FStretch)
        Canvas->StretchDraw(ClientRect(), g);
    else
        Canvas->Draw(0, 0, g);
}

void TkvoImageButton::PaintFocus(TCanvas* Canvas) {
    if (FDrawFocused)
        TkvoCustomButton::PaintFocus(Canvas);
}

// ---------------------------------------------------------------------------------------------
// TkvoArrowButton

TkvoArrowButton::TkvoArrowButton(TComponent* AOwner) : TkvoCustomButton(AOwner) {
    ApplyFirstStyle();
}

void TkvoArrowButton::SetArrow(TkvoArrowButtonType Value) {
    FArrow = Value;
    Invalidate();
}

// Leaves the font colour alone, as this button draws no caption.
void TkvoArrowButton::UIStyleChanged() {
    SetTransparent(StyleTransparent());
}

void TkvoArrowButton::PaintPic(TCanvas* Canvas, TPicture* Picture) {
    PaintNineParts(Canvas, Picture);
    // The arrow is 6 wide and 3 high. On a button of 20 x 21, x = 7 and y = 9, so the up arrow has
    // its corners at (7, 12), (10, 9) and (13, 12).
    const int x = (Width() - 6) / 2, y = (Height() - 3) / 2;
    const TPoint up[] = {{x, y + 3}, {x + 3, y}, {x + 6, y + 3}};
    const TPoint down[] = {{x, y}, {x + 3, y + 3}, {x + 6, y}};
    Canvas->Pen()->SetColor(clBlack);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(clBlack);
    Canvas->Polygon(FArrow == kvoUp ? std::span<const TPoint>(up) : std::span<const TPoint>(down));
}

// ---------------------------------------------------------------------------------------------
// TkvoCheckBox

TkvoCheckBox::TkvoCheckBox(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(Left(), Top(), 93, 17);
    SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks});
    SetTabStop(true);
    // The box keeps its first size until its window is made, when it first shows its content.
    FUIStyle = GetFormUIStyle(AOwner);
}

TkvoCheckBox::~TkvoCheckBox() {
    DestroyControlsAndHandle();
}

void TkvoCheckBox::SetChecked(bool Value) {
    // An equal value raises no event, which also ends the chain when an OnClick handler sets
    // Checked to the value it already has. The field changes before DoClick, so the handler reads
    // the new state.
    if (Value == FChecked)
        return;
    FChecked = Value;
    Invalidate();
    DoClick();
}

void TkvoCheckBox::SetTransparent(bool Value) {
    FTransparent = Value;
    Invalidate();
}

void TkvoCheckBox::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustToContent();
    Invalidate();
}

void TkvoCheckBox::SetEnabled(bool Value) {
    TCustomControl::SetEnabled(Value);
    Invalidate();
}

void TkvoCheckBox::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    AdjustToContent();
    Invalidate();
}

void TkvoCheckBox::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    // Sets the same style again so that the box is measured and painted with the new skin's
    // picture.
    SetUIStyle(FUIStyle);
}

void TkvoCheckBox::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

bool TkvoCheckBox::NeedDrawFocus() {
    return TabStop() && Focused();
}

void TkvoCheckBox::DoClick() {
    // Values read in while the form loads change the state silently.
    if (!ComponentState().Contains(csLoading) && OnClick)
        OnClick(this);
}

void TkvoCheckBox::Toggle() {
    // The hook runs while FChecked still holds the old state.
    BeforeToggle();
    SetChecked(!FChecked);
}

void TkvoCheckBox::Click() {
    Toggle();
    TCustomControl::Click();
}

TBitmap* TkvoCheckBox::StatePicture(TBitmap* Made, TRect& Part) {
    TkvoUIStyle effective = FUIStyle;
    TBitmap* source = Made;
    if (CanUseFileTheme(FFileTheme, FUIStyle, effective)) {
        // Six cells; 2 and 5 are not shown.
        const int cell = FChecked ? (Enabled() ? 1 : 4) : (Enabled() ? 3 : 6);
        source = FFileTheme->GetBitmap(GetSkinPicIndex());
        Part = BitmapCellRect(source, cell, 6);
    } else {
        // The built-in strip has four cells in an order of its own: checked, unchecked, disabled
        // checked, disabled unchecked. The numbers of the two branches are not interchangeable.
        const int cell = FChecked ? (Enabled() ? 1 : 3) : (Enabled() ? 2 : 4);
        GetBuiltInThemeBitmapCell(effective, GetBuiltInPicEntry(), Made, cell, 4);
        Part = vcl::Rect(0, 0, Made->Width(), Made->Height());
    }
    // The result is either the skin's bitmap or Made itself, so the caller must keep Made alive
    // while using it and must not delete what it gets. An empty cell counts as no picture.
    return Part.Width() > 0 && Part.Height() > 0 ? source : nullptr;
}

void TkvoCheckBox::AdjustToContent() {
    if (!FAutoSize)
        return;
    TBitmap made;
    TRect part;
    TBitmap* picture = nullptr;
    try {
        picture = StatePicture(&made, part);
    } catch (const std::exception&) {
        // The box is then sized for its caption alone.
        picture = nullptr;
    }
    const TSize shown = ShownPictureSize(picture, part);
    // A bitmap of one pixel serves only to supply a canvas for measuring, so no window is needed.
    TBitmap measure(1, 1);
    TCanvas* c = measure.Canvas();
    c->SetFont(Font());
    // Measured on a fixed letter, so an empty caption still gives the box a line's height.
    const int th = c->TextHeight("W");
    // Held with its caption to what the screen holds.
    const TSize room = SkinPictureRoom();
    // A 13 x 13 picture with a text 40 wide and 13 high gives 13 + 40 + 8 = 61 by max(15, 13) + 4
    // = 19. The sums are made in 64 bits so that a very long caption cannot overflow before it is
    // held to the screen.
    SetBounds(Left(), Top(), HeldSkinMeasure(int64_t{shown.cx} + c->TextWidth(Text()) + 8, room.cx),
              HeldSkinMeasure(int64_t{std::max(th + 2, shown.cy)} + 4, room.cy));
}

void TkvoCheckBox::Loaded() {
    TCustomControl::Loaded();
    AdjustToContent();
}

void TkvoCheckBox::CreateWnd() {
    TCustomControl::CreateWnd();
    AdjustToContent();
}

void TkvoCheckBox::Paint() {
    const int W = std::max(Width(), 1), H = std::max(Height(), 1);
    TBitmap made;
    TRect part;
    TBitmap* picture = nullptr;
    try {
        picture = StatePicture(&made, part);
    } catch (const std::exception&) {
        picture = nullptr;
    }
    const TSize shown = ShownPictureSize(picture, part);
    TBitmap buffer(W, H);
    buffer.SetPixelFormat(pf24bit);
    TCanvas* c = buffer.Canvas();
    if (FTransparent) {
        DrawParentBackground(c, this);
    } else {
        c->Brush()->SetColor(Color());
        c->FillRect(vcl::Rect(0, 0, W, H));
    }
    c->SetFont(Font());
    const int th = c->TextHeight("W");
    const int pw = shown.cx, ph = shown.cy;
    const int textTop = (ClientHeight() - th) / 2;
    if (picture) {
        // Keyed by the bottom-left pixel of its cell; drawn straight from where it is kept.
        DrawSkinPart([&] {
            // The key is read from the last row of the whole cell, even when only its upper ph
            // rows are shown.
            DrawBitmapPart(c, 1, (ClientHeight() - ph) / 2, picture,
                           Bounds(part.Left, part.Top, pw, ph), GetPicTransparent(),
                           picture->Canvas()->Pixels(part.Left, part.Bottom - 1));
        });
    }
    c->Brush()->SetStyle(bsClear);
    // The picture starts at x = 1, which leaves a gap of three pixels before the text. For a
    // picture 13 wide the text starts at 17 and the focus rectangle at 16; without a picture the
    // text starts at 4.
    win::RECT r{pw + 4, textTop, W, H};
    const std::string text = Text();
    win::DrawText(c->Handle(), text.c_str(), static_cast<int>(text.size()), &r,
                  win::DT_SINGLELINE | win::DT_LEFT);
    // Drawn after the caption, because it changes the canvas font colour to black.
    if (NeedDrawFocus()) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clWhite);
        c->Font()->SetColor(clBlack);
        c->DrawFocusRect(vcl::Rect(pw + 3, textTop, W, textTop + th + 2));
    }
    Canvas()->Draw(0, 0, &buffer);
}

void TkvoCheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    // Unlike the buttons, the box takes the focus on a click even without TabStop; NeedDrawFocus
    // then keeps the rectangle away.
    if (CanFocus() && Enabled() && Visible()) {
        try {
            SetFocus();
        } catch (const std::exception&) {
            // The focus stays where it was.
        }
    }
}

void TkvoCheckBox::KeyUp(win::WORD& Key, TShiftState Shift) {
    // Acts on the release, so holding the key down toggles the box once only. WantKeyClick lets a
    // derived class decline.
    if ((Key == win::VK_SPACE || Key == win::VK_RETURN) && Focused() && Enabled() &&
        WantKeyClick()) {
        Invalidate();
        Click();
    }
    TCustomControl::KeyUp(Key, Shift);
}

void TkvoCheckBox::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
        Invalidate();
        break;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        // The caption and its font both enter into the size, so the box is measured again before
        // it is repainted.
        AdjustToContent();
        Invalidate();
        break;
    case win::WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case CM_DIALOGCHAR:
        // No test for Alt here: a matching accelerator works with or without it once this message
        // arrives. The focus moves first, so OnClick already finds the box focused where that was
        // possible.
        if (IsAccel(static_cast<unsigned>(Message.WParam), Text()) && Enabled() && Visible() &&
            Parent() && Parent()->Enabled()) {
            if (CanFocus()) {
                try {
                    SetFocus();
                } catch (const std::exception&) {
                    // Clicked all the same.
                }
            }
            Click();
            Message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TCustomControl::Dispatch(Message);
}

} // namespace skin
