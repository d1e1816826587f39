/*
 * Keeps window pixels in cairo image surfaces and joins them only when a picture or a pixel is
 * asked for. CreateSurface and ReleaseSurface maintain a map from window to surface; Compose walks
 * the visible windows from bottom to top and passes each one's pixels through WindowImage for its
 * region, key colour and alpha. The input methods record the pointer and hand events on to the
 * window system, which does the routing. Shows and beeps are merely counted, for tests to read.
 */
#include "platform/backend/headless/headless.h"

#include "platform/gdi/pngwrite.h"
#include "platform/gdi/region.h"
#include "platform/win/clipboard.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <cairo.h>

#include <vector>

namespace headless {

using namespace win;

Screen::Screen(int width, int height)
    : size_{width, height}, work_{0, 0, width, height},
      screen_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    // Comes after the members are set, so calls through the backend find the sizes ready.
    SetBackend(this);
}

Screen::~Screen() {
    // Another Screen may have become the backend since; only the one still registered is
    // withdrawn.
    if (&CurrentBackend() == this)
        SetBackend(nullptr);
    cairo_surface_destroy(screen_);
}

void Screen::SetWorkArea(const RECT& area) {
    work_ = area;
}

SIZE Screen::ScreenSize() {
    return size_;
}

RECT Screen::WorkArea() {
    return work_;
}

cairo_surface_t* Screen::CreateSurface(HWND hwnd, int width, int height) {
    cairo_surface_t* s = Backend::CreateSurface(hwnd, width, height);
    // The map just borrows the pointer; the base class makes the surface and is handed it again in
    // ReleaseSurface.
    surfaces_[hwnd] = s;
    return s;
}

void Screen::ReleaseSurface(HWND hwnd, cairo_surface_t* surface) {
    auto it = surfaces_.find(hwnd);
    // If the window has been given a newer surface before the old one is released, the map already
    // holds the newer one. Comparing the pointers keeps that entry.
    if (it != surfaces_.end() && it->second == surface)
        surfaces_.erase(it);
    Backend::ReleaseSurface(hwnd, surface);
}

// Nothing is copied here, since Compose reads the window surfaces directly.
void Screen::Present(HWND, const RECT&) {
    ++presents_;
}

void Screen::SetCursorShape(HCURSOR cursor) {
    cursor_ = cursor;
}

void Screen::Beep(UINT) {
    ++beeps_;
}

void Screen::MoveTo(int x, int y) {
    pointer_ = POINT{x, y};
    InputMouseMove(pointer_);
}

void Screen::Press(int x, int y, MouseButton button) {
    if (pointer_.x != x || pointer_.y != y)
        MoveTo(x, y);
    InputMouseButton(POINT{x, y}, button, true);
}

void Screen::Release(int x, int y, MouseButton button) {
    if (pointer_.x != x || pointer_.y != y)
        MoveTo(x, y);
    InputMouseButton(POINT{x, y}, button, false);
}

// Press leaves the pointer at the point, so Release finds it there and sends no second move.
void Screen::Click(int x, int y, MouseButton button) {
    Press(x, y, button);
    Release(x, y, button);
}

void Screen::Wheel(int x, int y, int delta) {
    if (pointer_.x != x || pointer_.y != y)
        MoveTo(x, y);
    InputMouseWheel(POINT{x, y}, delta);
}

void Screen::KeyDown(UINT vk, std::string_view text) {
    InputKey(vk, true, text);
}

void Screen::KeyUp(UINT vk) {
    InputKey(vk, false);
}

void Screen::Key(UINT vk, std::string_view text) {
    KeyDown(vk, text);
    KeyUp(vk);
}

void Screen::Type(std::string_view utf8) {
    InputText(utf8);
}

MouseButton Screen::Primary() {
    return GetSystemMetrics(SM_SWAPBUTTON) ? MouseButton::Right : MouseButton::Left;
}

bool Screen::ChooseFile(FileChoice& choice) {
    // Counted before the answer, so a chooser that is cancelled or has no script counts too.
    ++fileChoices_;
    return fileChooser_ ? fileChooser_(choice) : false;
}

void Screen::SetFileChooser(std::function<bool(FileChoice&)> answer) {
    fileChooser_ = std::move(answer);
}

// The text is stored before the notice goes out, so a viewer that reads the clipboard on hearing
// of it finds the new text.
void Screen::ClipboardFromOutside(std::string_view text) {
    Backend::WriteClipboardText(text);
    ClipboardChangedOutside();
}

DWORD Screen::DragOver(int x, int y, const std::shared_ptr<const DragData>& data, DWORD keyState,
                       DWORD allowed) {
    // Only the position is recorded. No mouse move is sent, as the drag reaches its target through
    // the drag calls.
    pointer_ = POINT{x, y};
    return DragInputOver(pointer_, data, keyState, allowed);
}

void Screen::DragLeave() {
    DragInputLeave();
}

DWORD Screen::Drop(int x, int y, const std::shared_ptr<const DragData>& data, DWORD keyState,
                   DWORD allowed) {
    pointer_ = POINT{x, y};
    return DragInputDrop(pointer_, data, keyState, allowed);
}

namespace {

// A copy of a window's pixels with alpha: none outside the region, none for the key colour.
cairo_surface_t* WindowImage(cairo_surface_t* src, const Region* shape, const COLORREF* key,
                             int alpha) {
    const int w = cairo_image_surface_get_width(src);
    const int h = cairo_image_surface_get_height(src);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(src);
    const uint8_t* sdata = cairo_image_surface_get_data(src);
    const int sstride = cairo_image_surface_get_stride(src);
    uint8_t* ddata = cairo_image_surface_get_data(out);
    const int dstride = cairo_image_surface_get_stride(out);
    // A COLORREF keeps red in its low byte, cairo's pixels keep it in the third. RGB(220, 0, 0) is
    // 0x0000DC and must become 0xDC0000 to compare equal below.
    const uint32_t keyPixel = key ? (static_cast<uint32_t>(GetRValue(*key)) << 16) |
                                        (static_cast<uint32_t>(GetGValue(*key)) << 8) |
                                        GetBValue(*key)
                                  : 0;
    for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint32_t*>(sdata + y * sstride);
        auto* d = reinterpret_cast<uint32_t*>(ddata + y * dstride);
        for (int x = 0; x < w; ++x) {
            // The top byte of an RGB24 pixel is undefined, so it is masked off before the
            // comparison with the key.
            const uint32_t rgb = s[x] & 0xFFFFFF;
            const bool shown = (!shape || shape->Contains(x, y)) && !(key && rgb == keyPixel);
            if (!shown) {
                d[x] = 0;
                continue;
            }
            // Premultiplied, as cairo keeps ARGB pixels.
            const uint32_t r = ((rgb >> 16) & 0xFF) * static_cast<uint32_t>(alpha) / 255;
            const uint32_t g = ((rgb >> 8) & 0xFF) * static_cast<uint32_t>(alpha) / 255;
            const uint32_t b = (rgb & 0xFF) * static_cast<uint32_t>(alpha) / 255;
            // Blue 220 at alpha 128 gives 220 * 128 / 255 = 110, so the pixel is 0x8000006E.
            d[x] = (static_cast<uint32_t>(alpha) << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo must be told that the pixels were written behind its back before it draws from the
    // surface.
    cairo_surface_mark_dirty(out);
    return out;
}

} // namespace

// Draws everything afresh on each call into the one screen surface, so the background has to be
// painted first to cover the previous picture.
cairo_surface_t* Screen::Compose() {
    cairo_t* cr = cairo_create(screen_);
    auto desk = surfaces_.find(GetDesktopWindow());
    if (desk != surfaces_.end()) {
        cairo_set_source_surface(cr, desk->second, 0, 0);
    } else {
        const COLORREF c = GetSysColor(COLOR_BACKGROUND);
        cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    }
    cairo_paint(cr);
    // Bottom to top.
    std::vector<HWND> order;
    // GetTopWindow and GW_HWNDNEXT go from the top downwards, so the list is gathered first and
    // then walked backwards.
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        order.push_back(h);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const HWND h = *it;
        auto s = surfaces_.find(h);
        // A window without a surface has no pixels to show; hidden and minimised ones may have a
        // surface but must not appear.
        if (s == surfaces_.end() || !IsWindowVisible(h) || IsIconic(h))
            continue;
        RECT r;
        GetWindowRect(h, &r);
        Region shape;
        // ERROR means the window has no region, and it is then drawn as a full rectangle.
        const bool shaped = GetWindowRgn(h, &shape) != ERROR;
        COLORREF key = 0;
        BYTE alpha = 255;
        DWORD flags = 0;
        const bool layered = GetLayeredWindowAttributes(h, &key, &alpha, &flags);
        const bool keyed = layered && (flags & LWA_COLORKEY);
        // The alpha and the key count only when their flag is set; otherwise the window is opaque
        // and no colour is left out.
        const int a = layered && (flags & LWA_ALPHA) ? alpha : 255;
        cairo_surface_t* image =
            WindowImage(s->second, shaped ? &shape : nullptr, keyed ? &key : nullptr, a);
        cairo_set_source_surface(cr, image, r.left, r.top);
        cairo_paint(cr);
        cairo_surface_destroy(image);
    }
    cairo_destroy(cr);
    cairo_surface_flush(screen_);
    return screen_;
}

COLORREF Screen::Pixel(int x, int y) {
    // The range is checked before composing, as the pointer arithmetic below has no check of its
    // own.
    if (x < 0 || y < 0 || x >= size_.cx || y >= size_.cy)
        return CLR_INVALID;
    cairo_surface_t* s = Compose();
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        y * cairo_image_surface_get_stride(s));
    const uint32_t p = row[x];
    return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}

bool Screen::SavePng(const std::string& path) {
    return WritePng(Compose(), path);
}

bool Screen::SaveWindowPng(HWND hwnd, const std::string& path) {
    // Surfaces are looked up by top-level window. For a null window the lookup finds nothing and
    // the result is false.
    HWND top = GetAncestor(hwnd, GA_ROOT);
    auto s = surfaces_.find(top);
    if (s == surfaces_.end())
        return false;
    RECT tr, wr;
    GetWindowRect(top, &tr);
    GetWindowRect(hwnd, &wr);
    Region shape;
    const bool shaped = GetWindowRgn(top, &shape) != ERROR;
    // Neither key nor alpha is passed, so a layered window is saved opaque, in its own colours.
    cairo_surface_t* image = WindowImage(s->second, shaped ? &shape : nullptr, nullptr, 255);
    bool ok;
    if (top == hwnd) {
        ok = WritePng(image, path);
    } else {
        // A child: its part of the top-level window's pixels.
        cairo_surface_t* part =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, wr.right - wr.left, wr.bottom - wr.top);
        cairo_t* cr = cairo_create(part);
        // Shifts the image so that the child's corner falls on 0, 0. With the top-level window at
        // 30, 20 and the child at 40, 50 the offset is -10, -30.
        cairo_set_source_surface(cr, image, tr.left - wr.left, tr.top - wr.top);
        cairo_paint(cr);
        cairo_destroy(cr);
        ok = WritePng(part, path);
        cairo_surface_destroy(part);
    }
    cairo_surface_destroy(image);
    return ok;
}

} // namespace headless
