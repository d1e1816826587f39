#pragma once
// The skinned form frame: a panel put on an ordinary form (its host) that takes the host's frame
// over. It removes the host's caption, puts its own procedure in the host's WindowProc, computes
// the non-client area itself, paints the border straight onto the host's window, shapes the
// window (round corners, or a region traced from the skin's title and bottom pictures), and
// holds a title bar at its top and, while a main menu is assigned, a menu bar under it. The
// panel fills the host's client area; the form's controls stand on it.
//
// The frame becomes a child of its host when it is made. A frame whose owner is not a form, or a
// second frame on one form, is an ordinary panel.
#include "platform/controls/extctrls.h"
#include "platform/controls/toolbar.h"
#include "platform/vcl/appevnts.h"
#include "platform/vcl/menus.h"
#include "platform/win/userdefs.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"
#include "skin/kvotitlebar.h"

#include <memory>
#include <string>

namespace skin {

// A skinned form answers with the width of its left frame border (a form without a frame: 0).
inline constexpr vcl::UINT KVOM_GETBORDERWIDTH = 9923;
// Asked of the application's main form for an MDI child's frame; nothing answers them here.
inline constexpr vcl::UINT KVOM_MDIFRAMEHEIGHT = 0x87D0;
inline constexpr vcl::UINT KVOM_MDIFRAMEWIDTH = 0x87D1;

class TkvoForm;

// The menu bar: a tool bar of flat caption buttons, one for each top-level item of the frame's
// menu; a click drops the item's sub-items under its button. The frame draws it.
class TkvoMenuBar : public vcl::TToolBar {
public:
    using vcl::TToolBar::TToolBar;
    TkvoForm* Frame() const { return FFrame; }
    void Dispatch(vcl::TMessage& Message) override;

private:
    friend class TkvoForm;
    TkvoForm* FFrame = nullptr;
};

class TkvoMainMenu;

class TkvoForm : public vcl::TCustomPanel,
                 public IkvoUIStyleProperty,
                 public IkvoFileThemeProperty {
public:
    explicit TkvoForm(vcl::TComponent* AOwner);
    ~TkvoForm() override;

    // Whether the frame took its host over (false for an ordinary panel).
    bool Attached() const { return FAttached; }
    vcl::TCustomForm* Host() const { return FForm; }
    TkvoTitleBar* TitleBar() const { return FTitleBar; }
    TkvoMenuBar* MenuBar() const { return FMenuBar; }

    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    // Colours, border sizes, corners and the title bar from the style or the skin; the frame is
    // measured, painted and shaped again.
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    // Each style change is passed on to the panel's controls too.
    bool UIStyleAutoUpdateSub() const { return FUIStyleAutoUpdateSub; }
    void SetUIStyleAutoUpdateSub(bool Value) { FUIStyleAutoUpdateSub = Value; }
    // The frame's colour and width in the built-in styles.
    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    bool TitleBarVisible() const;
    void SetTitleBarVisible(bool Value);
    bool TitleBarCustom() const;
    void SetTitleBarCustom(bool Value);
    // The title bar's caption; setting it sets the host's caption too.
    std::string Caption() const;
    void SetCaption(const std::string& Value);
    // A panel that fills the frame's client area (not the frame itself: the error box says so).
    vcl::TCustomPanel* FormPanel() const { return FFormPanel; }
    void SetFormPanel(vcl::TCustomPanel* Value);
    TkvoTitleBarButtons* TitleBarButtons() const;
    void SetTitleBarButtons(TkvoTitleBarButtons* Value);
    TkvoTitleBarSections* TitleBarSections() const;
    void SetTitleBarSections(TkvoTitleBarSections* Value);
    bool TitleBarDrawAppIcon() const;
    void SetTitleBarDrawAppIcon(bool Value);
    // The title bar's font.
    vcl::TFont* Font() const;
    void SetFont(vcl::TFont* Value);
    vcl::TColor InactiveCaptionColor() const;
    void SetInactiveCaptionColor(vcl::TColor Value);
    // The menu shown in the menu bar (referenced); the host's own Menu stays nil.
    vcl::TMainMenu* Menu() const { return FMenu; }
    void SetMenu(vcl::TMainMenu* Value);
    // The menu bar's background: a vertical gradient when the two differ.
    vcl::TColor MenuBarColor() const { return FMenuBarColor; }
    void SetMenuBarColor(vcl::TColor Value);
    vcl::TColor MenuBarToColor() const { return FMenuBarToColor; }
    void SetMenuBarToColor(vcl::TColor Value);
    // The bar's height while it shows, else 0.
    int MenuBarHeight() const;
    void SetMenuBarHeight(int Value);
    // The title's corners; 0 while the title bar is hidden.
    int RoundCorner() const;
    void SetRoundCorner(int Value);
    int RoundCornerBottom() const;
    void SetRoundCornerBottom(int Value);
    std::string Version() const { return "6.22"; }
    void SetVersion(const std::string&) {}
    std::string About() const;
    void SetAbout(const std::string&) {}
    TkvoTitleBarButtonClickEvent OnTitleBarCustomBtnsClick() const;
    void SetOnTitleBarCustomBtnsClick(const TkvoTitleBarButtonClickEvent& Value);
    TkvoTitleBarButtonClickEvent OnTitleBarHelpBtnClick() const;
    void SetOnTitleBarHelpBtnClick(const TkvoTitleBarButtonClickEvent& Value);

    // Paints the border onto the host's window.
    void PaintFrame();
    // Shapes the host's window (a hidden one when it shows).
    void UpdateRoundCorner();
    // Takes the caption bits off the host's style and has its frame measured again.
    void RemoveCaptionStyle();
    // The title bar's height + 3 while it shows, else 0.
    int GetTitleBarBottom() const;

    // The menu bar's buttons made again from Menu, their captions and enabled states taken
    // from its items, and the bar's font from the menu's.
    void UpdateMenu();
    void UpdateMenuItemStates();
    void UpdateMenuBarFont();

    // A key-down message of the host: 1 when it was a shortcut of Menu that ran (only while
    // the host is the active form).
    vcl::LRESULT HandleMenuShortCut(vcl::TMessage& Message);
    // The application's messages: Alt+Space opens the active host's system menu; a shortcut of
    // Menu runs. Handled is set, never cleared.
    void AppMessage(win::MSG& Msg, bool& Handled);

    void Dispatch(vcl::TMessage& Message) override;

protected:
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void Paint() override;
    void Resize() override;

private:
    friend class TkvoMenuBar;
    void Attach(vcl::TCustomForm* Host);
    void MeasureFrame();
    void FormWndProc(vcl::TMessage& Message);
    void Sizing();
    // The removal: the host gets its caption and its procedure back.
    void Detach();
    bool FormMinimized() const;
    void CreateMenuBar();
    void DestroyMenuBar();
    TkvoMainMenu* MainMenu() const;
    // The menu bar's background over Rect of Canvas.
    void MenuBarBackground(vcl::TCanvas* Canvas, const vcl::TRect& Rect);
    void MenuBarCustomDraw(vcl::TToolBar* Sender, const vcl::TRect& ARect, bool& DefaultDraw);
    void MenuBarCustomDrawButton(vcl::TToolBar* Sender, vcl::TToolButton* Button,
                                 vcl::TCustomDrawState State, bool& DefaultDraw);
    // FBottomBitmap as wide as the window, from the skin's bottom pictures.
    void ComposeBottomBitmap(int Width);
    void PaintThemedFrame(vcl::TCanvas* Canvas, int W, int H);
    void ShapeWindow();
    void PaintBuiltInFrame(vcl::TCanvas* Canvas, int W, int H);
    // The rounded top corners of a one-pixel border, outlined in the border colour.
    void OutlineTopCorners(vcl::TCanvas* C, int W, int H);

    TkvoTitleBar* FTitleBar = nullptr;
    TkvoMenuBar* FMenuBar = nullptr;
    vcl::TMainMenu* FMenu = nullptr;
    vcl::TWndMethod FOldWindowProc;
    int FBottomBorderHeight = 0;
    int FFrameHeight = 4;
    int FLeftBorderWidth = 0;
    int FFrameWidth = 4;
    int FRightBorderWidth = 0;
    std::unique_ptr<vcl::TBitmap> FBottomBitmap;
    vcl::TColor FTransColor = 0xFF00FF;
    bool FTitleNeedRegion = false;
    bool FBottomNeedRegion = false;
    int FTitleRegionMinY = -1;
    int FTitleRegionMaxY = -1;
    int FBottomRegionMinY = -1;
    int FBottomRegionMaxY = -1;
    vcl::TFormBorderStyle FOrgBorderStyle = vcl::bsSizeable;
    vcl::TCustomForm* FForm = nullptr;
    vcl::TColor FBorderColor = 0;
    vcl::TCustomPanel* FFormPanel = nullptr;
    int FBorderWidth = 1;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    vcl::TColor FMenuBarColor = vcl::clBtnFace;
    vcl::TColor FMenuBarToColor = vcl::clBtnFace;
    int FMenuBarHeight = 22;
    bool FUIStyleAutoUpdateSub = false;
    bool FDestroying = false;
    std::unique_ptr<vcl::TApplicationEvents> FAppEvents;
    vcl::TRect FCreateBounds;
    bool FCreatedMaximized = false;
    bool FTitleBarWanted = true;
    bool FTogglingTitleBar = false;
    bool FAttached = false;
    bool FInHostSizing = false;
    // The window was hidden when its shape last changed: it is shaped as it shows.
    bool FShapePending = false;
    // Cleared when the frame goes, so that the host's procedure knows whether it still exists
    // after a message it passed on.
    std::shared_ptr<bool> FAlive;
};

// The most rectangles a traced window shape keeps.
inline constexpr size_t MaxWindowRegionRects = 4096;

// Builds a window region from rectangles: the title image's rows (from TitleMinY to TitleMaxY,
// or all of them) traced pixel by pixel, leaving out TransColor, the rows outside that band
// solid; the middle of the window solid; the bottom image likewise at the window's bottom. Only
// the images' pixels that lie within the window are read, and the region lies within it, (0, 0)-
// (Width, Height). A shape of more than MaxWindowRegionRects rectangles is simplified: each traced
// row keeps only its outer run, from its first pixel to its last; and if that is still too many,
// the region is the whole window.
win::Region TraceWindowRegion(vcl::TBitmap* TitleImage, vcl::TBitmap* BottomImage,
                              bool TitleNeedRegion, bool BottomNeedRegion, int TitleMinY,
                              int TitleMaxY, int BottomMinY, int BottomMaxY, vcl::TColor TransColor,
                              int Height, int Width);
// The traced region handed to the window.
void ApplyWindowRegion(win::HWND Window, vcl::TBitmap* TitleImage, vcl::TBitmap* BottomImage,
                       bool TitleNeedRegion, bool BottomNeedRegion, int TitleMinY, int TitleMaxY,
                       int BottomMinY, int BottomMaxY, vcl::TColor TransColor, int Height,
                       int Width);
// The region of the built-in styles: the top half a round rectangle with corners of RoundCorner
// (only its top corners round), the bottom half one with corners of RoundCornerBottom.
win::Region BuiltInWindowRegion(int Width, int Height, int RoundCorner, int RoundCornerBottom);

} // namespace skin
