#pragma once
// For the tests on a real X server: a window shown first on the headless screen and then on the
// real one, and whether the real screen shows the pixels the headless one rendered.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/headless/headless.h"
#include "platform/vcl/forms.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace screentest {

// A copy of part of a surface, as RGB24.
inline cairo_surface_t* Crop(cairo_surface_t* from, const win::RECT& r) {
    cairo_surface_t* part =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.right - r.left, r.bottom - r.top);
    cairo_t* cr = cairo_create(part);
    cairo_set_source_surface(cr, from, -r.left, -r.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    return part;
}

// The fraction of pixels whose colours differ visibly.
inline double Mismatch(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    int bad = 0;
    for (int y = 0; y < h; ++y) {
        auto* pa = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                     y * cairo_image_surface_get_stride(a));
        auto* pb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                     y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) {
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d,
                             std::abs(int((pa[x] >> shift) & 0xFF) - int((pb[x] >> shift) & 0xFF)));
            bad += d > 48;
        }
    }
    return double(bad) / (w * h);
}

// Makes the form with Make twice: on the headless screen, whose picture of it is kept, and on
// the real screen (opened here), which must come to show the same pixels but for a little text
// hinting (fewer than 1% differ). Worst is the last fraction that differed.
inline bool RealScreenMatchesHeadless(const std::function<vcl::TForm*()>& Make, double& Worst) {
    win::RECT area{};
    cairo_surface_t* expected = nullptr;
    {
        headless::Screen memory(1024, 768);
        vcl::TForm* form = Make();
        form->Show();
        sys::ProcessMessages();
        area = win::RECT{form->Left(), form->Top(), form->Left() + form->Width(),
                         form->Top() + form->Height()};
        expected = Crop(memory.Compose(), area);
        form->Free();
        sys::ProcessMessages();
    }
    if (!gtkscreen::Open()) {
        cairo_surface_destroy(expected);
        return false;
    }
    gtkscreen::Screen screen;
    vcl::TForm* form = Make();
    form->Show();
    Worst = 1;
    const bool same = WaitFor([&] {
        if (!screen.IsShown(form->Handle()))
            return false;
        cairo_surface_t* shot = screen.Grab(area);
        Worst = shot ? Mismatch(shot, expected) : 1;
        if (shot)
            cairo_surface_destroy(shot);
        return Worst < 0.01;
    });
    form->Free();
    sys::ProcessMessages();
    cairo_surface_destroy(expected);
    return same;
}

} // namespace screentest
