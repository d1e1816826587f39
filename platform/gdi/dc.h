#pragma once
// Device contexts: where drawing goes (a cairo image surface, or the bitmap selected into a
// memory DC), with the objects and state the drawing calls use.
//
// Coordinates: the drawing calls take logical coordinates; a logical point plus the viewport
// origin is a device point; a device point plus the DC's origin is a pixel of the surface. Clip
// regions are in device coordinates. What a DC may touch is the intersection of its surface, the
// region it was made with, and the clip region selected into it.
//
// A window system gives each window a DC over its top-level surface: origin = the window's
// position in that surface, clip = the part of the window that may be painted, in the window's
// own coordinates. Drawing through that DC then lands in the window and nowhere else.
#include "platform/gdi/region.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace win {

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stretch modes: HALFTONE smooths (averages when shrinking, interpolates when enlarging); every
// other mode picks the nearest source pixel.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// Raster operations (any of the 256 ternary operations works; these are the named ones).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// A DC drawing into surface (an image surface of format RGB24 or ARGB32; the DC keeps a
// reference). Device point (0, 0) is the surface pixel origin; clip (device coordinates, copied)
// limits drawing further. Null for a surface that is not such an image surface.
HDC CreateDCForSurface(cairo_surface_t* surface, POINT origin = {}, const Region* clip = nullptr);
// A memory DC: it draws into the bitmap selected into it (a 1 x 1 bitmap at first).
HDC CreateCompatibleDC(HDC hdc);
// Lets go of the objects the DC holds (deleting those whose deletion was waiting for it).
BOOL DeleteDC(HDC hdc);

// Pens, brushes, fonts, and (memory DCs only) bitmaps. Returns the object it replaces, or null
// on failure: a bitmap already selected into another DC cannot be selected.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
// type: OBJ_PEN, OBJ_BRUSH, OBJ_FONT or OBJ_BITMAP.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
// The device point where pattern brushes start their tiles.
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC hdc, POINT* org);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC hdc, POINT* pos);

// Saves objects, colours, modes, origins, position and clip region. Returns the new save level
// (from 1), 0 on failure. RestoreDC takes a level from SaveDC, or -n for the n-th latest.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC hdc, POINT* org);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
// Where device point (0, 0) lies on the surface.
BOOL GetDCOrgEx(HDC hdc, POINT* org);

// The clip functions return the complexity of the resulting clip, or ERROR. A null region with
// RGN_COPY removes the clip region.
int SelectClipRgn(HDC hdc, HRGN rgn);
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
// Logical coordinates.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
// The bounds of what may be drawn, in logical coordinates.
int GetClipBox(HDC hdc, RECT* rect);
// Copies the selected clip region (device coordinates) into rgn: 1, or 0 when there is none.
int GetClipRgn(HDC hdc, HRGN rgn);

int GetDeviceCaps(HDC hdc, int index);

// The innards, for the drawing units of this layer.
class DeviceContext {
public:
    struct State {
        HPEN pen = nullptr;
        HBRUSH brush = nullptr;
        HFONT font = nullptr;
        HBITMAP bitmap = nullptr;
        COLORREF textColor = 0;
        COLORREF bkColor = 0xFFFFFF;
        int bkMode = OPAQUE;
        int stretchMode = BLACKONWHITE;
        int polyFillMode = ALTERNATE;
        POINT viewportOrg{};
        POINT brushOrg{};
        POINT position{};
        std::optional<Region> clip;
    };

    // What fills pixels: nothing, one colour, or a tiled pattern.
    struct Fill {
        enum Kind { None, Solid, Pattern } kind = None;
        uint32_t pixel = 0; // 0xFFRRGGBB
        const Bitmap* pattern = nullptr;
        POINT org{}; // device point of the pattern's pixel (0, 0)
    };

    DeviceContext(cairo_surface_t* surface, POINT origin, const Region* clip);
    explicit DeviceContext(bool memory);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    bool IsMemory() const { return memory_; }
    State& St() { return st_; }
    const State& St() const { return st_; }
    POINT Origin() const { return origin_; }

    HGDIOBJ Select(HGDIOBJ obj);
    int Save();
    bool Restore(int saved);
    void ClipChanged() { clipCache_.reset(); }
    // What may be drawn, in device coordinates.
    const Region& Clip();
    // The surface size (the selected bitmap's, for a memory DC).
    SIZE SurfaceSize() const;

    POINT ToDevice(int x, int y) const {
        return POINT{x + st_.viewportOrg.x, y + st_.viewportOrg.y};
    }
    static uint32_t ToPixel(COLORREF c) {
        return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
               (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
    }
    static COLORREF ToColor(uint32_t p) {
        return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
    }
    Fill SolidFill(COLORREF c) const;
    Fill BrushFill(HBRUSH brush) const;

    // Applies raster operation rop3 (the operation's index byte) with pattern `fill` to the pixels
    // of rgn (device coordinates) that the clip allows.
    void PaintRegion(const Region& rgn, const Fill& fill, BYTE rop3);
    // Combines a block of source pixels (0xAARRGGBB, row-major, `stride` pixels a row) laid over
    // the device rectangle dst with the destination through rop3; pixels whose colour (alpha
    // ignored) equals *key are left alone.
    void Compose(const RECT& dst, const uint32_t* src, int stride, BYTE rop3, const Fill& fill,
                 const uint32_t* key = nullptr);
    // The pixel at a device point, when the clip allows it.
    std::optional<uint32_t> ReadPixel(int x, int y);
    // Copies the surface pixels of a device rectangle (clipped to the surface, not to the clip
    // region) into out (row-major, width of the rectangle); pixels off the surface are
    // `outside`. Returns false when the rectangle misses the surface.
    bool ReadBlock(const RECT& rect, std::vector<uint32_t>& out, uint32_t outside);

    // A cairo context on the target, clipped to the clip (and to extra, a device rectangle, when
    // given), with logical coordinates in place. The caller destroys it.
    cairo_t* BeginCairo(const RECT* extra = nullptr);

private:
    cairo_surface_t* Target();
    cairo_surface_t* SourceSurface() const;
    void Hold(const State& s);
    void LetGo(const State& s);

    bool memory_ = false;
    cairo_surface_t* surface_ = nullptr;
    POINT origin_{};
    std::optional<Region> vis_;
    std::unique_ptr<Bitmap> defaultBitmap_;
    State st_;
    std::vector<State> saved_;
    std::optional<Region> clipCache_;
};

} // namespace win
