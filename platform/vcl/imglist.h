#pragma once
// Image lists: a row of small pictures of one size, each with its mask, drawn by index (menus,
// tool bars and list views refer to one). A control that refers to a list asks for its
// FreeNotification and is told (Notification with opRemove) when the list is freed.
#include "platform/vcl/graphics.h"

namespace vcl {

class TImageList : public TComponent {
public:
    // 16 x 16 images.
    explicit TImageList(TComponent* AOwner);
    ~TImageList() override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // A new size empties the list.
    void SetWidth(int Value);
    void SetHeight(int Value);
    int Count() const { return static_cast<int>(FImages.size()); }

    // Cuts Image into Width-wide images, left to right (at least one; a narrower or lower
    // bitmap leaves the rest of its image see-through), and adds them. Mask, when given, is cut
    // the same way: its white pixels are see-through, all others opaque; without one every pixel
    // is opaque. Returns the index of the first image added, -1 when Image is null or empty.
    int Add(TBitmap* Image, TBitmap* Mask);
    // As Add, the pixels of MaskColor being see-through (clDefault: the colour of Image's
    // bottom-left pixel; clNone: none).
    int AddMasked(TBitmap* Image, TColor MaskColor);
    // Raises EInvalidOperation for an index outside the list.
    void Delete(int Index);
    void Clear();

    // The image at (X, Y) over what the canvas shows; when not Enabled, greyed: its opaque
    // pixels that are not white, embossed in the button highlight colour (one pixel down and
    // right) under the button shadow colour. Nothing for an index outside the list.
    void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);
    // Image becomes Width x Height with the image drawn over what it held.
    void GetBitmap(int Index, TBitmap* Image);

    TNotifyEvent OnChange;

protected:
    virtual void Change();

private:
    // 32 bits, the fourth byte 255 for opaque pixels and 0 for see-through ones.
    std::vector<std::unique_ptr<win::Bitmap>> FImages;
    int FWidth = 16;
    int FHeight = 16;
};

} // namespace vcl
