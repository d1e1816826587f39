// Draws the programs' own skin and packs it as a skin file: skinfile <output.ssk>.
//
// The look: a dark slate frame with rounded corners (the window is shaped by the title and bottom
// pictures, whose corners are keyed out) and a teal accent, light buttons in teal frames, a pale
// green-grey face. It carries every key that a control of the system reads, and nothing else.
#include "tools/pictures/drawing.h"
#include "tools/pictures/skinpack.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace pictures;
using skinpack::Item;

namespace {

// Besides being the form's colour, this is the ground that most strips below pass to DrawStrip, so
// soft edges blend into the face they will lie on. A new face colour therefore needs no change to
// those strips.
constexpr RGB kFace{236, 241, 240};
constexpr RGB kSlateTop{58, 80, 92};
constexpr RGB kSlateBottom{30, 43, 51};
constexpr RGB kTeal{23, 148, 133};
constexpr RGB kTealLight{70, 196, 178};
constexpr RGB kTealDark{10, 84, 76};
constexpr RGB kInk{30, 40, 45};
constexpr RGB kLine{90, 110, 120};
constexpr RGB kWhite{255, 255, 255};
// Title and TitleStep both draw at this height, which keeps the five title sections level with one
// another.
constexpr int kTitleHeight = 30;
constexpr double kCorner = 7;

// A colour as the skins store it: red in the low byte.
int32_t Color(RGB c) {
    // The reverse of FromBGR: kTeal {23, 148, 133} is 0x17, 0x94, 0x85 and gives 0x859417. The top
    // byte stays zero, so the result is never negative.
    return c.r | c.g << 8 | c.b << 16;
}

// The title bar's ground: the slate gradient, a light line at the top and the teal accent at the
// bottom. Corners: -1 rounds the top-left, 1 the top-right.
void TitleGround(cairo_t* cr, int w, int h, int corner) {
    // Only one top corner is rounded per picture, because the other side joins the next title
    // section. What lies outside the arc stays transparent, and Flatten can then turn it into the
    // key colour.
    const double r = kCorner;
    cairo_new_path(cr);
    if (corner < 0) {
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, 0, r);
        cairo_arc(cr, r, r, r, M_PI, 1.5 * M_PI);
        cairo_line_to(cr, w, 0);
        cairo_line_to(cr, w, h);
    } else if (corner > 0) {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w - r, 0);
        cairo_arc(cr, w - r, r, r, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(cr, w, h);
        cairo_line_to(cr, 0, h);
    } else {
        cairo_rectangle(cr, 0, 0, w, h);
    }
    cairo_close_path(cr);
    FillVertical(cr, 0, h, kSlateTop, kSlateBottom);
    // FillVertical keeps the path after filling. Without a new path here, the stroke below would
    // also outline the whole title section.
    cairo_new_path(cr);
    // The light line starts or ends at the arc's end, so it does not run into the cut-away corner.
    // At y 0.5 a line one pixel wide covers exactly row 0; at a whole number it would smear over
    // two rows.
    cairo_move_to(cr, corner < 0 ? r : 0, 0.5);
    cairo_line_to(cr, corner > 0 ? w - r : w, 0.5);
    SetSource(cr, Mix(kSlateTop, kWhite, 0.35));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The accent takes the last three rows, 27 to 29 of the 30, and covers the gradient there.
    cairo_rectangle(cr, 0, h - 3, w, 3);
    SetSource(cr, kTeal);
    cairo_fill(cr);
}

std::vector<uint8_t> Title(int w, int corner) {
    // Only the two end sections are keyed. A section with corner 0 covers its whole rectangle, so
    // it has nothing to cut away.
    return DrawStrip(1, w, kTitleHeight, corner != 0, kFace,
                     [&](cairo_t* cr, int, int cw, int h) { TitleGround(cr, cw, h, corner); });
}

// The section after the caption: the teal accent rises in a slanted step.
std::vector<uint8_t> TitleStep() {
    return DrawStrip(1, 30, kTitleHeight, false, kFace, [](cairo_t* cr, int, int w, int h) {
        TitleGround(cr, w, h, 0);
        // With a height of 30 the step climbs from (6, 30) to (16, 22) and then runs level to the
        // right edge. It is laid over the finished ground at 35% opacity, so the slate gradient
        // still shows through.
        cairo_move_to(cr, 6, h);
        cairo_line_to(cr, 16, h - 8);
        cairo_line_to(cr, w, h - 8);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        SetSource(cr, kTeal, 0.35);
        cairo_fill(cr);
    });
}

// Buttons casts its cell number to this type, so the order here is also the order of the cells in
// the button strip: 0 normal, 1 hot, 2 down.
enum State { kNormal, kHot, kDown, kDisabled };

// Light faces in teal frames, so that the dark caption reads in every state.
void ButtonFace(cairo_t* cr, double w, double h, State state) {
    // The normal and hot faces go from light to darker down the button. The pressed face turns
    // this round, with the darker colour on top, which makes it look sunken.
    RGB top{250, 253, 252}, bottom{200, 226, 221}, frame = kTeal;
    if (state == kHot) {
        top = RGB{236, 252, 248};
        bottom = RGB{150, 218, 204};
    } else if (state == kDown) {
        top = RGB{130, 196, 184};
        bottom = RGB{196, 230, 223};
        frame = kTealDark;
    }
    // Corners that stay outside the focus rectangle, 2 pixels in; nine-part drawing stretches
    // the middle rows over a taller button.
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
    // For a height of 23 the flat band lies between 9.5 / 23 and 13.5 / 23 of the gradient, which
    // gives rows 9 to 13 one colour. The path survives the fill, and the stroke below uses it
    // again for the frame.
    FillVerticalFlatMiddle(cr, 0, h, top, bottom);
    SetSource(cr, frame);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A teal rule along the bottom inside the frame.
    cairo_move_to(cr, 5, h - 1.5);
    cairo_line_to(cr, w - 5, h - 1.5);
    SetSource(cr, state == kDown ? kTealDark : kTeal, 0.6);
    cairo_stroke(cr);
}

std::vector<uint8_t> Buttons() {
    // The strip is 216 by 23 pixels, three cells of 72. It is keyed, so corner pixels less than
    // half covered turn magenta, and the other edge pixels are blended with the face colour.
    return DrawStrip(3, 72, 23, true, kFace, [](cairo_t* cr, int cell, int w, int h) {
        ButtonFace(cr, w, h, State(cell));
    });
}

// Six cells: checked, checked under the pointer, unchecked, checked and disabled, unchecked
// under the pointer, unchecked and disabled.
std::vector<uint8_t> CheckBoxes() {
    // Not keyed: the pixels outside the rounded box become the face colour, so the picture is
    // meant for that ground. The cells are square, which is why w serves for the height too.
    return DrawStrip(6, 13, 13, false, kFace, [](cairo_t* cr, int cell, int w, int) {
        const bool checked = cell == 0 || cell == 1 || cell == 3;
        const bool hot = cell == 1 || cell == 4;
        const bool disabled = cell == 3 || cell == 5;
        RoundRect(cr, 0.5, 0.5, w - 1, w - 1, 2);
        FillVertical(cr, 0, w, disabled ? kFace : kWhite,
                     disabled ? kFace : Mix(kFace, kWhite, 0.3));
        // Disabled is tested before hot, though no cell is both. A disabled box gets a frame mixed
        // more than halfway towards the face, so that it looks faded.
        SetSource(cr, disabled ? Mix(kLine, kFace, 0.55) : hot ? kTeal : kLine);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (checked)
            CheckMark(cr, 0, 0, w, disabled ? Mix(kTeal, kFace, 0.6) : kTeal, 2);
    });
}

// Round see-through title buttons, white glyphs on slate; the close button is red.
std::vector<uint8_t> TitleButtons() {
    // Six kinds of button in three states make the 18 cells. Their edges are blended with the dark
    // slate and not with the face, because these buttons lie on the title bar.
    return DrawStrip(18, 18, 18, true, kSlateBottom, [](cairo_t* cr, int cell, int w, int h) {
        // Cell 7, for example, is kind 2 in state 1: the maximise button, hot. The kinds follow
        // the cases of TitleGlyph, where kind 5 falls to the default, the cross.
        const int kind = cell / 3, state = cell % 3;
        RGB fill = kind == 5 ? RGB{208, 64, 52} : Mix(kSlateTop, kWhite, 0.12);
        if (state == 1)
            fill = kind == 5 ? RGB{236, 96, 82} : kTeal;
        else if (state == 2)
            fill = kind == 5 ? RGB{150, 36, 28} : kTealDark;
        // The radius is 8 in a cell of 18. With half the outline's width added it reaches 8.5, so
        // the circle is not clipped at the cell's edge.
        cairo_arc(cr, w / 2.0, h / 2.0, w / 2.0 - 1, 0, 2 * M_PI);
        SetSource(cr, fill);
        cairo_fill_preserve(cr);
        SetSource(cr, Mix(fill, RGB{0, 0, 0}, 0.35));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        TitleGlyph(cr, kind, 0, 0, w, kWhite);
    });
}

std::vector<uint8_t> Border(int w, int h, bool left) {
    // The teal line is one pixel wide and lies on the side towards the window's inside: the last
    // column of the left border, the first column of the right one.
    return DrawStrip(1, w, h, false, kFace, [=](cairo_t* cr, int, int cw, int ch) {
        cairo_rectangle(cr, 0, 0, cw, ch);
        SetSource(cr, kSlateBottom);
        cairo_fill(cr);
        cairo_rectangle(cr, left ? cw - 1 : 0, 0, 1, ch);
        SetSource(cr, kTeal);
        cairo_fill(cr);
    });
}

// The bottom edge: its ends round off the window's lower corners (keyed, for the region).
std::vector<uint8_t> Bottom(int w, int part) {
    // Part 0 is the left end, 1 the middle and 2 the right end. The middle fills its whole
    // rectangle, so it alone is drawn without the key colour.
    return DrawStrip(1, w, 5, part != 1, kFace, [=](cairo_t* cr, int, int cw, int ch) {
        const double r = 5;
        cairo_new_path(cr);
        if (part == 0) {
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, cw, 0);
            cairo_line_to(cr, cw, ch);
            cairo_line_to(cr, r, ch);
            cairo_arc_negative(cr, r, ch - r, r, M_PI / 2, M_PI);
        } else if (part == 2) {
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, cw, 0);
            // The centre is at the top of the picture, since r equals the height of 5. The curve
            // thus runs from the top right corner down to the bottom edge, 5 pixels further in.
            cairo_arc(cr, cw - r, ch - r, r, 0, M_PI / 2);
            cairo_line_to(cr, 0, ch);
        } else {
            cairo_rectangle(cr, 0, 0, cw, ch);
        }
        cairo_close_path(cr);
        SetSource(cr, kSlateBottom);
        cairo_fill(cr);
        // The teal line leaves out the outer 3 pixels at either end. The side borders are 4 wide
        // with their teal in the innermost column, so the lines meet there in a corner.
        const double l = part == 0 ? 3 : 0, e = part == 2 ? cw - 3 : cw;
        cairo_rectangle(cr, l, 0, e - l, 1);
        SetSource(cr, kTeal);
        cairo_fill(cr);
    });
}

std::vector<uint8_t> TrackBar() {
    return DrawStrip(3, 6, 6, true, kFace, [](cairo_t* cr, int cell, int w, int h) {
        // Left end, middle and right end of the groove. An inner side is pushed 4 pixels beyond
        // the cell, where DrawStrip clips it away together with its rounded corners. The middle
        // cell therefore has straight edges only and joins up with its neighbours.
        const double l = cell == 0 ? 0.5 : -4, r = cell == 2 ? w - 0.5 : w + 4;
        RoundRect(cr, l, 0.5, r - l, h - 1, 2.5);
        FillVertical(cr, 0, h, kTealDark, kTeal);
        SetSource(cr, kTealDark);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
}

std::vector<uint8_t> Slider(bool vertical) {
    // The upright track bar's slider is the same shape with its sides swapped. The gradient below
    // follows the shorter side of 11 pixels in both cases.
    const int w = vertical ? 19 : 11, h = vertical ? 11 : 19;
    return DrawStrip(1, w, h, true, kFace, [=](cairo_t* cr, int, int cw, int ch) {
        RoundRect(cr, 0.5, 0.5, cw - 1, ch - 1, 3);
        cairo_pattern_t* g = vertical ? cairo_pattern_create_linear(0, 0, 0, ch)
                                      : cairo_pattern_create_linear(0, 0, cw, 0);
        AddStop(g, 0, kTealLight);
        AddStop(g, 1, kTeal);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        SetSource(cr, kTealDark);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
}

std::vector<uint8_t> ScrollArrows(bool up) {
    return DrawStrip(3, 16, 16, false, kFace, [=](cairo_t* cr, int cell, int w, int h) {
        cairo_rectangle(cr, 0, 0, w, h);
        // Cell 0 is pale with a dark arrow. Cells 1 and 2 have teal grounds, light and full, and
        // need the white arrow chosen below to stand out.
        SetSource(cr, cell == 0 ? Mix(kFace, kWhite, 0.5) : cell == 1 ? kTealLight : kTeal);
        cairo_fill(cr);
        cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
        SetSource(cr, kLine);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        Arrow(cr, w / 2.0, h / 2.0, 4, up, cell == 0 ? kInk : kWhite);
    });
}

// The thumb standing up: start part at the top, middle, end part at the bottom.
std::vector<uint8_t> ScrollThumb() {
    // The ground is the same mix as SKIN2_SCROLLBARCOLOR in Items, (214, 221, 222), so the area
    // around the thumb merges with the bar. Change both together.
    return DrawStrip(1, 16, 24, false, Mix(kFace, kLine, 0.15), [](cairo_t* cr, int, int w, int h) {
        RoundRect(cr, 2.5, 1.5, w - 5, h - 3, 4);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
        AddStop(g, 0, kTealLight);
        AddStop(g, 1, kTeal);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        SetSource(cr, kTealDark);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
}

std::vector<uint8_t> Tabs() {
    return DrawStrip(2, 40, 22, true, kFace, [](cairo_t* cr, int cell, int w, int h) {
        // Cell 0 is the raised tab. Cell 1 starts 3 pixels lower, and the strip is keyed so that
        // the space above it is cut away.
        const double top = cell == 0 ? 0.5 : 3.5;
        // The shape is 6 pixels taller than the cell, so its lower corners and bottom line are
        // clipped off. The tab stays open towards the page below.
        RoundRect(cr, 0.5, top, w - 1, h + 6, 4);
        FillVertical(cr, top, h, cell == 0 ? kWhite : Mix(kFace, kLine, 0.25),
                     cell == 0 ? kFace : Mix(kFace, kLine, 0.35));
        SetSource(cr, kLine);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (cell == 0) {
            cairo_rectangle(cr, 3, 1, w - 6, 2);
            SetSource(cr, kTeal);
            cairo_fill(cr);
        }
    });
}

std::vector<uint8_t> TabLine() {
    // Only the top row is drawn. The two rows under it stay transparent and, as the strip is not
    // keyed, come out in the face colour.
    return DrawStrip(1, 4, 3, false, kFace, [](cairo_t* cr, int, int w, int) {
        cairo_rectangle(cr, 0, 0, w, 1);
        SetSource(cr, kLine);
        cairo_fill(cr);
    });
}

std::vector<uint8_t> TabScrollButtons() {
    // Cells 0 and 1 point right, 2 and 3 left; the odd cell of each pair has the lighter ground.
    return DrawStrip(4, 16, 16, true, kFace, [](cairo_t* cr, int cell, int w, int h) {
        RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 3);
        SetSource(cr, cell % 2 ? kTealLight : kTeal);
        cairo_fill(cr);
        Chevron(cr, w / 2.0, h / 2.0, 3.5, cell < 2, kWhite);
    });
}

std::vector<Item> Items() {
    using namespace skinpack;
    // SkinData writes the entries in this order. Widths and corner arguments belong with the flags
    // further down: five title sections, three bottom sections, and keyed ends.
    std::vector<Item> items = {
        Bitmap("SKIN2_TITLEBAR1", Title(30, -1)),
        Bitmap("SKIN2_TITLEBAR2", Title(8, 0)),
        Bitmap("SKIN2_TITLEBAR3", TitleStep()),
        Bitmap("SKIN2_TITLEBAR4", Title(4, 0)),
        Bitmap("SKIN2_TITLEBAR5", Title(90, 1)),
        Bitmap("SKIN2_FORMLEFTBORDER", Border(4, 8, true)),
        Bitmap("SKIN2_FORMRIGHTBORDER", Border(4, 8, false)),
        Bitmap("SKIN2_FORMBOTTOMBORDER1", Bottom(10, 0)),
        Bitmap("SKIN2_FORMBOTTOMBORDER2", Bottom(4, 1)),
        Bitmap("SKIN2_FORMBOTTOMBORDER3", Bottom(10, 2)),
        Bitmap("SKIN2_TITLEBUTTONS", TitleButtons()),
        Bitmap("SKIN2_BUTTON", Buttons()),
        Bitmap("SKIN2_CHECKBOX", CheckBoxes()),
        Bitmap("SKIN2_TRACKBAR", TrackBar()),
        Bitmap("SKIN2_TRACKBARSLIDER", Slider(false)),
        Bitmap("SKIN2_TRACKBARVSLIDER", Slider(true)),
        Bitmap("SKIN2_SCROLLBARUPBUTTON", ScrollArrows(true)),
        Bitmap("SKIN2_SCROLLBAR", ScrollThumb()),
        Bitmap("SKIN2_SCROLLBARDOWNBUTTON", ScrollArrows(false)),
        Bitmap("SKIN2_TABCONTROL", Tabs()),
        Bitmap("SKIN2_TABCONTROLLINE", TabLine()),
        Bitmap("SKIN2_SCROLLBUTTON", TabScrollButtons()),
    };
    // SKIN2_TRANSCOLOR has to be the magenta that Flatten writes for cut-away pixels. With another
    // value the keyed pictures would show it.
    const std::pair<const char*, RGB> colours[] = {
        {"SKIN2_TRANSCOLOR", kMagenta},
        {"SKIN2_TITLEFONTCOLOR", kWhite},
        {"SKIN2_FORMCOLOR", kFace},
        {"SKIN2_MENUBARSTARTCOLOR", Mix(kFace, kWhite, 0.5)},
        {"SKIN2_MENUBARENDCOLOR", Mix(kFace, kLine, 0.12)},
        {"SKIN2_TOPSELECTEDMENUCOLOR", kTeal},
        {"SKIN2_TOPSELECTEDMENUBORDERCOLOR", kTealDark},
        {"SKIN2_TOPSELECTEDMENUFONTCOLOR", kWhite},
        {"SKIN2_TOPMENUFONTCOLOR", kInk},
        {"SKIN2_LEFTBARSTARTCOLOR", Mix(kTealLight, kFace, 0.45)},
        {"SKIN2_LEFTBARENDCOLOR", kFace},
        {"SKIN2_MENUITEMCOLOR", kWhite},
        {"SKIN2_MENUITEMFONTCOLOR", kInk},
        {"SKIN2_SELECTEDMENUCOLOR", Mix(kTealLight, kWhite, 0.7)},
        {"SKIN2_SELECTEDMENUBORDERCOLOR", kTeal},
        {"SKIN2_SELECTEDMENUFONTCOLOR", kInk},
        {"SKIN2_TOOLBARSTARTCOLOR", Mix(kFace, kWhite, 0.6)},
        {"SKIN2_TOOLBARENDCOLOR", Mix(kFace, kLine, 0.12)},
        {"SKIN2_TOOLBARBORDERCOLOR", kLine},
        {"SKIN2_TOOLBARDOWNCOLOR", Mix(kTealLight, kWhite, 0.6)},
        {"SKIN2_CONTROLCOLOR", kWhite},
        {"SKIN2_CONTROLBORDERCOLOR", kLine},
        {"SKIN2_CONTROLFONTCOLOR", kInk},
        {"SKIN2_BUTTONFONTCOLOR", kInk},
        {"SKIN2_SCROLLBARCOLOR", Mix(kFace, kLine, 0.15)},
        {"SKIN2_TABCONTROLACTIVEFONTCOLOR", kInk},
        {"SKIN2_TABCONTROLINACTIVEFONTCOLOR", kLine},
    };
    // Colours are stored as plain integers; Color puts them in the skins' byte order first.
    for (const auto& [key, colour] : colours)
        items.push_back(Integer(key, Color(colour)));
    // Positions and row limits in pixels. Negative values such as -1 are allowed and are stored as
    // four 0xFF bytes.
    const std::pair<const char*, int32_t> integers[] = {
        {"SKIN2_TITLEBARICONPOSX", 8},   {"SKIN2_TITLEBARICONPOSY", 9},
        {"SKIN2_TITLEBARCAPTIONTOP", 8}, {"SKIN2_TITLEBARBUTTONPOSX", 6},
        {"SKIN2_TITLEBARBUTTONPOSY", 9}, {"SKIN2_TITLEBARREGIONMINY", 0},
        {"SKIN2_TITLEBARREGIONMAXY", 7}, {"SKIN2_BOTTOMREGIONMINY", -1},
        {"SKIN2_BOTTOMREGIONMAXY", -1},
    };
    for (const auto& [key, value] : integers)
        items.push_back(Integer(key, value));
    // These must agree with how the pictures above are drawn. The title and bottom ends and both
    // button strips are keyed, for instance.
    const std::pair<const char*, bool> flags[] = {
        {"SKIN2_TITLEFIVESECT", true},      {"SKIN2_BOTTOMBORDERTHREESECT", true},
        {"SKIN2_TITLEBARNEEDREGION", true}, {"SKIN2_BOTTOMBORDERNEEDREGION", true},
        {"SKIN2_TITLEBTNTRANS", true},      {"SKIN2_BUTTONTRANS", true},
    };
    for (const auto& [key, value] : flags)
        items.push_back(Flag(key, value));
    return items;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong arguments, and 1 means that the file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: skinfile <output.ssk>\n");
        return 2;
    }
    // The whole archive is made in memory before the output is opened. If packing throws, an
    // existing file is left as it was.
    const std::vector<uint8_t> archive = skinpack::Archive(skinpack::SkinData(Items()));
    if (!WriteFile(argv[1], archive)) {
        std::fprintf(stderr, "skinfile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
