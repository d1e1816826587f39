#include "platform/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace win {

namespace {

// The faces the system's forms ask for, and what stands in for them here when they are missing.
// The dialog faces get one whose letters are as wide as theirs, so that the forms' text fits
// where they place it (DejaVu Sans is a fifth wider); Verdana is as wide as DejaVu Sans.
constexpr const char* kSubstitutions = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="strong"><family>Tahoma</family><accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="strong"><family>MS Sans Serif</family><accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="strong"><family>Verdana</family><accept><family>DejaVu Sans</family></accept></alias>
  <alias binding="strong"><family>MS Shell Dlg</family><accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="strong"><family>MS Shell Dlg 2</family><accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="strong"><family>System</family><accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
</fontconfig>
)";

// The process's font configuration, with the substitutions. It becomes the current one before
// any font map exists, so that the font maps (and GTK's) find it instead of loading the system's
// configuration a second time.
FcConfig* SharedConfig() {
    static FcConfig* config = [] {
        FcConfig* c = FcInitLoadConfigAndFonts();
        if (c) {
            FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kSubstitutions),
                                           FcFalse);
            FcConfigSetCurrent(c);
        }
        return c;
    }();
    return config;
}

// Pango font maps and contexts are not to be shared between threads: each thread that draws text
// gets its own. It is the thread's default map, the one GTK uses on the main thread too, so that
// the faces, their shaping data and the mapped font files are held once, not once per map.
struct ThreadText {
    PangoFontMap* map = nullptr;
    PangoContext* contexts[2] = {nullptr, nullptr};

    ~ThreadText() {
        for (PangoContext* c : contexts) {
            if (c)
                g_object_unref(c);
        }
        if (map)
            g_object_unref(map);
    }

    PangoContext* Get(bool antialias) {
        PangoContext*& ctx = contexts[antialias ? 1 : 0];
        if (ctx)
            return ctx;
        if (!map) {
            FcConfig* config = SharedConfig();
            map = PANGO_FONT_MAP(g_object_ref(pango_cairo_font_map_get_default()));
            if (PANGO_IS_FC_FONT_MAP(map) && config)
                pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
            pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
        }
        ctx = pango_font_map_create_context(map);
        pango_cairo_context_set_resolution(ctx, 96.0);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options,
                                         antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_font_options_set_hint_style(options, antialias ? CAIRO_HINT_STYLE_SLIGHT
                                                             : CAIRO_HINT_STYLE_FULL);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_context_set_language(ctx, pango_language_from_string("en"));
        return ctx;
    }
};

ThreadText& CurrentThreadText() {
    thread_local ThreadText text;
    return text;
}

PangoFontDescription* DescriptionFor(const LOGFONT& lf, int emPixels) {
    PangoFontDescription* d = pango_font_description_new();
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
    if (face[0]) {
        pango_font_description_set_family(d, face);
    } else {
        const bool mono =
            (lf.lfPitchAndFamily & 0x3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN;
        const bool serif = (lf.lfPitchAndFamily & 0xF0) == FF_ROMAN;
        pango_font_description_set_family(d, mono ? "monospace" : serif ? "serif" : "sans-serif");
    }
    int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<LONG>(lf.lfWeight, 1000);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(d, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(d, static_cast<double>(emPixels) * PANGO_SCALE);
    return d;
}

int CellHeightAt(const LOGFONT& lf, int em) {
    PangoFontDescription* d = DescriptionFor(lf, em);
    PangoFontMetrics* m = pango_context_get_metrics(
        detail::TextContext(lf.lfQuality != NONANTIALIASED_QUALITY), d, nullptr);
    const int cell = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m)) +
                     PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
    pango_font_metrics_unref(m);
    pango_font_description_free(d);
    return cell;
}

// The character height for lfHeight.
int EmPixels(const LOGFONT& lf) {
    if (lf.lfHeight < 0)
        return std::min<LONG>(-lf.lfHeight, 4096);
    if (lf.lfHeight == 0)
        return 12;
    const int want = std::min<LONG>(lf.lfHeight, 4096);
    // A cell height: find the character height whose cell comes closest without exceeding it.
    int em = want;
    const int cell = CellHeightAt(lf, em);
    if (cell > 0)
        em = std::max(1, static_cast<int>(std::lround(static_cast<double>(want) * want / cell)));
    while (em > 1 && CellHeightAt(lf, em) > want)
        --em;
    return em;
}

} // namespace

struct Font::MetricsCache {
    std::once_flag described, once;
    TEXTMETRIC tm;
};

Font::Font(const LOGFONT& logfont)
    : GdiObject(OBJ_FONT), logfont_(logfont), metrics_(std::make_unique<MetricsCache>()) {
    logfont_.lfFaceName[LF_FACESIZE - 1] = 0;
}

// A cell height is found from the face's metrics, which loads the face: only once the font is
// used, as every device context selects the system font and most never write with it.
PangoFontDescription* Font::Description() const {
    std::call_once(metrics_->described,
                   [this] { desc_ = DescriptionFor(logfont_, EmPixels(logfont_)); });
    return desc_;
}

Font::~Font() {
    if (desc_)
        pango_font_description_free(desc_);
}

const TEXTMETRIC& Font::Metrics() const {
    std::call_once(metrics_->once, [this] {
        TEXTMETRIC& tm = metrics_->tm;
        PangoContext* ctx = detail::TextContext(Antialiased());
        PangoFontMetrics* m = pango_context_get_metrics(ctx, Description(), nullptr);
        tm.tmAscent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
        tm.tmDescent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        const int em = pango_font_description_get_size(desc_) / PANGO_SCALE;
        tm.tmInternalLeading = std::max(0, tm.tmHeight - em);
        tm.tmAveCharWidth =
            std::max(1, PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m)));
        pango_font_metrics_unref(m);
        PangoLayout* layout = pango_layout_new(ctx);
        pango_layout_set_font_description(layout, desc_);
        pango_layout_set_text(layout, "W", 1);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        tm.tmMaxCharWidth = PANGO_PIXELS(logical.width);
        g_object_unref(layout);
        tm.tmWeight = logfont_.lfWeight <= 0 ? FW_NORMAL : logfont_.lfWeight;
        tm.tmItalic = logfont_.lfItalic ? 1 : 0;
        tm.tmUnderlined = logfont_.lfUnderline ? 1 : 0;
        tm.tmStruckOut = logfont_.lfStrikeOut ? 1 : 0;
        tm.tmPitchAndFamily = logfont_.lfPitchAndFamily;
        tm.tmCharSet = logfont_.lfCharSet;
    });
    return metrics_->tm;
}

std::string Font::Family() const {
    PangoFont* font = pango_context_load_font(detail::TextContext(Antialiased()), Description());
    if (!font)
        return {};
    PangoFontDescription* d = pango_font_describe(font);
    std::string family =
        pango_font_description_get_family(d) ? pango_font_description_get_family(d) : "";
    pango_font_description_free(d);
    g_object_unref(font);
    return family;
}

HFONT CreateFontIndirect(const LOGFONT* logfont) {
    return logfont ? new Font(*logfont) : nullptr;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* faceName) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfStrikeOut = strikeOut ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName) {
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    return new Font(lf);
}

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    int64_t q = p / c;
    const int64_t r = p % c;
    // Round halves away from zero.
    if (2 * std::llabs(r) >= std::llabs(static_cast<int64_t>(c)))
        q += ((p < 0) != (c < 0)) ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int>(q);
}

namespace detail {

PangoContext* TextContext(bool antialias) {
    return CurrentThreadText().Get(antialias);
}

PangoLayout* NewLayout(const Font& font, std::string_view text) {
    PangoLayout* layout = pango_layout_new(TextContext(font.Antialiased()));
    pango_layout_set_font_description(layout, font.Description());
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // Text from outside may be any bytes: show what is readable, with a mark for the rest.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    } else {
        std::string clean(text);
        std::replace(clean.begin(), clean.end(), '\0', ' ');
        gchar* valid = g_utf8_make_valid(clean.data(), static_cast<gssize>(clean.size()));
        pango_layout_set_text(layout, valid, -1);
        g_free(valid);
    }
    const LOGFONT& lf = font.LogFont();
    if (lf.lfUnderline || lf.lfStrikeOut) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (lf.lfUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (lf.lfStrikeOut)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    return layout;
}

} // namespace detail

} // namespace win
