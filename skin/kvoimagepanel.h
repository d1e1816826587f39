#pragma once
// The picture panel: a panel that shows a picture as it is, stretched or tiled, optionally over
// its parent's background, with its caption in one line. TkvoCustomPanel is also the base of the
// group box and serves the track bar as its slider.
#include "platform/controls/extctrls.h"
#include "platform/vcl/graphics.h"

#include <memory>

namespace skin {

enum TkvoDrawStyle { kvoNormal, kvoStretch, kvoTile };

class TkvoCustomPanel : public vcl::TCustomPanel {
public:
    explicit TkvoCustomPanel(vcl::TComponent* AOwner);
    ~TkvoCustomPanel() override;

    // Owned; changing it repaints (and sizes the panel with AutoSize).
    vcl::TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(vcl::TPicture* Value);
    // The parent's background shows first (and through the picture's see-through pixels).
    bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    // The panel takes the picture's size, but for the sides its alignment fixes.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) override;
    TkvoDrawStyle DrawStyle() const { return FDrawStyle; }
    void SetDrawStyle(TkvoDrawStyle Value);
    // Where the caption was last drawn.
    vcl::TRect CaptionRect() const { return FCaptionRect; }

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // The canvas brush takes Color; the client area is filled only inside a foreign parent
    // window.
    virtual void EraseBackground();
    virtual void CaptionChanged(const vcl::TRect&) {}
    virtual void PictureChanged();

    void Paint() override;
    void Resize() override;

private:
    void SizeFromPicture();

    std::unique_ptr<vcl::TPicture> FPicture;
    bool FTransparent = false;
    bool FAutoSize = false;
    // No part of the system places the caption at a point: it follows Alignment.
    int FCaptionX = -1;
    int FCaptionY = -1;
    TkvoDrawStyle FDrawStyle = kvoNormal;
    bool FEraseBackground = false;
    vcl::TRect FCaptionRect;
    bool FInPictureChange = false;
};

class TkvoImagePanel : public TkvoCustomPanel {
public:
    using TkvoCustomPanel::TkvoCustomPanel;
};

} // namespace skin
