#pragma once
// The edit window: the window system's own text field, single-line or (ES_MULTILINE) multi-line.
// Its window procedure is the control: caret and selection by keys and mouse, the clipboard
// (WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR), a one-step undo that a second undo takes back, a limit
// on the number of characters, read-only and password modes, scrolling with its scroll bars
// (WS_HSCROLL, WS_VSCROLL) and the wheel, and word wrap in a multi-line edit that has neither
// ES_AUTOHSCROLL nor WS_HSCROLL.
//
// Text is UTF-8. The caret moves by characters; positions in the EM_ messages are byte offsets
// into the window text, always at the start of a character (a position inside one is taken back
// to its start). A multi-line edit keeps its line breaks as CR LF (any of CR LF, LF or a lone CR
// is taken as a break) and counts them as two positions; its "lines" in the EM_ messages are the
// rows it shows, a wrapped line counting as the rows it wraps into. Limits (EM_LIMITTEXT) count
// characters, a line break as two.
//
// The parent hears of the edit through WM_COMMAND (wParam: the window's id and the EN_ code,
// lParam: the edit's window) and is asked for colours with WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC
// while read-only or disabled); without an answer the edit paints in the window colours.
#include "platform/win/userdefs.h"

namespace win {

// The class name; the class is registered by RegisterEditClass (the standard controls do it
// before they make an edit).
inline constexpr const char* WC_EDIT = "Edit";
void RegisterEditClass();
// The window procedure of the class (a control that wraps an edit window passes it what it does
// not handle itself).
LRESULT EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Styles.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_OEMCONVERT = 0x0400;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

// Messages.
constexpr UINT EM_GETSEL = 0x00B0;       // wParam, lParam: DWORD* start and end (either null)
constexpr UINT EM_SETSEL = 0x00B1;       // start (-1: no selection), end (-1: the end)
constexpr UINT EM_GETRECT = 0x00B2;      // lParam: RECT* of the formatting rectangle
constexpr UINT EM_SETRECT = 0x00B3;      // lParam: RECT* (null: the default); multi-line only
constexpr UINT EM_SETRECTNP = 0x00B4;    // the same, without repainting
constexpr UINT EM_SCROLL = 0x00B5;       // wParam: SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN
constexpr UINT EM_LINESCROLL = 0x00B6;   // wParam: pixels right, lParam: rows down
constexpr UINT EM_SCROLLCARET = 0x00B7;  // brings the caret into view
constexpr UINT EM_GETMODIFY = 0x00B8;    // whether the user changed the text
constexpr UINT EM_SETMODIFY = 0x00B9;    // wParam: the flag
constexpr UINT EM_GETLINECOUNT = 0x00BA; // rows (at least 1)
constexpr UINT EM_LINEINDEX = 0x00BB;    // wParam: row (-1: the caret's); its first position or -1
constexpr UINT EM_LINELENGTH = 0x00C1;   // wParam: a position; the length of its row
constexpr UINT EM_REPLACESEL = 0x00C2;   // wParam: may be undone; lParam: the text
constexpr UINT EM_GETLINE = 0x00C4;      // wParam: row; lParam: buffer whose first WORD is its size
constexpr UINT EM_LIMITTEXT = 0x00C5;    // wParam: characters (0: no limit)
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_LINEFROMCHAR = 0x00C9; // wParam: a position (-1: the caret's); its row
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE; // the top row (single-line: first position shown)
constexpr UINT EM_SETREADONLY = 0x00CF;         // wParam: the flag (sets ES_READONLY)
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;     // wParam: the character shown (0: the text itself)
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_SETMARGINS = 0x00D3; // wParam: EC_ flags; lParam: MAKELPARAM(left, right)
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_POSFROMCHAR = 0x00D6; // wParam: a position; MAKELRESULT(x, y) of its place
constexpr UINT EM_CHARFROMPOS = 0x00D7; // lParam: MAKELPARAM(x, y); MAKELRESULT(position, row)

constexpr WPARAM EC_LEFTMARGIN = 0x0001;
constexpr WPARAM EC_RIGHTMARGIN = 0x0002;

// Notifications (the high word of WM_COMMAND's wParam).
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_ERRSPACE = 0x0500;
constexpr WORD EN_MAXTEXT = 0x0501;
constexpr WORD EN_HSCROLL = 0x0601;
constexpr WORD EN_VSCROLL = 0x0602;

} // namespace win
