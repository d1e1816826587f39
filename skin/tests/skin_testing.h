#pragma once
// The skinned controls on the headless screen: the standard controls' fixture, our own skin
// loaded into a form, and the pixels the style's pictures should put on the screen.
#include "platform/controls/tests/controls_testing.h"
#include "platform/vcl/resources.h"
#include "skin/kvomgr.h"
#include "skin/kvopublic.h"
#include "skin/kvothemes.h"

#include <algorithm>
#include <memory>

namespace skintest {

using namespace ctltest;
using namespace skin;

class SkinTest : public ControlsTest {
protected:
    // Our own skin, embedded as "SkinData", on a component owned by Owner.
    TkvoBuiltInFileTheme* OurSkin(TComponent* Owner) {
        auto* theme = new TkvoBuiltInFileTheme(Owner);
        TResourceStream data("SkinData", rkData);
        theme->ReadSkinData(&data);
        EXPECT_TRUE(theme->Ready());
        return theme;
    }

    // Cell Cell of Count of the named picture: of a built-in style, or of our skin by number.
    std::unique_ptr<TBitmap> BuiltInCell(TkvoUIStyle Style, int Entry, int Cell, int Count) {
        auto cell = std::make_unique<TBitmap>();
        GetBuiltInThemeBitmapCell(Style, Entry, cell.get(), Cell, Count);
        return cell;
    }
    std::unique_ptr<TBitmap> SkinCell(TkvoFileTheme* Theme, int Number, int Cell, int Count) {
        auto cell = std::make_unique<TBitmap>();
        Theme->GetBitmapCell(Number, cell.get(), Cell, Count);
        return cell;
    }

    // Whether the control shows the picture's pixels (its top-left W x H of them, all by
    // default) with its top-left corner at (X, Y) of the control; pixels of Skip (the key
    // colour, say) are not compared. The screen is composed once for all of them.
    bool Shows(TControl* c, TBitmap& Picture, int X, int Y, TColor Skip = clNone, int W = -1,
               int H = -1) {
        const int w = W < 0 ? Picture.Width() : std::min(W, Picture.Width());
        const int h = H < 0 ? Picture.Height() : std::min(H, Picture.Height());
        cairo_surface_t* s = screen_->Compose();
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const TColor want = Picture.Canvas()->Pixels(x, y);
                if (want == Skip)
                    continue;
                const win::POINT p = At(c, X + x, Y + y);
                const uint32_t v = reinterpret_cast<const uint32_t*>(data + p.y * stride)[p.x];
                const TColor shown =
                    static_cast<TColor>((v >> 16 & 0xFF) | (v & 0xFF00) | (v & 0xFF) << 16);
                if (shown != want) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " of the picture is " << std::hex
                                  << want << ", the screen shows " << shown;
                    return false;
                }
            }
        return true;
    }
};

} // namespace skintest
