#pragma once
// Styles and the built-in theme table. Every skinned control takes its pictures, colours and a
// few measures from one of five styles built into the program, or from a loaded skin file; this
// unit holds the style type, the table of the built-in styles with its getters, the first style
// of a new control, and the key mapper through which a skin component answers by number.
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace skin {

enum TkvoUIStyle : uint8_t { FromThemeFile, MacOS, WinXP, DeepBlue, Protein, BlueGlass };

class TkvoFileTheme;
class Tsk2SkinFileReader;

// What the skinned controls publish as "UIStyle" and "FileTheme". The style and skin walks reach
// controls through these by property name (HasPublishedProperty), not by their classes.
class IkvoUIStyleProperty {
public:
    virtual TkvoUIStyle UIStyle() const = 0;
    virtual void SetUIStyle(TkvoUIStyle Value) = 0;

protected:
    ~IkvoUIStyleProperty() = default;
};

class IkvoFileThemeProperty {
public:
    virtual TkvoFileTheme* FileTheme() const = 0;
    virtual void SetFileTheme(TkvoFileTheme* Value) = 0;

protected:
    ~IkvoFileThemeProperty() = default;
};

// Kinds of the table's entries.
inline constexpr int kvoKindInteger = 0;
inline constexpr int kvoKindColor = 1;
inline constexpr int kvoKindBitmap = 2;
inline constexpr int kvoKindFlag = 3;
inline constexpr int BuiltInThemeEntries = 48;

// The entry's 32-bit value for the style (taken modulo 128) and its kind. For a style outside
// MacOS..BlueGlass, FromThemeFile included: -1 with kind 0. A bitmap entry's value numbers its
// resource name; GetBuiltInThemeBitmapName gives the name. Entry is 1..48.
int32_t GetBuiltInThemeEntry(int Style, int Entry, int& Kind);
// The value when the entry is of that kind; else 0 (colour), -1 (integer), false (flag).
vcl::TColor GetBuiltInThemeColor(int Style, int Entry);
int32_t GetBuiltInThemeInt(int Style, int Entry);
bool GetBuiltInThemeBool(int Style, int Entry);
// The resource name of a bitmap entry ("" for any other entry or style).
std::string GetBuiltInThemeBitmapName(int Style, int Entry);
// Loads the bitmap entry's resource into Bitmap; a null Bitmap or another kind of entry leaves
// it unchanged. A missing resource raises EResNotFound.
void GetBuiltInThemeBitmap(int Style, int Entry, vcl::TBitmap* Bitmap);
// Cell CellIndex of CellCount of the bitmap entry into Graphic (the whole bitmap for a count of
// 0); nothing when Graphic is null.
void GetBuiltInThemeBitmapCell(int Style, int Entry, vcl::TBitmap* Graphic, int CellIndex,
                               int CellCount);

// The first style of a control owned by Owner: the style of the first skinned form frame among
// the owner form's controls; DeepBlue without one, or when Owner is not a form.
TkvoUIStyle GetFormUIStyle(vcl::TComponent* Owner);

// The largest measure a skin's integer or picture may give (a position, an offset, a band of
// rows, a border's width), either way: more than a screen holds, and far from where sums of
// measures overflow. A skin's integers are clamped to it before any control uses them.
inline constexpr int MaxSkinMeasure = 8192;

// A measure taken from a skin's pictures (a frame's border, the title's height, a control's part
// or the size it takes from its picture, what such pieces add up to): held to 0..MaxSkinMeasure
// and to Room, the extent that must hold it (the work area's, a control's own; none when 0 or
// less), before anything is made for it.
int HeldSkinMeasure(int64_t Value, int Room);

// Maps the skin keys' numbers to their names and asks the loaded skin file. Numbers are taken
// modulo 128; a number outside its family answers as an absent key.
class TkvoFileThemeMgr {
public:
    TkvoFileThemeMgr();
    ~TkvoFileThemeMgr();
    TkvoFileThemeMgr(const TkvoFileThemeMgr&) = delete;
    TkvoFileThemeMgr& operator=(const TkvoFileThemeMgr&) = delete;

    // False, keeping the current skin, when the file does not exist. Otherwise the current skin
    // goes, and the file's takes its place when it loads; a file that cannot be read leaves none.
    bool LoadFromFile(const std::string& FileName, const std::string& Password);
    // The same for a skin file in a stream, from its position to its end (an embedded skin).
    bool LoadFromStream(vcl::TStream* Stream, const std::string& Password);

    // -1 for a key the skin lacks; 0 without a skin. An integer is within +-MaxSkinMeasure.
    vcl::TColor GetColor(int Number) const;
    int32_t GetInt(int Number) const;
    // False for a key the skin lacks or without a skin.
    bool GetBool(int Number) const;
    // Owned by the skin; null for a key it lacks or without a skin.
    vcl::TBitmap* GetBitmap(int Number) const;
    bool HasReader() const { return FReader != nullptr; }

private:
    std::unique_ptr<Tsk2SkinFileReader> FReader;
};

} // namespace skin
