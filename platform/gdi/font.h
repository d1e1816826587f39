#pragma once
// Fonts: LOGFONT descriptions turned into Pango fonts found through fontconfig, and their metrics.
//
// Sizes are in pixels at 96 dots per inch: a negative lfHeight is the character (em) height, a
// positive one the cell height (ascent + descent), 0 a default of 12 pixels. A size of p points
// is lfHeight = -MulDiv(p, 96, 72). Faces the machine lacks are substituted by fontconfig;
// "Tahoma", "MS Sans Serif", "MS Shell Dlg" and "System" become Liberation Sans, whose letters
// are as wide as theirs, and "Verdana" DejaVu Sans.
#include "platform/gdi/gdiobject.h"

#include <memory>
#include <string>
#include <string_view>

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace win {

constexpr int LF_FACESIZE = 32;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_EXTRALIGHT = 200;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_REGULAR = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_EXTRABOLD = 800;
constexpr LONG FW_HEAVY = 900;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE OEM_CHARSET = 255;

constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;

// Quality: NONANTIALIASED_QUALITY draws text with hard edges; every other value smooths it.
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;

// Pitch and family: used when no face is given (fixed pitch or FF_MODERN give a monospace face).
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// lfWidth, lfEscapement, lfOrientation and the precision fields are kept but not used.
struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    BYTE lfOutPrecision = OUT_DEFAULT_PRECIS;
    BYTE lfClipPrecision = CLIP_DEFAULT_PRECIS;
    BYTE lfQuality = DEFAULT_QUALITY;
    BYTE lfPitchAndFamily = DEFAULT_PITCH;
    char lfFaceName[LF_FACESIZE] = {}; // UTF-8
};

struct TEXTMETRIC {
    LONG tmHeight = 0; // tmAscent + tmDescent: the height of a line
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0; // tmHeight minus the character height
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0; // the width of "W"
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 96;
    LONG tmDigitizedAspectY = 96;
    BYTE tmFirstChar = 0x20;
    BYTE tmLastChar = 0xFF;
    BYTE tmDefaultChar = '?';
    BYTE tmBreakChar = ' ';
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = DEFAULT_CHARSET;
};

class Font : public GdiObject {
public:
    explicit Font(const LOGFONT& logfont);
    ~Font() override;
    const LOGFONT& LogFont() const { return logfont_; }
    // Computed on first use.
    const TEXTMETRIC& Metrics() const;
    // The family fontconfig chose for the face.
    std::string Family() const;
    bool Antialiased() const { return logfont_.lfQuality != NONANTIALIASED_QUALITY; }
    PangoFontDescription* Description() const;

private:
    LOGFONT logfont_;
    mutable PangoFontDescription* desc_ = nullptr;
    struct MetricsCache;
    std::unique_ptr<MetricsCache> metrics_;
};

HFONT CreateFontIndirect(const LOGFONT* logfont);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName);

// a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0.
int MulDiv(int a, int b, int c);

namespace detail {
// The calling thread's Pango context for smoothed or hard-edged text (96 dpi, hinted metrics).
PangoContext* TextContext(bool antialias);
// A one-paragraph layout of text in the font, with the font's underline and strike-out. The
// caller unrefs it.
PangoLayout* NewLayout(const Font& font, std::string_view text);
} // namespace detail

} // namespace win
