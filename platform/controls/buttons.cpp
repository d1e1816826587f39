/*
 * Implements a button without a window of its own, painted on its parent's surface. The mouse
 * handlers and SetDown move FState between up, pressed and held down, and Paint turns that state
 * into frame, face, glyph and caption. FDown is the lasting setting, while FState is the look of
 * the moment and can differ from it during a press. Buttons of one group stay in step by a
 * CM_BUTTONPRESSED broadcast through the parent, which Dispatch handles in the receivers.
 */
#include "platform/controls/buttons.h"

#include "platform/controls/extctrls.h"
#include "platform/gdi/gdi.h"

#include <algorithm>

namespace vcl {

using namespace win;

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>()) {
    SetControlStyle({csCaptureMouse, csDoubleClicks});
    SetBounds(0, 0, 23, 22);
    FGlyph->OnChange = [this](TObject*) { Invalidate(); };
}

TSpeedButton::~TSpeedButton() {
    // The handler holds this, so it is taken off before the members are destroyed.
    FGlyph->OnChange = nullptr;
}

void TSpeedButton::SetAllowAllUp(bool Value) {
    if (FAllowAllUp == Value)
        return;
    FAllowAllUp = Value;
    // Sent even when this button is up: receivers copy AllowAllUp from the sender, which gives the
    // whole group one setting.
    UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int Value) {
    if (FGroupIndex == Value)
        return;
    FGroupIndex = Value;
    // The new group hears of the button at once. If it is down, a member already down there comes
    // up.
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool Value) {
    // Without a group nothing can stay down, so a request for down turns into one for up.
    if (FGroupIndex == 0)
        Value = false;
    if (Value == FDown)
        return;
    // An equal value has already returned, so this is a request to come up, refused where the
    // group must keep one button down.
    if (FDown && !FAllowAllUp)
        return;
    // Set ahead of the broadcast, because the receivers ask the sender for Down().
    FDown = Value;
    if (Value) {
        if (FState == bsUp)
            Invalidate();
        FState = bsExclusive;
        UpdateExclusive();
    } else {
        FState = bsUp;
        Invalidate();
    }
}

void TSpeedButton::SetFlat(bool Value) {
    if (FFlat == Value)
        return;
    FFlat = Value;
    // Only a button both flat and transparent leaves parts of its rectangle undrawn, so only that
    // one gives up csOpaque.
    const bool opaque = !FFlat || !FTransparent;
    SetControlStyle(opaque ? ControlStyle() + TControlStyle{csOpaque}
                           : ControlStyle() - TControlStyle{csOpaque});
    Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* Value) {
    // A 64 by 16 bitmap gives 64 / 16 = 4 pictures, and an 80 by 16 one gives 5, clamped to 4. A
    // 20 by 16 one is no whole multiple and leaves NumGlyphs as it was.
    FGlyph->Assign(Value);
    // A strip of square pictures tells how many it holds.
    if (Value && !Value->Empty() && Value->Height() > 0 && Value->Width() % Value->Height() == 0)
        SetNumGlyphs(std::clamp(Value->Width() / Value->Height(), 1, 4));
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(int Value) {
    Value = std::clamp(Value, 1, 4);
    if (FNumGlyphs == Value)
        return;
    FNumGlyphs = Value;
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
    if (FLayout == Value)
        return;
    FLayout = Value;
    Invalidate();
}

void TSpeedButton::SetMargin(int Value) {
    Value = std::max(Value, -1);
    if (FMargin == Value)
        return;
    FMargin = Value;
    Invalidate();
}

void TSpeedButton::SetSpacing(int Value) {
    Value = std::max(Value, -1);
    if (FSpacing == Value)
        return;
    FSpacing = Value;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    const bool opaque = !FFlat || !FTransparent;
    SetControlStyle(opaque ? ControlStyle() + TControlStyle{csOpaque}
                           : ControlStyle() - TControlStyle{csOpaque});
    Invalidate();
}

// Tells the siblings that something changed here. They read Down and AllowAllUp back through the
// pointer in LParam, so both must be up to date before this is called.
void TSpeedButton::UpdateExclusive() {
    if (FGroupIndex == 0 || !Parent())
        return;
    TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this),
               0};
    Parent()->Broadcast(m);
}

void TSpeedButton::Click() {
    TGraphicControl::Click();
}

bool TSpeedButton::Inside(int X, int Y) {
    return X >= 0 && X < Width() && Y >= 0 && Y < Height();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Enabled())
        return;
    // A button already held down keeps its look during a press, and only FDragging records that
    // one is under way.
    if (!FDown) {
        FState = bsDown;
        Invalidate();
    }
    FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!FDragging)
        return;
    // Off the button, the look is the one it would have if released there; back inside, an up
    // button shows pressed again.
    TButtonState state = FDown ? bsExclusive : bsUp;
    if (Inside(X, Y) && !FDown)
        state = bsDown;
    if (state != FState) {
        FState = state;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (!FDragging || Button != mbLeft)
        return;
    FDragging = false;
    const bool click = Inside(X, Y);
    if (FGroupIndex == 0) {
        FState = bsUp;
        Invalidate();
    } else if (click) {
        SetDown(!FDown);
        // A group that allows no button up keeps this one down.
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    } else {
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    }
    // Click comes last so that its handler sees the settled Down state. It also runs when SetDown
    // refused to let the button up.
    if (click)
        Click();
}

void TSpeedButton::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_BUTTONPRESSED: {
        auto* sender = reinterpret_cast<TControl*>(Message.LParam);
        auto* other = dynamic_cast<TSpeedButton*>(sender);
        if (static_cast<int>(Message.WParam) == FGroupIndex && other && other != this) {
            // Broadcasts are also sent for a changed group or AllowAllUp, so this button gives way
            // only to a sender that is itself down.
            if (other->Down() && FDown) {
                // Written directly, since SetDown would refuse to raise a button in a group that
                // must keep one down.
                FDown = false;
                FState = bsUp;
                Invalidate();
            }
            FAllowAllUp = other->AllowAllUp();
        }
        return;
    }
    case CM_DIALOGCHAR:
        // An accelerator only runs Click; unlike a mouse click, it leaves FDown and the group
        // alone.
        if (IsAccel(static_cast<unsigned>(Message.WParam), Caption()) && Enabled() && Visible() &&
            Parent() && Parent()->Showing()) {
            Click();
            Message.Result = 1;
            return;
        }
        break;
    case CM_MOUSEENTER:
        if (!Message.LParam) {
            FMouseInControl = true;
            // Only the flat look depends on the pointer, so other buttons are spared a repaint.
            if (FFlat && Enabled())
                Invalidate();
        }
        break;
    case CM_MOUSELEAVE:
        if (!Message.LParam) {
            FMouseInControl = false;
            if (FFlat && Enabled())
                Invalidate();
        }
        break;
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
        // Paint itself moves FState into and out of bsDisabled, so a repaint is enough for both
        // messages.
        Invalidate();
        break;
    default:
        break;
    }
    TGraphicControl::Dispatch(Message);
}

void TSpeedButton::DrawGlyph(TCanvas* C, int X, int Y) {
    if (FGlyph->Empty())
        return;
    const int gw = FGlyph->Width() / FNumGlyphs;
    const int gh = FGlyph->Height();
    // States without a picture of their own use the first, except disabled, where -1 selects the
    // greyed drawing below. With two 16 pixel pictures, disabled takes index 1 and copies from x =
    // 16, while pressed falls back to index 0.
    int index = 0;
    switch (FState) {
    case bsDisabled:
        index = FNumGlyphs > 1 ? 1 : -1;
        break;
    case bsDown:
        index = FNumGlyphs > 2 ? 2 : 0;
        break;
    case bsExclusive:
        index = FNumGlyphs > 3 ? 3 : 0;
        break;
    default:
        break;
    }
    const TColor key = FGlyph->TransparentColor();
    if (index >= 0) {
        TCanvas* src = FGlyph->Canvas();
        src->Lock();
        TransparentBlt(C->Handle(), X, Y, gw, gh, src->Handle(), index * gw, 0, gw, gh,
                       static_cast<COLORREF>(ColorToRGB(key)) & 0xFFFFFF);
        src->Unlock();
        return;
    }
    // Greyed: the picture's shape in the shadow colour over its highlight.
    const int bpp = FGlyph->PixelFormat() == pf32bit ? 4 : 3;
    // The mask clears the top byte, as RGB() leaves it zero and the comparison below would
    // otherwise never match.
    const COLORREF k = static_cast<COLORREF>(ColorToRGB(key)) & 0xFFFFFF;
    for (int pass = 0; pass < 2; ++pass) {
        const TColor color = pass == 0 ? clBtnHighlight : clBtnShadow;
        const int d = pass == 0 ? 1 : 0;
        for (int y = 0; y < gh; ++y) {
            const uint8_t* row = FGlyph->ScanLine(y);
            for (int x = 0; x < gw; ++x) {
                const uint8_t* p = row + static_cast<size_t>(x) * bpp;
                // The bytes of a pixel lie in the order blue, green, red, hence the reversed
                // indices.
                if (RGB(p[2], p[1], p[0]) != k)
                    C->SetPixels(X + x + d, Y + y + d, color);
            }
        }
    }
}

void TSpeedButton::Paint() {
    // The enabled state enters FState here, before anything is drawn from it. Clearing FDragging
    // drops a press under way, so its release makes no click.
    if (!Enabled()) {
        FState = bsDisabled;
        FDragging = false;
    } else if (FState == bsDisabled) {
        FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
    }
    TCanvas* c = TGraphicControl::Canvas();
    TRect r = ClientRect();
    const bool down = FState == bsDown || FState == bsExclusive;
    c->Brush()->SetStyle(bsSolid);
    if (!FFlat) {
        c->Brush()->SetColor(clBtnFace);
        c->FillRect(r);
        if (down) {
            // Each Frame3D shrinks r by the line it draws, so the second lies inside the first. A
            // 23 by 22 button has 19 by 18 left for its contents.
            Frame3D(c, r, cl3DDkShadow, clBtnHighlight, 1);
            Frame3D(c, r, clBtnShadow, cl3DLight, 1);
        } else {
            Frame3D(c, r, clBtnHighlight, cl3DDkShadow, 1);
            Frame3D(c, r, cl3DLight, clBtnShadow, 1);
        }
    } else {
        if (!FTransparent) {
            c->Brush()->SetColor(Color());
            c->FillRect(r);
        }
        // Without a frame r still shrinks by one pixel, which keeps glyph and caption in place
        // when the pointer enters and the frame appears.
        if (down || (FMouseInControl && FState != bsDisabled))
            Frame3D(c, r, down ? clBtnShadow : clBtnHighlight, down ? clBtnHighlight : clBtnShadow,
                    1);
        else
            r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    if (FState == bsExclusive && (!FFlat || !FMouseInControl)) {
        // A button held down shows a dotted face.
        TBitmap pattern(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pattern.Canvas()->SetPixels(x, y, (x + y) % 2 ? clBtnHighlight : clBtnFace);
        c->Brush()->SetBitmap(&pattern);
        c->FillRect(r);
        // The pattern is local to this block, so the brush must let go of it before it is
        // destroyed.
        c->Brush()->SetBitmap(nullptr);
    }
    const int offset = down ? 1 : 0;

    // Layout of glyph and caption in what is left inside the frame.
    c->SetFont(Font());
    const std::string text = Caption();
    SIZE ts{0, 0};
    if (!text.empty()) {
        RECT calc{0, 0, r.Width(), 0};
        DrawText(c->Handle(), text.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE);
        ts = SIZE{calc.right - calc.left, calc.bottom - calc.top};
    }
    SIZE gs{0, 0};
    if (!FGlyph->Empty())
        gs = SIZE{FGlyph->Width() / FNumGlyphs, FGlyph->Height()};
    const bool horizontal = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    const int cw = r.Width();
    const int ch = r.Height();
    // Both parts start centred on both axes; the switch below then replaces only the axis along
    // which the layout runs.
    POINT gp{(cw - gs.cx + 1) / 2, (ch - gs.cy + 1) / 2};
    POINT tp{(cw - ts.cx + 1) / 2, (ch - ts.cy + 1) / 2};
    int spacing = (ts.cx == 0 || gs.cx == 0) ? 0 : FSpacing;
    int margin = FMargin;
    const int room = horizontal ? cw : ch;
    const int g = horizontal ? gs.cx : gs.cy;
    const int t = horizontal ? ts.cx : ts.cy;
    // With room 60, glyph 16, caption 20 and spacing 4, the margin is (60 - 40 + 1) / 2 = 10 and
    // the caption starts at 30. With spacing -1 too, (60 - 16 - 20) / 3 = 8 goes before, between
    // and after them.
    if (margin == -1) {
        if (spacing == -1) {
            margin = (room - g - t) / 3;
            spacing = margin;
        } else {
            margin = (room - (g + spacing + t) + 1) / 2;
        }
    } else if (spacing == -1) {
        // The caption is centred in what the glyph leaves: with margin 5 in the same room of 60,
        // (60 - 21 - 20) / 2 = 9.
        spacing = (room - (margin + g) - t) / 2;
    }
    switch (FLayout) {
    case blGlyphLeft:
        gp.x = margin;
        tp.x = gp.x + gs.cx + spacing;
        break;
    case blGlyphRight:
        // The margin now counts from the far edge, so the glyph is placed first and the caption
        // backwards from it.
        gp.x = cw - margin - gs.cx;
        tp.x = gp.x - spacing - ts.cx;
        break;
    case blGlyphTop:
        gp.y = margin;
        tp.y = gp.y + gs.cy + spacing;
        break;
    case blGlyphBottom:
        gp.y = ch - margin - gs.cy;
        tp.y = gp.y - spacing - ts.cy;
        break;
    }
    DrawGlyph(c, r.Left + gp.x + offset, r.Top + gp.y + offset);
    if (!text.empty()) {
        // A clear brush keeps the text from filling its background over the face already painted.
        c->Brush()->SetStyle(bsClear);
        RECT tr{r.Left + tp.x + offset, r.Top + tp.y + offset, 0, 0};
        tr.right = tr.left + ts.cx;
        tr.bottom = tr.top + ts.cy;
        const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        if (FState == bsDisabled) {
            RECT shade = tr;
            OffsetRect(&shade, 1, 1);
            c->Font()->SetColor(clBtnHighlight);
            DrawText(c->Handle(), text.c_str(), -1, &shade, format);
            // This colour stays for the common DrawText below, which puts the shadow text over the
            // highlight copy.
            c->Font()->SetColor(clBtnShadow);
        }
        DrawText(c->Handle(), text.c_str(), -1, &tr, format);
    }
}

} // namespace vcl
