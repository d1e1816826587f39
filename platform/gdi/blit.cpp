#include "platform/gdi/blit.h"

#include "platform/gdi/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace win {

namespace {

// The pixels a plain copy moves at a time.
constexpr LONG kBandPixels = 16384;

bool UsesSource(BYTE rop3) {
    return ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
}

// A source rectangle (device coordinates) read into memory; pixels off the source surface are
// black.
std::vector<uint32_t> ReadSource(HDC src, const RECT& r) {
    std::vector<uint32_t> buf;
    if (!src->ReadBlock(r, buf, 0xFF000000u))
        buf.assign(static_cast<size_t>(r.right - r.left) * static_cast<size_t>(r.bottom - r.top),
                   0xFF000000u);
    return buf;
}

std::vector<uint32_t> Nearest(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh,
                              bool flipX, bool flipY) {
    std::vector<uint32_t> out(static_cast<size_t>(dw) * static_cast<size_t>(dh));
    std::vector<int> xs(static_cast<size_t>(dw));
    for (int i = 0; i < dw; ++i) {
        const int k = static_cast<int>((static_cast<int64_t>(2 * i + 1) * sw) / (2 * dw));
        xs[static_cast<size_t>(flipX ? dw - 1 - i : i)] = std::min(k, sw - 1);
    }
    for (int j = 0; j < dh; ++j) {
        int k = static_cast<int>((static_cast<int64_t>(2 * j + 1) * sh) / (2 * dh));
        k = std::min(k, sh - 1);
        const uint32_t* srow = src.data() + static_cast<size_t>(k) * sw;
        uint32_t* drow = out.data() + static_cast<size_t>(flipY ? dh - 1 - j : j) * dw;
        for (int i = 0; i < dw; ++i)
            drow[i] = srow[xs[static_cast<size_t>(i)]];
    }
    return out;
}

struct Tap {
    int index;
    float weight;
};

// Per destination pixel, the source pixels it takes and their shares: the covered area when
// shrinking, linear interpolation between pixel centres when enlarging.
std::vector<std::vector<Tap>> Taps(int src, int dst) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(dst));
    const double scale = static_cast<double>(src) / dst;
    for (int i = 0; i < dst; ++i) {
        auto& t = taps[static_cast<size_t>(i)];
        if (dst >= src) {
            double u = (i + 0.5) * scale - 0.5;
            u = std::clamp(u, 0.0, static_cast<double>(src - 1));
            const int i0 = static_cast<int>(std::floor(u));
            const int i1 = std::min(i0 + 1, src - 1);
            const double f = u - i0;
            t.push_back(Tap{i0, static_cast<float>(1 - f)});
            if (f > 0)
                t.push_back(Tap{i1, static_cast<float>(f)});
        } else {
            const double a = i * scale, b = (i + 1) * scale;
            for (int k = static_cast<int>(std::floor(a));
                 k < static_cast<int>(std::ceil(b)) && k < src; ++k) {
                const double overlap = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
                if (overlap > 0)
                    t.push_back(Tap{k, static_cast<float>(overlap / scale)});
            }
        }
    }
    return taps;
}

std::vector<uint32_t> Halftone(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh,
                               bool flipX, bool flipY) {
    const auto tx = Taps(sw, dw), ty = Taps(sh, dh);
    // Rows first: sh rows of dw pixels, three channels each.
    std::vector<float> mid(static_cast<size_t>(sh) * dw * 3);
    for (int y = 0; y < sh; ++y) {
        const uint32_t* srow = src.data() + static_cast<size_t>(y) * sw;
        float* m = mid.data() + static_cast<size_t>(y) * dw * 3;
        for (int i = 0; i < dw; ++i) {
            float r = 0, g = 0, b = 0;
            for (const Tap& t : tx[static_cast<size_t>(i)]) {
                const uint32_t p = srow[t.index];
                r += t.weight * static_cast<float>((p >> 16) & 0xFF);
                g += t.weight * static_cast<float>((p >> 8) & 0xFF);
                b += t.weight * static_cast<float>(p & 0xFF);
            }
            m[3 * i] = r;
            m[3 * i + 1] = g;
            m[3 * i + 2] = b;
        }
    }
    auto channel = [](float v) {
        return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
    };
    std::vector<uint32_t> out(static_cast<size_t>(dw) * static_cast<size_t>(dh));
    for (int j = 0; j < dh; ++j) {
        uint32_t* drow = out.data() + static_cast<size_t>(flipY ? dh - 1 - j : j) * dw;
        for (int i = 0; i < dw; ++i) {
            float r = 0, g = 0, b = 0;
            for (const Tap& t : ty[static_cast<size_t>(j)]) {
                const float* m = mid.data() + (static_cast<size_t>(t.index) * dw + i) * 3;
                r += t.weight * m[0];
                g += t.weight * m[1];
                b += t.weight * m[2];
            }
            drow[flipX ? dw - 1 - i : i] =
                0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    }
    return out;
}

// Normalised rectangles and mirroring of a stretch.
struct Stretch {
    RECT dst;
    RECT src;
    bool flipX;
    bool flipY;
};

Stretch MakeStretch(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs) {
    Stretch s;
    s.flipX = (w < 0) != (ws < 0);
    s.flipY = (h < 0) != (hs < 0);
    if (w < 0) {
        x += w + 1;
        w = -w;
    }
    if (h < 0) {
        y += h + 1;
        h = -h;
    }
    if (ws < 0) {
        xs += ws + 1;
        ws = -ws;
    }
    if (hs < 0) {
        ys += hs + 1;
        hs = -hs;
    }
    const POINT d = dst->ToDevice(x, y), p = src->ToDevice(xs, ys);
    s.dst = RECT{d.x, d.y, d.x + w, d.y + h};
    s.src = RECT{p.x, p.y, p.x + ws, p.y + hs};
    return s;
}

} // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    if (!dst)
        return 0;
    const BYTE rop3 = static_cast<BYTE>(rop >> 16);
    if (!UsesSource(rop3))
        return PatBlt(dst, x, y, width, height, rop);
    if (!src)
        return 0;
    if (width <= 0 || height <= 0)
        return 1;
    // Only the part of the source rectangle that lies on the source surface is copied.
    const POINT s = src->ToDevice(xSrc, ySrc);
    const POINT org = src->Origin();
    const SIZE size = src->SurfaceSize();
    const LONG l = std::max<LONG>(s.x, -org.x), t = std::max<LONG>(s.y, -org.y);
    const LONG r = std::min<LONG>(s.x + width, size.cx - org.x);
    const LONG b = std::min<LONG>(s.y + height, size.cy - org.y);
    if (r <= l || b <= t)
        return 1;
    // Copied in bands of rows, so that a large picture needs no copy of itself in between. The
    // two may be one surface: the band nearest to where the block moves goes first, so that no
    // band overwrites source rows still to be read.
    const POINT d = dst->ToDevice(x + (l - s.x), y + (t - s.y));
    const LONG w = r - l, h = b - t;
    const LONG band = std::max<LONG>(1, kBandPixels / w);
    const bool bottomFirst = d.y + dst->Origin().y > t + org.y;
    const DeviceContext::Fill fill = dst->BrushFill(dst->St().brush);
    for (LONG i = 0; i < h; i += band) {
        const LONG n = std::min(band, h - i);
        const LONG top = bottomFirst ? h - i - n : i;
        const std::vector<uint32_t> pixels = ReadSource(src, RECT{l, t + top, r, t + top + n});
        dst->Compose(RECT{d.x, d.y + top, d.x + w, d.y + top + n}, pixels.data(), w, rop3, fill);
    }
    return 1;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop) {
    if (!dst)
        return 0;
    const BYTE rop3 = static_cast<BYTE>(rop >> 16);
    if (!UsesSource(rop3))
        return PatBlt(dst, x, y, width, height, rop);
    if (!src)
        return 0;
    if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0)
        return 1;
    if (width == widthSrc && height == heightSrc && width > 0 && height > 0)
        return BitBlt(dst, x, y, width, height, src, xSrc, ySrc, rop);
    const Stretch s = MakeStretch(dst, x, y, width, height, src, xSrc, ySrc, widthSrc, heightSrc);
    const int sw = s.src.right - s.src.left, sh = s.src.bottom - s.src.top;
    const int dw = s.dst.right - s.dst.left, dh = s.dst.bottom - s.dst.top;
    if (static_cast<int64_t>(dw) * dh > (int64_t{1} << 28))
        return 0;
    const std::vector<uint32_t> pixels = ReadSource(src, s.src);
    const std::vector<uint32_t> scaled = dst->St().stretchMode == HALFTONE
                                             ? Halftone(pixels, sw, sh, dw, dh, s.flipX, s.flipY)
                                             : Nearest(pixels, sw, sh, dw, dh, s.flipX, s.flipY);
    dst->Compose(s.dst, scaled.data(), dw, rop3, dst->BrushFill(dst->St().brush));
    return 1;
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                    int widthSrc, int heightSrc, UINT transparent) {
    if (!dst || !src || width < 0 || height < 0 || widthSrc < 0 || heightSrc < 0)
        return 0;
    if (width == 0 || height == 0 || widthSrc == 0 || heightSrc == 0)
        return 1;
    const Stretch s = MakeStretch(dst, x, y, width, height, src, xSrc, ySrc, widthSrc, heightSrc);
    const int sw = s.src.right - s.src.left, sh = s.src.bottom - s.src.top;
    const int dw = s.dst.right - s.dst.left, dh = s.dst.bottom - s.dst.top;
    if (static_cast<int64_t>(dw) * dh > (int64_t{1} << 28))
        return 0;
    const std::vector<uint32_t> pixels = ReadSource(src, s.src);
    uint32_t key;
    if (transparent == CLR_DEFAULT)
        key = pixels[static_cast<size_t>(sh - 1) * sw] & 0xFFFFFF;
    else
        key = DeviceContext::ToPixel(transparent) & 0xFFFFFF;
    DeviceContext::Fill none;
    if (sw == dw && sh == dh) {
        dst->Compose(s.dst, pixels.data(), dw, 0xCC, none, &key);
    } else {
        const std::vector<uint32_t> scaled = Nearest(pixels, sw, sh, dw, dh, false, false);
        dst->Compose(s.dst, scaled.data(), dw, 0xCC, none, &key);
    }
    return 1;
}

} // namespace win
