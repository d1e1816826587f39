#pragma once
// The status bar: a row of parts along the bottom of a window, each with its text (or drawn by
// the parent, WM_DRAWITEM), or one simple part across the bar; with a size grip at its right
// end that sizes the top-level window. The window class "msctls_statusbar32" implements it (SB_
// messages); TStatusBar, with its TStatusPanels, is the class library's control over it.
#include "platform/controls/barbase.h"

#include <memory>
#include <string>
#include <vector>

namespace win {

inline constexpr char STATUSCLASSNAME[] = "msctls_statusbar32";

constexpr DWORD SBARS_SIZEGRIP = 0x0100;
constexpr DWORD SBARS_TOOLTIPS = 0x0800;

// wParam of SB_SETTEXT: the part (SB_SIMPLEID: the simple part) with these flags; a text's tab
// characters split it into a left-aligned, a centred and a right-aligned piece.
constexpr WPARAM SB_SIMPLEID = 0x00FF;
constexpr WPARAM SBT_OWNERDRAW = 0x1000; // lParam is a value the parent gets in WM_DRAWITEM
constexpr WPARAM SBT_NOBORDERS = 0x0100;
constexpr WPARAM SBT_POPOUT = 0x0200;
constexpr WPARAM SBT_RTLREADING = 0x0400;
constexpr WPARAM SBT_NOTABPARSING = 0x0800;

constexpr UINT SB_SETTEXTA = WM_USER + 1;
constexpr UINT SB_GETTEXTA = WM_USER + 2;       // MAKELONG(length, SBT_ flags)
constexpr UINT SB_GETTEXTLENGTHA = WM_USER + 3; // MAKELONG(length, SBT_ flags)
constexpr UINT SB_SETPARTS = WM_USER + 4;   // wParam: count; lParam: right edges (-1: to the end)
constexpr UINT SB_GETPARTS = WM_USER + 6;   // returns the number of parts
constexpr UINT SB_GETBORDERS = WM_USER + 7; // lParam: int[3] (sides, top and bottom, between)
constexpr UINT SB_SETMINHEIGHT = WM_USER + 8;
constexpr UINT SB_SIMPLE = WM_USER + 9;   // wParam: TRUE for the simple part; SBN_SIMPLEMODECHANGE
constexpr UINT SB_GETRECT = WM_USER + 10; // wParam: part; lParam: RECT* (client coordinates)
constexpr UINT SB_ISSIMPLE = WM_USER + 14;
constexpr UINT SB_SETTIPTEXTA = WM_USER + 16;
constexpr UINT SB_GETTIPTEXTA = WM_USER + 18;
constexpr UINT SB_SETBKCOLOR = CCM_SETBKCOLOR;
constexpr UINT SB_SETTEXT = SB_SETTEXTA;
constexpr UINT SB_GETTEXT = SB_GETTEXTA;
constexpr UINT SB_GETTEXTLENGTH = SB_GETTEXTLENGTHA;

constexpr UINT SBN_FIRST = 0u - 880u;
constexpr UINT SBN_SIMPLEMODECHANGE = SBN_FIRST - 0;

LRESULT StatusBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win

namespace vcl {

class TStatusBar;
class TStatusPanels;

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusPanel : public TPersistent {
public:
    explicit TStatusPanel(TStatusPanels* Collection);
    void Assign(TPersistent* Source) override;

    int Index() const;
    // Moves the panel within its collection.
    void SetIndex(int Value);
    TStatusPanels* Collection() const { return FCollection; }

    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value);
    // The last panel reaches the bar's right end whatever its width.
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TStatusPanelBevel Bevel() const { return FBevel; }
    void SetBevel(TStatusPanelBevel Value);
    // psOwnerDraw: the bar's OnDrawPanel draws it.
    TStatusPanelStyle Style() const { return FStyle; }
    void SetStyle(TStatusPanelStyle Value);

private:
    void Changed(bool AllItems);
    TStatusPanels* FCollection;
    std::string FText;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    TStatusPanelBevel FBevel = pbLowered;
    TStatusPanelStyle FStyle = psText;
};

// The panels of a status bar; they belong to it.
class TStatusPanels : public TPersistent {
public:
    explicit TStatusPanels(TStatusBar* StatusBar);
    ~TStatusPanels() override;
    void Assign(TPersistent* Source) override;

    TStatusPanel* Add();
    TStatusPanel* Insert(int Index);
    void Delete(int Index);
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    TStatusPanel* Items(int Index) const;
    TStatusPanel* operator[](int Index) const { return Items(Index); }
    // Changes between these reach the bar once, at the end.
    void BeginUpdate();
    void EndUpdate();
    TStatusBar* Owner() const { return FStatusBar; }

private:
    friend class TStatusPanel;
    void Update(TStatusPanel* Item);
    TStatusBar* FStatusBar;
    std::vector<std::unique_ptr<TStatusPanel>> FItems;
    int FUpdateCount = 0;
    bool FPending = false;
};

using TDrawPanelEvent =
    std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TWinControl {
public:
    // Aligned to the bottom, 19 high, with a size grip.
    explicit TStatusBar(TComponent* AOwner);
    ~TStatusBar() override;

    TStatusPanels* Panels() const { return FPanels.get(); }
    void SetPanels(TStatusPanels* Value) { FPanels->Assign(Value); }
    // One part across the bar, showing SimpleText, instead of the panels.
    bool SimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool Value);
    const std::string& SimpleText() const { return FSimpleText; }
    void SetSimpleText(const std::string& Value);
    // A grip at the right end that sizes the form (shown while the form is sizeable and not
    // maximised).
    bool SizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool Value);
    // Shows the application's hint as simple text (OnHint takes it instead when assigned).
    bool AutoHint() const { return FAutoHint; }
    void SetAutoHint(bool Value) { FAutoHint = Value; }
    // The canvas OnDrawPanel draws on.
    TCanvas* Canvas() const { return FCanvas.get(); }

    TDrawPanelEvent OnDrawPanel;
    TNotifyEvent OnHint;

    void DefaultHandler(TMessage& Message) override;
    // Brings the window's parts and texts up to date with the panels.
    void UpdatePanels();
    void UpdatePanel(int Index);

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(win::HDC DC) override;
    void Dispatch(TMessage& Message) override;
    virtual void DrawPanel(TStatusPanel* Panel, const TRect& Rect);
    // OnHint when assigned (true), else false.
    virtual bool DoHint();

private:
    void UpdateSimpleText();
    std::unique_ptr<TStatusPanels> FPanels;
    std::unique_ptr<TCanvas> FCanvas;
    bool FSimplePanel = false;
    std::string FSimpleText;
    bool FSizeGrip = true;
    bool FAutoHint = false;
};

} // namespace vcl
