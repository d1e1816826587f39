/*
 * Answers skin lookups by number from two sources: a constant table for the five built-in styles,
 * and a skin file loaded at run time. The table getters go through GetBuiltInThemeEntry, which
 * checks style and entry and reports the entry's kind; the typed getters turn a wrong kind into a
 * neutral value. A picture takes two more steps, from the entry's value to a resource name and
 * from there to the loaded bitmap. TkvoFileThemeMgr holds at most one reader and turns a number
 * into a key name before asking it, so its answers depend on an earlier successful load, while the
 * table needs no setup.
 */
#include "skin/kvothemes.h"

#include "platform/core/paths.h"
#include "platform/vcl/forms.h"
#include "skin/kvo2define.h"
#include "skin/kvo2skinreader.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <array>
#include <exception>

using namespace vcl;

namespace skin {

namespace {

constexpr int I = kvoKindInteger;
constexpr int C = kvoKindColor;
constexpr int B = kvoKindBitmap;
constexpr int F = kvoKindFlag;

// The kind of each entry, the same in every style.
// clang-format off
constexpr std::array<int, BuiltInThemeEntries> kKinds = {
    B, F, B, B, B, F, I, I,  // 1-8
    I, B, B, B, I, I, C, C,  // 9-16
    I, C, C, C, C, C, C, B,  // 17-24
    C, C, C, B, B, B, C, B,  // 25-32
    B, B, C, C, C, B, B, B,  // 33-40
    B, B, B, C, B, B, I, C,  // 41-48
};
// clang-format on

// Bitmap entries name their resource by an element: STYLE_element, or a name of its own.
enum : int32_t {
    // These values index kElements, so the two lists must keep the same order and length. A new
    // element goes into both at the same place.
    eButton,
    eCheckBox,
    eRadioButton,
    eTitleBtn,
    eTitleLeft,
    eTitleClient,
    eTitleRight,
    eProgressBar,
    eTrackBarBar,
    eTrackBarSlider,
    eTrackBarSliderV,
    eScrollBarButton,
    eScrollBarTrack,
    eCheckList,
    eMacScrollButton,
    eXPScrollButton,
    eMoreScrollButton,
    eTab,
    eTabLine,
    eSideChannelHandle,
    eSideChannelBar,
    eEmpty,
};

// The null slots hold the places of elements with a name of their own or with none.
// GetBuiltInThemeBitmapName must catch those in its switch, because joining a null pointer to a
// std::string is undefined.
constexpr const char* kElements[] = {
    "_BUTTON",
    "_CHECKBOX",
    "_RADIOBUTTON",
    "_TITLEBTN",
    "_TITLE_LEFT",
    "_TITLE_CLIENT",
    "_TITLE_RIGHT",
    "_PROGRESSBAR",
    "_TRACKBAR_BAR",
    "_TRACKBAR_SLIDER",
    "_TRACKBAR_SLIDER_V",
    "_SCROLLBAR_BUTTON",
    "_SCROLLBAR_TRACK",
    "_CHECKLIST",
    nullptr,
    nullptr,
    nullptr,
    "_TAB",
    "_TAB_LINE",
    "_SIDECHENNEL_HANDLE",
    "_SIDECHENNEL_BAR",
    nullptr,
};

// Indexed by RowOf, so MacOS is 0 and BlueGlass is 4, in the same order as the rows of kValues.
constexpr const char* kPrefixes[] = {"MACOS", "WINXP", "DEEPBLUE", "PROTEIN", "BLUEGLASS"};

using Row = std::array<int32_t, BuiltInThemeEntries>;

// One row per built-in style, MacOS to BlueGlass. Colours are written blue first.
// clang-format off
constexpr std::array<Row, 5> kValues = {{
    // MacOS
    {eButton, 1, eCheckBox, eRadioButton, eTitleBtn, 0, 3, -2,                               // 1-8
     4, eTitleLeft, eTitleClient, eTitleRight, 130, 0, 0xE7E7E7, 0x7F7F7F,                  // 9-16
     1, 0xC47339, 0xC47339, 0xFFFFFF, 0x000000, 0x000000, 0x000000, eProgressBar,           // 17-24
     0x7F7F7F, 0xE7E7E7, 0x000000, eTrackBarBar, eTrackBarSlider, eTrackBarSliderV,         // 25-30
     0xC9C9C9, eScrollBarButton,                                                            // 31-32
     eScrollBarTrack, eCheckList, 0x474747, 0xEFEFEF, 0xD8D8D8, eMacScrollButton, eTab,     // 33-39
     eTabLine, eSideChannelHandle, eSideChannelBar, eEmpty, 0x000000, eEmpty, eEmpty, 0,    // 40-47
     0xE7E7E7},                                                                             // 48
    // WinXP
    {eButton, 0, eCheckBox, eRadioButton, eTitleBtn, 0, 2, -2,
     5, eTitleLeft, eTitleClient, eTitleRight, 150, 13, 0xDEEBEF, 0xC82C00,
     3, 0xC66931, 0xEFD3C6, 0x000000, 0xFFFFFF, 0x000000, 0xCED3D6, eProgressBar,
     0x686868, 0xDEEBEF, 0xCF4602, eTrackBarBar, eTrackBarSlider, eTrackBarSliderV,
     0xF9F9F9, eScrollBarButton,
     eScrollBarTrack, eCheckList, 0xC66931, 0xEFD3C6, 0xE1AC93, eXPScrollButton, eTab,
     eTabLine, eSideChannelHandle, eSideChannelBar, eEmpty, 0xFFFFFF, eEmpty, eEmpty, 0,
     0xDEEBEF},
    // DeepBlue
    {eButton, 0, eCheckBox, eRadioButton, eTitleBtn, 0, 0, 0,
     2, eTitleLeft, eTitleClient, eTitleRight, 130, 0, 0xE8E8E8, 0x000000,
     1, 0xA04A44, 0xA04A44, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xCED3D6, eProgressBar,
     0x000000, 0xE8E8E8, 0x000000, eTrackBarBar, eTrackBarSlider, eTrackBarSliderV,
     0xF5F5F5, eScrollBarButton,
     eScrollBarTrack, eCheckList, 0x474747, 0xEFEFEF, 0xD8D8D8, eMoreScrollButton, eTab,
     eTabLine, eSideChannelHandle, eSideChannelBar, eEmpty, 0xFFFFFF, eEmpty, eEmpty, 0,
     0xE8E8E8},
    // Protein
    {eButton, 0, eCheckBox, eRadioButton, eTitleBtn, 1, 0, 0,
     2, eTitleLeft, eTitleClient, eTitleRight, 130, 0, 0xFBFBFB, 0x000000,
     1, 0xC4302D, 0xC4302D, 0xFFFFFF, 0xFFFFFF, 0x000000, 0xCED3D6, eProgressBar,
     0x000000, 0xFBFBFB, 0x000000, eTrackBarBar, eTrackBarSlider, eTrackBarSliderV,
     0xF5F5F5, eScrollBarButton,
     eScrollBarTrack, eCheckList, 0x474747, 0xEFEFEF, 0xD8D8D8, eMoreScrollButton, eTab,
     eTabLine, eSideChannelHandle, eSideChannelBar, eEmpty, 0xFFFFFF, eEmpty, eEmpty, 0,
     0xFBFBFB},
    // BlueGlass
    {eButton, 1, eCheckBox, eRadioButton, eTitleBtn, 1, 4, -3,
     6, eTitleLeft, eTitleClient, eTitleRight, 270, 11, 0xE7E7E7, 0x000000,
     1, 0xEC5E5E, 0xEC5E5E, 0xFFFFFF, 0xE7E7E7, 0x000000, 0xCED3D6, eProgressBar,
     0x000000, 0xE7E7E7, 0x000000, eTrackBarBar, eTrackBarSlider, eTrackBarSliderV,
     0xF4F4F4, eScrollBarButton,
     eScrollBarTrack, eCheckList, 0x474747, 0xEFEFEF, 0xD8D8D8, eMoreScrollButton, eTab,
     eTabLine, eSideChannelHandle, eSideChannelBar, eEmpty, 0xFFFFFF, eEmpty, eEmpty, 0,
     0xE7E7E7},
}};
// clang-format on

// Every row is whole: its last entry repeats its face colour (a short row would end in zeros).
static_assert(kKinds[47] == C);
// Compares entry 48 with entry 15, for MacOS 0xE7E7E7 with 0xE7E7E7. A value dropped from a row
// moves the rest one place left and leaves 0 at the end, which stops the build here.
static_assert(kValues[0][47] == kValues[0][14] && kValues[1][47] == kValues[1][14] &&
              kValues[2][47] == kValues[2][14] && kValues[3][47] == kValues[3][14] &&
              kValues[4][47] == kValues[4][14]);

// Style 1..5 as an index into the rows, or -1.
int RowOf(int Style) {
    // The unsigned cast gives a negative style a remainder in 0..127: -1 becomes 127 and is
    // refused. 130 becomes 2, which is WinXP and so row 1; FromThemeFile is 0 and has no row.
    const int s = static_cast<int>(static_cast<unsigned>(Style) % 128u);
    return s >= MacOS && s <= BlueGlass ? s - MacOS : -1;
}

// Entries count from 1 and, unlike styles, are not reduced modulo 128: 0 and 49 are refused.
bool ValidEntry(int Entry) {
    return Entry >= 1 && Entry <= BuiltInThemeEntries;
}

} // namespace

// The one place that indexes kKinds and kValues, so the range checks here protect the other
// getters. Kind is written on both paths, and a caller may pass it uninitialised.
int32_t GetBuiltInThemeEntry(int Style, int Entry, int& Kind) {
    const int row = RowOf(Style);
    if (row < 0 || !ValidEntry(Entry)) {
        Kind = 0;
        return -1;
    }
    Kind = kKinds[Entry - 1];
    return kValues[row][Entry - 1];
}

TColor GetBuiltInThemeColor(int Style, int Entry) {
    int kind = 0;
    const int32_t v = GetBuiltInThemeEntry(Style, Entry, kind);
    // 0 is also black, so a caller cannot tell a black entry from one of another kind.
    return kind == kvoKindColor ? v : 0;
}

int32_t GetBuiltInThemeInt(int Style, int Entry) {
    int kind = 0;
    const int32_t v = GetBuiltInThemeEntry(Style, Entry, kind);
    // A refused lookup reports kind 0, which equals kvoKindInteger, and so passes this test. It
    // still gives -1, because that is the value GetBuiltInThemeEntry returned with it.
    return kind == kvoKindInteger ? v : -1;
}

bool GetBuiltInThemeBool(int Style, int Entry) {
    int kind = 0;
    const int32_t v = GetBuiltInThemeEntry(Style, Entry, kind);
    return kind == kvoKindFlag && v != 0;
}

// Joins the style's prefix to the element's suffix: WinXP with entry 1 holds eButton, which gives
// WINXP_BUTTON. The scroll button names stand whole, since one of them serves DeepBlue, Protein
// and BlueGlass alike.
std::string GetBuiltInThemeBitmapName(int Style, int Entry) {
    int kind = 0;
    const int32_t v = GetBuiltInThemeEntry(Style, Entry, kind);
    if (kind != kvoKindBitmap)
        return {};
    switch (v) {
    case eMacScrollButton:
        return "MACOS_SCROLLBUTTON";
    case eXPScrollButton:
        return "WINXP_SCROLLBUTTON";
    case eMoreScrollButton:
        return "MORE_SCROLLBUTTON";
    case eEmpty:
        return {};
    default:
        // RowOf cannot give -1 here: a refused style has kind 0 and has returned above.
        return std::string(kPrefixes[RowOf(Style)]) + kElements[v];
    }
}

void GetBuiltInThemeBitmap(int Style, int Entry, TBitmap* Bitmap) {
    int kind = 0;
    GetBuiltInThemeEntry(Style, Entry, kind);
    if (!Bitmap || kind != kvoKindBitmap)
        return;
    // The entry was looked up above for its kind alone; the name function looks it up again for
    // the value.
    Bitmap->LoadFromResourceName(GetBuiltInThemeBitmapName(Style, Entry));
}

void GetBuiltInThemeBitmapCell(int Style, int Entry, TBitmap* Graphic, int CellIndex,
                               int CellCount) {
    if (!Graphic)
        return;
    if (CellCount == 0) {
        GetBuiltInThemeBitmap(Style, Entry, Graphic);
        return;
    }
    // The whole strip is loaded into a temporary, so that Graphic receives one cell and not the
    // strip.
    TBitmap strip;
    GetBuiltInThemeBitmap(Style, Entry, &strip);
    GetBitmapCell(&strip, Graphic, CellIndex, CellCount);
}

// Walks the form's direct controls in their order and stops at the first that has the class name
// TkvoForm and also the style interface. One with the name but without the interface is passed
// over and the search goes on.
TkvoUIStyle GetFormUIStyle(TComponent* Owner) {
    auto* form = dynamic_cast<TCustomForm*>(Owner);
    if (!form)
        return DeepBlue;
    for (int i = 0; i < form->ControlCount(); ++i) {
        TControl* c = form->Controls(i);
        if (ClassNameOf(c) != "TkvoForm")
            continue;
        if (auto* styled = dynamic_cast<IkvoUIStyleProperty*>(c))
            return styled->UIStyle();
    }
    return DeepBlue;
}

int HeldSkinMeasure(int64_t Value, int Room) {
    // Both limits apply: a Room of 1080 holds 9000 to 1080, and a Room of 0 holds it to 8192. A
    // negative Value becomes 0. Value is 64 bits wide so that callers can add up measures before
    // they are held.
    const int most = Room > 0 ? std::min(Room, MaxSkinMeasure) : MaxSkinMeasure;
    return static_cast<int>(std::clamp<int64_t>(Value, 0, most));
}

// ---------------------------------------------------------------------------------------------

namespace {

// The key's name for a number of a family, or an empty view when the number lies outside it.
std::string_view KeyOf(int Base, int Count, int Number) {
    // A negative number wraps as a style does, -1 to 127, so n is at least 0 and needs no lower
    // test.
    const int n = static_cast<int>(static_cast<unsigned>(Number) % 128u);
    // The families are runs within the one Skin2Keys array. Without the test against Count a
    // number too large would read a key of another family.
    return n < Count ? Skin2Keys[Base + n] : std::string_view();
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// Tsk2SkinFileReader, and a unique_ptr needs the complete type to delete it.
TkvoFileThemeMgr::TkvoFileThemeMgr() = default;
TkvoFileThemeMgr::~TkvoFileThemeMgr() = default;

bool TkvoFileThemeMgr::LoadFromFile(const std::string& FileName, const std::string& Password) {
    if (!sys::FileExists(FileName))
        return false;
    // The old skin is released before the new one is read, so bitmaps obtained from GetBitmap must
    // not be kept across a load.
    FReader.reset();
    try {
        FReader = std::make_unique<Tsk2SkinFileReader>(FileName, Password);
    } catch (const std::exception&) {
        // A skin that cannot be read is silently not a skin.
        FReader.reset();
        return false;
    }
    // A reader can be built without an exception and still hold no skin. Dropping it keeps the
    // rule that a non-null FReader means a loaded skin, on which HasReader and the getters rely.
    if (!FReader->SkinLoaded())
        FReader.reset();
    return FReader != nullptr;
}

bool TkvoFileThemeMgr::LoadFromStream(TStream* Stream, const std::string& Password) {
    FReader.reset();
    try {
        // Read into a local first: FReader receives the reader only after SkinLoaded has confirmed
        // it, so a partly read skin is not left in place.
        auto reader = std::make_unique<Tsk2SkinFileReader>();
        reader->LoadFromStream(Stream, Password);
        if (reader->SkinLoaded())
            FReader = std::move(reader);
    } catch (const std::exception&) {
        FReader.reset();
    }
    return FReader != nullptr;
}

TColor TkvoFileThemeMgr::GetColor(int Number) const {
    if (!FReader)
        return 0;
    const std::string_view key = KeyOf(SKIN2_COLOR_BASE, SKIN2_COLOR_COUNT, Number);
    // Colours are passed on unclamped, unlike the integers, because a value such as 0xFFFFFF is
    // far beyond MaxSkinMeasure.
    return key.empty() ? -1 : FReader->GetInteger(key);
}

int32_t TkvoFileThemeMgr::GetInt(int Number) const {
    if (!FReader)
        return 0;
    const std::string_view key = KeyOf(SKIN2_INT_BASE, SKIN2_INT_COUNT, Number);
    // A stored 100000 comes out as 8192 and -100000 as -8192. The -1 of an absent key lies inside
    // the range and passes unchanged.
    return key.empty() ? -1 : std::clamp(FReader->GetInteger(key), -MaxSkinMeasure, MaxSkinMeasure);
}

bool TkvoFileThemeMgr::GetBool(int Number) const {
    if (!FReader)
        return false;
    const std::string_view key = KeyOf(SKIN2_FLAG_BASE, SKIN2_FLAG_COUNT, Number);
    return !key.empty() && FReader->GetBoolean(key);
}

TBitmap* TkvoFileThemeMgr::GetBitmap(int Number) const {
    if (!FReader)
        return nullptr;
    const std::string_view key = KeyOf(SKIN2_BITMAP_BASE, SKIN2_BITMAP_COUNT, Number);
    // The pointer is borrowed from the reader and ends with it, at the next load or with this
    // manager.
    return key.empty() ? nullptr : FReader->GetBitmap(key);
}

} // namespace skin
