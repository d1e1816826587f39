/*
 * Lays out skinned controls at fixed places and puts some of them in a hover, pressed, disabled or
 * focused state, so that one picture shows how a look draws them. SetUpLook prepares the form and
 * hands back the skin file's theme, which is null for a built-in style. The constructor then
 * places the controls through Place and draws their pictures in code. Once all of them stand on
 * the form it applies the style, and after that it sets the hover and pressed states and, last,
 * the focus.
 */
#include "tools/skingallery/skingallery.h"

#include "platform/controls/stdctrls.h"
#include "platform/vcl/resources.h"
#include "skin/kvobutton.h"
#include "skin/kvogroupbox.h"
#include "skin/kvoimagepanel.h"
#include "skin/kvomgr.h"
#include "skin/kvopublic.h"
#include "skin/kvostatusbar.h"

using namespace vcl;
using namespace skin;

namespace skingallery {

namespace {

// The new control gets its parent's owner, or the parent itself when that has none. Left and Top
// count from the parent's corner. A negative Width or Height keeps the size the control already
// has.
template <class T>
T* Place(TWinControl* Parent, int Left, int Top, int Width = -1, int Height = -1) {
    auto* c = new T(Parent->Owner() ? Parent->Owner() : Parent);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width < 0 ? c->Width() : Width, Height < 0 ? c->Height() : Height);
    return c;
}

// A button that shows one state for the picture: under the pointer, or held down.
template <class Button>
class TStateShown : public Button {
public:
    using Button::Button;
    // Sends the message a control gets when the pointer enters it, so the picture does not depend
    // on where the pointer is.
    void ShowHover() { this->Perform(CM_MOUSEENTER, 0, 0); }
    void ShowPressed() {
        this->SetTabStop(false);
        ShowHover();
        // No matching release is sent, so the button stays down for the picture.
        this->MouseDown(mbLeft, TShiftState{ssLeft}, 1, 1);
    }
};
using TStateButton = TStateShown<TkvoButton>;
using TStateArrow = TStateShown<TkvoArrowButton>;

// A small picture: a download arrow in a disc, in the colours given.
void Badge(TBitmap* Bmp, int Size, TColor Disc, TColor Ground) {
    Bmp->SetPixelFormat(pf24bit);
    Bmp->SetSize(Size, Size);
    TCanvas* c = Bmp->Canvas();
    c->Brush()->SetColor(Ground);
    c->FillRect(vcl::Rect(0, 0, Size, Size));
    c->Brush()->SetColor(Disc);
    c->Pen()->SetColor(Disc);
    c->Ellipse(0, 0, Size, Size);
    c->Brush()->SetColor(clWhite);
    c->Pen()->SetColor(clWhite);
    // For Size 16, m is 8: the shaft fills columns 7 to 9 and rows 3 to 7, and the head runs from
    // (4, 7) and (12, 7) down to its tip at (8, 12). The head starts one row above m so that it
    // overlaps the shaft and leaves no gap.
    const int m = Size / 2;
    c->FillRect(vcl::Rect(m - Size / 10, Size / 5, m + Size / 10 + 1, m));
    const TPoint head[] = {{Size / 4, m - 1}, {Size - Size / 4, m - 1}, {m, Size - Size / 4}};
    c->Polygon(head);
}

// A sky over a meadow, one pixel wide: it stretches smoothly to any width.
void Landscape(TBitmap* Bmp) {
    Bmp->SetPixelFormat(pf24bit);
    Bmp->SetSize(1, 30);
    for (int y = 0; y < 30; ++y) {
        // t runs from 0 to 255 in each band, over rows 0 to 19 for the sky and 20 to 29 for the
        // meadow. The sky goes from (90, 150, 225) to (210, 230, 225), the meadow from (110, 170,
        // 90) to (60, 120, 60).
        const int t = y < 20 ? y * 255 / 19 : (y - 20) * 255 / 9;
        const TColor c = y < 20
                             ? MakeColor(90 + t * 120 / 255, 150 + t * 80 / 255, 225)
                             : MakeColor(110 - t * 50 / 255, 170 - t * 50 / 255, 90 - t * 30 / 255);
        Bmp->Canvas()->SetPixels(0, y, c);
    }
}

// A tile of soft diagonal stripes for the picture panels.
void Stripes(TBitmap* Bmp, TColor A, TColor B) {
    Bmp->SetPixelFormat(pf24bit);
    Bmp->SetSize(12, 12);
    // Sums x + y of 0 to 2 give B, 3 to 5 give A, and so on with a period of 6. The side of 12 is
    // a multiple of that, so the stripes run on unbroken where tiles meet; another size should
    // keep to it.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            Bmp->Canvas()->SetPixels(x, y, ((x + y) / 3) % 2 ? A : B);
}

TLabel* Label(TWinControl* Parent, int Left, int Top, const char* Text, bool Bold = false) {
    auto* l = Place<TLabel>(Parent, Left, Top, 140, 16);
    l->SetTransparent(true);
    l->SetCaption(Text);
    if (Bold)
        l->Font()->SetStyle(TFontStyles{fsBold});
    return l;
}

} // namespace

// The name also goes into the tests' picture file names through PictureName, so changing one here
// renames a picture there.
std::string LookName(TkvoUIStyle Style) {
    switch (Style) {
    case MacOS:
        return "MacOS";
    case WinXP:
        return "WinXP";
    case DeepBlue:
        return "DeepBlue";
    case Protein:
        return "Protein";
    case BlueGlass:
        return "BlueGlass";
    default:
        return "Skin file";
    }
}

TkvoFileTheme* SetUpLook(TForm* Form, TkvoUIStyle Style, const std::string& Caption,
                         const TRect& Bounds) {
    Form->SetCaption(Caption + " - " + LookName(Style));
    Form->Font()->SetName("Tahoma");
    Form->Font()->SetSize(8);
    Form->SetBoundsRect(Bounds);
    TkvoFileTheme* theme = nullptr;
    if (Style == FromThemeFile) {
        // The form owns the theme, so callers must not free the pointer they get back, nor use it
        // after the form is gone.
        auto* builtIn = new TkvoBuiltInFileTheme(Form);
        TResourceStream data("SkinData", rkData);
        builtIn->ReadSkinData(&data);
        theme = builtIn;
    }
    TkvoUIStyle effective = Style;
    // For a built-in style the theme is null, so GetColor is called on it just in the branch where
    // CanUseFileTheme accepts it. The other branch reads effective after that call, not before.
    Form->SetColor(CanUseFileTheme(theme, Style, effective) ? theme->GetColor(2)
                                                            : GetBuiltInThemeColor(effective, 15));
    return theme;
}

TSkinGalleryForm::TSkinGalleryForm(TComponent* AOwner, TkvoUIStyle Style) : TForm(AOwner) {
    TkvoFileTheme* theme = SetUpLook(this, Style, "Skinned controls", Bounds(60, 40, 560, 420));

    Label(this, 12, 8, ("Look: " + LookName(Style)).c_str(), true);

    // Push buttons in each state.
    Label(this, 12, 32, "Push buttons");
    auto* normal = Place<TStateButton>(this, 12, 52);
    normal->SetCaption("&Normal");
    auto* hover = Place<TStateButton>(this, 100, 52);
    hover->SetCaption("Mouse &over");
    auto* pressed = Place<TStateButton>(this, 188, 52);
    pressed->SetCaption("&Pressed");
    auto* disabled = Place<TStateButton>(this, 276, 52);
    disabled->SetCaption("&Disabled");
    disabled->SetEnabled(false);
    auto* focused = Place<TStateButton>(this, 364, 52);
    focused->SetCaption("&Focused");
    // The focus itself comes at the end of the constructor, through SetActiveControl.
    focused->SetDefault(true);
    auto* glyph = Place<TStateButton>(this, 452, 52, 92, 27);
    glyph->SetCaption("&Get");
    TBitmap badge;
    // The fuchsia ground fills the corners outside the disc. The buttons of the next row share
    // this one bitmap.
    Badge(&badge, 16, MakeColor(23, 148, 133), clFuchsia);
    glyph->SetGlyph(&badge);

    // Glyph layouts, and a disabled glyph button.
    auto* top = Place<TStateButton>(this, 12, 88, 80, 44);
    top->SetCaption("Top");
    top->SetGlyph(&badge);
    top->SetLayout(blGlyphTop);
    auto* right = Place<TStateButton>(this, 100, 88, 80, 27);
    right->SetCaption("Right");
    right->SetGlyph(&badge);
    right->SetLayout(blGlyphRight);
    auto* off = Place<TStateButton>(this, 188, 88, 80, 27);
    off->SetCaption("Off");
    off->SetGlyph(&badge);
    off->SetEnabled(false);

    // Arrow buttons and an image button.
    Label(this, 290, 90, "Arrows");
    Place<TStateArrow>(this, 336, 88, 24, 21);
    // The first two arrows keep the direction they start with, the other two are turned to
    // kvoDown. The second of each pair gets its hover or pressed state at the end.
    auto* upHot = Place<TStateArrow>(this, 364, 88, 24, 21);
    Place<TStateArrow>(this, 392, 88, 24, 21)->SetArrow(kvoDown);
    auto* downPressed = Place<TStateArrow>(this, 420, 88, 24, 21);
    downPressed->SetArrow(kvoDown);
    auto* image = Place<TkvoImageButton>(this, 460, 86);
    TPicture picture;
    Badge(picture.Bitmap(), 26, MakeColor(200, 80, 40), clFuchsia);
    image->SetAutoSize(true);
    image->SetPicNormal(&picture);
    TPicture hotPicture;
    Badge(hotPicture.Bitmap(), 26, MakeColor(240, 130, 70), clFuchsia);
    image->SetPicMouseOn(&hotPicture);
    image->SetTransparent(true);

    // A group box passes its style on to its check boxes.
    auto* box = Place<TkvoGroupBox>(this, 12, 140, 260, 150);
    box->SetCaption("Check boxes");
    const struct {
        const char* Caption;
        bool Checked, Enabled;
    } boxes[] = {{"&Checked", true, true},
                 {"&Unchecked", false, true},
                 {"Checked, disabled", true, false},
                 {"Unchecked, disabled", false, false}};
    // Offsets count from the group box's top, so the four rows land at 22, 48, 74 and 100.
    int y = 22;
    for (const auto& b : boxes) {
        auto* cb = Place<TkvoCheckBox>(box, 12, y);
        cb->SetCaption(b.Caption);
        cb->SetChecked(b.Checked);
        cb->SetEnabled(b.Enabled);
        y += 26;
    }
    auto* inBox = Place<TkvoButton>(box, 160, 110, 86, 27);
    inBox->SetCaption("Apply");

    // Picture panels: tiled with a caption, stretched, and one see-through over its parent.
    Label(this, 288, 140, "Picture panels");
    auto* tiled = Place<TkvoImagePanel>(this, 288, 160, 120, 60);
    // Draws straight into the panel's own picture, so no bitmap has to be kept here.
    Stripes(tiled->Picture()->Bitmap(), MakeColor(214, 226, 236), MakeColor(196, 212, 226));
    tiled->SetDrawStyle(kvoTile);
    tiled->SetCaption("Tiled");
    auto* stretched = Place<TkvoImagePanel>(this, 416, 160, 128, 60);
    Landscape(stretched->Picture()->Bitmap());
    stretched->SetDrawStyle(kvoStretch);
    stretched->SetCaption("Stretched");
    auto* ground = Place<TkvoImagePanel>(this, 288, 228, 256, 62);
    Stripes(ground->Picture()->Bitmap(), MakeColor(250, 232, 200), MakeColor(240, 214, 170));
    ground->SetDrawStyle(kvoTile);
    auto* clear = Place<TkvoImagePanel>(ground, 8, 8, 120, 46);
    Badge(clear->Picture()->Bitmap(), 46, MakeColor(120, 60, 160), clFuchsia);
    // Must be the ground colour given to Badge: the corners around the disc then let the stripes
    // of the panel below show.
    clear->Picture()->Bitmap()->SetTransparentColor(clFuchsia);
    clear->SetTransparent(true);
    clear->SetCaption("See-through");
    clear->SetAlignment(taRightJustify);
    auto* onPanel = Place<TkvoButton>(ground, 140, 16, 100, 27);
    onPanel->SetCaption("On a picture");

    // The status bar of a sizeable window.
    auto* status = new TkvoStatusBar(this);
    status->SetParent(this);
    for (auto [text, width] : {std::pair{"Ready", 220}, {"3 download(s)", 160}, {"", 50}}) {
        TStatusPanel* p = status->Panels()->Add();
        p->SetText(text);
        p->SetWidth(width);
    }

    // The form's controls take the look; the group box passes it on to its own.
    ContainerApplyUIStyle(this, Style, theme);
    // The panel and the button lying on this picture panel get the style through a call of their
    // own. A further container with skinned controls on it needs the same thought, and controls
    // must be placed before these calls to be reached.
    ContainerApplyUIStyle(ground, Style, theme);

    // The states the picture shows once the window is up.
    hover->ShowHover();
    pressed->ShowPressed();
    upHot->ShowHover();
    downPressed->ShowPressed();
    // Comes after the simulated presses, so whatever those do to the focus, it ends on this
    // button.
    SetActiveControl(focused);
}

} // namespace skingallery
