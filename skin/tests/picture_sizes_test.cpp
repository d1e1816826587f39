// Sizes every skinned control takes from a skin's pictures, with pictures far larger than any
// screen (1 x 16384, 16384 x 1, 232 x 16384, 16384 x 232): held as the skin's integers are and
// to the room there is before anything is made for them, so what a control holds and what its
// paints make stay within bounds, and a paint goes on past a part it cannot draw.
#include "allocation_peak.h"
#include "checkered_skins.h"
#include "every_control.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/streams.h"
#include "skin/kvo2define.h"
#include "skin/kvo2skinreader.h"
#include "skin/kvotitlebar.h"
#include "skin_testing.h"
#include "tools/pictures/skinpack.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace skintest;

struct Shape {
    int width;
    int height;
};
// Pictures a screen never holds, in every direction, thin and thick.
constexpr Shape kShapes[] = {{1, 16384}, {16384, 1}, {232, 16384}, {16384, 232}};

// The pictures each control takes from a skin, by key; the rows of the frame's own pieces place
// no control beyond the frame. Keys that no control reads (the progress bars', the side
// channel's, the radio button's) still reach the form. One picture a skin: two of the thick
// shapes are more than a skin may hold.
struct PictureRow {
    const char* control; // of SkinnedControls(), or null for the frame alone
    const char* key;
    std::vector<skinpack::Item> more = {};
};

const std::vector<PictureRow>& PictureRows() {
    using skinpack::Flag;
    static const std::vector<PictureRow> rows = {
        {"page control", "SKIN2_TABCONTROL"},
        {"page control", "SKIN2_TABCONTROLLINE"},
        {"page control", "SKIN2_SCROLLBUTTON"},
        {"buttons", "SKIN2_BUTTON"},
        {"check box", "SKIN2_CHECKBOX"},
        {"check box", "SKIN2_RADIOBUTTON"},
        {"check box", "SKIN2_CHECKBOXLIST"},
        {"track bars", "SKIN2_TRACKBAR"},
        {"track bars", "SKIN2_TRACKBARSLIDER"},
        {"track bars", "SKIN2_TRACKBARVSLIDER"},
        {"scroll bars", "SKIN2_SCROLLBARUPBUTTON"},
        {"scroll bars", "SKIN2_SCROLLBAR"},
        {"scroll bars", "SKIN2_SCROLLBARDOWNBUTTON"},
        {"list view", "SKIN2_SCROLLBAR"},
        {"memo", "SKIN2_SCROLLBARUPBUTTON"},
        {"edits and combo box", "SKIN2_SCROLLBUTTON"},
        {"group box, picture panel and status bar", "SKIN2_PROGRESSBAR1"},
        {"tool bar and menus", "SKIN2_MENUBAR"},
        {"tool bar and menus", "SKIN2_TOOLBAR"},
        {"tool bar and menus", "SKIN2_CHECKEDMENUICON"},
        {nullptr, "SKIN2_TITLEBUTTONS"},
        {nullptr, "SKIN2_TITLEBAR1"},
        {nullptr, "SKIN2_TITLEBAR2"},
        {nullptr, "SKIN2_TITLEBAR3"},
        {nullptr, "SKIN2_TITLEBAR4", {Flag("SKIN2_TITLEFIVESECT", true)}},
        {nullptr, "SKIN2_TITLEBAR5", {Flag("SKIN2_TITLEFIVESECT", true)}},
        {nullptr, "SKIN2_MINIMIZEDTITLE"},
        {nullptr, "SKIN2_FORMLEFTBORDER"},
        {nullptr, "SKIN2_FORMRIGHTBORDER"},
        {nullptr, "SKIN2_FORMBOTTOMBORDER1"},
        {nullptr, "SKIN2_FORMBOTTOMBORDER2", {Flag("SKIN2_BOTTOMBORDERTHREESECT", true)}},
        {nullptr, "SKIN2_FORMBOTTOMBORDER3", {Flag("SKIN2_BOTTOMBORDERTHREESECT", true)}},
        {nullptr, "SKIN2_PROGRESSBAR4"},
        {nullptr, "SKIN2_SIDECHANNELBAR"},
        {nullptr, "SKIN2_SIDECHANNELTITLE"},
    };
    return rows;
}

// A picture of bands of two colours (neither the key colour), one bit a pixel as skin files
// carry large pictures: the thick shapes fit a skin's budget only so.
std::vector<uint8_t> Picture(Shape S) {
    return gditest::TwoColourBmp(S.width, S.height, 0xC0A040, 0x406080,
                                 [](int X, int Y) { return (X / 37 + Y / 53) % 2 == 1; });
}

std::vector<uint8_t> SkinFile(const std::vector<const char*>& Keys, Shape S,
                              const std::vector<skinpack::Item>& More) {
    std::vector<skinpack::Item> items;
    const std::vector<uint8_t> picture = Picture(S);
    for (const char* key : Keys)
        items.push_back(skinpack::Bitmap(key, picture));
    items.insert(items.end(), More.begin(), More.end());
    return skinpack::Archive(skinpack::SkinData(items));
}

class PictureSizesTest : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        screen_->SetWorkArea(win::RECT{0, 20, 800, 570});
        // What would reach the user as a message box.
        app_->OnException = [this](TObject*, Exception* E) { errors_.push_back(E->Message()); };
    }

    // A form, not shown, and the skin read into a component on it.
    TForm* SkinnedForm(TkvoFileTheme*& Theme, const std::vector<uint8_t>& File) {
        TForm* f = MakeForm(100, 80, 400, 300);
        Theme = new TkvoBuiltInFileTheme(f);
        TBytesStream data(File);
        static_cast<TkvoBuiltInFileTheme*>(Theme)->ReadSkinData(&data);
        return f;
    }

    // A skinned frame holding the named controls, given the skin as a look change does.
    void Place(TForm* f, TkvoFileTheme* Theme, const std::vector<const char*>& Controls) {
        auto* frame = new TkvoForm(f);
        for (const SkinnedControl& c : SkinnedControls())
            for (const char* name : Controls)
                if (std::string(name) == c.name)
                    c.place(f, frame, frame);
        ApplyLook(f, Theme);
    }

    // Shown, every control hovered and pressed (the bars of the frame hovered), maximised, restored
    // and resized Resizes times.
    void Drive(TForm* f, int Resizes) {
        ShowForm(f);
        std::vector<TControl*> controls;
        std::function<void(TWinControl*)> walk = [&](TWinControl* w) {
            for (int i = 0; i < w->ControlCount(); ++i) {
                TControl* c = w->Controls(i);
                controls.push_back(c);
                // The title and menu bars are hovered only, their buttons neither: a press
                // there opens a menu that waits.
                if (dynamic_cast<TkvoTitleBar*>(c) || dynamic_cast<TkvoMenuBar*>(c))
                    continue;
                if (auto* inner = dynamic_cast<TWinControl*>(c))
                    walk(inner);
            }
        };
        walk(f);
        for (TControl* c : controls) {
            if (!c->Visible() || c->Width() <= 0 || c->Height() <= 0)
                continue;
            const win::POINT p = At(c, std::min(c->Width() / 2, 8), std::min(c->Height() / 2, 8));
            screen_->MoveTo(p.x, p.y);
            Drain();
            if (dynamic_cast<TkvoTitleBar*>(c) || dynamic_cast<TkvoMenuBar*>(c))
                continue;
            screen_->Press(p.x, p.y);
            Drain();
            screen_->Release(p.x, p.y);
            Drain();
        }
        f->SetWindowState(wsMaximized);
        Drain();
        f->SetWindowState(wsNormal);
        Drain();
        for (int i = 0; i < Resizes; ++i) {
            f->SetBounds(f->Left(), f->Top(), 300 + 37 * i % 400, 200 + 29 * i % 300);
            Drain();
        }
    }

    // Every control of the form, and the form, within the work area.
    void ExpectHeld(TForm* f) {
        const TRect work = GetWorkAreaRect();
        std::function<void(TWinControl*)> walk = [&](TWinControl* w) {
            for (int i = 0; i < w->ControlCount(); ++i) {
                TControl* c = w->Controls(i);
                EXPECT_LE(c->Width(), work.Width()) << ClassNameOf(c);
                EXPECT_LE(c->Height(), work.Height()) << ClassNameOf(c);
                if (auto* inner = dynamic_cast<TWinControl*>(c))
                    walk(inner);
            }
        };
        walk(f);
        EXPECT_LE(f->Width(), work.Width() + 4);
        EXPECT_LE(f->Height(), work.Height() + 1);
    }

    // The skin given to a form holding the named controls, driven with Resizes resizes: what it
    // took above what it held before stays within Bound, every control is held to the work area,
    // and nothing reached the user.
    void Run(const std::vector<uint8_t>& File, const std::vector<const char*>& Controls,
             int Resizes, size_t Bound) {
        TDialogScript noAnswers;
        TkvoFileTheme* theme = nullptr;
        TForm* f = SkinnedForm(theme, File);
        ASSERT_TRUE(theme->Ready());
        size_t peak = 0;
        {
            AllocationPeak counter;
            Place(f, theme, Controls);
            Drive(f, Resizes);
            peak = counter.Peak();
        }
        EXPECT_LE(peak, Bound);
        ExpectHeld(f);
        EXPECT_TRUE(errors_.empty()) << errors_.front();
        EXPECT_TRUE(noAnswers.Requests().empty());
        errors_.clear();
        f->Free();
        Drain();
    }

    std::vector<std::string> errors_;
};

// What one control (two for the bars, with the frame they sit in) may take above the program's
// own, whatever the skin's pictures: the parts of them it keeps, each within what a skin may hold
// at all, and bitmaps no larger than what it paints; sizes taken from pictures unheld take
// hundreds of megabytes.
constexpr size_t kControlBound = size_t{64} << 20;

TEST_F(PictureSizesTest, SizesEveryControlTakesFromPicturesAreHeld) {
    for (const PictureRow& row : PictureRows()) {
        for (const Shape s : kShapes) {
            SCOPED_TRACE(std::string(row.control ? row.control : "frame") + ", " + row.key +
                         " at " + std::to_string(s.width) + " x " + std::to_string(s.height));
            Run(SkinFile({row.key}, s, row.more),
                row.control ? std::vector<const char*>{row.control} : std::vector<const char*>{}, 2,
                kControlBound);
        }
    }
}

// A stretch of a picture far taller than its destination, smoothed or to the nearest pixel,
// holds about what its destination takes, not a copy of the source's rows (nor three floats a
// pixel of each of them).
TEST_F(PictureSizesTest, AStretchKeepsOnlyWhatItsDestinationNeeds) {
    TBitmap source(400, 16384);
    TBitmap target(400, 100);
    for (const int mode : {win::HALFTONE, win::COLORONCOLOR}) {
        SCOPED_TRACE(mode == win::HALFTONE ? "smoothed" : "nearest");
        AllocationPeak counter;
        win::SetStretchBltMode(target.Canvas()->Handle(), mode);
        win::StretchBlt(target.Canvas()->Handle(), 0, 0, 400, 100, source.Canvas()->Handle(), 0, 0,
                        400, 16384, win::SRCCOPY);
        EXPECT_LE(counter.Peak(), size_t{2} << 20);
    }
}

// The form's first component of the class.
template <class T>
T* FirstOf(TForm* f) {
    for (int i = 0; i < f->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<T*>(f->Components(i)))
            return c;
    return nullptr;
}

// A paint makes nothing larger than the part it paints, however large the skin's picture for it:
// the control's first paint in the skin (16384 x 232 pictures) holds at most a few bitmaps of the
// control's own size, a copy of a cell of its picture takes megabytes.
TEST_F(PictureSizesTest, APaintMakesNothingLargerThanThePartItPaints) {
    using skinpack::Bitmap;
    const std::vector<uint8_t> large = Picture(Shape{16384, 232});
    auto title = [](int Width) { return Picture(Shape{Width, 30}); };
    auto titleBar = [](TForm* f) -> TControl* { return FirstOf<TkvoForm>(f)->TitleBar(); };
    struct Row {
        const char* what;
        const char* control; // of SkinnedControls(), or null for the frame alone
        std::vector<skinpack::Item> items;
        std::function<TControl*(TForm*)> part;
    };
    const Row rows[] = {
        {"a push button", "buttons", {Bitmap("SKIN2_BUTTON", large)}, FirstOf<TkvoButton>},
        {"an arrow button", "buttons", {Bitmap("SKIN2_BUTTON", large)}, FirstOf<TkvoArrowButton>},
        {"a check box that keeps its size",
         "check box",
         {Bitmap("SKIN2_CHECKBOX", large)},
         [](TForm* f) -> TControl* {
             auto* box = FirstOf<TkvoCheckBox>(f);
             box->SetAutoSize(false);
             box->SetBounds(box->Left(), box->Top(), 120, 17);
             return box;
         }},
        {"the title bar's buttons",
         nullptr,
         {Bitmap("SKIN2_TITLEBAR1", title(4)), Bitmap("SKIN2_TITLEBAR2", title(4)),
          Bitmap("SKIN2_TITLEBAR3", title(40)), Bitmap("SKIN2_TITLEBUTTONS", large)},
         titleBar},
        {"the title bar's right end",
         nullptr,
         {Bitmap("SKIN2_TITLEBAR1", title(4)), Bitmap("SKIN2_TITLEBAR2", title(4)),
          Bitmap("SKIN2_TITLEBAR3", large)},
         titleBar},
        {"the tab strip",
         "page control",
         {Bitmap("SKIN2_TABCONTROL", title(160)), Bitmap("SKIN2_SCROLLBUTTON", large)},
         [](TForm* f) -> TControl* { return FirstOf<TkvoPageControl>(f)->TabPanel(); }},
        {"a track bar", "track bars", {Bitmap("SKIN2_TRACKBAR", large)}, FirstOf<TkvoTrackBar>},
        {"a scroll bar's button",
         "scroll bars",
         {Bitmap("SKIN2_SCROLLBARUPBUTTON", large)},
         [](TForm* f) -> TControl* {
             // The start button, which takes the up button's picture.
             TkvoScrollBar* bar = FirstOf<TkvoScrollBar>(f);
             return bar->Controls(bar->ControlCount() - 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TkvoFileTheme* theme = nullptr;
        TForm* f = SkinnedForm(theme, skinpack::Archive(skinpack::SkinData(row.items)));
        ASSERT_TRUE(theme->Ready());
        // Shown in a look of the program's own, then given the skin.
        auto* frame = new TkvoForm(f);
        for (const SkinnedControl& c : SkinnedControls())
            if (row.control && std::string(row.control) == c.name)
                c.place(f, frame, frame);
        TControl* part = row.part(f);
        ASSERT_NE(part, nullptr);
        ShowForm(f);
        ApplyLook(f, theme);
        ASSERT_GT(part->Width() * part->Height(), 0);
        size_t peak = 0;
        {
            AllocationPeak counter;
            part->Repaint();
            peak = counter.Peak();
        }
        const size_t own = size_t{4} * static_cast<size_t>(part->Width() * part->Height());
        EXPECT_LE(peak, 4 * own + (size_t{256} << 10)) << part->Width() << " x " << part->Height();
        EXPECT_TRUE(errors_.empty()) << errors_.front();
        errors_.clear();
        f->Free();
        Drain();
    }
}

// Tab and line pictures that add up to more than any bitmap may be high (a 412-byte skin): the
// strip is held to its page control, every paint goes on, and nothing reaches the user.
TEST_F(PictureSizesTest, APaintGoesOnWhateverTheSkinsPicturesAddUpTo) {
    TDialogScript noAnswers;
    TkvoFileTheme* theme = nullptr;
    TForm* f = SkinnedForm(
        theme, SkinFile({"SKIN2_TABCONTROL"}, Shape{2, 16384},
                        {skinpack::Bitmap("SKIN2_TABCONTROLLINE", Picture(Shape{1, 16384}))}));
    ASSERT_TRUE(theme->Ready());
    Place(f, theme, {"page control", "buttons"});
    Drive(f, 1);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_TRUE(noAnswers.Requests().empty());
    for (int i = 0; i < f->ComponentCount(); ++i) {
        if (auto* pages = dynamic_cast<TkvoPageControl*>(f->Components(i))) {
            EXPECT_LE(pages->TabPanel()->Height(), pages->Height());
        }
    }
}

// A skin applied to a form holding every skinned control, which is then shown, hovered, pressed,
// maximised and resized 12 times: every picture of every control at each shape, and every picture
// at once where a skin can hold them all, stays within 200 MB above the program's own.
struct CombinedRow {
    std::string what;
    std::vector<uint8_t> file;
};

// Every picture alone at the shape, and every picture at once where a skin can hold them all.
std::vector<CombinedRow> PictureShapeRows(Shape S) {
    std::vector<CombinedRow> rows;
    const std::string at = " at " + std::to_string(S.width) + " x " + std::to_string(S.height);
    std::vector<const char*> every;
    for (const PictureRow& row : PictureRows()) {
        rows.push_back({std::string(row.key) + at, SkinFile({row.key}, S, row.more)});
        every.push_back(row.key);
    }
    // Two of the thick shapes are more than a skin may hold.
    if (S.width == 1 || S.height == 1)
        rows.push_back({"every picture" + at,
                        SkinFile(every, S,
                                 {skinpack::Flag("SKIN2_TITLEFIVESECT", true),
                                  skinpack::Flag("SKIN2_BOTTOMBORDERTHREESECT", true)})});
    return rows;
}

// Shaped skins: a title, or a bottom border, of 16384 x 232 whose key colour alternates pixel by
// pixel, traced into the window's shape.
std::vector<CombinedRow> ShapedRows() {
    std::vector<CombinedRow> rows;
    for (CheckeredSkin& skin : CheckeredShapedSkins())
        rows.push_back({std::move(skin.what), std::move(skin.file)});
    return rows;
}

struct Table {
    std::string name;
    std::function<std::vector<CombinedRow>()> rows;
};

std::vector<Table> Tables() {
    std::vector<Table> tables;
    for (const Shape s : kShapes)
        tables.push_back({std::to_string(s.width) + "x" + std::to_string(s.height),
                          [s] { return PictureShapeRows(s); }});
    tables.push_back({"shaped", ShapedRows});
    return tables;
}

constexpr size_t kFormBound = size_t{200} << 20;

class EveryControlTest : public PictureSizesTest, public ::testing::WithParamInterface<Table> {};

TEST_P(EveryControlTest, AFormOfEverySkinnedControlStaysBoundedWhateverItsSkin) {
    std::vector<const char*> every;
    for (const SkinnedControl& c : SkinnedControls())
        every.push_back(c.name);
    for (const CombinedRow& row : GetParam().rows()) {
        SCOPED_TRACE(row.what);
        Run(row.file, every, 12, kFormBound);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, EveryControlTest, ::testing::ValuesIn(Tables()),
                         [](const ::testing::TestParamInfo<Table>& Info) {
                             return Info.param.name;
                         });

} // namespace
