#pragma once
// The base of the skinned tabbed containers: a strip of tabs along the top or bottom edge and a
// framed page area beside it, into which aligned children are fitted. The strip is a child panel
// of its own (TkvoTabControlTopPanel) that draws the tabs from skin pictures, scrolls them
// sideways when they do not fit, hit-tests clicks and keeps the selected tab. A strip holds at
// most 64 tabs.
#include "platform/controls/extctrls.h"
#include "platform/controls/tabs.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stringlist.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <array>
#include <functional>
#include <memory>

namespace skin {

enum TkvoTabPosition { kvoTop, kvoBottom };

using TTabActiveNotify = std::function<void(vcl::TObject* Sender, int TabIndex)>;

inline constexpr int kvoMaxTabs = 64;

class TkvoTabControlTopPanel;

class TkvoTab : public vcl::TCustomPanel, public IkvoUIStyleProperty, public IkvoFileThemeProperty {
public:
    ~TkvoTab() override;

    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    // The strip's x of the first tab.
    int LeftMargin() const;
    void SetLeftMargin(int Value);
    // The page area's frame and the strip's edge lines.
    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value);
    TkvoTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TkvoTabPosition Value);
    // Referenced, not owned.
    vcl::TImageList* Images() const { return FImages; }
    void SetImages(vcl::TImageList* Value);
    // A focus rectangle on the selected tab while the strip has the focus.
    bool PageDrawFocused() const { return FPageDrawFocused; }
    void SetPageDrawFocused(bool Value);
    TkvoTabControlTopPanel* TabPanel() const { return FTabPanel; }

    // Raised when a tab becomes selected, then OnChange.
    TTabActiveNotify OnTabActive;
    vcl::TNotifyEvent OnChange;
    // Asked before a mouse click selects another tab.
    vcl::TTabChangingEvent OnChanging;

    virtual int GetTabImageIndex(int TabIndex) = 0;
    virtual void SetTabIndex(int Index);
    // Called by the strip whenever its selection changes.
    virtual void TabActive(int TabIndex);

    void Dispatch(vcl::TMessage& Message) override;

protected:
    explicit TkvoTab(vcl::TComponent* AOwner);
    // The rest of the construction, once the derived class can make the strip: derived
    // constructors call it first.
    void InitTab();
    virtual TkvoTabControlTopPanel* CreateTabPanel() = 0;
    virtual void BorderColorChanged() {}
    // Style and skin file to every child control that takes both.
    virtual void UpdateUIStyle(TkvoUIStyle Style, TkvoFileTheme* Theme);

    void Paint() override;
    void Resize() override;
    void AdjustClientRect(vcl::TRect& Rect) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void PlaceTabPanel();

private:
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    vcl::TColor FBorderColor = vcl::clBlack;
    TkvoTabPosition FTabPosition = kvoTop;
    vcl::TImageList* FImages = nullptr;
    bool FPageDrawFocused = true;
    TkvoTabControlTopPanel* FTabPanel = nullptr;
};

class TkvoTabControlTopPanel : public vcl::TCustomPanel,
                               public IkvoUIStyleProperty,
                               public IkvoFileThemeProperty {
public:
    TkvoTabControlTopPanel(vcl::TComponent* AOwner, TkvoTab* TabControl);
    ~TkvoTabControlTopPanel() override;

    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    // Loads the tab pictures of the style.
    void SetUIStyle(TkvoUIStyle Value) override;
    // The captions, one per tab; any change repaints.
    vcl::TStrings* Tabs() const { return FTabs.get(); }
    void SetTabs(vcl::TStrings* Value);
    int TabIndex() const { return FTabIndex; }
    void SetTabIndex(int Value);
    int LeftMargin() const { return FLeftMargin; }
    void SetLeftMargin(int Value);
    TkvoTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TkvoTabPosition Value);

    // Whether a tab shows (a page's TabVisible).
    bool TabShown(int Index) const;
    void SetTabShown(int Index, bool Value);
    // The width the last paint gave the tab (0: hidden, -1: not painted).
    int TabWidth(int Index) const;
    // How many shown tabs are scrolled out to the left.
    int FirstShown() const { return FFirstShown; }
    // Whether the tabs did not fit at the last paint.
    bool Overflow() const { return FOverflow; }
    // Where the scroll buttons stand (they show only while tabs overflow or are scrolled).
    vcl::TRect LeftButtonRect() const;
    vcl::TRect RightButtonRect() const;
    int ActiveTabHeight() const { return FActiveTabHeight; }
    // The height the tab and line pictures ask for, held as a skin's measures are; the strip
    // takes it as far as its tab control's height allows.
    int StripHeight() const { return FStripHeight; }
    TkvoTab* TabControl() const { return FTabControl; }

    void Dispatch(vcl::TMessage& Message) override;

protected:
    void Paint() override;
    void Resize() override;
    void KeyDown(win::WORD& Key, vcl::TShiftState Shift) override;
    void DblClick() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    // The tabs drawn from the first shown one; the last one drawn whole.
    int DrawTabs(vcl::TCanvas* Canvas);
    void DrawScrollButtons(vcl::TCanvas* Canvas);
    void DrawBackground(vcl::TCanvas* Canvas);
    // Hidden tabs before the first shown one that is not scrolled out.
    int HiddenTabsBefore() const;
    int TabCount() const;
    void KeepInPlace();

    std::unique_ptr<vcl::TStringList> FTabs;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    int FTabIndex = 0;
    int FLeftMargin = 10;
    std::array<int, kvoMaxTabs> FTabWidths;
    int FActiveTabHeight = 0;
    int FStripHeight = 0;
    bool FClicking = false;
    int FFirstShown = 0;
    bool FOverflow = false;
    int FHovered = 0;
    int FButtonWidth = 0;
    int FButtonHeight = 0;
    bool FKeepVisible = false;
    std::unique_ptr<vcl::TBitmap> FActiveTab;
    std::unique_ptr<vcl::TBitmap> FInactiveTab;
    std::unique_ptr<vcl::TBitmap> FTabLine;
    std::unique_ptr<vcl::TBitmap> FScrollButtons;
    TkvoTabPosition FTabPosition = kvoTop;
    vcl::TColor FActiveFontColor = vcl::clBlack;
    vcl::TColor FInactiveFontColor = vcl::clBlack;
    TkvoTab* FTabControl;
    std::array<bool, kvoMaxTabs> FTabShown;
};

} // namespace skin
