/*
 * Implements device contexts over cairo image surfaces, together with the handle functions that
 * reach them. Drawing takes either of two paths, both limited by Clip: PaintRegion and Compose
 * write pixels directly between a cairo flush and a dirty mark, while BeginCairo hands out a
 * prepared cairo context. Regions, clips and pixel positions are in device coordinates; adding
 * origin_ gives surface coordinates, and the viewport origin separates logical from device ones.
 * Selected objects live in a State that Save and Restore stack, with a hold on its objects for
 * each copy. The clip is cached, so a change of bitmap or clip region must be followed by
 * ClipChanged.
 */
#include "platform/gdi/dc.h"

#include "platform/gdi/bitmap.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

namespace win {

namespace {

// Larger than any surface, small enough that offsets cannot overflow.
constexpr LONG kFar = 1 << 28;

// The high four bits of the code are the results where the pattern bit is 1, the low four those
// where it is 0; if the halves are equal the pattern has no influence. 0xCC has C and C, so it
// needs no brush, while 0xF0 does.
bool UsesPattern(BYTE rop) {
    return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}

// The named cases are shortcuts for common codes; the loop handles the others bit by bit. Bits
// above the low 24 may come out set, as with ~d, so callers mask the result and set the top byte
// themselves.
inline uint32_t Rop3(BYTE rop, uint32_t p, uint32_t s, uint32_t d) {
    switch (rop) {
    case 0xCC:
        return s;
    case 0xF0:
        return p;
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFF;
    case 0xAA:
        return d;
    case 0x55:
        return ~d;
    case 0x33:
        return ~s;
    case 0x66:
        return s ^ d;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x5A:
        return p ^ d;
    default:
        break;
    }
    // Bit i of the operation is the result for pattern, source and destination bits (i & 4,
    // i & 2, i & 1).
    uint32_t r = 0;
    // For 0xCA, bits 7, 6, 3 and 1 are set: 7 and 6 give the source where the pattern is 1, and 3
    // and 1 give the destination where it is 0.
    for (int i = 0; i < 8; ++i) {
        if (rop & (1 << i))
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

// Reads the pixels of a fill: one colour, or a tile of the pattern.
class FillReader {
public:
    // Keeps a reference to the fill, which must therefore outlive the reader. Without a pattern,
    // data_ stays null and At answers with the single colour.
    explicit FillReader(const DeviceContext::Fill& f) : fill_(f) {
        if (f.kind == DeviceContext::Fill::Pattern && f.pattern) {
            cairo_surface_t* s = f.pattern->ReadSurface();
            data_ = cairo_image_surface_get_data(s);
            stride_ = cairo_image_surface_get_stride(s);
            w_ = f.pattern->Width();
            h_ = f.pattern->Height();
        }
    }
    uint32_t At(LONG x, LONG y) const {
        if (!data_ || w_ <= 0 || h_ <= 0)
            return fill_.pixel;
        // The tile repeats from the brush origin. C++ remainders keep the sign of the dividend, so
        // positions left of or above the origin need correcting: with a tile 8 wide, -3 % 8 is -3
        // and becomes column 5.
        LONG px = (x - fill_.org.x) % w_, py = (y - fill_.org.y) % h_;
        if (px < 0)
            px += w_;
        if (py < 0)
            py += h_;
        return reinterpret_cast<const uint32_t*>(data_ + static_cast<size_t>(py) * stride_)[px];
    }

private:
    const DeviceContext::Fill& fill_;
    const uint8_t* data_ = nullptr;
    int stride_ = 0;
    LONG w_ = 0;
    LONG h_ = 0;
};

// The drawing code addresses pixels as 32-bit words in memory, so only healthy image surfaces in
// the two formats laid out like that are accepted.
bool IsDrawableSurface(cairo_surface_t* s) {
    if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
        return false;
    const cairo_format_t f = cairo_image_surface_get_format(s);
    return f == CAIRO_FORMAT_RGB24 || f == CAIRO_FORMAT_ARGB32;
}

std::atomic<int> gLiveContexts{0};

} // namespace

int LiveDeviceContexts() {
    return gLiveContexts.load();
}

// Takes its own reference to the surface, which the destructor gives back, so the caller may drop
// its own. The clip is copied; null means that the surface's edges are the only outer limit.
DeviceContext::DeviceContext(cairo_surface_t* surface, POINT origin, const Region* clip)
    : surface_(cairo_surface_reference(surface)), origin_(origin) {
    ++gLiveContexts;
    if (clip)
        vis_ = *clip;
    st_.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    st_.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    st_.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

DeviceContext::DeviceContext(bool memory) : memory_(memory) {
    ++gLiveContexts;
    // A memory context always has a bitmap, since SurfaceSize, Target and SourceSurface use
    // st_.bitmap without a check. Until the caller selects another, drawing reaches a single
    // pixel.
    defaultBitmap_ = std::make_unique<Bitmap>(1, 1, 32);
    MarkStockObject(defaultBitmap_.get());
    st_.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    st_.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    st_.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    st_.bitmap = defaultBitmap_.get();
}

// Saved states that were never restored still have their holds, so they are released along with
// the current one. This happens before the members are destroyed, while defaultBitmap_ still
// exists.
DeviceContext::~DeviceContext() {
    --gLiveContexts;
    for (const State& s : saved_)
        LetGo(s);
    LetGo(st_);
    if (surface_)
        cairo_surface_destroy(surface_);
}

// Hold and LetGo must cover the same handles: an object field added to State belongs in both, or
// its holds stop balancing.
void DeviceContext::Hold(const State& s) {
    RetainObject(s.pen);
    RetainObject(s.brush);
    RetainObject(s.font);
    RetainObject(s.bitmap);
}

void DeviceContext::LetGo(const State& s) {
    ReleaseObject(s.pen);
    ReleaseObject(s.brush);
    ReleaseObject(s.font);
    ReleaseObject(s.bitmap);
}

// Returns the object that was selected before, or null when obj is refused and nothing has
// changed.
HGDIOBJ DeviceContext::Select(HGDIOBJ obj) {
    if (!obj)
        return nullptr;
    auto swap = [&](auto& slot, auto* value) -> HGDIOBJ {
        HGDIOBJ old = slot;
        // Retaining the new object before releasing the old keeps an object alive when it replaces
        // itself.
        RetainObject(value);
        slot = value;
        ReleaseObject(old);
        return old;
    };
    switch (obj->ObjectType()) {
    case OBJ_PEN:
        return swap(st_.pen, static_cast<HPEN>(obj));
    case OBJ_BRUSH:
        return swap(st_.brush, static_cast<HBRUSH>(obj));
    case OBJ_FONT:
        return swap(st_.font, static_cast<HFONT>(obj));
    case OBJ_BITMAP: {
        auto* bmp = static_cast<HBITMAP>(obj);
        // Only memory contexts take bitmaps, and a bitmap already selected in a different context
        // is refused, so two contexts don't draw on the same one.
        if (!memory_ || (bmp->SelectedIn() && bmp->SelectedIn() != this))
            return nullptr;
        if (!bmp->IsStock())
            bmp->SetSelectedIn(this);
        HGDIOBJ old = swap(st_.bitmap, bmp);
        // The new bitmap may have another size, and the clip is derived from that size.
        ClipChanged();
        return old;
    }
    default:
        return nullptr;
    }
}

// The returned level counts from 1, which leaves 0 free for SaveDC to report failure.
int DeviceContext::Save() {
    saved_.push_back(st_);
    Hold(st_);
    return static_cast<int>(saved_.size());
}

// A positive argument is a level given by Save, a negative one counts back from the newest: with
// three saved states, -1 becomes 3, -3 becomes 1, and -4 becomes 0 and is refused. The restored
// level and those above it leave the stack.
bool DeviceContext::Restore(int saved) {
    const int count = static_cast<int>(saved_.size());
    if (saved < 0)
        saved = count + 1 + saved;
    if (saved < 1 || saved > count)
        return false;
    State target = saved_[static_cast<size_t>(saved - 1)];
    // With three states and saved = 2, index 1 is the target, index 2 is released here, and the
    // stack ends with one entry.
    for (int i = saved; i < count; ++i)
        LetGo(saved_[static_cast<size_t>(i)]);
    // The restored state keeps the hold its saved copy had.
    LetGo(st_);
    st_ = std::move(target);
    saved_.resize(static_cast<size_t>(saved - 1));
    ClipChanged();
    return true;
}

SIZE DeviceContext::SurfaceSize() const {
    if (memory_)
        return SIZE{st_.bitmap->Width(), st_.bitmap->Height()};
    return SIZE{cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
}

// The surface's rectangle in device coordinates, cut by the outer region and the selected clip.
// With origin (10, 20) and a surface of 100 by 80 it starts as (-10, -20, 90, 60). Because of this
// cut, code that stays within the region can index pixels without bounds checks.
const Region& DeviceContext::Clip() {
    if (!clipCache_) {
        const SIZE size = SurfaceSize();
        Region r(RECT{-origin_.x, -origin_.y, size.cx - origin_.x, size.cy - origin_.y});
        if (vis_)
            r = r.Intersect(*vis_);
        if (st_.clip)
            r = r.Intersect(*st_.clip);
        clipCache_ = std::move(r);
    }
    return *clipCache_;
}

cairo_surface_t* DeviceContext::Target() {
    return memory_ ? st_.bitmap->DrawSurface() : surface_;
}

cairo_surface_t* DeviceContext::SourceSurface() const {
    if (memory_)
        return st_.bitmap->ReadSurface();
    // Completes cairo's pending drawing so that the pixels can be read straight from memory.
    cairo_surface_flush(surface_);
    return surface_;
}

DeviceContext::Fill DeviceContext::SolidFill(COLORREF c) const {
    Fill f;
    f.kind = Fill::Solid;
    f.pixel = ToPixel(c);
    return f;
}

// The pattern is tiled from the brush origin in force now; a later SetBrushOrgEx does not alter a
// Fill already made. A null brush or a style not listed returns the Fill as it was constructed.
DeviceContext::Fill DeviceContext::BrushFill(HBRUSH brush) const {
    Fill f;
    if (!brush)
        return f;
    switch (brush->Style()) {
    case BS_SOLID:
        return SolidFill(brush->Color());
    case BS_PATTERN:
        f.kind = Fill::Pattern;
        f.pattern = brush->Pattern();
        f.org = st_.brushOrg;
        return f;
    default:
        return f;
    }
}

// Operations that ignore the pattern, such as 0x55, still run with an empty fill; the others then
// paint nothing. There is no source here, so Rop3 receives 0 for it.
void DeviceContext::PaintRegion(const Region& rgn, const Fill& fill, BYTE rop3) {
    if (UsesPattern(rop3) && fill.kind == Fill::None)
        return;
    const Region r = rgn.Intersect(Clip());
    if (r.IsEmpty())
        return;
    cairo_surface_t* s = Target();
    // cairo must finish its own drawing before the memory is touched, and the dirty mark at the
    // end tells it that the pixels changed behind its back.
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const FillReader pattern(fill);
    const bool plain = rop3 == 0xF0 && fill.kind == Fill::Solid;
    for (const RECT& rc : r.Rects()) {
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            // The pointer is shifted by the origin so that row[x] takes a device x, which may be
            // negative; clipping has ensured that the sum lies on the surface.
            uint32_t* row =
                reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y + origin_.y) * stride) +
                origin_.x;
            if (plain) {
                std::fill(row + rc.left, row + rc.right, fill.pixel);
                continue;
            }
            // The top byte is forced to 0xFF whatever the operation makes of it: 0x5A with red
            // 0xFF0000 over green 0x00FF00 stores 0xFFFFFF00.
            for (LONG x = rc.left; x < rc.right; ++x)
                row[x] = 0xFF000000u | (Rop3(rop3, pattern.At(x, y), 0, row[x]) & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(s);
}

// Here src is a block whose first pixel belongs to dst's top-left corner, and stride counts
// pixels, not bytes. It must cover the part of dst inside the clip. Source pixels whose low 24
// bits equal *key are skipped, so the key's top byte must be 0 for it to match at all.
void DeviceContext::Compose(const RECT& dst, const uint32_t* src, int stride, BYTE rop3,
                            const Fill& fill, const uint32_t* key) {
    if (UsesPattern(rop3) && fill.kind == Fill::None)
        return;
    const Region r = Region(dst).Intersect(Clip());
    if (r.IsEmpty())
        return;
    cairo_surface_t* s = Target();
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int dstride = cairo_image_surface_get_stride(s);
    const FillReader pattern(fill);
    for (const RECT& rc : r.Rects()) {
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            uint32_t* row =
                reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y + origin_.y) * dstride) +
                origin_.x;
            // Subtracting dst.left lets the same x index both rows: with dst at (10, 5), the pixel
            // (12, 6) reads src[stride + 2].
            const uint32_t* srow =
                src + static_cast<size_t>(y - dst.top) * static_cast<size_t>(stride) - dst.left;
            for (LONG x = rc.left; x < rc.right; ++x) {
                const uint32_t sp = srow[x];
                if (key && (sp & 0xFFFFFF) == *key)
                    continue;
                if (rop3 == 0xCC)
                    row[x] = 0xFF000000u | sp;
                else
                    row[x] = 0xFF000000u | (Rop3(rop3, pattern.At(x, y), sp, row[x]) & 0xFFFFFF);
            }
        }
    }
    cairo_surface_mark_dirty(s);
}

// A pixel hidden by the clip gives no value, even if it exists on the surface; ReadBlock, in
// contrast, ignores the clip.
std::optional<uint32_t> DeviceContext::ReadPixel(int x, int y) {
    if (!Clip().Contains(x, y))
        return std::nullopt;
    if (memory_ && st_.bitmap && st_.bitmap->BitCount() == 24 && !st_.bitmap->HasSurface()) {
        // From the bitmap's own bits while it has no drawing surface: a pixel asked of a
        // picture that is only drawn from (ReadBlock) makes no 32-bit copy of all of it.
        const Bitmap* bitmap = st_.bitmap;
        const uint8_t* p = bitmap->ScanLine(y + origin_.y) + 3 * (x + origin_.x);
        return 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    cairo_surface_t* s = SourceSurface();
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y + origin_.y) *
                                                        stride)[x + origin_.x];
}

// Copies a device rectangle, limited by the surface but not by the clip, into rows of w pixels.
// Pixels beyond the surface hold the value outside. If the rectangle is empty or misses the
// surface entirely, the result is false and out is untouched. As out is separate memory, later
// writes to the same surface cannot disturb it.
bool DeviceContext::ReadBlock(const RECT& rect, std::vector<uint32_t>& out, uint32_t outside) {
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0)
        return false;
    const SIZE size = SurfaceSize();
    const LONG sx0 = std::max<LONG>(rect.left + origin_.x, 0);
    const LONG sy0 = std::max<LONG>(rect.top + origin_.y, 0);
    const LONG sx1 = std::min<LONG>(rect.right + origin_.x, size.cx);
    const LONG sy1 = std::min<LONG>(rect.bottom + origin_.y, size.cy);
    if (sx1 <= sx0 || sy1 <= sy0)
        return false;
    out.assign(static_cast<size_t>(w) * static_cast<size_t>(h), outside);
    if (memory_ && st_.bitmap->BitCount() == 24) {
        // Read from the bitmap's own bits: a picture that is only drawn from keeps no 32-bit
        // copy of itself.
        const Bitmap* bitmap = st_.bitmap;
        for (LONG sy = sy0; sy < sy1; ++sy) {
            const uint8_t* row = bitmap->ScanLine(sy);
            // Both indexes go back from surface to block coordinates: for a rectangle starting at
            // x = -2 with origin 0, surface column 0 lands at o[2], and the first two pixels keep
            // the outside value.
            uint32_t* o = out.data() + static_cast<size_t>(sy - origin_.y - rect.top) * w;
            for (LONG sx = sx0; sx < sx1; ++sx) {
                const uint8_t* p = row + 3 * sx;
                o[sx - origin_.x - rect.left] =
                    0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            }
        }
        return true;
    }
    cairo_surface_t* s = SourceSurface();
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (LONG sy = sy0; sy < sy1; ++sy) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(sy) * stride);
        uint32_t* o = out.data() + static_cast<size_t>(sy - origin_.y - rect.top) * w;
        for (LONG sx = sx0; sx < sx1; ++sx)
            o[sx - origin_.x - rect.left] = row[sx];
    }
    return true;
}

// The caller owns the returned context and must destroy it. The optional extra rectangle is in
// device coordinates, like the clip.
cairo_t* DeviceContext::BeginCairo(const RECT* extra) {
    cairo_t* cr = cairo_create(Target());
    cairo_translate(cr, origin_.x, origin_.y);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const Region clip = extra ? Clip().Intersect(Region(*extra)) : Clip();
    cairo_new_path(cr);
    for (const RECT& r : clip.Rects())
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    // Adds an empty rectangle so that an empty clip still goes to cairo as a path without area,
    // which shuts out all drawing.
    if (clip.IsEmpty())
        cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
    // Comes after the clip, because the clip is in device coordinates and must not move with the
    // viewport; the caller then draws in logical coordinates.
    cairo_translate(cr, st_.viewportOrg.x, st_.viewportOrg.y);
    return cr;
}

// The functions on handles.

HDC CreateDCForSurface(cairo_surface_t* surface, POINT origin, const Region* clip) {
    if (!IsDrawableSurface(surface))
        return nullptr;
    return new DeviceContext(surface, origin, clip);
}

// The argument is ignored: every memory context starts alike. Exceptions such as a failed
// allocation become null, as callers of a handle function expect.
HDC CreateCompatibleDC(HDC) {
    try {
        return new DeviceContext(true);
    } catch (const std::exception&) {
        return nullptr;
    }
}

BOOL DeleteDC(HDC hdc) {
    if (!hdc)
        return 0;
    delete hdc;
    return 1;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    return hdc ? hdc->Select(obj) : nullptr;
}

// The handle is lent without an extra hold, so it stays owned as before.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    if (!hdc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return hdc->St().pen;
    case OBJ_BRUSH:
        return hdc->St().brush;
    case OBJ_FONT:
        return hdc->St().font;
    case OBJ_BITMAP:
        return hdc->St().bitmap;
    default:
        return nullptr;
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    // Setters of this kind return the previous value, and on failure one that cannot be a stored
    // value: colours are cut to 24 bits, so CLR_INVALID stays distinct.
    if (!hdc)
        return CLR_INVALID;
    return std::exchange(hdc->St().textColor, color & 0xFFFFFF);
}

COLORREF GetTextColor(HDC hdc) {
    return hdc ? hdc->St().textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    if (!hdc)
        return CLR_INVALID;
    return std::exchange(hdc->St().bkColor, color & 0xFFFFFF);
}

COLORREF GetBkColor(HDC hdc) {
    return hdc ? hdc->St().bkColor : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
    if (!hdc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    return std::exchange(hdc->St().bkMode, mode);
}

int GetBkMode(HDC hdc) {
    return hdc ? hdc->St().bkMode : 0;
}

int SetStretchBltMode(HDC hdc, int mode) {
    // The valid modes are consecutive, so a range test is enough; a rejected mode leaves the old
    // one in place.
    if (!hdc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(hdc->St().stretchMode, mode);
}

int GetStretchBltMode(HDC hdc) {
    return hdc ? hdc->St().stretchMode : 0;
}

int SetPolyFillMode(HDC hdc, int mode) {
    if (!hdc || (mode != ALTERNATE && mode != WINDING))
        return 0;
    return std::exchange(hdc->St().polyFillMode, mode);
}

int GetPolyFillMode(HDC hdc) {
    return hdc ? hdc->St().polyFillMode : 0;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (!hdc)
        return 0;
    // The old origin has to be copied out before it is overwritten below.
    if (old)
        *old = hdc->St().brushOrg;
    hdc->St().brushOrg = POINT{x, y};
    return 1;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* org) {
    if (!hdc || !org)
        return 0;
    *org = hdc->St().brushOrg;
    return 1;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    if (!hdc)
        return 0;
    if (old)
        *old = hdc->St().position;
    hdc->St().position = POINT{x, y};
    return 1;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pos) {
    if (!hdc || !pos)
        return 0;
    *pos = hdc->St().position;
    return 1;
}

int SaveDC(HDC hdc) {
    return hdc ? hdc->Save() : 0;
}

BOOL RestoreDC(HDC hdc, int saved) {
    return hdc && hdc->Restore(saved);
}

// No ClipChanged is needed, since the clip is kept in device coordinates and does not follow the
// viewport.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
    if (!hdc)
        return 0;
    if (old)
        *old = hdc->St().viewportOrg;
    hdc->St().viewportOrg = POINT{x, y};
    return 1;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* org) {
    if (!hdc || !org)
        return 0;
    *org = hdc->St().viewportOrg;
    return 1;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
    if (!hdc)
        return 0;
    if (old)
        *old = hdc->St().viewportOrg;
    hdc->St().viewportOrg.x += dx;
    hdc->St().viewportOrg.y += dy;
    return 1;
}

BOOL GetDCOrgEx(HDC hdc, POINT* org) {
    if (!hdc || !org)
        return 0;
    *org = hdc->Origin();
    return 1;
}

// Works in device coordinates and copies the region, so the caller keeps rgn. A null region is
// accepted only with RGN_COPY, where it removes the clip. The returned complexity describes the
// effective clip after the surface and outer limits, not the region passed in.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
    if (!hdc || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    auto& clip = hdc->St().clip;
    if (mode == RGN_COPY) {
        if (rgn)
            clip = Region(*rgn);
        else
            clip.reset();
    } else {
        if (!rgn)
            return ERROR;
        // Without a clip region the whole device is the starting point.
        const Region base = clip ? *clip : Region(RECT{-kFar, -kFar, kFar, kFar});
        // Starting from the huge rectangle, RGN_DIFF leaves everything but rgn, and RGN_AND leaves
        // rgn itself.
        clip = Region::Combine(base, *rgn, mode);
    }
    hdc->ClipChanged();
    return hdc->Clip().Complexity();
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
    return ExtSelectClipRgn(hdc, rgn, RGN_COPY);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    if (!hdc)
        return ERROR;
    // The corners become device coordinates now, so a later change of the viewport does not shift
    // the clip.
    const POINT a = hdc->ToDevice(left, top), b = hdc->ToDevice(right, bottom);
    // A local region is enough, because only the combined result is stored.
    Region r(RECT{a.x, a.y, b.x, b.y});
    return ExtSelectClipRgn(hdc, &r, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    if (!hdc)
        return ERROR;
    const POINT a = hdc->ToDevice(left, top), b = hdc->ToDevice(right, bottom);
    Region r(RECT{a.x, a.y, b.x, b.y});
    return ExtSelectClipRgn(hdc, &r, RGN_DIFF);
}

int GetClipBox(HDC hdc, RECT* rect) {
    if (!hdc || !rect)
        return ERROR;
    const Region& clip = hdc->Clip();
    if (clip.IsEmpty()) {
        *rect = RECT{};
        return NULLREGION;
    }
    // The box goes back to logical coordinates: with the viewport at x = 5, a device left edge of
    // 20 is reported as 15.
    RECT box = clip.Box();
    const POINT vp = hdc->St().viewportOrg;
    *rect = RECT{box.left - vp.x, box.top - vp.y, box.right - vp.x, box.bottom - vp.y};
    return clip.Complexity();
}

// Reports only the region selected by the caller, in device coordinates, not the effective clip. 1
// means it was copied, 0 that none is selected and rgn is unchanged, -1 an error.
int GetClipRgn(HDC hdc, HRGN rgn) {
    if (!hdc || !rgn)
        return -1;
    if (!hdc->St().clip)
        return 0;
    *rgn = *hdc->St().clip;
    return 1;
}

// The fixed answers need no context, so null is allowed for them; the sizes are those of the
// surface or selected bitmap, and 0 without a context.
int GetDeviceCaps(HDC hdc, int index) {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL:
        return 32;
    case PLANES:
        return 1;
    case HORZRES:
        return hdc ? hdc->SurfaceSize().cx : 0;
    case VERTRES:
        return hdc ? hdc->SurfaceSize().cy : 0;
    default:
        return 0;
    }
}

} // namespace win
