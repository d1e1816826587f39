#pragma once
// Tabs: a row (or rows) of tabs over a framed display area. The window class "SysTabControl32"
// implements the tabs (TCM_ messages): it draws them, selects one on a click or with the arrow
// keys, and asks its parent first (TCN_SELCHANGING, refused by a nonzero answer) and tells it
// after (TCN_SELCHANGE). TCM_ADJUSTRECT turns the window's rectangle into the display area and
// back.
//
// TTabControl is the class library's control over it: tabs from a string list, controls placed
// in the display area. TPageControl shows one TTabSheet at a time, a tab for each sheet whose tab
// is visible; Ctrl+Tab and Ctrl+Shift+Tab step through the tabs while the focus is inside.
#include "platform/controls/barbase.h"
#include "platform/vcl/stringlist.h"

#include <memory>
#include <string>
#include <vector>

namespace win {

inline constexpr char WC_TABCONTROL[] = "SysTabControl32";

constexpr DWORD TCS_SCROLLOPPOSITE = 0x0001;
constexpr DWORD TCS_BOTTOM = 0x0002;
constexpr DWORD TCS_RIGHT = 0x0002;
constexpr DWORD TCS_MULTISELECT = 0x0004;
constexpr DWORD TCS_FLATBUTTONS = 0x0008;
constexpr DWORD TCS_FORCEICONLEFT = 0x0010;
constexpr DWORD TCS_FORCELABELLEFT = 0x0020;
constexpr DWORD TCS_HOTTRACK = 0x0040;
constexpr DWORD TCS_VERTICAL = 0x0080;
constexpr DWORD TCS_TABS = 0x0000;
constexpr DWORD TCS_BUTTONS = 0x0100;
constexpr DWORD TCS_SINGLELINE = 0x0000;
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr DWORD TCS_RIGHTJUSTIFY = 0x0000;
constexpr DWORD TCS_FIXEDWIDTH = 0x0400;
constexpr DWORD TCS_RAGGEDRIGHT = 0x0800;
constexpr DWORD TCS_FOCUSONBUTTONDOWN = 0x1000;
constexpr DWORD TCS_OWNERDRAWFIXED = 0x2000;
constexpr DWORD TCS_TOOLTIPS = 0x4000;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETIMAGELIST = TCM_FIRST + 2;
constexpr UINT TCM_SETIMAGELIST = TCM_FIRST + 3; // lParam: HIMAGELIST; returns the previous
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;    // wParam: index; lParam: TCITEM*
constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;    // wParam: index; lParam: TCITEM*
constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7; // wParam: index; returns the index or -1
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10; // wParam: index; lParam: RECT* (client)
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12; // no notification; returns the previous or -1
constexpr UINT TCM_HITTEST = TCM_FIRST + 13;   // lParam: TCHITTESTINFO*; returns the index or -1
constexpr UINT TCM_SETITEMEXTRA = TCM_FIRST + 14;
// wParam FALSE: lParam (RECT*) goes from the window's rectangle to the display area; TRUE: back.
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_SETITEMSIZE = TCM_FIRST + 41; // lParam: MAKELPARAM(width, height)
constexpr UINT TCM_REMOVEIMAGE = TCM_FIRST + 42;
constexpr UINT TCM_SETPADDING = TCM_FIRST + 43; // lParam: MAKELPARAM(x, y)
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr UINT TCM_SETMINTABWIDTH = TCM_FIRST + 49;
constexpr UINT TCM_DESELECTALL = TCM_FIRST + 50;
constexpr UINT TCM_HIGHLIGHTITEM = TCM_FIRST + 51;
constexpr UINT TCM_GETITEM = TCM_GETITEMA;
constexpr UINT TCM_SETITEM = TCM_SETITEMA;
constexpr UINT TCM_INSERTITEM = TCM_INSERTITEMA;

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_RTLREADING = 0x0004;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCIF_STATE = 0x0010;
constexpr DWORD TCIS_BUTTONPRESSED = 0x0001;
constexpr DWORD TCIS_HIGHLIGHTED = 0x0002;

struct TCITEM {
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    LPSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};

constexpr UINT TCHT_NOWHERE = 0x0001;
constexpr UINT TCHT_ONITEMICON = 0x0002;
constexpr UINT TCHT_ONITEMLABEL = 0x0004;
constexpr UINT TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;

struct TCHITTESTINFO {
    POINT pt{};
    UINT flags = 0;
};

constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_KEYDOWN = TCN_FIRST - 0;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;

LRESULT TabControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win

namespace vcl {

enum TTabPosition { tpTop, tpBottom };
enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
using TTabGetImageEvent = std::function<void(TObject* Sender, int TabIndex, int& ImageIndex)>;

class TCustomTabControl : public TWinControl {
public:
    explicit TCustomTabControl(TComponent* AOwner);
    ~TCustomTabControl() override;

    // The selected tab, -1 for none. Setting it asks no one and raises no event.
    int TabIndex();
    void SetTabIndex(int Value);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool Value);
    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition Value);
    TTabStyle Style() const { return FStyle; }
    void SetStyle(TTabStyle Value);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool Value);
    bool RaggedRight() const { return FRaggedRight; }
    void SetRaggedRight(bool Value);
    // Fixed tab sizes; 0 sizes the tabs by their captions.
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int Value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);
    // Pictures of the tabs (GetImageIndex chooses); referenced, not owned.
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);

    // The display area, in client coordinates.
    TRect DisplayRect();
    // The tab at a client point, -1 for none; a tab's rectangle.
    int IndexOfTabAt(int X, int Y);
    TRect TabRect(int Index);
    int RowCount();

    // Asked before the user selects another tab; clearing AllowChange keeps the old one.
    TTabChangingEvent OnChanging;
    // After the user selected another tab.
    TNotifyEvent OnChange;
    TTabGetImageEvent OnGetImageIndex;

    void DefaultHandler(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(win::HDC DC) override;
    void Dispatch(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void AdjustClientRect(TRect& Rect) override;

    virtual bool CanChange();
    virtual void Change();
    virtual int GetImageIndex(int TabIndex);
    // Ctrl+Tab: the next (previous) tab, asking CanChange; wraps around.
    virtual void SelectNextTab(bool GoForward);

    // The tabs' captions; the window follows every change.
    TStrings* TabList() const { return FTabs.get(); }
    // Puts the window's tabs in line with the list.
    void UpdateTabs();

private:
    win::DWORD StyleBits() const;
    void UpdateStyle();
    std::unique_ptr<TStringList> FTabs;
    int FTabIndex = -1;
    bool FMultiLine = false;
    TTabPosition FTabPosition = tpTop;
    TTabStyle FStyle = tsTabs;
    bool FHotTrack = false;
    bool FRaggedRight = false;
    int FTabHeight = 0;
    int FTabWidth = 0;
    TImageList* FImages = nullptr;
    bool FUpdatingTabs = false;
};

class TTabControl : public TCustomTabControl {
public:
    // 289 x 193, a container for controls.
    explicit TTabControl(TComponent* AOwner);
    TStrings* Tabs() const { return TabList(); }
    void SetTabs(TStrings* Value) { TabList()->Assign(Value); }
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
    // Hidden until it is the active page; aligned to the page control's display area.
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    // Setting it makes the sheet the last page of the page control (its parent), or takes it
    // off with null.
    TPageControl* PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* Value);
    // Position among all pages; moving a page moves its tab.
    int PageIndex() const;
    void SetPageIndex(int Value);
    // Position among the tabs shown, -1 while the tab is hidden.
    int TabIndex() const;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);

    // A page control as parent makes the sheet its last page, as PageControl does.
    void SetParent(TWinControl* AParent) override;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

protected:
    void Dispatch(TMessage& Message) override;

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    int FImageIndex = -1;
};

class TPageControl : public TCustomTabControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int Index) const;
    // The sheet shown (null for none); setting it raises neither OnChanging nor OnChange.
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* Page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int Value);
    // The page after (before) CurPage, wrapping round, skipping hidden tabs when asked.
    TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible);
    // Moves to the next page as a user would: CanChange first, then Change.
    void SelectNextPage(bool GoForward, bool CheckTabVisible = true);

protected:
    void Change() override;
    int GetImageIndex(int TabIndex) override;
    void SelectNextTab(bool GoForward) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    void MovePage(TTabSheet* Page, int NewIndex);
    // The tabs follow the pages: one for each page whose tab is visible, in page order.
    void RebuildTabs();
    void ChangeActivePage(TTabSheet* Page);
    void UpdateActivePage();

    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
};

} // namespace vcl
