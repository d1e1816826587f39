#pragma once
// The caption bar of a skinned window. It draws the title from a row of picture sections (left
// pieces, an optional caption piece, right pieces and one stretched client piece), the title
// buttons (control box or the program's icon, help, maximise or restore, minimise, close, custom)
// from an 18-cell button strip, and the caption shortened with "..." to the room left. It moves
// its window when dragged, maximises on a double click, runs the button actions, and owns the
// window's system menu. For the skinned frame it keeps two pictures of the whole title area:
// the full title image, and the same over the background colour.
#include "platform/controls/extctrls.h"
#include "platform/vcl/graphics.h"
#include "skin/kvomgr.h"
#include "skin/kvopopupmenu.h"
#include "skin/kvothemes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace skin {

enum TkvoTitleBarBtnType { kvoMax, kvoMin, kvoClose, kvoHelp, kvoControlBox, kvoCustom };
enum TkvoTitleBarAlign { kvoLeft, kvoRight, kvoClient };
using TkvoTitleBarButtonClickEvent = std::function<void(vcl::TObject* Sender, int ButtonIndex)>;

class TkvoTitleBar;

// One picture of the title: its width, where it stands, and whether it carries the caption.
class TkvoTitleBarSection : public vcl::TPersistent {
public:
    explicit TkvoTitleBarSection(TkvoTitleBar* Bar);
    ~TkvoTitleBarSection() override;
    // Copies Width, Align, Picture, Stretch and AutoSize (not CapSec).
    void Assign(vcl::TPersistent* Source) override;

    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TkvoTitleBarAlign Align() const { return FAlign; }
    // One section at most stands in the client place (the error box says so); it stretches.
    void SetAlign(TkvoTitleBarAlign Value);
    vcl::TPicture* Picture() const { return FPicture.get(); }
    // With AutoSize the section takes the picture's width.
    void SetPicture(vcl::TPicture* Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool CapSec() const { return FCapSec; }
    void SetCapSec(bool Value);

private:
    friend class TkvoTitleBar;
    void Changed();
    TkvoTitleBar* FBar;
    int FWidth = 10;
    TkvoTitleBarAlign FAlign = kvoLeft;
    std::unique_ptr<vcl::TPicture> FPicture;
    bool FStretch = false;
    bool FAutoSize = false;
    bool FCapSec = false;
};

// One title button: its type, its three pictures and, for the control box, a menu.
class TkvoTitleBarButton : public vcl::TPersistent {
public:
    explicit TkvoTitleBarButton(TkvoTitleBar* Bar);
    ~TkvoTitleBarButton() override;
    // Copies Visible, ButtonType, Transparent, Top, UIStyle, the pictures and ControlBoxMenu.
    void Assign(vcl::TPersistent* Source) override;

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TkvoTitleBarBtnType ButtonType() const { return FButtonType; }
    // One button at most is the control box (the error box says so).
    void SetButtonType(TkvoTitleBarBtnType Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // Taken from the style and kept; the bar places its buttons at its own button top.
    int Top() const { return FTop; }
    void SetTop(int Value);
    TkvoUIStyle UIStyle() const { return FUIStyle; }
    // The pictures of the style, without a repaint.
    void SetUIStyle(TkvoUIStyle Value);
    vcl::TPicture* PicNormal() const { return FPicNormal.get(); }
    vcl::TPicture* PicMouseOn() const { return FPicMouseOn.get(); }
    vcl::TPicture* PicMouseDown() const { return FPicMouseDown.get(); }
    void SetPicNormal(vcl::TPicture* Value);
    void SetPicMouseOn(vcl::TPicture* Value);
    void SetPicMouseDown(vcl::TPicture* Value);
    // Referenced; the control box pops it up instead of the system menu.
    vcl::TPopupMenu* ControlBoxMenu() const { return FControlBoxMenu; }
    void SetControlBoxMenu(vcl::TPopupMenu* Value);

    // The button's action on its form: maximise or restore, minimise, close, the control box's
    // menu. Help and custom buttons have only their events.
    void DoClick();
    // The pictures from the style's strip (or the skin's), by the button's type.
    void UpdateUIStyle();
    // A maximise button shows restore pictures (cells 10-12) while its form is maximised.
    void UpdateMaxPicture();
    // Its index in the collection.
    int Index() const;

private:
    friend class TkvoTitleBar;
    void Changed();
    // Cell Cell of the strip the button's pictures come from.
    void StripCell(vcl::TPicture* Picture, int Cell);
    TkvoTitleBar* FBar;
    bool FVisible = true;
    TkvoTitleBarBtnType FButtonType = kvoCustom;
    bool FTransparent = false;
    int FTop = 2;
    TkvoUIStyle FUIStyle = DeepBlue;
    std::unique_ptr<vcl::TPicture> FPicNormal;
    std::unique_ptr<vcl::TPicture> FPicMouseOn;
    std::unique_ptr<vcl::TPicture> FPicMouseDown;
    vcl::TPopupMenu* FControlBoxMenu = nullptr;
    // The first cell of the strip the pictures were last taken from (0: pictures of the user's
    // own), so that every size change does not load the strip again.
    int FShownCell = 0;
};

// An owned list of sections or buttons; every change repaints the title bar.
template <class T>
class TkvoTitleBarItems {
public:
    explicit TkvoTitleBarItems(TkvoTitleBar* Bar) : FBar(Bar) {}
    TkvoTitleBar* GetOwner() const { return FBar; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index outside the list.
    T* Items(int Index) const;
    T* Add();
    void Clear();
    // Makes this list a copy of Source.
    void Assign(const TkvoTitleBarItems& Source);
    int IndexOf(const T* Item) const;

private:
    TkvoTitleBar* FBar;
    std::vector<std::unique_ptr<T>> FItems;
};
using TkvoTitleBarSections = TkvoTitleBarItems<TkvoTitleBarSection>;
using TkvoTitleBarButtons = TkvoTitleBarItems<TkvoTitleBarButton>;

// The window's system menu: "Mi&nimize", "Ma&ximize/Restore", a separator and "&Close", each
// enabled only while its title button is there.
class TkvoTitleBarPopupMenu : public TkvoPopupMenu {
public:
    TkvoTitleBarPopupMenu(vcl::TComponent* AOwner, TkvoTitleBar* TitleBar);
    void Popup(int X, int Y) override;
    // Popup, telling how the menu closed (a click outside it: where).
    vcl::TMenuTrackResult Track(int X, int Y);
    vcl::TMenuItem* MinimizeItem() const { return FMinimize; }
    vcl::TMenuItem* MaximizeItem() const { return FMaximize; }
    vcl::TMenuItem* CloseItem() const { return FClose; }

private:
    TkvoTitleBar* FTitleBar;
    vcl::TMenuItem* FMinimize;
    vcl::TMenuItem* FMaximize;
    vcl::TMenuItem* FClose;
};

class TkvoTitleBar : public vcl::TCustomPanel,
                     public IkvoUIStyleProperty,
                     public IkvoFileThemeProperty {
public:
    // Four buttons (control box, close, maximise, minimise), at the top, in the owner form's
    // style.
    explicit TkvoTitleBar(vcl::TComponent* AOwner);
    ~TkvoTitleBar() override;

    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    // Sections, buttons, offsets, font colour and height from the style or the skin file,
    // unless Custom.
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;

    // The sections and buttons belong to the user: style changes leave them alone.
    bool Custom() const { return FCustom; }
    void SetCustom(bool Value) { FCustom = Value; }
    // The bar is as high as its first section's picture (3 less on a skinned frame).
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) override;
    TkvoTitleBarSections* Sections() const { return FSections.get(); }
    void SetSections(TkvoTitleBarSections* Value);
    TkvoTitleBarButtons* Buttons() const { return FButtons.get(); }
    void SetButtons(TkvoTitleBarButtons* Value);
    int ButtonInterval() const { return FButtonInterval; }
    void SetButtonInterval(int Value);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool FormActive() const { return FFormActive; }
    void SetFormActive(bool Value);
    int LeftBtnXOffset() const { return FLeftBtnXOffset; }
    void SetLeftBtnXOffset(int Value);
    int RightBtnXOffset() const { return FRightBtnXOffset; }
    void SetRightBtnXOffset(int Value);
    // The program's icon in place of the control box picture.
    bool DrawAppIcon() const { return FDrawAppIcon; }
    void SetDrawAppIcon(bool Value);
    // The corner sizes the frame shapes its window with.
    int RoundCorner() const { return FRoundCorner; }
    void SetRoundCorner(int Value) { FRoundCorner = Value; }
    int RoundCornerBottom() const { return FRoundCornerBottom; }
    void SetRoundCornerBottom(int Value) { FRoundCornerBottom = Value; }
    vcl::TColor InactiveCaptionColor() const { return FInactiveCaptionColor; }
    void SetInactiveCaptionColor(vcl::TColor Value);
    TkvoTitleBarPopupMenu* SystemMenu() const { return FSystemMenu; }

    // For the frame: index -1 the full title image, -2 the same over the background colour,
    // another index that section's picture; Graphic is left alone with fewer than 3 sections.
    void GetSectionPicture(int Index, vcl::TGraphic*& Graphic);
    // Exactly 3 or 5 sections.
    bool HasThemeSections() const;
    // Paints now (the title images are made again).
    void ForcePaint();
    // Makes the title images again (GetSectionPicture) without painting: what a window's shape
    // is traced from before the window shows.
    void ComposeSections();
    void UpdateMaxButtons();
    bool IsOnKvoForm() const;
    // The button under the pointer at the last paint, -1 for none.
    int HotButton() const { return FHotButton; }
    // The caption as the last paint shortened it for a caption section (empty without one), and
    // the text the last paint wrote.
    const std::string& ShortCaption() const { return FShortCaption; }
    const std::string& ShownCaption() const { return FShownCaption; }

    TkvoTitleBarButtonClickEvent OnCustomBtnsClick;
    TkvoTitleBarButtonClickEvent OnHelpBtnClick;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    friend class TkvoTitleBarButton;
    friend class TkvoTitleBarSection;
    friend class TkvoTitleBarItems<TkvoTitleBarButton>;
    friend class TkvoTitleBarItems<TkvoTitleBarSection>;

    // The sections into Bitmap (the bar's size), and both title images.
    virtual void DrawSections(vcl::TBitmap* Bitmap);
    // The buttons and the caption into Bitmap; finds the hot button.
    virtual void DrawButtonsAndCaption(vcl::TBitmap* Bitmap);

    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void DblClick() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    // The form the bar stands on.
    vcl::TCustomForm* ParentForm() const;
    int FormBorderWidth() const;
    void UpdateFromFileTheme();
    void UpdateFromBuiltInTheme(TkvoUIStyle Style);
    // Where the buttons stand in a bitmap of the bar's width: the rectangle of each visible
    // button that has its three pictures (empty for the others), the control box among them;
    // and the room left for the caption.
    struct TLayout {
        std::vector<vcl::TRect> Rects;
        int ControlBox = -1;
        int BorderWidth = 0;
        // The left edge of the leftmost right-hand button, and where the caption starts.
        int Right = 0;
        int Left = 0;
    };
    TLayout Layout(int BarWidth) const;
    int ButtonAt(vcl::TPoint P) const;

    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    std::unique_ptr<TkvoTitleBarSections> FSections;
    std::unique_ptr<TkvoTitleBarButtons> FButtons;
    bool FAutoSize = false;
    int FButtonInterval = 0;
    std::string FCaption;
    bool FFormActive = true;
    int FLeftBtnXOffset = 0;
    int FRightBtnXOffset = 0;
    int FRoundCorner = 0;
    int FRoundCornerBottom = 0;
    bool FDrawAppIcon = true;
    bool FKeepFontColor = false;
    TkvoTitleBarPopupMenu* FSystemMenu = nullptr;
    bool FCustom = false;
    bool FFiveSections = false;
    std::string FShortCaption;
    std::string FShownCaption;
    std::unique_ptr<vcl::TBitmap> FFullImage;
    std::unique_ptr<vcl::TBitmap> FBackImage;
    vcl::TColor FBackColor = vcl::clBtnFace;
    vcl::TColor FTransColor = 0xFF00FF;
    vcl::TColor FInactiveCaptionColor = vcl::clInactiveCaption;
    bool FMouseDown = false;
    // A press on the empty title: the window moves once the pointer leaves the drag box.
    bool FDragArmed = false;
    vcl::TPoint FDragFrom;
    // The button the left button went down on: only a release on the same one runs it.
    int FPressedButton = -1;
    int FHotButton = -1;
    int FButtonTop = 0;
    int FIconTop = 0;
    int FCaptionTop = 0;
};

} // namespace skin
