#pragma once
// Windows of the user's other processes. Each process that owns top-level windows listens on a
// Unix socket in the per-user runtime folder (sys::GetRuntimeFolder) and answers look-ups of its
// top-level windows and messages sent to them. A look-up or send that a peer does not answer in
// time is given up, so a hung peer cannot hang the asker.
//
// A window of another process has a handle here like any other: EnumWindows and FindWindow
// report it, GetClassName, GetWindowText, GetWindowLongPtr(GWLP_HINSTANCE) with
// GetModuleFileName, and GetWindowThreadProcessId read what the peer reported, SendMessage
// carries WM_COPYDATA (with its data), and SetForegroundWindow brings it to the front.
//
// A peer is another program of the same user, so what it sends is taken as untrusted: the look-up,
// WM_COPYDATA to a top-level window and bringing a top-level window to the front are all that is
// served. Any other message could carry an address for this process to read or write through, so
// it is refused (and the refusal written to the standard error), as is a damaged request.
#include "platform/win/userdefs.h"

#include <string>
#include <string_view>
#include <vector>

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

struct RemoteWindow;

// One request of a peer, as its frame carries it.
struct PeerRequest {
    enum Kind : uint8_t { List = 1, Send = 2, Front = 3 } kind = List;
    uint64_t handle = 0; // the window, as this process numbers it
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool hasData = false; // WM_COPYDATA: dwData and the bytes travel in the frame
    ULONG_PTR dwData = 0;
    std::string data;
    // Why the request is not served; empty when it is.
    std::string refusal;
};
// The frame's payload for a request (no length prefix).
std::string EncodePeerRequest(const PeerRequest& request);
// Reads a request from a frame's payload. A damaged frame, or a request other than the look-up,
// WM_COPYDATA with its data, and bringing a window to the front, comes back with its refusal.
PeerRequest DecodePeerRequest(std::string_view payload);
// Reads a peer's answer to the look-up; false when it is damaged.
bool DecodeWindowList(std::string_view payload, std::vector<RemoteWindow>& windows);
// Reads a peer's answer to a sent message or to bringing a window to the front; false when the
// peer did not serve it or the answer is damaged.
bool DecodePeerResult(std::string_view payload, LRESULT& result);

// Starts (or moves to the current runtime folder) this process's listener.
void EnsurePeerListener();
// Carries a message to a window of another process; false when that failed.
bool SendToPeer(HWND proxy, UINT msg, WPARAM wParam, LPARAM lParam, UINT timeoutMs,
                LRESULT* result);
bool ForegroundPeer(HWND proxy);
} // namespace detail

} // namespace win
