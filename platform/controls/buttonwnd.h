#pragma once
// The button window: the window system's own push button and check box. Its window procedure is
// the control: pressed while the left button or Space is held on it, a click when it is
// released over it (WM_COMMAND with BN_CLICKED to the parent), check states that the automatic
// kinds change by themselves, the default push button's heavier frame, and a plain 3-D look in
// the system colours. The parent is asked for the colours with WM_CTLCOLORBTN (push buttons) or
// WM_CTLCOLORSTATIC (check boxes).
#include "platform/win/userdefs.h"

namespace win {

inline constexpr const char* WC_BUTTON = "Button";
void RegisterButtonClass();
LRESULT ButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Styles: the kind in the low four bits, then flags.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_CHECKBOX = 0x0002;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_3STATE = 0x0005;
constexpr DWORD BS_AUTO3STATE = 0x0006;
constexpr DWORD BS_TYPEMASK = 0x000F;
constexpr DWORD BS_LEFTTEXT = 0x0020; // a check box's caption left of its box
constexpr DWORD BS_MULTILINE = 0x2000;

// Messages.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1; // wParam: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE
constexpr UINT BM_GETSTATE = 0x00F2; // the check state | BST_PUSHED | BST_FOCUS
constexpr UINT BM_SETSTATE = 0x00F3; // wParam: shown pressed or not
constexpr UINT BM_SETSTYLE = 0x00F4; // wParam: the BS_ style; lParam: repaint
constexpr UINT BM_CLICK = 0x00F5;    // as a click by the user

constexpr WPARAM BST_UNCHECKED = 0x0000;
constexpr WPARAM BST_CHECKED = 0x0001;
constexpr WPARAM BST_INDETERMINATE = 0x0002;
constexpr WPARAM BST_PUSHED = 0x0004;
constexpr WPARAM BST_FOCUS = 0x0008;

// Notifications (the high word of WM_COMMAND's wParam).
constexpr WORD BN_CLICKED = 0;

} // namespace win
