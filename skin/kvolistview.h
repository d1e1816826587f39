#pragma once
// The list view with a skinned look: a flat two-line frame in place of the 3-D border, a column
// header painted here (for a list made while its form is built), and optional skinned scroll
// bars. The bars are siblings that the owner places on the same parent and attaches; the list
// lays them over its own bars, copies its scroll state into them whenever it changes, and turns
// their movements into scrolling.
#include "platform/controls/listview.h"
#include "skin/kvomgr.h"
#include "skin/kvoscrollbar.h"
#include "skin/kvothemes.h"

#include <string>

namespace skin {

class TkvoListView : public vcl::TCustomListView,
                     public IkvoUIStyleProperty,
                     public IkvoFileThemeProperty {
public:
    explicit TkvoListView(vcl::TComponent* AOwner);
    ~TkvoListView() override;

    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    // The outer frame line and the header's separators.
    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value);
    // Referenced, not owned; nil detaches.
    TkvoScrollBar* VScrollBar() const { return FVScrollBar; }
    void SetVScrollBar(TkvoScrollBar* Value);
    TkvoScrollBar* HScrollBar() const { return FHScrollBar; }
    void SetHScrollBar(TkvoScrollBar* Value);

    vcl::TColor HeaderFontColor() const { return FHeaderFontColor; }
    vcl::TColor HeaderColor() const { return FHeaderColor; }
    // The header window painted here (null until a loaded list took it).
    win::HWND HeaderHandle() const { return FHeaderHandle; }

    // Lays the attached bars over the list's own, then copies the scroll state into them.
    void UpdateScrollBarBounds();
    // Copies the list's scroll state into the attached bars; never scrolls the list.
    void UpdateScrollBars();

    void WndProc(vcl::TMessage& Message) override;
    void Dispatch(vcl::TMessage& Message) override;

protected:
    void Loaded() override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    void PaintHeader();
    // The caption cut with "..." to MaxWidth pixels.
    std::string ShortenCaption(vcl::TCanvas* Canvas, const std::string& Text, int MaxWidth);

private:
    static win::LRESULT HeaderWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                      win::LPARAM lParam, win::UINT_PTR id, win::DWORD_PTR ref);
    void TakeHeader();
    void ReleaseHeader();
    void AttachBar(TkvoScrollBar*& Field, TkvoScrollBar* Value, bool Vertical);
    void VScrollBarChange();
    void HScrollBarChange();
    // Whether the list's scroll state differs from what the bars were given last.
    bool ScrollStateChanged();
    bool RightToLeftBars();

    vcl::TColor FBorderColor = vcl::clBlack;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    win::HWND FHeaderHandle = nullptr;
    vcl::TColor FHeaderFontColor = vcl::clBlack;
    vcl::TColor FHeaderColor = vcl::clBtnFace;
    bool FScrolling = false;
    TkvoScrollBar* FVScrollBar = nullptr;
    TkvoScrollBar* FHScrollBar = nullptr;
    bool FLeftButton = false;
    bool FSyncing = false;
    // A list made while its form was built paints its header, also after its window is made
    // again.
    bool FHeaderWanted = false;
    // The bar scrolls the list line by line: the steps copy nothing back until it is done.
    bool FBarScrolling = false;
    // The state last copied into the bars (vertical, horizontal).
    TkvoScrollState FCopied[2];
};

} // namespace skin
