#pragma once
// Input: pointer and keyboard events from the screen become messages. A backend hands events in
// at screen points; the main thread's loops take them one at a time when no posted message is
// waiting and route them as a screen would: through the windows' regions and WM_NCHITTEST, to
// the capture window when there is one, with activation on a click, double clicks for classes
// that ask for them, and key messages to the focus window.
//
// Also: capture, focus, activation and the foreground window, key state, mouse tracking and the
// cursor.
#include "platform/win/userdefs.h"

#include <string>
#include <string_view>

namespace win {

// Physical buttons; with swapped buttons the right one is the primary (left) one.
enum class MouseButton { Left, Right, Middle };

// What a backend hands in. Times are the clock's tick count when the event is handed in.
void InputMouseMove(POINT screen);
void InputMouseButton(POINT screen, MouseButton button, bool down);
void InputMouseWheel(POINT screen, int delta, bool horizontal = false);
// text: what the key types, if anything (UTF-8); TranslateMessage posts it as WM_CHAR. Without
// it a US keyboard layout is assumed.
void InputKey(UINT vk, bool down, std::string_view text = {});
// Text typed without a key of its own (an input method): WM_CHAR to the focus window.
void InputText(std::string_view utf8);
// Whether input is waiting to be taken.
bool InputPending();

// The top-level or child window that a screen point reaches (regions and WM_NCHITTEST's
// HTTRANSPARENT respected; hidden and disabled child windows are passed through to their
// parent).
HWND WindowFromPoint(POINT pt);

HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// Activates and raises a top-level window (of this or, through its handle, another process).
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// The high bit (the result is negative) while the key is down, the low bit toggles with each
// press. GetKeyState follows the messages retrieved so far (logical buttons); GetAsyncKeyState
// follows the input handed in (physical buttons, as the system reports them).
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state);

BOOL GetCursorPos(POINT* pt);
// Moves the pointer, as a pointer event would.
BOOL SetCursorPos(int x, int y);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);

// WM_MOUSELEAVE (WM_NCMOUSELEAVE with TME_NONCLIENT) when the pointer leaves the window's client
// (non-client) area, WM_MOUSEHOVER when it rests there for the hover time.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme);

// Swaps the primary and secondary buttons; returns the previous setting.
BOOL SwapMouseButton(BOOL swap);
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms);

namespace detail {
// Takes and routes one input event (main thread). True when one was taken.
bool PumpInput();
// Whether a key-down message is the latest one input produced, and its text.
bool KeyText(const MSG& msg, std::string* text);
// Code points of UTF-8 text; a malformed byte becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view s);
// Whether a key-up message is the release of an Alt key pressed with no other key or button
// before it (such a release enters the menu bar).
bool AltReleasedAlone(const MSG& msg);
// Whether the buttons are swapped.
bool SwappedButtons();
// A window is going away or being hidden or disabled: capture, focus, activation and tracking
// let go of it (and of its children).
void WindowGoing(HWND hwnd, bool destroying);
// Activation as a click or a call does it.
void Activate(HWND top, WORD how);
// Moves, sizes or tracks a scroll bar with the pointer until the button is released (the loops
// that a press on the caption, an edge or a scroll bar starts).
void MoveSizeLoop(HWND hwnd, WPARAM command, POINT start);
} // namespace detail

} // namespace win
