/*
 * Keeps a picture, sizes the panel to it on demand, and composes background, picture and caption
 * in an off-screen bitmap that reaches the window in one copy. A change inside the picture comes
 * back through its OnChange to PictureChanged, which resizes the panel, passes the transparency on
 * and repaints. The constructor ties that callback to the panel and the destructor has to untie
 * it.
 */
#include "skin/kvoimagepanel.h"

#include "platform/gdi/gdi.h"
#include "skin/kvopublic.h"

#include <algorithm>

using namespace vcl;

namespace skin {

namespace {

// A picture without a graphic and one whose graphic is empty both count as no picture; Paint then
// falls back to the plain colour.
bool HasGraphic(TPicture* P) {
    return P->Graphic() && !P->Graphic()->Empty();
}

} // namespace

TkvoCustomPanel::TkvoCustomPanel(TComponent* AOwner)
    : TCustomPanel(AOwner), FPicture(std::make_unique<TPicture>()) {
    FPicture->OnChange = [this](TObject*) { PictureChanged(); };
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
}

TkvoCustomPanel::~TkvoCustomPanel() {
    // The callback captures this, so it is cut before the panel comes apart.
    FPicture->OnChange = nullptr;
    // Runs here, while this class's members still exist; they are gone by the time the base
    // destructor starts.
    DestroyControlsAndHandle();
}

void TkvoCustomPanel::SetPicture(TPicture* Value) {
    // The panel keeps its own TPicture, and with it the OnChange hook; only the content comes from
    // Value.
    FPicture->Assign(Value);
    EraseBackground();
    Invalidate();
}

void TkvoCustomPanel::SetTransparent(bool Value) {
    FTransparent = Value;
    if (HasGraphic(FPicture.get()))
        FPicture->Graphic()->SetTransparent(Value);
    Invalidate();
}

void TkvoCustomPanel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    if (HasGraphic(FPicture.get()))
        SizeFromPicture();
}

void TkvoCustomPanel::SetDrawStyle(TkvoDrawStyle Value) {
    FDrawStyle = Value;
    EraseBackground();
    Invalidate();
}

void TkvoCustomPanel::SizeFromPicture() {
    if (!FAutoSize || !HasGraphic(FPicture.get()))
        return;
    // A side that the alignment fixes is left alone: alTop keeps the width and takes only the
    // picture's height, alClient keeps both.
    const bool keepWidth = Align() == alTop || Align() == alBottom || Align() == alClient;
    const bool keepHeight = Align() == alLeft || Align() == alRight || Align() == alClient;
    // A picture from a skin (a track bar's slider) may be larger than the screen: the panel is
    // held as a skin's measures are.
    const TSize room = SkinPictureRoom();
    SetBounds(Left(), Top(), keepWidth ? Width() : HeldSkinMeasure(FPicture->Width(), room.cx),
              keepHeight ? Height() : HeldSkinMeasure(FPicture->Height(), room.cy));
}

void TkvoCustomPanel::EraseBackground() {
    Canvas()->Brush()->SetColor(Color());
    // Only inside a window of another kind, which paints nothing beneath the panel.
    if (ParentWindow() && HandleAllocated())
        Canvas()->FillRect(ClientRect());
}

void TkvoCustomPanel::PictureChanged() {
    // Passing the transparency to the graphic can raise OnChange again; the flag ends that second
    // round at once.
    if (FInPictureChange)
        return;
    FInPictureChange = true;
    if (HasGraphic(FPicture.get())) {
        SizeFromPicture();
        FPicture->Graphic()->SetTransparent(FTransparent);
    }
    FInPictureChange = false;
    EraseBackground();
    Invalidate();
}

void TkvoCustomPanel::Resize() {
    TCustomPanel::Resize();
    // A stretched picture and an aligned caption depend on the whole client area, so uncovering
    // the new strip alone would not be enough.
    Invalidate();
}

void TkvoCustomPanel::Paint() {
    // A panel of no width or height still gets a bitmap of at least one pixel each way.
    const int W = std::max(Width(), 1), H = std::max(Height(), 1);
    TBitmap buffer(W, H);
    buffer.SetPixelFormat(pf24bit);
    TCanvas* c = buffer.Canvas();
    const TRect client = ClientRect();
    if (FTransparent)
        DrawParentBackground(c, this);
    if (HasGraphic(FPicture.get())) {
        TGraphic* g = FPicture->Graphic();
        switch (FDrawStyle) {
        case kvoStretch:
            c->StretchDraw(client, g);
            break;
        case kvoTile:
            TilePicture(c, g, client);
            break;
        case kvoNormal:
            c->Draw(0, 0, g);
            break;
        }
    } else if (!FTransparent) {
        c->Brush()->SetColor(Color());
        c->FillRect(client);
    }
    const std::string text = Text();
    // Blank text draws nothing, which the group box relies on with its single space.
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        c->SetFont(Font());
        c->Brush()->SetStyle(bsClear);
        // Both coordinates must be zero or more to place the caption; at their defaults of -1 it
        // follows Alignment.
        if (FCaptionX >= 0 && FCaptionY >= 0) {
            c->TextOut(FCaptionX, FCaptionY, text);
        } else {
            const win::UINT align = Alignment() == taLeftJustify    ? win::DT_LEFT
                                    : Alignment() == taRightJustify ? win::DT_RIGHT
                                                                    : win::DT_CENTER;
            win::RECT r{client.Left, client.Top, client.Right, client.Bottom};
            win::DrawText(c->Handle(), text.c_str(), static_cast<int>(text.size()), &r,
                          win::DT_SINGLELINE | win::DT_VCENTER | align);
            // This is the whole client area, not the extent of the text.
            FCaptionRect = client;
        }
    }
    win::BitBlt(Canvas()->Handle(), 0, 0, W, H, c->Handle(), 0, 0, win::SRCCOPY);
}

void TkvoCustomPanel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        if (!FEraseBackground) {
            // A result of 1 tells Windows the background is dealt with. Paint covers the whole
            // area anyway, and erasing first would flicker.
            Message.Result = 1;
            return;
        }
        break;
    case CM_TEXTCHANGED:
        // The new text is not painted yet, so the rectangle handed over is that of the last
        // painted caption.
        CaptionChanged(FCaptionRect);
        Invalidate();
        break;
    default:
        break;
    }
    TCustomPanel::Dispatch(Message);
}

} // namespace skin
