#pragma once
// More controls drawn by the class library: the panel (a container with 3-D bevels and a
// caption) and the image (a picture shown as it is, stretched or centred, with animated GIF
// pictures played).
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/timers.h"

#include <memory>

namespace vcl {

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TPanelBevel = TBevelCut;

// Draws Width one-pixel frames inside Rect, the top and left edges in TopColor, the bottom and
// right ones in BottomColor; Rect becomes what is left inside.
void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

// ---------------------------------------------------------------------------------------------
// A container with an outer and an inner bevel and a caption in its middle line.
class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* AOwner);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TPanelBevel BevelInner() const { return FBevelInner; }
    void SetBevelInner(TPanelBevel Value);
    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    // bsSingle: a sunken frame of the window (a flat one without Ctl3D). A new window.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);

    void Dispatch(TMessage& Message) override;

protected:
    // The children stand inside the bevels.
    void AdjustClientRect(TRect& Rect) override;
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;

private:
    TAlignment FAlignment = taCenter;
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    TBorderStyle FBorderStyle = bsNone;
    bool FCtl3D = true;
};

class TPanel : public TCustomPanel {
public:
    using TCustomPanel::TCustomPanel;
};

// ---------------------------------------------------------------------------------------------
// A picture. With AutoSize the image takes the picture's size. An animated GIF picture plays
// while the image is visible and has a parent: each frame shows for its FrameDelay, on a timer
// of the image's thread, as long as the picture's Animate is set (the image sets it when such a
// picture comes) and its loop count allows.
class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;

    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
    // The picture's bitmap canvas, to draw on the picture: an empty picture first becomes a
    // bitmap of the image's size. A picture of another kind raises EInvalidOperation.
    TCanvas* Canvas();
    // A picture smaller than the image stands in its middle.
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    // The picture fills the image.
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    // The picture's transparent pixels let the parent show.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    void SetAutoSize(bool Value) override;
    void SetParent(TWinControl* AParent) override;

    void Dispatch(TMessage& Message) override;

protected:
    bool CanAutoSize(int& NewWidth, int& NewHeight) override;
    void Loaded() override;
    // Where the picture is drawn, in the image's coordinates.
    TRect DestRect();
    void Paint() override;
    virtual void PictureChanged(TObject* Sender);

private:
    void UpdateAnimation();
    void AnimationTick();

    std::unique_ptr<TPicture> FPicture;
    std::unique_ptr<TTimer> FTimer;
    const TGraphic* FStarted = nullptr; // the GIF picture whose playing the image started
    bool FCenter = false;
    bool FStretch = false;
    bool FTransparent = false;
    bool FDrawing = false;
    bool FChanging = false;
};

} // namespace vcl
