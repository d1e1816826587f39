#pragma once
// The track bar: a thumb that slides along a channel over an integer range, with tick marks and
// a selected range shown in the channel. The window class "msctls_trackbar32" implements it
// (TBM_ messages); it tells its parent of every move with WM_HSCROLL (WM_VSCROLL when vertical),
// the TB_ code in the low word of wParam, and asks the parent to custom-draw its parts
// (NM_CUSTOMDRAW, TBCD_ item specs). TTrackBar is the class library's control over it.
//
// The thumb moves by a line with the arrow keys, by a page with Page Up and Page Down and with a
// press in the channel (repeated while the button is held, until the thumb reaches the pointer),
// to the ends with Home and End, and follows the pointer while it is dragged.
#include "platform/controls/barbase.h"

namespace win {

inline constexpr char TRACKBAR_CLASS[] = "msctls_trackbar32";

constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_TOP = 0x0004;
constexpr DWORD TBS_BOTTOM = 0x0000;
constexpr DWORD TBS_LEFT = 0x0004;
constexpr DWORD TBS_RIGHT = 0x0000;
constexpr DWORD TBS_BOTH = 0x0008;
constexpr DWORD TBS_NOTICKS = 0x0010;
constexpr DWORD TBS_ENABLESELRANGE = 0x0020;
constexpr DWORD TBS_FIXEDLENGTH = 0x0040;
constexpr DWORD TBS_NOTHUMB = 0x0080;
constexpr DWORD TBS_TOOLTIPS = 0x0100;
constexpr DWORD TBS_REVERSED = 0x0200;
constexpr DWORD TBS_DOWNISLEFT = 0x0400;

// wParam TRUE with the setters: repaint now.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_GETTIC = WM_USER + 3;      // wParam: index of a manual tick; -1 when none
constexpr UINT TBM_SETTIC = WM_USER + 4;      // lParam: a position inside the range
constexpr UINT TBM_SETPOS = WM_USER + 5;      // lParam: the position (held to the range)
constexpr UINT TBM_SETRANGE = WM_USER + 6;    // lParam: MAKELPARAM(min, max)
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7; // lParam: min
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8; // lParam: max
constexpr UINT TBM_CLEARTICS = WM_USER + 9;
constexpr UINT TBM_SETSEL = WM_USER + 10; // lParam: MAKELPARAM(start, end)
constexpr UINT TBM_SETSELSTART = WM_USER + 11;
constexpr UINT TBM_SETSELEND = WM_USER + 12;
constexpr UINT TBM_GETPTICS = WM_USER + 14;   // the manual ticks (an int array), or null
constexpr UINT TBM_GETTICPOS = WM_USER + 15;  // client coordinate of a manual tick
constexpr UINT TBM_GETNUMTICS = WM_USER + 16; // ticks drawn, both ends included
constexpr UINT TBM_GETSELSTART = WM_USER + 17;
constexpr UINT TBM_GETSELEND = WM_USER + 18;
constexpr UINT TBM_CLEARSEL = WM_USER + 19;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;  // wParam: automatic ticks every so many positions
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21; // lParam; returns the previous size
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;   // lParam: RECT*, client coordinates
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26; // lParam: RECT*, client coordinates
constexpr UINT TBM_SETTHUMBLENGTH = WM_USER + 27; // wParam: the thumb's size across the channel
constexpr UINT TBM_GETTHUMBLENGTH = WM_USER + 28;
constexpr UINT TBM_SETPOSNOTIFY = WM_USER + 34; // as TBM_SETPOS, then TB_THUMBPOSITION

// Codes of WM_HSCROLL and WM_VSCROLL (low word of wParam; the high word is the position for
// TB_THUMBTRACK and TB_THUMBPOSITION).
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// dwItemSpec of NM_CUSTOMDRAW at CDDS_ITEMPREPAINT.
constexpr DWORD_PTR TBCD_TICS = 0x0001;
constexpr DWORD_PTR TBCD_THUMB = 0x0002;
constexpr DWORD_PTR TBCD_CHANNEL = 0x0003;

LRESULT TrackBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win

namespace vcl {

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl {
public:
    // 150 x 45, range 0..10, page 2, line 1, a tick at every position, thumb 20 long.
    explicit TTrackBar(TComponent* AOwner);
    ~TTrackBar() override;

    // A new orientation turns the control (width and height swap).
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation Value);
    int Min() const { return FMin; }
    void SetMin(int Value);
    int Max() const { return FMax; }
    void SetMax(int Value);
    void SetRange(int AMin, int AMax);
    // Held to Min..Max. A new value raises OnChange.
    int Position();
    void SetPosition(int Value);
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int Value);
    int LineSize() const { return FLineSize; }
    void SetLineSize(int Value);
    // The selected range, shown in the channel; SelStart = SelEnd shows none.
    int SelStart() const { return FSelStart; }
    void SetSelStart(int Value);
    int SelEnd() const { return FSelEnd; }
    void SetSelEnd(int Value);
    bool SliderVisible() const { return FSliderVisible; }
    void SetSliderVisible(bool Value);
    int ThumbLength() const { return FThumbLength; }
    void SetThumbLength(int Value);
    // tsAuto: a tick every Frequency positions; tsManual: the two ends and those set by SetTick.
    TTickStyle TickStyle() const { return FTickStyle; }
    void SetTickStyle(TTickStyle Value);
    TTickMark TickMarks() const { return FTickMarks; }
    void SetTickMarks(TTickMark Value);
    void SetTick(int Value);

    // Raised for every move the user makes (line, page, drag, the end of a drag or of a held
    // key or button) and when Position is set to another value.
    TNotifyEvent OnChange;

    void DefaultHandler(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(win::HDC DC) override;
    void Dispatch(TMessage& Message) override;
    virtual void Changed();

private:
    win::DWORD StyleBits() const;
    void UpdateStyle();
    void Send(win::UINT Msg, win::WPARAM WParam, win::LPARAM LParam);

    TTrackBarOrientation FOrientation = trHorizontal;
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    int FFrequency = 1;
    int FPageSize = 2;
    int FLineSize = 1;
    int FSelStart = 0;
    int FSelEnd = 0;
    bool FSliderVisible = true;
    int FThumbLength = 20;
    TTickStyle FTickStyle = tsAuto;
    TTickMark FTickMarks = tmBottomRight;
    std::vector<int> FTicks;
};

} // namespace vcl
