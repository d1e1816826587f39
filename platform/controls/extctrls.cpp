/*
 * Draws and manages a bevelled, captioned container and a picture display that can play animated
 * GIFs. The panel's setters store a value and then repaint, realign children or recreate the
 * window, depending on whether the value affects drawing, the client area or the window styles.
 * The image funnels changes of its picture and display flags through PictureChanged, which updates
 * size, opacity and animation before asking for a repaint. Animation is a loop: UpdateAnimation
 * arms the timer, AnimationTick advances the frame, and the resulting change notification arms the
 * timer again. FChanging and FDrawing break the recursion these notifications would otherwise
 * cause.
 */
#include "platform/controls/extctrls.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/gifimg.h"
#include "platform/win/win.h"

#include <algorithm>

namespace vcl {

using namespace win;

// Each pass shrinks Rect by one pixel per side, so 0,0,10,10 with Width 2 ends as 2,2,8,8. The
// top-right and bottom-left corner pixels take BottomColor. Drawing stops early once Rect has no
// area, and the brush gets its colour and style back.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
    TBrush* brush = Canvas->Brush();
    const TColor savedColor = brush->Color();
    const TBrushStyle savedStyle = brush->Style();
    brush->SetStyle(bsSolid);
    for (; Width > 0 && Rect.Width() > 0 && Rect.Height() > 0; --Width) {
        const TRect& r = Rect;
        brush->SetColor(TopColor);
        Canvas->FillRect(TRect{r.Left, r.Top, r.Right - 1, r.Top + 1});
        Canvas->FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1});
        brush->SetColor(BottomColor);
        Canvas->FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom});
        Canvas->FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
        Rect = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    }
    brush->SetColor(savedColor);
    brush->SetStyle(savedStyle);
}

// ---------------------------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    // csOpaque holds because Paint covers the client area with bevels and fill.
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                     csDoubleClicks, csReplicatable});
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel Value) {
    if (FBevelInner == Value)
        return;
    FBevelInner = Value;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel Value) {
    if (FBevelOuter == Value)
        return;
    FBevelOuter = Value;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int Value) {
    // Clamping comes before the comparison, so passing 0 while the width is already 1 changes
    // nothing.
    Value = std::max(Value, 1);
    if (FBevelWidth == Value)
        return;
    FBevelWidth = Value;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
    if (FBorderStyle == Value)
        return;
    FBorderStyle = Value;
    // The border is a window style read in CreateParams, so a repaint would not show it.
    RecreateWnd();
}

void TCustomPanel::SetCtl3D(bool Value) {
    if (FCtl3D == Value)
        return;
    FCtl3D = Value;
    // Without a single border the flag has no visible effect; it is kept for the next
    // CreateParams.
    if (FBorderStyle == bsSingle)
        RecreateWnd();
}

void TCustomPanel::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
}

// Must reserve the same room that Paint's bevels take: two bevels of width 2 inset the children by
// 4 on each side. In a panel too small for that, the right and bottom edges stop at the left and
// top ones, giving an empty rectangle instead of an inverted one.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
    TCustomControl::AdjustClientRect(Rect);
    int bevel = 0;
    if (FBevelOuter != bvNone)
        bevel += FBevelWidth;
    if (FBevelInner != bvNone)
        bevel += FBevelWidth;
    Rect.Left += bevel;
    Rect.Top += bevel;
    Rect.Right = std::max(Rect.Left, Rect.Right - bevel);
    Rect.Bottom = std::max(Rect.Top, Rect.Bottom - bevel);
}

void TCustomPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    // Shrinks r through Frame3D, so the inner bevel nests inside the outer one and the fill gets
    // what remains. bvSpace draws in the panel's own colour, taking room without being seen.
    auto bevel = [&](TPanelBevel b) {
        if (b == bvNone)
            return;
        TColor top = clBtnHighlight;
        TColor bottom = clBtnShadow;
        if (b == bvLowered)
            std::swap(top, bottom);
        else if (b == bvSpace)
            top = bottom = Color();
        Frame3D(c, r, top, bottom, FBevelWidth);
    };
    bevel(FBevelOuter);
    bevel(FBevelInner);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    const std::string text = Caption();
    if (text.empty())
        return;
    c->Brush()->SetStyle(bsClear);
    // The font must be selected before TextHeight measures the line. With r from 1 to 40 and a
    // height of 13, the text runs from 14 to 27.
    c->SetFont(Font());
    const int h = c->TextHeight("W");
    RECT tr{r.Left, (r.Top + r.Bottom - h) / 2, r.Right, 0};
    tr.bottom = tr.top + h;
    const UINT align = FAlignment == taCenter         ? DT_CENTER
                       : FAlignment == taRightJustify ? DT_RIGHT
                                                      : DT_LEFT;
    DrawText(c->Handle(), text.c_str(), -1, &tr, DT_EXPANDTABS | DT_SINGLELINE | align);
}

void TCustomPanel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
        Invalidate();
        break;
    case WM_SIZE:
        // The inherited handling runs first, then the whole panel is repainted because bevels and
        // caption depend on its size. Returning here keeps the message from being dispatched
        // twice.
        TCustomControl::Dispatch(Message);
        Invalidate();
        return;
    default:
        break;
    }
    TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner)
    : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    FPicture->OnChange = [this](TObject* Sender) { PictureChanged(Sender); };
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    // The timer and the picture both call back into this object, so both are cut off before the
    // members are destroyed.
    FTimer.reset();
    FPicture->OnChange = nullptr;
}

TCanvas* TImage::Canvas() {
    if (!FPicture->Graphic()) {
        auto bmp = std::make_unique<TBitmap>(Width(), Height());
        FPicture->SetGraphic(bmp.get());
    }
    // The bitmap made above is gone by now, so the canvas comes from the graphic the picture
    // holds.
    auto* bmp = dynamic_cast<TBitmap*>(FPicture->Graphic());
    if (!bmp)
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return bmp->Canvas();
}

void TImage::SetCenter(bool Value) {
    if (FCenter == Value)
        return;
    FCenter = Value;
    PictureChanged(this);
}

void TImage::SetStretch(bool Value) {
    if (FStretch == Value)
        return;
    FStretch = Value;
    PictureChanged(this);
}

void TImage::SetTransparent(bool Value) {
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    PictureChanged(this);
}

void TImage::SetAutoSize(bool Value) {
    TGraphicControl::SetAutoSize(Value);
    if (Value)
        PictureChanged(this);
}

void TImage::SetParent(TWinControl* AParent) {
    TGraphicControl::SetParent(AParent);
    UpdateAnimation();
}

bool TImage::CanAutoSize(int& NewWidth, int& NewHeight) {
    if (FPicture->Width() <= 0 || FPicture->Height() <= 0)
        return false;
    // A side-aligned image takes one dimension from the picture: with alTop and a 200 by 50
    // picture, the height becomes 50 and the width stays as proposed.
    if (Align() == alNone || Align() == alLeft || Align() == alRight)
        NewWidth = FPicture->Width();
    if (Align() == alNone || Align() == alTop || Align() == alBottom)
        NewHeight = FPicture->Height();
    return true;
}

void TImage::Loaded() {
    TGraphicControl::Loaded();
    AdjustSize();
}

TRect TImage::DestRect() {
    int w = FPicture->Width();
    int h = FPicture->Height();
    const int cw = Width();
    const int ch = Height();
    if (FStretch) {
        w = cw;
        h = ch;
    }
    TRect r{0, 0, w, h};
    if (FCenter) {
        // Negative offsets are intended: a picture 205 wide in an image 105 wide starts at -50 and
        // loses both sides equally.
        const int dx = (cw - w) / 2;
        const int dy = (ch - h) / 2;
        r = TRect{dx, dy, dx + w, dy + h};
    }
    return r;
}

void TImage::Paint() {
    TGraphic* g = FPicture->Graphic();
    if (!g || g->Empty())
        return;
    // Drawing may make the picture report a change; the flag keeps PictureChanged from
    // invalidating again during the paint. It is reset on an exception too, or later changes would
    // never repaint.
    FDrawing = true;
    try {
        // The qualified call reaches the control's own canvas; TImage::Canvas would draw into the
        // picture.
        TGraphicControl::Canvas()->StretchDraw(DestRect(), g);
    } catch (...) {
        FDrawing = false;
        throw;
    }
    FDrawing = false;
}

void TImage::PictureChanged(TObject*) {
    // Resizing or SetTransparent below can lead back here; the outer call finishes the work.
    if (FChanging)
        return;
    FChanging = true;
    try {
        if (AutoSize() && FPicture->Width() > 0 && FPicture->Height() > 0)
            AdjustSize();
        TGraphic* g = FPicture->Graphic();
        if (g) {
            if (!dynamic_cast<TIcon*>(g) && g->Transparent() != FTransparent)
                g->SetTransparent(FTransparent);
            // csOpaque requires the picture to hide everything behind the image. A 200 by 80
            // picture in a 105 by 105 image leaves a strip uncovered, so it does not qualify
            // unless stretched.
            const bool covers =
                FStretch || (g->Width() >= Width() && g->Height() >= Height() && !FCenter);
            if (!g->Transparent() && covers)
                SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
            else
                SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
        } else {
            SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
        }
        UpdateAnimation();
    } catch (...) {
        FChanging = false;
        throw;
    }
    FChanging = false;
    if (!FDrawing)
        Invalidate();
}

void TImage::UpdateAnimation() {
    auto* gif = dynamic_cast<TGIFImage*>(FPicture->Graphic());
    const bool playable = gif && gif->FrameCount() > 1 && Visible() && Parent();
    // Remembering the started picture means Animate is switched on once for it; if the program
    // later turns it off, further calls respect that.
    if (playable && FStarted != gif) {
        // A new animated picture: the image plays it.
        FStarted = gif;
        // The old value is restored, not cleared, because PictureChanged calls this with the flag
        // already set.
        const bool saved = FChanging;
        FChanging = true;
        gif->SetAnimate(true);
        FChanging = saved;
    }
    if (!playable || !gif->Animate()) {
        if (FTimer)
            FTimer->SetEnabled(false);
        return;
    }
    if (!FTimer) {
        FTimer = std::make_unique<TTimer>(nullptr);
        FTimer->SetEnabled(false);
        FTimer->OnTimer = [this](TObject*) { AnimationTick(); };
    }
    const auto delay = static_cast<uint32_t>(gif->FrameDelay(gif->FrameIndex()));
    // A running timer with the right interval is left alone, so unrelated changes do not prolong
    // the current frame.
    if (!FTimer->Enabled() || FTimer->Interval() != delay) {
        FTimer->SetInterval(delay);
        FTimer->SetEnabled(true);
    }
}

void TImage::AnimationTick() {
    // Makes each tick one-shot, and lets UpdateAnimation see a disabled timer and rearm it even
    // when the next delay is equal.
    FTimer->SetEnabled(false);
    auto* gif = dynamic_cast<TGIFImage*>(FPicture->Graphic());
    if (!gif || !gif->Animate())
        return;
    // The frame's change comes back through PictureChanged, which times the next one.
    gif->Advance();
}

void TImage::Dispatch(TMessage& Message) {
    TGraphicControl::Dispatch(Message);
    if (Message.Msg == CM_VISIBLECHANGED)
        UpdateAnimation();
}

} // namespace vcl
