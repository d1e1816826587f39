#pragma once
// Windows of the user's other processes. Each process that owns top-level windows listens on a
// Unix socket in the per-user runtime folder (sys::GetRuntimeFolder) and answers look-ups of its
// top-level windows and messages sent to them. A look-up or send that a peer does not answer in
// time is given up, so a hung peer cannot hang the asker.
//
// A window of another process has a handle here like any other: EnumWindows and FindWindow
// report it, GetClassName, GetWindowText, GetWindowLongPtr(GWLP_HINSTANCE) with
// GetModuleFileName, and GetWindowThreadProcessId read what the peer reported, SendMessage
// carries WM_COPYDATA (with its data) and messages whose parameters are plain numbers, and
// SetForegroundWindow brings it to the front.
#include "platform/win/userdefs.h"

namespace win {

// The top-level windows of this process (in Z order), then those of each other process of the
// user that answers. Message-only windows are left out.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// The first top-level window with that class name (exact, case-sensitive) and, when title is
// given, that text.
HWND FindWindow(LPCSTR className, LPCSTR windowName);

// How long a peer is waited for (milliseconds); 3000 by default.
void SetPeerTimeout(UINT ms);
UINT GetPeerTimeout();

namespace detail {
// Starts (or moves to the current runtime folder) this process's listener.
void EnsurePeerListener();
// Carries a message to a window of another process; false when that failed.
bool SendToPeer(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                LRESULT* result);
bool ForegroundPeer(HWND proxy);
} // namespace detail

} // namespace win
