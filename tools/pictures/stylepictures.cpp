// Draws the pictures of the five built-in styles of the skinned controls and writes each as a
// BMP file named after its resource: stylepictures <folder>.
//
// Each style has one look that runs through all of its pictures:
//   MacOS     - pale grey capsules that turn into a blue gel under the pointer;
//   WinXP     - warm beige faces in rounded dark-blue frames with an orange glow under the pointer;
//   DeepBlue  - square steel-blue faces in navy frames;
//   Protein   - crisp white and silver with near-black outlines and an indigo accent;
//   BlueGlass - glossy sky-blue glass with a bright highlight on the upper half.
// Cell counts, strip sizes and the magenta key colour are what the controls cut and key by. The
// title pictures include the 3-pixel top edge of a skinned form's frame, which the frame copies
// out of them.
//
// It also draws the programs' icon, MAINICON.ico (32 x 32 and 16 x 16).
#include "tools/pictures/drawing.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

using namespace pictures;

namespace {

struct Style {
    const char* prefix;
    RGB face;                         // face of forms and panels
    RGB frame;                        // outline of buttons and boxes
    RGB light, dark;                  // top and bottom of a button face
    RGB hotLight, hotDark, hotFrame;  // under the pointer
    RGB downLight, downDark;          // pressed
    RGB accent;                       // check marks, selections
    RGB titleTop, titleBottom, glyph; // title bar and the glyphs drawn on it
    RGB track;                        // scroll-bar colour
    double radius = 0;
    bool gloss = false;         // a bright upper half
    bool buttonKeyed = false;   // built-in flag 2
    bool titleBtnKeyed = false; // built-in flag 6
    bool twoTone = false;       // faces split into a light upper and a darker lower half
    int buttonW = 0, buttonH = 0, checkW = 0, checkH = 0, titleBtn = 0, titleH = 0, corner = 0;
    // The title's lower band under the buttons and caption, in a lighter shade (0: none).
    int titleBand = 0;
    // Title buttons whose top row the frame's top edge covers are drawn a row lower.
    bool titleBtnLow = false;
    // Where the title buttons stand in the title picture (built-in integer 9).
    int titleBtnTop = 0;
};

const Style kStyles[] = {
    {.prefix = "MACOS",
     .face = FromBGR(0xE7E7E7),
     .frame = {128, 128, 128},
     .light = {255, 255, 255},
     .dark = {212, 212, 212},
     .hotLight = {214, 232, 252},
     .hotDark = {126, 178, 238},
     .hotFrame = {62, 118, 190},
     .downLight = {150, 190, 240},
     .downDark = {92, 148, 222},
     .accent = {57, 115, 196},
     .titleTop = {236, 236, 236},
     .titleBottom = {190, 190, 190},
     .glyph = {60, 60, 60},
     .track = FromBGR(0xC9C9C9),
     .radius = 11.5,
     .gloss = true,
     .buttonKeyed = true,
     .titleBtnKeyed = false,
     .buttonW = 84,
     .buttonH = 23,
     .checkW = 15,
     .checkH = 17,
     .titleBtn = 17,
     .titleH = 23,
     .titleBtnTop = 4},
    {.prefix = "WINXP",
     .face = FromBGR(0xDEEBEF),
     .frame = {0, 60, 116},
     .light = {255, 255, 255},
     .dark = {222, 216, 196},
     .hotLight = {255, 255, 255},
     .hotDark = {236, 231, 212},
     .hotFrame = {248, 179, 48},
     .downLight = {214, 208, 188},
     .downDark = {244, 242, 232},
     .accent = {33, 161, 33},
     .titleTop = {40, 120, 240},
     .titleBottom = {0, 72, 200},
     .glyph = {255, 255, 255},
     .track = FromBGR(0xF9F9F9),
     .radius = 3,
     .buttonW = 18,
     .buttonH = 21,
     .checkW = 13,
     .checkH = 13,
     .titleBtn = 21,
     .titleH = 29,
     .corner = 13,
     .titleBtnTop = 5},
    {.prefix = "DEEPBLUE",
     .face = FromBGR(0xE8E8E8),
     .frame = {28, 47, 94},
     .light = {232, 240, 252},
     .dark = {160, 186, 226},
     .hotLight = {244, 249, 255},
     .hotDark = {186, 210, 244},
     .hotFrame = {43, 74, 143},
     .downLight = {140, 168, 212},
     .downDark = {206, 220, 242},
     .accent = {28, 47, 94},
     .titleTop = {40, 68, 128},
     .titleBottom = {14, 30, 70},
     .glyph = {255, 255, 255},
     .track = FromBGR(0xF5F5F5),
     .radius = 1,
     .buttonW = 74,
     .buttonH = 21,
     .checkW = 13,
     .checkH = 13,
     .titleBtn = 19,
     .titleH = 32,
     .titleBand = 8,
     .titleBtnLow = true,
     .titleBtnTop = 2},
    {.prefix = "PROTEIN",
     .face = FromBGR(0xFBFBFB),
     .frame = {43, 43, 43},
     .light = {255, 255, 255},
     .dark = {200, 200, 200},
     .hotLight = {255, 255, 255},
     .hotDark = {214, 216, 244},
     .hotFrame = {45, 48, 196},
     .downLight = {190, 190, 204},
     .downDark = {232, 232, 238},
     .accent = {45, 48, 196},
     .titleTop = {78, 78, 78},
     .titleBottom = {18, 18, 18},
     .glyph = {255, 255, 255},
     .track = FromBGR(0xF5F5F5),
     .radius = 4,
     .titleBtnKeyed = true,
     .twoTone = true,
     .buttonW = 74,
     .buttonH = 21,
     .checkW = 13,
     .checkH = 13,
     .titleBtn = 19,
     .titleH = 23,
     .titleBtnTop = 2},
    {.prefix = "BLUEGLASS",
     .face = FromBGR(0xE7E7E7),
     .frame = {47, 111, 168},
     .light = {226, 243, 255},
     .dark = {150, 208, 245},
     .hotLight = {236, 250, 255},
     .hotDark = {140, 222, 255},
     .hotFrame = {24, 132, 214},
     .downLight = {120, 184, 230},
     .downDark = {176, 222, 250},
     .accent = {22, 82, 150},
     .titleTop = {110, 178, 236},
     .titleBottom = {40, 114, 196},
     .glyph = {255, 255, 255},
     .track = FromBGR(0xF4F4F4),
     .radius = 6,
     .gloss = true,
     .buttonKeyed = true,
     .titleBtnKeyed = true,
     .buttonW = 77,
     .buttonH = 27,
     .checkW = 13,
     .checkH = 13,
     .titleBtn = 19,
     .titleH = 33,
     .corner = 11,
     .titleBtnTop = 6},
};

std::string gFolder;
int gFailures = 0;

// A strip of cells drawn one by one and written as NAME.bmp in the output folder.
void Strip(const std::string& name, int cells, int cw, int h, bool keyed, RGB ground,
           const std::function<void(cairo_t*, int, int, int)>& draw) {
    if (!WriteFile(gFolder + "/" + name + ".bmp", DrawStrip(cells, cw, h, keyed, ground, draw))) {
        std::fprintf(stderr, "stylepictures: cannot write %s\n", name.c_str());
        ++gFailures;
    }
}

enum State { kNormal, kHot, kDown, kDisabled };

// A push-button face filling a w x h box at (x, y): the shape all of a style's buttons share.
// A face that nine-part drawing stretches has one colour in the rows round its middle, and its
// gloss ends above them.
void ButtonFace(cairo_t* cr, const Style& st, double x, double y, double w, double h, State state,
                bool stretched = false) {
    RGB top = st.light, bottom = st.dark, frame = st.frame;
    if (state == kHot) {
        top = st.hotLight;
        bottom = st.hotDark;
        frame = st.hotFrame;
    } else if (state == kDown) {
        top = st.downLight;
        bottom = st.downDark;
        frame = Mix(st.frame, RGB{0, 0, 0}, 0.2);
    } else if (state == kDisabled) {
        top = Mix(st.light, st.face, 0.6);
        bottom = Mix(st.dark, st.face, 0.6);
        frame = Mix(st.frame, st.face, 0.6);
    }
    // The styles without gloss draw a focus rectangle 2 pixels inside a push button: its
    // corners are round enough to stay outside it.
    const double r = stretched && !st.gloss ? std::min(st.radius, 2.5) : st.radius;
    RoundRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
    if (st.twoTone) {
        // Metal: the upper half light, a hard edge, the lower half darker.
        const double edge = stretched ? (h / 2 - 2) / h : 0.5;
        cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
        AddStop(p, 0, top);
        AddStop(p, edge, Mix(top, bottom, 0.25));
        AddStop(p, edge, Mix(top, bottom, 0.7));
        if (stretched)
            AddStop(p, (h / 2 + 2) / h, Mix(top, bottom, 0.7));
        AddStop(p, 1, bottom);
        cairo_set_source(cr, p);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(p);
    } else if (stretched) {
        FillVerticalFlatMiddle(cr, y, y + h, top, bottom);
    } else {
        FillVertical(cr, y, y + h, top, bottom);
    }
    SetSource(cr, frame);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (st.gloss && state != kDisabled)
        Gloss(cr, x + 1, y + 1, w - 2, stretched ? h - 7 : h - 2, r - 1,
              state == kDown ? 0.35 : 0.7);
    if (state == kHot && !st.gloss) {
        // A warm or accent ring just inside the frame.
        RoundRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, std::max(0.0, r - 1));
        SetSource(cr, st.hotFrame, 0.55);
        cairo_stroke(cr);
    }
    if (state == kNormal && !st.gloss) {
        // A soft shadow along the bottom edge inside the frame.
        cairo_move_to(cr, x + r + 1, y + h - 1.5);
        cairo_line_to(cr, x + w - r - 1, y + h - 1.5);
        SetSource(cr, st.dark, 0.9);
        cairo_stroke(cr);
    }
}

void Buttons(const Style& st) {
    Strip(std::string(st.prefix) + "_BUTTON", 3, st.buttonW, st.buttonH, st.buttonKeyed, st.face,
          [&](cairo_t* cr, int cell, int w, int h) {
              ButtonFace(cr, st, 0, 0, w, h, State(cell), true);
          });
}

// Cells: checked, unchecked, checked and disabled, unchecked and disabled.
void BoxCells(const Style& st, const std::string& element, bool round) {
    Strip(std::string(st.prefix) + "_" + element, 4, st.checkW, st.checkH, false, st.face,
          [&](cairo_t* cr, int cell, int w, int h) {
              const bool checked = cell == 0 || cell == 2;
              const bool disabled = cell >= 2;
              const double s = std::min(w, h) - (st.checkH > 13 ? 2 : 0);
              const double x = (w - s) / 2, y = (h - s) / 2;
              RGB frame = disabled ? Mix(st.frame, st.face, 0.55) : st.frame;
              RGB top = disabled ? Mix(st.face, RGB{255, 255, 255}, 0.5) : RGB{255, 255, 255};
              RGB bottom = disabled ? st.face : Mix(st.dark, RGB{255, 255, 255}, 0.45);
              if (st.gloss && checked && !disabled) {
                  top = st.hotLight;
                  bottom = st.hotDark;
              }
              if (round)
                  cairo_arc(cr, x + s / 2, y + s / 2, s / 2 - 0.5, 0, 2 * M_PI);
              else
                  RoundRect(cr, x + 0.5, y + 0.5, s - 1, s - 1, std::min(st.radius, 3.0));
              FillVertical(cr, y, y + s, top, bottom);
              SetSource(cr, frame);
              cairo_set_line_width(cr, 1);
              cairo_stroke(cr);
              if (st.gloss && !disabled)
                  Gloss(cr, x, y, s, s, round ? s / 2 : 2, 0.6);
              if (!checked)
                  return;
              const RGB mark = disabled   ? Mix(st.accent, st.face, 0.6)
                               : st.gloss ? RGB{20, 40, 80}
                                          : st.accent;
              if (round) {
                  cairo_arc(cr, x + s / 2, y + s / 2, s * 0.2, 0, 2 * M_PI);
                  SetSource(cr, mark);
                  cairo_fill(cr);
              } else {
                  CheckMark(cr, x, y, s, mark, s > 13 ? 2.2 : 1.9);
              }
          });
}

// One section of the title bar, w x hh: side -1 the left end (rounded top-left), 0 the middle
// that is stretched, 1 the right end.
void TitleBar(cairo_t* cr, const Style& st, int w, int hh, int side) {
    // The frame's region cuts the corners along an ellipse of the style's corner size: the
    // same curve here.
    const double r = st.corner / 2.0;
    cairo_new_path(cr);
    if (side == 0 || r == 0) {
        cairo_rectangle(cr, 0, 0, w, hh);
    } else if (side < 0) {
        cairo_move_to(cr, 0, hh);
        cairo_line_to(cr, 0, r);
        cairo_arc(cr, r, r, r, M_PI, 1.5 * M_PI);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w, hh);
        cairo_close_path(cr);
    } else {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w - r, 0);
        cairo_arc(cr, w - r, r, r, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(cr, w, hh);
        cairo_line_to(cr, 0, hh);
        cairo_close_path(cr);
    }
    const int band = st.titleBand;
    FillVertical(cr, 0, hh - band, st.titleTop, st.titleBottom);
    cairo_new_path(cr);
    if (band > 0) {
        // A lighter steel band under the caption line, with a bright edge on its top.
        cairo_rectangle(cr, 0, hh - band, w, band);
        FillVertical(cr, hh - band, hh, Mix(st.titleBottom, st.face, 0.45),
                     Mix(st.titleBottom, st.face, 0.25));
        cairo_new_path(cr);
        cairo_move_to(cr, 0, hh - band + 0.5);
        cairo_line_to(cr, w, hh - band + 0.5);
        SetSource(cr, Mix(st.titleTop, RGB{255, 255, 255}, 0.35));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    if (st.gloss) {
        cairo_rectangle(cr, 0, 1, w, hh / 2.0);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, hh / 2.0);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
        cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.1);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
    // A light line along the top and a dark one along the bottom.
    cairo_move_to(cr, side < 0 ? r : 0, 0.5);
    cairo_line_to(cr, side > 0 ? w - r : w, 0.5);
    SetSource(cr, Mix(st.titleTop, RGB{255, 255, 255}, 0.5));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, hh - 0.5);
    cairo_line_to(cr, w, hh - 0.5);
    SetSource(cr, Mix(st.titleBottom, RGB{0, 0, 0}, 0.3));
    cairo_stroke(cr);
}

// 18 cells: control box, help, maximise, restore, minimise and close, each normal, under the
// pointer and pressed.
void TitleButtons(const Style& st) {
    const int s = st.titleBtn;
    const RGB ground = Mix(st.titleTop, st.titleBottom, 0.5);
    Strip(std::string(st.prefix) + "_TITLEBTN", 18, s, s, st.titleBtnKeyed, ground,
          [&](cairo_t* cr, int cell, int w, int h) {
              const int kind = cell / 3;
              const int state = cell % 3;
              const bool close = kind == 5;
              RGB top, bottom, frame;
              if (close && std::string(st.prefix) != "MACOS") {
                  top = state == 1 ? RGB{250, 120, 100} : RGB{232, 84, 64};
                  bottom = state == 2 ? RGB{150, 30, 20} : RGB{190, 44, 30};
                  frame = RGB{110, 20, 10};
              } else {
                  top = Mix(st.titleTop, RGB{255, 255, 255}, state == 1 ? 0.45 : 0.25);
                  bottom = Mix(st.titleBottom, RGB{0, 0, 0}, state == 2 ? 0.3 : 0.0);
                  frame = Mix(st.titleBottom, RGB{0, 0, 0}, 0.35);
              }
              if (std::string(st.prefix) == "MACOS") {
                  // Grey beads with dark glyphs.
                  top = state == 1 ? RGB{250, 250, 250} : RGB{232, 232, 232};
                  bottom = state == 2 ? RGB{150, 150, 150} : RGB{188, 188, 188};
                  frame = RGB{120, 120, 120};
              }
              const bool round = st.titleBtnKeyed || std::string(st.prefix) == "MACOS";
              const double low = st.titleBtnLow ? 1 : 0;
              if (!st.titleBtnKeyed) {
                  // Drawn opaque: round the button, the title rows it covers.
                  cairo_save(cr);
                  cairo_translate(cr, 0, -st.titleBtnTop);
                  TitleBar(cr, st, w, st.titleH, 0);
                  cairo_restore(cr);
                  cairo_new_path(cr);
              }
              if (round)
                  cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 1, 0, 2 * M_PI);
              else
                  RoundRect(cr, 0.5, 0.5 + low, w - 1, h - 1 - low, st.radius);
              FillVertical(cr, 0, h, top, bottom);
              SetSource(cr, frame);
              cairo_set_line_width(cr, 1);
              cairo_stroke(cr);
              if (st.gloss || round)
                  Gloss(cr, 1, 1, w - 2, h - 2, w / 2.0, 0.5);
              const RGB glyph = std::string(st.prefix) == "MACOS" ? RGB{60, 60, 60} : st.glyph;
              TitleGlyph(cr, kind, 0, low / 2, w, glyph);
          });
}

// The title bar in three sections: the left end, a middle that is stretched, the right end.
void TitleSections(const Style& st) {
    const int h = st.titleH;
    const bool keyed = st.corner > 0;
    Strip(std::string(st.prefix) + "_TITLE_LEFT", 1, 24, h, keyed, st.face,
          [&](cairo_t* cr, int, int w, int hh) { TitleBar(cr, st, w, hh, -1); });
    Strip(std::string(st.prefix) + "_TITLE_CLIENT", 1, 4, h, false, st.face,
          [&](cairo_t* cr, int, int w, int hh) { TitleBar(cr, st, w, hh, 0); });
    Strip(std::string(st.prefix) + "_TITLE_RIGHT", 1, 24, h, keyed, st.face,
          [&](cairo_t* cr, int, int w, int hh) { TitleBar(cr, st, w, hh, 1); });
}

void Bars(const Style& st) {
    const std::string p = st.prefix;
    // Progress: one cell of the filled part.
    Strip(p + "_PROGRESSBAR", 1, 10, 14, false, st.face, [&](cairo_t* cr, int, int w, int h) {
        cairo_rectangle(cr, 0, 0, w, h);
        FillVertical(cr, 0, h, st.hotLight, st.accent);
        cairo_new_path(cr);
        if (st.gloss)
            Gloss(cr, 0, 0, w, h, 0, 0.6);
    });
    // Track-bar groove: left end, middle, right end.
    Strip(p + "_TRACKBAR_BAR", 3, 6, 6, true, st.face, [&](cairo_t* cr, int cell, int w, int h) {
        const double l = cell == 0 ? 0.5 : -4, r = cell == 2 ? w - 0.5 : w + 4;
        RoundRect(cr, l, 0.5, r - l, h - 1, 2.5);
        FillVertical(cr, 0, h, st.dark, Mix(st.light, st.face, 0.3));
        SetSource(cr, st.frame);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    // Sliders: a thumb pointing down (horizontal bar) and one pointing right (vertical bar).
    auto thumb = [&](cairo_t* cr, int w, int h, bool vertical) {
        cairo_save(cr);
        if (vertical) {
            cairo_translate(cr, w, 0);
            cairo_rotate(cr, M_PI / 2);
            std::swap(w, h);
            cairo_translate(cr, 0, 0);
            cairo_scale(cr, 1, -1);
            cairo_translate(cr, 0, -h);
        }
        const double tip = h * 0.72;
        cairo_move_to(cr, 0.5, 2.5);
        cairo_arc(cr, 2.5, 2.5, 2, M_PI, 1.5 * M_PI);
        cairo_line_to(cr, w - 2.5, 0.5);
        cairo_arc(cr, w - 2.5, 2.5, 2, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(cr, w - 0.5, tip);
        cairo_line_to(cr, w / 2.0, h - 0.5);
        cairo_line_to(cr, 0.5, tip);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
        AddStop(g, 0, st.light);
        AddStop(g, 1, st.dark);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        SetSource(cr, st.frame);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_restore(cr);
    };
    Strip(p + "_TRACKBAR_SLIDER", 1, 11, 19, true, st.face,
          [&](cairo_t* cr, int, int w, int h) { thumb(cr, w, h, false); });
    // The upright slider is drawn opaque over its bar, so it carries the face colour instead of
    // the key colour.
    Strip(p + "_TRACKBAR_SLIDER_V", 1, 19, 11, false, st.face,
          [&](cairo_t* cr, int, int w, int h) { thumb(cr, w, h, true); });
    // Scroll-bar arrows: up normal, under the pointer, pressed; then down in the same states.
    Strip(p + "_SCROLLBAR_BUTTON", 6, 16, 16, false, st.track,
          [&](cairo_t* cr, int cell, int w, int h) {
              ButtonFace(cr, st, 0, 0, w, h, State(cell % 3));
              Arrow(cr, w / 2.0, h / 2.0, 4, cell < 3, st.frame);
          });
    // Scroll-bar thumb, lying along a horizontal bar: start, middle, end.
    Strip(p + "_SCROLLBAR_TRACK", 3, 8, 16, false, st.track,
          [&](cairo_t* cr, int cell, int w, int h) {
              const double l = cell == 0 ? 1.5 : -8, r = cell == 2 ? w - 1.5 : w + 8;
              RoundRect(cr, l, 1.5, r - l, h - 3, std::min(st.radius, 4.0));
              cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
              AddStop(g, 0, st.light);
              AddStop(g, 1, st.dark);
              cairo_set_source(cr, g);
              cairo_fill_preserve(cr);
              cairo_pattern_destroy(g);
              SetSource(cr, st.frame);
              cairo_set_line_width(cr, 1);
              // No grip: the middle cell is stretched to the thumb's length.
              cairo_stroke(cr);
          });
    // Side channel: a handle and its bar (read by no control of this layer).
    Strip(p + "_SIDECHENNEL_HANDLE", 1, 8, 40, false, st.face,
          [&](cairo_t* cr, int, int w, int h) { ButtonFace(cr, st, 0, 0, w, h, kNormal); });
    Strip(p + "_SIDECHENNEL_BAR", 1, 4, 40, false, st.face, [&](cairo_t* cr, int, int w, int h) {
        cairo_rectangle(cr, 0, 0, w, h);
        FillVertical(cr, 0, h, st.light, st.dark);
    });
}

void Tabs(const Style& st) {
    const std::string p = st.prefix;
    // Active and inactive tab, rounded at the top.
    Strip(p + "_TAB", 2, 40, 22, true, st.face, [&](cairo_t* cr, int cell, int w, int h) {
        const double top = cell == 0 ? 0.5 : 2.5;
        const double r = std::min(4.0, st.radius + 1);
        cairo_move_to(cr, 0.5, h);
        cairo_line_to(cr, 0.5, top + r);
        cairo_arc(cr, 0.5 + r, top + r, r, M_PI, 1.5 * M_PI);
        cairo_line_to(cr, w - 0.5 - r, top);
        cairo_arc(cr, w - 0.5 - r, top + r, r, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(cr, w - 0.5, h);
        const RGB a = cell == 0 ? RGB{255, 255, 255} : Mix(st.face, st.dark, 0.35);
        const RGB b = cell == 0 ? st.face : Mix(st.face, st.dark, 0.6);
        FillVertical(cr, top, h, a, b);
        SetSource(cr, st.frame);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (cell == 0 && !st.gloss) {
            // The active tab's accent line along its top.
            cairo_move_to(cr, r, 1.5);
            cairo_line_to(cr, w - r, 1.5);
            SetSource(cr, st.hotFrame);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
    });
    Strip(p + "_TAB_LINE", 1, 4, 3, false, st.face, [&](cairo_t* cr, int, int w, int) {
        cairo_rectangle(cr, 0, 0, w, 1);
        SetSource(cr, st.frame);
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 1, w, 2);
        SetSource(cr, st.face);
        cairo_fill(cr);
    });
    BoxCells(st, "CHECKLIST", false);
}

// Tab-strip scroll buttons: right, right under the pointer, left, left under the pointer. The
// corners stay magenta: the tab strip keys by the bottom-left pixel.
void ScrollButtons(const std::string& name, const Style& st) {
    Strip(name, 4, 16, 16, true, st.face, [&](cairo_t* cr, int cell, int w, int h) {
        ButtonFace(cr, st, 1, 1, w - 2, h - 2, cell % 2 ? kHot : kNormal);
        Chevron(cr, w / 2.0, h / 2.0, 3.5, cell < 2, st.frame);
    });
}

void Extras() {
    const Style& mac = kStyles[0];
    const Style& xp = kStyles[1];
    const Style& protein = kStyles[3];
    // The menu bar and its selected item, one pixel wide, stretched by the menu painters.
    Strip("MACOS_MENU_BAR", 1, 1, 22, false, mac.face, [&](cairo_t* cr, int, int w, int h) {
        cairo_rectangle(cr, 0, 0, w, h);
        FillVertical(cr, 0, h, RGB{252, 252, 252}, RGB{214, 214, 214});
        cairo_new_path(cr);
        cairo_rectangle(cr, 0, h - 1, w, 1);
        SetSource(cr, RGB{160, 160, 160});
        cairo_fill(cr);
    });
    Strip("MACOS_MENU_SELECT", 1, 1, 21, false, mac.face, [&](cairo_t* cr, int, int w, int h) {
        cairo_rectangle(cr, 0, 0, w, h);
        FillVertical(cr, 0, h, RGB{98, 150, 228}, RGB{40, 94, 196});
    });
    // The menu check glyph: black on white, which the menus take as the mask colour.
    Strip("MENU_CHECKED", 1, 16, 16, false, RGB{255, 255, 255}, [&](cairo_t* cr, int, int w, int) {
        CheckMark(cr, 3, 3, w - 6, RGB{0, 0, 0}, 2);
    });
    // Form backgrounds, tiled: fine pinstripes for MacOS, a faint dot grid for Protein.
    Strip("MACOS_FORM_BACKGROUND", 1, 4, 4, false, mac.face, [&](cairo_t* cr, int, int w, int) {
        cairo_rectangle(cr, 0, 0, w, 2);
        SetSource(cr, RGB{236, 236, 236});
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 2, w, 2);
        SetSource(cr, RGB{226, 226, 226});
        cairo_fill(cr);
    });
    Strip("PROTEIN_FORM_BACKGROUND", 1, 6, 6, false, protein.face, [&](cairo_t* cr, int, int, int) {
        cairo_rectangle(cr, 0, 0, 1, 1);
        SetSource(cr, RGB{232, 232, 232});
        cairo_fill(cr);
    });
    // Combo-box drop buttons. The combo box draws its own arrow over the MacOS one; the WinXP
    // one carries its arrow.
    for (const Style* st : {&mac, &xp}) {
        Strip(std::string(st->prefix) + "_COMBOBOX_BUTTON", 1, 17, 21, false, st->face,
              [&](cairo_t* cr, int, int w, int h) {
                  ButtonFace(cr, *st, 0, 0, w, h, kNormal);
                  if (st == &xp)
                      Arrow(cr, w / 2.0, h / 2.0, 4, false, st->frame);
              });
    }
    // Message-dialog icons: warning, stop, information, help; keyed, so that they stand on the
    // dialog's own background in every look.
    Strip("MSGDLG", 4, 42, 42, true, kStyles[2].face, [&](cairo_t* cr, int cell, int w, int h) {
        const double cx = w / 2.0, cy = h / 2.0;
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        if (cell == 0) {
            cairo_move_to(cr, cx, 4);
            cairo_line_to(cr, w - 3, h - 5);
            cairo_line_to(cr, 3, h - 5);
            cairo_close_path(cr);
            FillVertical(cr, 4, h - 5, RGB{255, 224, 90}, RGB{236, 170, 20});
            SetSource(cr, RGB{150, 100, 0});
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        } else {
            cairo_arc(cr, cx, cy, 18, 0, 2 * M_PI);
            const RGB top = cell == 1   ? RGB{240, 90, 80}
                            : cell == 2 ? RGB{90, 150, 240}
                                        : RGB{110, 190, 110};
            const RGB bottom = cell == 1   ? RGB{180, 20, 20}
                               : cell == 2 ? RGB{20, 80, 190}
                                           : RGB{40, 130, 40};
            FillVertical(cr, cy - 18, cy + 18, top, bottom);
            SetSource(cr, Mix(bottom, RGB{0, 0, 0}, 0.3));
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
        SetSource(cr, cell == 0 ? RGB{40, 30, 0} : RGB{255, 255, 255});
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (cell == 0) {
            cairo_move_to(cr, cx, 16);
            cairo_line_to(cr, cx, 27);
            cairo_stroke(cr);
            cairo_arc(cr, cx, 32.5, 2.2, 0, 2 * M_PI);
            cairo_fill(cr);
        } else if (cell == 1) {
            cairo_move_to(cr, cx - 8, cy - 8);
            cairo_line_to(cr, cx + 8, cy + 8);
            cairo_move_to(cr, cx + 8, cy - 8);
            cairo_line_to(cr, cx - 8, cy + 8);
            cairo_stroke(cr);
        } else if (cell == 2) {
            cairo_move_to(cr, cx, cy - 2);
            cairo_line_to(cr, cx, cy + 10);
            cairo_stroke(cr);
            cairo_arc(cr, cx, cy - 9, 2.5, 0, 2 * M_PI);
            cairo_fill(cr);
        } else {
            cairo_arc(cr, cx, cy - 5, 6, M_PI, 2.4 * M_PI);
            cairo_line_to(cr, cx, cy + 5);
            cairo_stroke(cr);
            cairo_arc(cr, cx, cy + 11, 2.5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    });
}

} // namespace

// The programs' icon: a teal tile with a white arrow coming down onto a tray.
void DrawIcon(cairo_t* cr, int size) {
    const double s = size / 32.0;
    cairo_scale(cr, s, s);
    RoundRect(cr, 1, 1, 30, 30, 6);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 1, 0, 31);
    AddStop(g, 0, RGB{70, 196, 178});
    AddStop(g, 1, RGB{16, 110, 100});
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    SetSource(cr, RGB{10, 70, 64});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 6);
    cairo_line_to(cr, 20, 6);
    cairo_line_to(cr, 20, 14);
    cairo_line_to(cr, 25, 14);
    cairo_line_to(cr, 16, 23);
    cairo_line_to(cr, 7, 14);
    cairo_line_to(cr, 12, 14);
    cairo_close_path(cr);
    SetSource(cr, RGB{255, 255, 255});
    cairo_fill(cr);
    cairo_rectangle(cr, 7, 25, 18, 3);
    cairo_fill(cr);
}

// An icon file holding one PNG image of each size.
std::vector<uint8_t> IconFile(std::initializer_list<int> sizes) {
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        DrawIcon(cr, size);
        cairo_destroy(cr);
        std::vector<uint8_t> png;
        cairo_surface_write_to_png_stream(
            surface,
            [](void* closure, const unsigned char* data, unsigned int length) {
                auto* out = static_cast<std::vector<uint8_t>*>(closure);
                out->insert(out->end(), data, data + length);
                return CAIRO_STATUS_SUCCESS;
            },
            &png);
        cairo_surface_destroy(surface);
        images.push_back(std::move(png));
    }
    std::vector<uint8_t> f;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f.push_back(uint8_t(v >> (8 * i)));
    };
    put(0, 2);
    put(1, 2);
    put(uint32_t(images.size()), 2);
    uint32_t offset = 6 + 16 * uint32_t(images.size());
    size_t i = 0;
    for (int size : sizes) {
        put(uint32_t(size), 1);
        put(uint32_t(size), 1);
        put(0, 2);
        put(1, 2);
        put(32, 2);
        put(uint32_t(images[i].size()), 4);
        put(offset, 4);
        offset += uint32_t(images[i].size());
        ++i;
    }
    for (const auto& png : images)
        f.insert(f.end(), png.begin(), png.end());
    return f;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stylepictures <folder>\n");
        return 2;
    }
    gFolder = argv[1];
    for (const Style& st : kStyles) {
        Buttons(st);
        BoxCells(st, "CHECKBOX", false);
        BoxCells(st, "RADIOBUTTON", true);
        TitleButtons(st);
        TitleSections(st);
        Bars(st);
        Tabs(st);
    }
    ScrollButtons("MACOS_SCROLLBUTTON", kStyles[0]);
    ScrollButtons("WINXP_SCROLLBUTTON", kStyles[1]);
    ScrollButtons("MORE_SCROLLBUTTON", kStyles[2]);
    Extras();
    if (!WriteFile(gFolder + "/MAINICON.ico", IconFile({32, 16}))) {
        std::fprintf(stderr, "stylepictures: cannot write MAINICON.ico\n");
        ++gFailures;
    }
    return gFailures ? 1 : 0;
}
