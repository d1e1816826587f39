#pragma once
// The clipboard: its text, formats known by name, and the viewer chain that learns of every
// change. The screen keeps what the clipboard holds (the desktop's own clipboard on a real screen,
// one in memory otherwise); text is the 8-bit system text, UTF-8.
#include "platform/win/userdefs.h"

#include <string>
#include <string_view>

namespace win {

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_PALETTE = 9;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

// A format known by name: the same number for the same name (compared without regard to case),
// from 0xC000 up; 0 for an empty name.
UINT RegisterClipboardFormat(LPCSTR name);
// The name of a registered format, cut to size - 1 characters; 0 for any other format.
int GetClipboardFormatName(UINT format, LPSTR buffer, int size);

// Whether the clipboard holds the format: CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT all stand for
// its text; it holds no other format.
BOOL IsClipboardFormatAvailable(UINT format);
// The clipboard's text; false when it holds none.
bool GetClipboardText(std::string* text);
// Puts text on the clipboard in place of what it held. The viewers learn of it before the call
// returns, as they learn of a change when the system's clipboard is closed after it.
bool SetClipboardText(std::string_view text);

// The viewer chain. A new viewer goes first and gets WM_DRAWCLIPBOARD at once; the result is the
// viewer it now precedes, whom it passes the messages on to. Every change of the clipboard sends
// WM_DRAWCLIPBOARD to the first viewer (wParam: the window that wrote, or null).
HWND SetClipboardViewer(HWND hwnd);
// Takes remove out of the chain, next taking its place: WM_CHANGECBCHAIN (wParam remove, lParam
// next) goes to the first viewer as it was before the call. Returns that viewer's answer.
BOOL ChangeClipboardChain(HWND remove, HWND next);
HWND GetClipboardViewer();

// What a screen hands in: another program changed the clipboard. The viewers learn of it from
// the main thread's loop. Any thread.
void ClipboardChangedOutside();

} // namespace win
