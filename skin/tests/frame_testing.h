#pragma once
// Skinned frames on the headless screen: a shown host with a frame in a look, and the host's
// window by its own coordinates (client rectangle, pixels, hit tests, drags).
#include "skin/kvoform.h"
#include "skin_testing.h"

namespace frametest {

using namespace skintest;

class FrameTest : public SkinTest {
protected:
    // A shown host of 400 x 300 at (100, 80) with a frame in Style (our skin for FromThemeFile).
    TForm* Host(TkvoUIStyle Style, TkvoForm** Frame = nullptr,
                TFormBorderStyle Border = bsSizeable) {
        TForm* f = MakeForm(100, 80, 400, 300);
        f->SetBorderStyle(Border);
        f->SetCaption("Skinned window");
        auto* frame = new TkvoForm(f);
        if (Style == FromThemeFile)
            frame->SetFileTheme(OurSkin(f));
        frame->SetUIStyle(Style);
        ShowForm(f);
        if (Frame)
            *Frame = frame;
        return f;
    }

    // The client rectangle in window coordinates.
    win::RECT ClientInWindow(TForm* f) {
        win::RECT w{}, c{};
        win::GetWindowRect(f->Handle(), &w);
        win::GetClientRect(f->Handle(), &c);
        win::POINT o{0, 0};
        win::ClientToScreen(f->Handle(), &o);
        return win::RECT{o.x - w.left, o.y - w.top, o.x - w.left + c.right, o.y - w.top + c.bottom};
    }

    // A pixel of the host's window, in window coordinates.
    TColor WindowPixel(TForm* f, int x, int y) {
        const win::COLORREF p = screen_->Pixel(f->Left() + x, f->Top() + y);
        return static_cast<TColor>(p);
    }

    win::LRESULT HitTest(TForm* f, int x, int y) {
        return win::SendMessage(f->Handle(), win::WM_NCHITTEST, 0,
                                win::MAKELPARAM(f->Left() + x, f->Top() + y));
    }

    // Press at a window point, move by (dx, dy), release.
    void DragWindow(TForm* f, int x, int y, int dx, int dy) {
        const int sx = f->Left() + x, sy = f->Top() + y;
        screen_->Press(sx, sy);
        screen_->MoveTo(sx + dx / 2, sy + dy / 2);
        screen_->MoveTo(sx + dx, sy + dy);
        screen_->Release(sx + dx, sy + dy);
        Drain();
    }
};

} // namespace frametest
