#pragma once
// The speed button: a button drawn on its parent (no window, never focused), with a glyph and a
// caption, a flat look that raises under the pointer, and a down state shared by the buttons of
// one group (GroupIndex) of the same parent.
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

#include <memory>

namespace vcl {

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// A speed button of a group went down (WParam the group, LParam the button): the others of the
// group come up.
constexpr UINT CM_BUTTONPRESSED = CM_BASE + 24;

class TSpeedButton : public TGraphicControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;

    // Whether the down button of the group may be clicked up again, leaving none down.
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    // 0: no group (the button never stays down); otherwise the buttons of the parent with the
    // same index keep at most one down.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    // Flat: no frame until the pointer is over it (or it is down).
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    // A strip of NumGlyphs pictures of equal width: up, disabled, pressed, down. The colour of
    // its bottom-left pixel is not drawn. An up picture alone is greyed when disabled.
    TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(TBitmap* Value);
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int Value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout Value);
    // Pixels from the edge to the glyph (-1: glyph and caption centred together).
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    // Pixels between glyph and caption (-1: spread evenly).
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    // A flat button shows its parent where it draws nothing.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TButtonState State() const { return FState; }

    void Click() override;
    void Dispatch(TMessage& Message) override;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Paint() override;

private:
    void UpdateExclusive();
    void DrawGlyph(TCanvas* C, int X, int Y);
    bool Inside(int X, int Y);

    std::unique_ptr<TBitmap> FGlyph;
    bool FAllowAllUp = false;
    int FGroupIndex = 0;
    bool FDown = false;
    bool FFlat = false;
    int FNumGlyphs = 1;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FTransparent = true;
    TButtonState FState = bsUp;
    bool FDragging = false;
    bool FMouseInControl = false;
};

} // namespace vcl
