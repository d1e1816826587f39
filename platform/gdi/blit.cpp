#include "platform/gdi/blit.h"

#include "platform/gdi/draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>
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

// The source pixel (column or row) that each of the output positions From..From+N of a stretch
// from Src to Dst pixels takes: the nearest, counted from the far end when mirrored.
std::vector<int> NearestIndices(int Src, int Dst, int From, int N, bool Flip) {
    std::vector<int> out(static_cast<size_t>(N));
    for (int p = 0; p < N; ++p) {
        const int i = Flip ? Dst - 1 - (From + p) : From + p;
        const int k = static_cast<int>((static_cast<int64_t>(2 * i + 1) * Src) / (2 * Dst));
        out[static_cast<size_t>(p)] = std::min(k, Src - 1);
    }
    return out;
}

struct Tap {
    int index;
    float weight;
};

// Per output position From..From+N (counted from the far end when mirrored), the source pixels
// it takes and their shares: the covered area when shrinking, linear interpolation between pixel
// centres when enlarging.
std::vector<std::vector<Tap>> Taps(int Src, int Dst, int From, int N, bool Flip) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(N));
    const double scale = static_cast<double>(Src) / Dst;
    for (int p = 0; p < N; ++p) {
        const int i = Flip ? Dst - 1 - (From + p) : From + p;
        auto& t = taps[static_cast<size_t>(p)];
        if (Dst >= Src) {
            double u = (i + 0.5) * scale - 0.5;
            u = std::clamp(u, 0.0, static_cast<double>(Src - 1));
            const int i0 = static_cast<int>(std::floor(u));
            const int i1 = std::min(i0 + 1, Src - 1);
            const double f = u - i0;
            t.push_back(Tap{i0, static_cast<float>(1 - f)});
            if (f > 0)
                t.push_back(Tap{i1, static_cast<float>(f)});
        } else {
            const double a = i * scale, b = (i + 1) * scale;
            for (int k = static_cast<int>(std::floor(a));
                 k < static_cast<int>(std::ceil(b)) && k < Src; ++k) {
                const double overlap = std::min(b, k + 1.0) - std::max(a, static_cast<double>(k));
                if (overlap > 0)
                    t.push_back(Tap{k, static_cast<float>(overlap / scale)});
            }
        }
    }
    return taps;
}

// The lowest and highest source index that any of the taps takes.
std::pair<int, int> TapRange(const std::vector<std::vector<Tap>>& Taps) {
    int lo = INT_MAX, hi = -1;
    for (const auto& t : Taps)
        for (const Tap& k : t) {
            lo = std::min(lo, k.index);
            hi = std::max(hi, k.index);
        }
    return {lo, hi};
}

// Columns X0..X1 of the source rectangle's rows, read a band of rows at a time as they are asked
// for, so a stretch holds what one band takes, not the whole source: a picture far taller than
// its destination costs no more memory than a short one. Rows are asked for in order, from the
// top, or from the bottom when mirrored.
class SourceRows {
public:
    SourceRows(HDC Dc, const RECT& Src, int X0, int X1, bool Upward)
        : dc_(Dc), src_(Src), x0_(X0), width_(X1 - X0 + 1), upward_(Upward),
          band_(std::max(1, static_cast<int>(kBandPixels / std::max(width_, 1)))) {}

    // Row Y (of the source rectangle); its pixel of column X is at X - X0.
    const uint32_t* Row(int Y) {
        if (Y < first_ || Y >= end_) {
            const int rows = src_.bottom - src_.top;
            first_ = upward_ ? std::max(Y - band_ + 1, 0) : Y;
            end_ = upward_ ? Y + 1 : std::min(Y + band_, std::max(rows, Y + 1));
            pixels_ = ReadSource(dc_, RECT{src_.left + x0_, src_.top + first_,
                                           src_.left + x0_ + width_, src_.top + end_});
        }
        return pixels_.data() + static_cast<size_t>(Y - first_) * static_cast<size_t>(width_);
    }
    int X0() const { return x0_; }

private:
    HDC dc_;
    RECT src_;
    int x0_;
    int width_;
    bool upward_;
    int band_;
    int first_ = 0, end_ = 0;
    std::vector<uint32_t> pixels_;
};

// The output block, Xs.size() x Ys.size() pixels: the nearest source pixel for each.
std::vector<uint32_t> Nearest(SourceRows& Src, const std::vector<int>& Xs,
                              const std::vector<int>& Ys) {
    const size_t w = Xs.size();
    std::vector<size_t> columns(w);
    for (size_t i = 0; i < w; ++i)
        columns[i] = static_cast<size_t>(Xs[i] - Src.X0());
    std::vector<uint32_t> out(w * Ys.size());
    for (size_t j = 0; j < Ys.size(); ++j) {
        const uint32_t* srow = Src.Row(Ys[j]);
        uint32_t* drow = out.data() + j * w;
        for (size_t i = 0; i < w; ++i)
            drow[i] = srow[columns[i]];
    }
    return out;
}

// Each output row from the source rows its taps take, each of those first taken across to the
// output's width: only the few rows in use are kept (those a row shares with the next), not one
// for every source row.
std::vector<uint32_t> Halftone(SourceRows& Src, const std::vector<std::vector<Tap>>& Tx,
                               const std::vector<std::vector<Tap>>& Ty) {
    const size_t w = Tx.size();
    // Source rows taken across, three channels a pixel: a row's taps and the next row's share
    // at most two source rows (the one a mirrored stretch ends a row with is asked for first).
    struct Across {
        int row = -1;
        int64_t used = 0;
        std::vector<float> pixels;
    };
    Across kept[3];
    int64_t clock = 0;
    auto across = [&](int Y) -> const float* {
        ++clock;
        for (Across& k : kept)
            if (k.row == Y) {
                k.used = clock;
                return k.pixels.data();
            }
        Across& k =
            *std::min_element(std::begin(kept), std::end(kept),
                              [](const Across& a, const Across& b) { return a.used < b.used; });
        k.row = Y;
        k.used = clock;
        k.pixels.resize(w * 3);
        const uint32_t* srow = Src.Row(Y);
        float* m = k.pixels.data();
        for (size_t i = 0; i < w; ++i) {
            float r = 0, g = 0, b = 0;
            for (const Tap& t : Tx[i]) {
                const uint32_t p = srow[t.index - Src.X0()];
                r += t.weight * static_cast<float>((p >> 16) & 0xFF);
                g += t.weight * static_cast<float>((p >> 8) & 0xFF);
                b += t.weight * static_cast<float>(p & 0xFF);
            }
            m[3 * i] = r;
            m[3 * i + 1] = g;
            m[3 * i + 2] = b;
        }
        return m;
    };
    auto channel = [](float v) {
        return static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
    };
    std::vector<uint32_t> out(w * Ty.size());
    std::vector<float> sum(w * 3);
    for (size_t j = 0; j < Ty.size(); ++j) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (const Tap& t : Ty[j]) {
            const float* m = across(t.index);
            for (size_t i = 0; i < w * 3; ++i)
                sum[i] += t.weight * m[i];
        }
        uint32_t* drow = out.data() + j * w;
        for (size_t i = 0; i < w; ++i)
            drow[i] = 0xFF000000u | (channel(sum[3 * i]) << 16) | (channel(sum[3 * i + 1]) << 8) |
                      channel(sum[3 * i + 2]);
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

// The part of a stretch's destination that may be drawn on: only its pixels are made, so a
// stretch far larger than its surface costs what the surface holds.
struct VisiblePart {
    RECT rect{};
    // Where it begins in the whole destination, and its size.
    int ox = 0, oy = 0, w = 0, h = 0;
};

// None when nothing of the destination may be drawn on.
std::optional<VisiblePart> VisiblePartOf(HDC Dst, const Stretch& S) {
    const Region& clip = Dst->Clip();
    if (clip.IsEmpty())
        return std::nullopt;
    const RECT& box = clip.Box();
    VisiblePart v;
    v.rect = RECT{std::max(S.dst.left, box.left), std::max(S.dst.top, box.top),
                  std::min(S.dst.right, box.right), std::min(S.dst.bottom, box.bottom)};
    v.ox = v.rect.left - S.dst.left;
    v.oy = v.rect.top - S.dst.top;
    v.w = v.rect.right - v.rect.left;
    v.h = v.rect.bottom - v.rect.top;
    if (v.w <= 0 || v.h <= 0)
        return std::nullopt;
    return v;
}

// The visible part of a stretch from the nearest source pixels: only the source rows it takes
// are read.
std::vector<uint32_t> NearestPart(HDC Src, const Stretch& S, const VisiblePart& V, bool FlipX,
                                  bool FlipY) {
    const int sw = S.src.right - S.src.left, sh = S.src.bottom - S.src.top;
    const int dw = S.dst.right - S.dst.left, dh = S.dst.bottom - S.dst.top;
    const std::vector<int> xs = NearestIndices(sw, dw, V.ox, V.w, FlipX);
    const std::vector<int> ys = NearestIndices(sh, dh, V.oy, V.h, FlipY);
    const auto [x0, x1] = std::minmax_element(xs.begin(), xs.end());
    SourceRows rows(Src, S.src, *x0, *x1, FlipY);
    return Nearest(rows, xs, ys);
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
    const std::optional<VisiblePart> v = VisiblePartOf(dst, s);
    if (!v)
        return 1;
    std::vector<uint32_t> scaled;
    if (dst->St().stretchMode == HALFTONE) {
        const auto tx = Taps(sw, dw, v->ox, v->w, s.flipX), ty = Taps(sh, dh, v->oy, v->h, s.flipY);
        const auto [x0, x1] = TapRange(tx);
        SourceRows rows(src, s.src, x0, x1, s.flipY);
        scaled = Halftone(rows, tx, ty);
    } else {
        scaled = NearestPart(src, s, *v, s.flipX, s.flipY);
    }
    dst->Compose(v->rect, scaled.data(), v->w, rop3, dst->BrushFill(dst->St().brush));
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
    uint32_t key;
    if (transparent == CLR_DEFAULT)
        key = ReadSource(src, RECT{s.src.left, s.src.bottom - 1, s.src.left + 1, s.src.bottom})[0] &
              0xFFFFFF;
    else
        key = DeviceContext::ToPixel(transparent) & 0xFFFFFF;
    const std::optional<VisiblePart> v = VisiblePartOf(dst, s);
    if (!v)
        return 1;
    const std::vector<uint32_t> pixels =
        sw == dw && sh == dh
            ? ReadSource(src, RECT{s.src.left + v->ox, s.src.top + v->oy, s.src.left + v->ox + v->w,
                                   s.src.top + v->oy + v->h})
            : NearestPart(src, s, *v, false, false);
    DeviceContext::Fill none;
    dst->Compose(v->rect, pixels.data(), v->w, 0xCC, none, &key);
    return 1;
}

} // namespace win
