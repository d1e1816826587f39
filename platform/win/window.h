#pragma once
// Windows: the process-wide handle table, window classes, window procedures and subclassing,
// window data (styles, ids, properties, text), parents, owners and the order of siblings.
//
// Every window belongs to the thread that created it; its procedure runs on that thread only
// (SendMessage from another thread is carried over, see message.h). The table is guarded by one
// lock, which is never held while a window procedure runs.
#include "platform/core/threadqueue.h"
#include "platform/gdi/region.h"
#include "platform/win/userdefs.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace win {

// Classes. Names are compared without regard to case; a class may be named by its atom through
// MAKEINTRESOURCE. Classes are process-wide (the instance is recorded, not used for lookup).
ATOM RegisterClassEx(const WNDCLASSEX* wc);
ATOM RegisterClass(const WNDCLASS* wc);
// Fails while a window of the class exists.
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoEx(HINSTANCE instance, LPCSTR className, WNDCLASSEX* wc);
int GetClassName(HWND hwnd, LPSTR buffer, int size);
ULONG_PTR GetClassLongPtr(HWND hwnd, int index);
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value);
DWORD GetClassLong(HWND hwnd, int index);

// Creates a window: WM_GETMINMAXINFO (sizeable or overlapped top-level windows), WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, then for WS_VISIBLE the showing of ShowWindow,
// and for a child WM_PARENTNOTIFY to its parents. A window without WS_CHILD is top-level; its
// parent argument is its owner. HWND_MESSAGE as parent makes a message-only window, which is
// never shown. An overlapped window (neither WS_POPUP nor WS_CHILD) always gets WS_CAPTION and
// WS_CLIPSIBLINGS.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param);
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Only on the window's own thread. Owned windows go first; the window is hidden, then
// WM_DESTROY reaches it and its children (parents first), WM_NCDESTROY children first.
BOOL DestroyWindow(HWND hwnd);

BOOL IsWindow(HWND hwnd);
// For tests that look for leaks: the windows of this process that exist now.
int LiveWindowCount();
// The window and all its parents have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

// Window data. GWL_STYLE and GWL_EXSTYLE changes send WM_STYLECHANGING and WM_STYLECHANGED (the
// frame is recalculated only by SetWindowPos with SWP_FRAMECHANGED, as the system expects);
// WS_VISIBLE and WS_DISABLED are stored as given. Indexes from 0 address the class's window
// bytes (cbWndExtra).
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);

// Calls a procedure taken from GWLP_WNDPROC (a replaced procedure chains to the one it replaced
// this way).
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Subclasses that carry their own data, called before the window procedure, the latest first;
// DefSubclassProc passes a message on to the next one (in the end the window procedure). Adding
// one with a proc and id already present updates its data.
BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData);
BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData);
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL SetProp(HWND hwnd, LPCSTR name, void* data);
void* GetProp(HWND hwnd, LPCSTR name);
void* RemoveProp(HWND hwnd, LPCSTR name);

// Through WM_SETTEXT and WM_GETTEXT (whose default handling keeps the text).
BOOL SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLength(HWND hwnd);

// A child's parent; for a top-level window its owner (or null).
HWND GetParent(HWND hwnd);
// Makes hwnd a child of parent (null: top-level), keeping its position in the new parent's
// client coordinates. Returns the old parent.
HWND SetParent(HWND hwnd, HWND parent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
// The child at the top of the Z order; null: the top-level window at the top.
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
// The root of the top-level windows; its rectangle is the screen.
HWND GetDesktopWindow();
// Children, grandchildren and so on, each before its own children, in Z order.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
// The top-level windows (message-only ones excluded) of a thread, in Z order.
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND parent, int id);

// Disabling sends WM_CANCELMODE first and takes the focus away from the window; WM_ENABLE
// follows a change. Returns nonzero when the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);

// Modules: the instance handle of the running program (name null) stands for its file.
HINSTANCE GetModuleHandle(LPCSTR moduleName);
// The path of the program file an instance stands for (an instance of another process's window
// names that process's program); cut to size - 1 characters. Returns the length copied.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);
// The program path of a window's instance.
UINT GetWindowModuleFileName(HWND hwnd, LPSTR buffer, UINT size);

namespace detail {

struct WndClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    std::vector<uint8_t> extra;
    int windows = 0;
};

struct Subclass {
    SUBCLASSPROC proc = nullptr;
    UINT_PTR id = 0;
    DWORD_PTR ref = 0;
};

struct ScrollBar {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;
    UINT disabledArrows = 0; // ESB_DISABLE_* bits
};

// A window of another process of the user, as a look-up reported it (see peer.h).
struct RemoteWindow {
    int pid = 0;
    uint64_t handle = 0;
    std::string className;
    std::string title;
    std::string modulePath;
    bool visible = false;
    std::string socketPath;
};

struct Wnd {
    HWND handle = nullptr;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    std::vector<Subclass> subclasses; // the latest last
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<uint8_t> extra;
    std::map<std::string, void*> props;
    std::string text;

    Wnd* parent = nullptr; // the desktop or message root for top-level windows
    HWND owner = nullptr;
    std::vector<Wnd*> children; // Z order, top first

    // Window and client rectangles in the parent's client coordinates (screen coordinates for
    // top-level windows).
    RECT rect{};
    RECT client{};
    // Where the window returns when restored (same coordinates).
    RECT normalRect{};
    bool normalKnown = false;
    // The window region, in window coordinates; it belongs to the window.
    std::optional<Region> region;

    // Painting state: the update region in client coordinates, the frame waiting for
    // WM_NCPAINT, the background waiting for WM_ERASEBKGND.
    Region update;
    bool ncDirty = false;
    bool erase = false;
    bool eraseFailed = false;
    bool internalPaint = false;
    unsigned paintSerial = 0;
    bool ncActive = false;

    sys::ThreadId thread = 0;
    // Top-level windows: the pixels every window of the tree paints into, from the backend.
    cairo_surface_t* surface = nullptr;
    SIZE surfaceSize{};

    ScrollBar hscroll;
    ScrollBar vscroll;

    // A native window or browser of the screen sits over it (see embed.h).
    bool native = false;

    BYTE layeredAlpha = 255;
    COLORREF layeredKey = 0;
    DWORD layeredFlags = 0;

    bool created = false; // WM_NCCREATE was answered
    bool destroying = false;
    bool destroyed = false;
    bool isRoot = false;

    std::unique_ptr<RemoteWindow> remote;
};

using Lock = std::unique_lock<std::recursive_mutex>;
std::recursive_mutex& Mutex();

// All under the lock.
Wnd* Find(HWND hwnd);
std::shared_ptr<Wnd> Keep(HWND hwnd);
Wnd* Desktop();
Wnd* MessageRoot();
// A window directly under the desktop (or the message root).
bool IsTop(const Wnd* w);
// The top-level window a window belongs to (itself for a top-level one).
Wnd* TopOf(Wnd* w);
bool IsDescendant(const Wnd* ancestor, const Wnd* w);
// The window and every parent up to its top-level window are visible.
bool Visible(const Wnd* w);
// Screen coordinates of a window's origin and of its client origin.
POINT ScreenOrigin(const Wnd* w);
POINT ClientOriginScreen(const Wnd* w);
// The window's origin in its top-level window's coordinates.
POINT OriginInTop(const Wnd* w);
RECT WindowRectScreen(const Wnd* w);
// Client rectangle in window coordinates.
RECT ClientInWindow(const Wnd* w);
SIZE WindowSize(const Wnd* w);
// The windows of a thread (created, not remote), every parent before its children.
std::vector<HWND> WindowsOfThread(sys::ThreadId thread);
// Registers a remote window look-up result and returns its handle (reused for the same window).
HWND RemoteProxy(const RemoteWindow& rw);
// Removes the proxies of a peer that were not in its latest list.
void ForgetRemote(int pid, const std::vector<uint64_t>& alive);
// The instance standing for a program path.
HINSTANCE InstanceForPath(const std::string& path);
std::string PathOfInstance(HINSTANCE instance);

// Outside the lock: runs the subclasses and the procedure on the calling thread.
LRESULT CallProcChain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sets up a thread's part of the window system when it creates its first window.
void EnsureThreadSetup();

} // namespace detail

} // namespace win
