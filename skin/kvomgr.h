#pragma once
// Skin-file components: TkvoFileTheme loads a skin file named by a path, TkvoBuiltInFileTheme
// carries one inside the form ("SkinData"). Controls reference such a component through their
// FileTheme and, when their style is FromThemeFile and the component is ready, ask it for
// colours, integers, flags and bitmaps by number (the keys of kvo2define.h).
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/streams.h"
#include "skin/kvothemes.h"

#include <climits>
#include <string>

namespace skin {

// The one style decision of every skinned control: true (EffectiveStyle FromThemeFile) when
// Style is FromThemeFile and Theme is a ready skin; otherwise false with EffectiveStyle Style,
// or DeepBlue in place of a FromThemeFile that has no ready skin.
bool CanUseFileTheme(TkvoFileTheme* Theme, TkvoUIStyle Style, TkvoUIStyle& EffectiveStyle);

// A control's reference to its skin component, never owning it: Set stores Value in Field and
// asks to hear of its removal; Removed clears Field and answers true when the component removed
// (a Notification with opRemove) is the one referenced.
void SetFileThemeReference(vcl::TComponent* Control, TkvoFileTheme*& Field, TkvoFileTheme* Value);
bool FileThemeRemoved(vcl::TComponent* AComponent, vcl::TOperation Operation,
                      TkvoFileTheme*& Field);

class TkvoFileTheme : public vcl::TComponent {
public:
    explicit TkvoFileTheme(vcl::TComponent* AOwner);
    ~TkvoFileTheme() override;

    // The full path of the loaded skin file.
    virtual const std::string& ThemeFile() const { return FThemeFile; }
    // Finds the file (as given, else by its name in the program's folder) and loads it; a file
    // that is not found changes nothing. Controls of the owner form that use this component
    // take the new skin at once.
    virtual void SetThemeFile(const std::string& Value);
    // True while a skin is loaded. Writing it does nothing.
    bool Ready() const { return FReady; }
    void SetReady(bool) {}
    bool IsReady() const { return FReady; }
    const std::string& Password() const { return FPassword; }
    // A password that is not empty reloads the current file with it.
    void SetPassword(const std::string& Value);

    // A key the skin lacks: -1, false, no bitmap (owned by the skin; callers copy it).
    vcl::TColor GetColor(int Number) const { return FMgr.GetColor(Number); }
    int32_t GetInt(int Number) const { return FMgr.GetInt(Number); }
    bool GetBool(int Number) const { return FMgr.GetBool(Number); }
    vcl::TBitmap* GetBitmap(int Number) const { return FMgr.GetBitmap(Number); }
    // Cell CellIndex of CellCount of the skin bitmap into Graphic, or with a 0 index or count
    // the whole bitmap; only its top-left MaxWidth x MaxHeight when given (GetBitmapCell of
    // kvopublic). A bitmap the skin lacks empties Graphic.
    void GetBitmapCell(int Number, vcl::TBitmap* Graphic, int CellIndex, int CellCount,
                       int MaxWidth = INT_MAX, int MaxHeight = INT_MAX) const;

protected:
    // Loads the skin from a stream (its position to its end) in place of a file (the path stays
    // as it is).
    void LoadSkinData(vcl::TStream* Stream);

private:
    // Runs a load, then lets the owner form's controls that use this component take the skin.
    template <class LoadFn>
    void Apply(LoadFn Load);

    TkvoFileThemeMgr FMgr;
    std::string FThemeFile;
    bool FReady = false;
    std::string FPassword;
    // Whether a skin was loaded (or tried) before: a skinned frame measures itself again when a
    // later skin replaces one.
    bool FLoadedBefore = false;
};

// A skin file kept in the form itself. Forms are built in code here: the form hands its skin's
// bytes (a resource of the program) to ReadSkinData, which reads them where they lie.
class TkvoBuiltInFileTheme : public TkvoFileTheme {
public:
    using TkvoFileTheme::TkvoFileTheme;

    // The skin file's path as the form's designer gave it; the inherited field holds the file
    // actually loaded.
    const std::string& ThemeFile() const override { return FDesignThemeFile; }
    void SetThemeFile(const std::string& Value) override;

    // The form's "SkinData": the whole skin file, read from the stream's position to its end.
    void ReadSkinData(vcl::TStream* Stream);

private:
    std::string FDesignThemeFile;
};

} // namespace skin
