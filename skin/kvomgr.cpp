/*
 * Loads skins and passes them on to the controls that refer to them. A file, a stream or a new
 * password all end in Apply, which runs the load, records whether it worked and then has the owner
 * form's controls take the skin again. The free functions at the top are the controls' side: they
 * choose between skin and built-in style and keep the reference from outliving the component.
 */
#include "skin/kvomgr.h"

#include "platform/core/paths.h"
#include "platform/vcl/forms.h"
#include "platform/win/windowpos.h"
#include "skin/kvo2skinreader.h"
#include "skin/kvopublic.h"

using namespace vcl;

namespace skin {

// EffectiveStyle is written on every path, so callers can use it whatever the answer.
// FromThemeFile with a null or unready Theme gives false and DeepBlue.
bool CanUseFileTheme(TkvoFileTheme* Theme, TkvoUIStyle Style, TkvoUIStyle& EffectiveStyle) {
    EffectiveStyle = Style;
    if (Style != FromThemeFile)
        return false;
    if (Theme && Theme->Ready())
        return true;
    EffectiveStyle = DeepBlue;
    return false;
}

void SetFileThemeReference(TComponent* Control, TkvoFileTheme*& Field, TkvoFileTheme* Value) {
    if (Field == Value)
        return;
    // The old component is told to forget the control before the new one is asked to notify it; a
    // null Value only does the first half.
    if (Field)
        Field->RemoveFreeNotification(Control);
    Field = Value;
    if (Value)
        Value->FreeNotification(Control);
}

// Compares pointers only and does not call into the component, which is on its way out.
bool FileThemeRemoved(TComponent* AComponent, TOperation Operation, TkvoFileTheme*& Field) {
    if (Operation != opRemove || !Field || AComponent != Field)
        return false;
    Field = nullptr;
    return true;
}

TkvoFileTheme::TkvoFileTheme(TComponent* AOwner) : TComponent(AOwner) {}

TkvoFileTheme::~TkvoFileTheme() {
    // The controls hear of the removal while this object is whole.
    ReleaseReferences();
}

template <class LoadFn>
void TkvoFileTheme::Apply(LoadFn Load) {
    // Noted before the load, so a first attempt that fails still makes the next one count as a
    // replacement.
    const bool replacing = FLoadedBefore;
    FLoadedBefore = true;
    FReady = Load();
    auto* form = dynamic_cast<TCustomForm*>(Owner());
    if (!FReady || !form)
        return;
    bool framed = false;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        auto* themed = dynamic_cast<IkvoFileThemeProperty*>(c);
        if (!themed || themed->FileTheme() != this)
            continue;
        const std::string name = ClassNameOf(c);
        if (name == "TkvoForm")
            framed = true;
        if (name.rfind("Tkvo", 0) == 0 && HasPublishedProperty(c, "FileTheme")) {
            // Going through null makes the second call a real change; a setter that skips an equal
            // reference, as SetFileThemeReference does, would otherwise miss the new skin.
            themed->SetFileTheme(nullptr);
            themed->SetFileTheme(this);
        }
    }
    // A new skin may bring other borders: the frame measures itself again.
    if (framed && replacing && form->HandleAllocated())
        win::SetWindowPos(form->Handle(), nullptr, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER |
                              win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED);
}

void TkvoFileTheme::SetThemeFile(const std::string& Value) {
    // The file as named, else by its name in the program's folder. (The system's Windows and
    // system folders have no counterpart here.)
    std::string path = Value;
    if (path.empty() || !sys::FileExists(path)) {
        // A missing "skins/blue.dat" is looked for as "blue.dat" beside the program. An empty name
        // returns here and keeps the current skin.
        path = sys::IncludeTrailingPathDelimiter(sys::GetProgramFolder()) +
               sys::ExtractFileName(Value);
        if (sys::ExtractFileName(Value).empty() || !sys::FileExists(path))
            return;
    }
    // The path is kept even if the load fails, which lets SetPassword try the same file again.
    FThemeFile = path;
    Apply([&] { return FMgr.LoadFromFile(path, FPassword); });
}

void TkvoFileTheme::SetPassword(const std::string& Value) {
    FPassword = Value;
    // The qualified call goes past the override in TkvoBuiltInFileTheme, so its design path is not
    // overwritten by the path of the loaded file.
    if (!Value.empty())
        TkvoFileTheme::SetThemeFile(FThemeFile);
}

void TkvoFileTheme::LoadSkinData(TStream* Stream) {
    Apply([&] { return FMgr.LoadFromStream(Stream, FPassword); });
}

void TkvoFileTheme::GetBitmapCell(int Number, TBitmap* Graphic, int CellIndex, int CellCount,
                                  int MaxWidth, int MaxHeight) const {
    if (!Graphic)
        return;
    TBitmap* source = GetBitmap(Number);
    // Cells count from 1. Index 0 with a MaxWidth of 16 becomes cell 1 of 1, the whole picture cut
    // to 16 pixels wide.
    if (CellIndex != 0 && CellCount != 0)
        skin::GetBitmapCell(source, Graphic, CellIndex, CellCount, MaxWidth, MaxHeight);
    else if (MaxWidth != INT_MAX || MaxHeight != INT_MAX)
        skin::GetBitmapCell(source, Graphic, 1, 1, MaxWidth, MaxHeight);
    else
        Graphic->Assign(source);
}

void TkvoBuiltInFileTheme::SetThemeFile(const std::string& Value) {
    FDesignThemeFile = Value;
    TkvoFileTheme::SetThemeFile(Value);
}

void TkvoBuiltInFileTheme::ReadSkinData(TStream* Stream) {
    // Read where it lies: no temporary copy of the skin is ever written, nor one made in memory.
    LoadSkinData(Stream);
}

} // namespace skin
