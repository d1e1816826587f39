#pragma once
// Messages and message loops, on the core's thread queues: sent messages run at once (carried
// to the window's thread, which the sender waits for), posted ones queue. When a thread's queue
// holds no posted message, the loops take the next input (main thread) and then generate
// WM_PAINT for a window of the thread that needs painting. Timers run from the queue's timers,
// so a test clock drives them.
#include "platform/win/userdefs.h"

#include <functional>

namespace win {

// Runs the window's procedure at once. From another thread the call is carried to the window's
// thread and waits; the waiting thread keeps running calls carried to it. 0 for a window that
// does not exist.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// As SendMessage, but a call carried to another thread (or process) that does not return
// within timeoutMs fails: the result is 0 and *result untouched.
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, DWORD_PTR* result);
// Queues a message for the window's thread; a null window posts to the calling thread.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// The calling thread's loops return WM_QUIT once its posted messages are done.
void PostQuitMessage(int exitCode);

// hwnd filters to that window and its children ((HWND)-1: thread messages only). Returns 0 for
// WM_QUIT, else nonzero.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// WM_PAINT stays in the queue until the window is validated, whatever flags say.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits until the thread has something to do.
BOOL WaitMessage();
// Posts WM_CHAR (WM_SYSCHAR) for the text a key-down produced. Characters are Unicode code
// points.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
DWORD GetMessageTime();
// The cursor position of the last message retrieved, packed as MAKELPARAM(x, y).
DWORD GetMessagePos();

// A timer posts WM_TIMER (at most one waiting at a time) every elapse milliseconds; with proc,
// dispatching it calls proc instead of the window procedure. SetTimer again with the same window
// and id restarts it. Without a window the id is chosen (and returned).
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Makes sys::ProcessMessages dispatch through TranslateMessage and DispatchMessage. Done when
// the first window is made, unless it was done before (a higher layer that installs its own
// dispatcher calls this first and then replaces it).
void InstallMessageDispatcher();
// A filter that sees each message that dispatcher takes, before TranslateMessage; a message for
// which it returns true is not dispatched (the class library's application handles its hooks
// and keys there). Null removes it.
void SetDispatchFilter(std::function<bool(MSG& msg)> filter);

namespace detail {
// Drops a window's timers (it is being destroyed).
void KillWindowTimers(HWND hwnd);
// The idle work of a thread's loops: one input event (main thread), else a WM_PAINT. True when
// it produced something.
bool IdleWork();
} // namespace detail

} // namespace win
