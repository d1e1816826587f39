/*
 * Keeps the table of windows and window classes and answers the calls that create, destroy, look
 * up, subclass and relate windows. A handle is a key into that table, so a call takes the
 * recursive lock, turns the handle into a Wnd with Find and copies out what it needs. Messages go
 * out after that lock scope has closed, because a window procedure may call back in or destroy the
 * window; code that still needs the window afterwards looks the handle up again. Windows form a
 * tree under two roots, the desktop and a message-only root, with siblings ordered from the top of
 * the stack down. CreateWindowEx enters a window before its first message, and Remove takes it out
 * after its last.
 */
#include "platform/win/window.h"

#include "platform/core/paths.h"
#include "platform/win/backend.h"
#include "platform/win/defwindowproc.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/peer.h"
#include "platform/win/windowpos.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace win {

namespace detail {

namespace {

// One instance, guarded by mu. The windows map holds the owning references, while parent and
// children links are raw pointers, so a window has to leave its parent's list before its entry is
// erased.
struct State {
    // Recursive because calls nest with the lock held: SetClassLongPtr calls GetClassLongPtr, and
    // SetWindowLongPtr calls GetWindowLongPtr.
    std::recursive_mutex mu;
    std::map<uintptr_t, std::shared_ptr<Wnd>> windows;
    std::map<std::string, std::shared_ptr<WndClass>> classes; // by lower-case name
    ATOM nextAtom = 0xC000;
    uintptr_t nextHandle = 0x10010;
    // Both roots stay null until Desktop() or MessageRoot() first needs them.
    Wnd* desktop = nullptr;
    Wnd* messageRoot = nullptr;
    // Process id and foreign handle lead to the local proxy's handle, so a foreign window keeps
    // the same handle here from one report to the next.
    std::map<std::pair<int, uint64_t>, HWND> remoteIndex;
    // Module path to a made-up instance value; the numbers serve as identities and are not load
    // addresses.
    std::map<std::string, uintptr_t> instances;
    uintptr_t nextInstance = 0x400000;
    // Counts windows placed by default position, which staggers them.
    int cascade = 0;
};

// Leaked on purpose: threads (the peer listener) may still look windows up during exit.
State& S() {
    static State* s = new State;
    return *s;
}

// Counts up and does not reuse values, so a stale handle fails its lookup instead of naming a
// newer window: 0x10010, then 0x10012, then 0x10014. It changes shared state without locking, so
// the caller must hold the lock.
HWND NewHandle() {
    HWND h = reinterpret_cast<HWND>(S().nextHandle);
    S().nextHandle += 2;
    return h;
}

// Folds ASCII letters only, whatever the locale; other bytes pass through unchanged. "MyClass" and
// "MYCLASS" both give the key "myclass".
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Accepts a name or an atom and returns null for neither. The shared reference keeps the class
// usable even if it is unregistered later.
std::shared_ptr<WndClass> FindClassLocked(LPCSTR name) {
    if (!name)
        return nullptr;
    // An atom travels as a small number in the pointer itself, so this test has to come before
    // anything reads the pointer as text.
    if (IS_INTRESOURCE(name)) {
        const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [key, c] : S().classes)
            if (c->atom == atom)
                return c;
        return nullptr;
    }
    auto it = S().classes.find(Lower(name));
    return it == S().classes.end() ? nullptr : it->second;
}

// A root has no class and no parent. The null parent is what ends the upward walks, and created is
// set by hand because a root goes through no creation messages.
Wnd* MakeRoot() {
    auto w = std::make_shared<Wnd>();
    w->handle = NewHandle();
    w->isRoot = true;
    w->created = true;
    w->style = WS_VISIBLE | WS_CLIPCHILDREN;
    w->thread = sys::MainThreadId();
    S().windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
    return w.get();
}

} // namespace

std::recursive_mutex& Mutex() {
    return S().mu;
}

// Gives null for an unknown or destroyed window. The raw pointer is good only while the lock is
// held; code that needs the object for longer uses Keep.
Wnd* Find(HWND hwnd) {
    auto it = S().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == S().windows.end() || it->second->destroyed)
        return nullptr;
    return it->second.get();
}

// The reference keeps the memory alive after Remove has erased the entry. It does not mean that
// the window still exists, so the handle must be looked up again to learn that.
std::shared_ptr<Wnd> Keep(HWND hwnd) {
    auto it = S().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == S().windows.end() || it->second->destroyed)
        return nullptr;
    return it->second;
}

Wnd* Desktop() {
    State& s = S();
    if (!s.desktop)
        s.desktop = MakeRoot();
    // Asked for on each call, so the desktop rectangle follows a change of screen size.
    const SIZE size = CurrentBackend().ScreenSize();
    s.desktop->rect = s.desktop->client = RECT{0, 0, size.cx, size.cy};
    return s.desktop;
}

// A separate root keeps message-only windows out of the desktop's children, and so out of
// EnumThreadWindows and Visible.
Wnd* MessageRoot() {
    State& s = S();
    if (!s.messageRoot) {
        s.messageRoot = MakeRoot();
        s.messageRoot->style = WS_CLIPCHILDREN; // never shown
    }
    return s.messageRoot;
}

// True for message-only windows too, since their parent is also a root. A root or a proxy has no
// parent and gives false.
bool IsTop(const Wnd* w) {
    return w && w->parent && w->parent->isRoot;
}

// Climbs until the parent is a root. A root or a proxy comes back as itself, and null stays null.
Wnd* TopOf(Wnd* w) {
    while (w && w->parent && !w->parent->isRoot)
        w = w->parent;
    return w;
}

// A window counts as its own descendant, which SetParent relies on to refuse making a window its
// own parent.
bool IsDescendant(const Wnd* ancestor, const Wnd* w) {
    for (const Wnd* p = w; p; p = p->parent)
        if (p == ancestor)
            return true;
    return false;
}

bool Visible(const Wnd* w) {
    if (!w || w->isRoot || w->remote)
        return false;
    // One hidden ancestor hides everything below it, so the whole chain up to the root has to
    // carry WS_VISIBLE.
    for (const Wnd* p = w; p && !p->isRoot; p = p->parent)
        if (!(p->style & WS_VISIBLE))
            return false;
    // Message-only windows never show.
    return TopOf(const_cast<Wnd*>(w))->parent == S().desktop;
}

// A client rectangle is stored relative to the parent's client area, so the origins add up along
// the chain. With a top-level client area at 100,130 and a child's client area at 10,20, the
// result is 110,150.
POINT ClientOriginScreen(const Wnd* w) {
    if (!w || w->isRoot || !w->parent)
        return POINT{};
    POINT p = ClientOriginScreen(w->parent);
    return POINT{p.x + w->client.left, p.y + w->client.top};
}

// Uses the window's outer rectangle for itself but the client origin for its ancestors, because a
// child is placed inside its parent's client area and not its frame.
POINT ScreenOrigin(const Wnd* w) {
    if (!w || w->isRoot || !w->parent)
        return POINT{};
    POINT p = ClientOriginScreen(w->parent);
    return POINT{p.x + w->rect.left, p.y + w->rect.top};
}

// Offset between the two outer corners, frame included. With the top window at 100,100, its client
// area at 104,130 and a child at 10,20, the child lies at 114,150 on screen and the result is
// 14,50. A top-level window gives 0,0.
POINT OriginInTop(const Wnd* w) {
    const Wnd* top = TopOf(const_cast<Wnd*>(w));
    const POINT a = ScreenOrigin(w);
    const POINT b = ScreenOrigin(top);
    return POINT{a.x - b.x, a.y - b.y};
}

RECT WindowRectScreen(const Wnd* w) {
    const POINT o = ScreenOrigin(w);
    return RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left),
                o.y + (w->rect.bottom - w->rect.top)};
}

// Both rectangles are in the parent's coordinates, so subtracting the window's corner leaves the
// client area as seen from the window. A window at 100,100 with its client area starting at
// 104,130 gives a left of 4 and a top of 30.
RECT ClientInWindow(const Wnd* w) {
    return RECT{w->client.left - w->rect.left, w->client.top - w->rect.top,
                w->client.right - w->rect.left, w->client.bottom - w->rect.top};
}

SIZE WindowSize(const Wnd* w) {
    return SIZE{w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// Walks the tree without locking, so the caller must hold the lock. The thread test only filters
// the output: a child of the wanted thread is found below a parent of another thread.
std::vector<HWND> WindowsOfThread(sys::ThreadId thread) {
    std::vector<HWND> out;
    // Depth first, each window before its children, siblings from the top.
    std::vector<Wnd*> work;
    // The stack pops what was pushed last, so pushing the message root first makes its windows
    // come out after the desktop's. Children are pushed in reverse for the same reason, which
    // brings the topmost out first.
    for (Wnd* root : {S().messageRoot, S().desktop}) {
        if (!root)
            continue;
        for (auto it = root->children.rbegin(); it != root->children.rend(); ++it)
            work.push_back(*it);
    }
    while (!work.empty()) {
        Wnd* w = work.back();
        work.pop_back();
        // Skips the whole subtree, since the children are pushed only further down.
        if (w->destroyed || !w->created)
            continue;
        if (w->thread == thread)
            out.push_back(w->handle);
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
            work.push_back(*it);
    }
    return out;
}

// Gives a window of another process a local handle. The proxy has neither class nor parent, so
// code must test remote before it touches cls or parent. A known window has its details refreshed
// and keeps its handle.
HWND RemoteProxy(const RemoteWindow& rw) {
    State& s = S();
    const auto key = std::make_pair(rw.pid, rw.handle);
    if (auto it = s.remoteIndex.find(key); it != s.remoteIndex.end()) {
        // If the indexed handle no longer resolves, control falls through and the new proxy's
        // handle replaces the old entry.
        if (Wnd* w = Find(it->second)) {
            *w->remote = rw;
            return w->handle;
        }
    }
    auto w = std::make_shared<Wnd>();
    w->handle = NewHandle();
    w->created = true;
    w->remote = std::make_unique<RemoteWindow>(rw);
    w->style = rw.visible ? WS_VISIBLE : 0;
    s.windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
    s.remoteIndex[key] = w->handle;
    return w->handle;
}

// Drops the proxies of one process whose foreign handles are not in the list; an empty list drops
// all of that process's proxies. Other processes are left alone.
void ForgetRemote(int pid, const std::vector<uint64_t>& alive) {
    State& s = S();
    for (auto it = s.remoteIndex.begin(); it != s.remoteIndex.end();) {
        if (it->first.first == pid &&
            std::find(alive.begin(), alive.end(), it->first.second) == alive.end()) {
            s.windows.erase(reinterpret_cast<uintptr_t>(it->second));
            // The erase returns the next entry. Stepping the old iterator afterwards would be
            // undefined, so only the other branch increments.
            it = s.remoteIndex.erase(it);
        } else {
            ++it;
        }
    }
}

// The same path gives the same value for the life of the process. The first path gets 0x400000,
// the second 0x410000, and so on.
HINSTANCE InstanceForPath(const std::string& path) {
    State& s = S();
    auto it = s.instances.find(path);
    if (it == s.instances.end()) {
        it = s.instances.emplace(path, s.nextInstance).first;
        s.nextInstance += 0x10000;
    }
    return reinterpret_cast<HINSTANCE>(it->second);
}

// Reverse lookup by a scan over the paths. An unknown value gives an empty string, which
// GetModuleFileName reports as 0.
std::string PathOfInstance(HINSTANCE instance) {
    for (auto& [path, value] : S().instances)
        if (reinterpret_cast<HINSTANCE>(value) == instance)
            return path;
    return {};
}

namespace {

// The subclasses running on this thread, so that DefSubclassProc knows where it stands.
struct ChainFrame {
    HWND hwnd;
    // Shared with the other frames of the same message, so the list stays alive and unchanged
    // until the last of them returns.
    std::shared_ptr<const std::vector<Subclass>> chain;
    // Index in chain of the subclass now running; DefSubclassProc carries on at one less.
    int level;
    WNDPROC proc;
};
// One entry per running subclass call. A message sent from inside a subclass puts its frames on
// top, so the innermost call is at the back.
thread_local std::vector<ChainFrame> chainStack;

// Runs one link of the chain. Levels count down from the latest subclass, so with three subclasses
// the order is 2, 1, 0, and then -1 means the window procedure, or DefWindowProc if there is none.
// A lower level runs only if the subclass calls DefSubclassProc.
LRESULT CallLevel(HWND hwnd, const std::shared_ptr<const std::vector<Subclass>>& chain, int level,
                  WNDPROC proc, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (level < 0)
        return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
    const Subclass sc = (*chain)[static_cast<size_t>(level)];
    chainStack.push_back(ChainFrame{hwnd, chain, level, proc});
    // The destructor removes the frame when the subclass returns or throws, which keeps the stack
    // in step with the real calls.
    struct Pop {
        ~Pop() { chainStack.pop_back(); }
    } pop;
    return sc.proc(hwnd, msg, wParam, lParam, sc.id, sc.ref);
}

} // namespace

// Entry point for handing a message to a window: it takes a snapshot under the lock and then runs
// the procedures without it. A gone window, a proxy or a root yields 0.
LRESULT CallProcChain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Holds the Wnd until the call returns, even if a handler destroys the window meanwhile.
    std::shared_ptr<Wnd> keep;
    WNDPROC proc = nullptr;
    std::shared_ptr<const std::vector<Subclass>> chain;
    {
        Lock lk(Mutex());
        keep = Keep(hwnd);
        if (!keep || keep->remote || keep->isRoot)
            return 0;
        proc = keep->proc;
        // A copy, because a subclass may add or remove subclasses while it handles the message.
        // Such changes take effect with the next message.
        if (!keep->subclasses.empty())
            chain = std::make_shared<const std::vector<Subclass>>(keep->subclasses);
    }
    if (chain)
        return CallLevel(hwnd, chain, static_cast<int>(chain->size()) - 1, proc, msg, wParam,
                         lParam);
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

// Runs its work once per thread for the idle hook and once per process for the dispatcher.
// CreateWindowEx calls it first, so a thread is ready before its first window exists.
void EnsureThreadSetup() {
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    sys::ThreadQueue::Current().AddIdleHook([] { return IdleWork(); });
    static std::once_flag dispatcherOnce;
    std::call_once(dispatcherOnce, [] { InstallMessageDispatcher(); });
}

} // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Classes.

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
    // The name has to be non-empty text; an atom cannot name a new class. The test for an atom
    // comes before the name is read.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !*wc->lpszClassName)
        return 0;
    Lock lk(Mutex());
    // Duplicates are refused without regard to case, while the name as given is kept for
    // GetClassName.
    const std::string key = Lower(wc->lpszClassName);
    if (S().classes.count(key))
        return 0;
    auto c = std::make_shared<WndClass>();
    c->name = wc->lpszClassName;
    c->atom = S().nextAtom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    // A negative count becomes 0, since the cast to size_t below would turn it into a huge size.
    c->clsExtra = std::max(0, wc->cbClsExtra);
    c->wndExtra = std::max(0, wc->cbWndExtra);
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSm = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName))
        c->menuName = wc->lpszMenuName;
    c->extra.resize(static_cast<size_t>(c->clsExtra));
    S().classes[key] = c;
    return c->atom;
}

// Goes through the extended form so that both calls share one set of checks.
ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc)
        return 0;
    WNDCLASSEX ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassEx(&ex);
}

// The instance is ignored because classes are kept per process. A class with living windows stays
// registered; CreateWindowEx and Remove keep that count.
BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    Lock lk(Mutex());
    auto c = FindClassLocked(className);
    if (!c || c->windows > 0)
        return 0;
    // Uses the stored name, as the caller may have passed an atom, which is not a key of the map.
    S().classes.erase(Lower(c->name));
    return 1;
}

BOOL GetClassInfoEx(HINSTANCE, LPCSTR className, WNDCLASSEX* wc) {
    Lock lk(Mutex());
    auto c = FindClassLocked(className);
    if (!c || !wc)
        return 0;
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->clsExtra;
    wc->cbWndExtra = c->wndExtra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = nullptr;
    // This is the caller's own pointer, so it is an atom if the class was asked for by atom. The
    // returned atom doubles as the success value.
    wc->lpszClassName = className;
    wc->hIconSm = c->iconSm;
    return c->atom;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot)
        return 0;
    // A proxy has no class object, so remote must be tested first.
    const std::string& name = w->remote ? w->remote->className : w->cls->name;
    // One byte is kept for the terminator, which the result does not count. A buffer of 4 for
    // "Button" receives "But" and gives 3.
    const size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || !w->cls)
        return 0;
    WndClass& c = *w->cls;
    switch (index) {
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HMODULE:
        return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
        return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA:
        return static_cast<ULONG_PTR>(c.clsExtra);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
        return c.style;
    case GCW_ATOM:
        return c.atom;
    default:
        // Other indices are byte offsets into the class's extra bytes, and the whole value has to
        // fit. With 16 extra bytes and an 8-byte LONG_PTR, offsets 0 to 8 pass. The copy by memcpy
        // allows an offset that is not aligned.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, c.extra.data() + index, sizeof v);
            return static_cast<ULONG_PTR>(v);
        }
        return 0;
    }
}

// Changes the class object that its windows share. A new procedure is the exception:
// CreateWindowEx copies the procedure into each window, so only windows created later use it.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || !w->cls)
        return 0;
    WndClass& c = *w->cls;
    // Read before the switch overwrites it; the nested lock is allowed because the mutex is
    // recursive.
    const ULONG_PTR old = GetClassLongPtr(hwnd, index);
    switch (index) {
    case GCLP_HBRBACKGROUND:
        c.background = reinterpret_cast<HBRUSH>(value);
        break;
    case GCLP_HCURSOR:
        c.cursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCLP_HICON:
        c.icon = reinterpret_cast<HICON>(value);
        break;
    case GCLP_WNDPROC:
        c.proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GCL_STYLE:
        c.style = static_cast<UINT>(value);
        break;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.extra.size())
            std::memcpy(c.extra.data() + index, &value, sizeof value);
        else
            return 0;
    }
    return old;
}

// Keeps the low 32 bits, so an index that holds a pointer needs GetClassLongPtr.
DWORD GetClassLong(HWND hwnd, int index) {
    return static_cast<DWORD>(GetClassLongPtr(hwnd, index));
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction.

namespace {

// Tells the ancestors that a child was created or destroyed. It must run while the child is still
// in the table, since the parent and the id are read from there.
void ParentNotify(HWND child, UINT event) {
    HWND target = nullptr;
    WPARAM wp = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(child);
        if (!w || IsTop(w) || (w->exStyle & WS_EX_NOPARENTNOTIFY))
            return;
        target = w->parent->handle;
        // Event in the low word, child id in the high word: WM_CREATE, which is 1, for id 7 gives
        // 0x00070001.
        wp = MAKEWPARAM(static_cast<int>(event), static_cast<int>(w->id));
    }
    // Each parent up to the top-level window hears of it, as long as none refuses notices.
    while (target) {
        SendMessage(target, WM_PARENTNOTIFY, wp, reinterpret_cast<LPARAM>(child));
        Lock lk(Mutex());
        // The handler may have destroyed the parent, so it is looked up again and the climb ends
        // if it is gone.
        Wnd* p = Find(target);
        if (!p || IsTop(p) || (p->exStyle & WS_EX_NOPARENTNOTIFY))
            break;
        target = p->parent->handle;
    }
}

// Lists a window before its children. The references keep the nodes alive once Remove has erased
// them from the table. The caller holds the lock.
void CollectSubtree(Wnd* w, std::vector<std::shared_ptr<Wnd>>& out) {
    out.push_back(Keep(w->handle));
    for (Wnd* c : w->children)
        CollectSubtree(c, out);
}

// Parent first, then children. The children are read after the parent's WM_DESTROY, so any that
// its handler destroyed or moved away are not visited.
void SendDestroyTree(HWND hwnd) {
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        Lock lk(Mutex());
        if (Wnd* w = Find(hwnd))
            for (Wnd* c : w->children)
                kids.push_back(c->handle);
    }
    for (HWND c : kids)
        SendDestroyTree(c);
}

// Children first, so a parent's WM_NCDESTROY comes after those of its children. Handles are copied
// out because the handlers may change the tree.
void SendNcDestroyTree(HWND hwnd) {
    std::vector<HWND> kids;
    {
        Lock lk(Mutex());
        if (Wnd* w = Find(hwnd))
            for (Wnd* c : w->children)
                kids.push_back(c->handle);
    }
    for (HWND c : kids)
        SendNcDestroyTree(c);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
}

// Takes a window and its children out of the table.
void Remove(HWND hwnd) {
    // These lists are filled under the lock and used after it, so the backend is called without
    // the lock held.
    std::vector<std::shared_ptr<Wnd>> all;
    std::vector<std::pair<HWND, cairo_surface_t*>> surfaces;
    std::vector<HWND> natives;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        CollectSubtree(w, all);
        if (w->parent) {
            auto& sib = w->parent->children;
            // Only the top of the subtree is unlinked here; the links inside it go at the end,
            // when the lists are cleared.
            sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
        }
        for (auto& x : all) {
            x->destroyed = true;
            // Roots and proxies have no class. The count going back to 0 is what lets
            // UnregisterClass succeed.
            if (x->cls)
                --x->cls->windows;
            if (x->surface) {
                surfaces.emplace_back(x->handle, x->surface);
                // Taken off the window under the lock, so code that still holds a reference to the
                // Wnd no longer finds the surface about to be released.
                x->surface = nullptr;
            } else if (x->native) {
                natives.push_back(x->handle);
            }
            S().windows.erase(reinterpret_cast<uintptr_t>(x->handle));
        }
    }
    for (HWND h : natives)
        CurrentBackend().WindowDestroyed(h);
    for (auto& [h, surface] : surfaces) {
        CurrentBackend().WindowDestroyed(h);
        CurrentBackend().ReleaseSurface(h, surface);
    }
    // Children keep pointers to each other until the last reference goes.
    for (auto& x : all)
        x->children.clear();
}

} // namespace

// Enters the window hidden, then sends WM_GETMINMAXINFO where it applies, WM_NCCREATE,
// WM_NCCALCSIZE and WM_CREATE, and shows it last. The result is null if the class or parent is
// unsuitable, if a handler refuses, or if the window is gone by the end.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    void* param) {
    EnsureThreadSetup();
    const bool child = (style & WS_CHILD) != 0;
    HWND hwnd = nullptr;
    bool topLevel = false;
    // The style as the caller gave it. Below, bits are added to style and the show bits are left
    // out of the window, yet CREATESTRUCT and the final ShowWindow need the original.
    const DWORD requested = style;
    {
        Lock lk(Mutex());
        auto cls = FindClassLocked(className);
        if (!cls)
            return nullptr;
        Wnd* parentW = nullptr;
        HWND owner = nullptr;
        // The parent argument has three meanings: the real parent of a child, the mark for a
        // message-only window, or the owner of a top-level window. A child needs a local parent
        // that is not being destroyed.
        if (child) {
            parentW = Find(parent);
            if (!parentW || parentW->remote || parentW->destroying)
                return nullptr;
        } else if (parent == HWND_MESSAGE) {
            parentW = MessageRoot();
        } else {
            parentW = Desktop();
            if (parent) {
                Wnd* p = Find(parent);
                if (!p || p->remote || p->isRoot)
                    return nullptr;
                // The owner is a top-level window, so naming a button inside a dialog makes the
                // dialog the owner.
                owner = TopOf(p)->handle;
            }
        }
        if (!child && !(style & WS_POPUP))
            style |= WS_CLIPSIBLINGS | WS_CAPTION;
        topLevel = !child && parentW == S().desktop;
        if (topLevel && !(style & WS_POPUP)) {
            const RECT work = CurrentBackend().WorkArea();
            // Steps each default window 26 further right and down, starting over after eight. The
            // third one has a step of 52 and lands 78 from the corner of the work area. A default
            // x also replaces the y given.
            if (x == CW_USEDEFAULT) {
                const int step = 26 * (S().cascade++ % 8);
                x = work.left + 26 + step;
                y = work.top + 26 + step;
            }
            // Three quarters of the work area: 1920 by 1040 gives 1440 by 780. The height given is
            // ignored along with the default width.
            if (width == CW_USEDEFAULT) {
                width = (work.right - work.left) * 3 / 4;
                height = (work.bottom - work.top) * 3 / 4;
            }
        }
        // Popups, children and message-only windows have no default placement, so the marker turns
        // into 0 and takes its partner with it.
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
        width = std::max(width, 0);
        height = std::max(height, 0);

        auto w = std::make_shared<Wnd>();
        w->handle = NewHandle();
        w->cls = cls;
        w->proc = cls->proc;
        // The window starts hidden and in its normal state; the ShowWindow calls at the end bring
        // these bits in with their messages.
        w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        w->exStyle = exStyle;
        // For a child, the menu argument carries the control id.
        w->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
        w->instance = instance ? instance : InstanceForPath(sys::GetProgramFileName());
        w->extra.resize(static_cast<size_t>(cls->wndExtra));
        w->parent = parentW;
        w->owner = owner;
        w->rect = RECT{x, y, x + width, y + height};
        // Without a frame until WM_NCCALCSIZE has been answered.
        w->client = w->rect;
        w->thread = sys::CurrentThreadId();
        auto& sib = parentW->children;
        // Topmost windows stay ahead of the others in the list. A plain top-level window goes in
        // before the first sibling that is not topmost: with T1, T2, A, B it lands between T2 and
        // A. Topmost windows and children go to the very front.
        if (topLevel && !(exStyle & WS_EX_TOPMOST)) {
            auto it = std::find_if(sib.begin(), sib.end(),
                                   [](Wnd* s) { return !(s->exStyle & WS_EX_TOPMOST); });
            sib.insert(it, w.get());
        } else {
            sib.insert(sib.begin(), w.get());
        }
        ++cls->windows;
        // Entered before any message is sent, so that handlers can already use the handle.
        S().windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
        hwnd = w->handle;
    }
    if (topLevel)
        EnsurePeerListener();

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(requested);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // The size is capped by the handler's track limits: 5000 wide with a limit of 2000 becomes
    // 2000. The window and the CREATESTRUCT are both changed, so WM_NCCREATE and WM_CREATE report
    // the real size.
    if (topLevel && ((style & WS_THICKFRAME) || !(style & WS_POPUP))) {
        MINMAXINFO mmi = DefaultMinMaxInfo(hwnd);
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        Lock lk(Mutex());
        if (Wnd* w = Find(hwnd)) {
            cs.cx = std::min<int>(cs.cx, mmi.ptMaxTrackSize.x);
            cs.cy = std::min<int>(cs.cy, mmi.ptMaxTrackSize.y);
            w->rect.right = w->rect.left + cs.cx;
            w->rect.bottom = w->rect.top + cs.cy;
            w->client = w->rect;
        }
    }
    if (topLevel)
        SyncSurface(hwnd);

    // A refusal here skips WM_DESTROY, since the window was not yet created. If the handler
    // already destroyed the window, Remove finds nothing and returns.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        SendMessage(hwnd, WM_NCDESTROY, 0, 0);
        Remove(hwnd);
        return nullptr;
    }
    RECT r{};
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return nullptr;
        // From here on the enumerations list the window; they skip one whose created flag is not
        // set.
        w->created = true;
        r = w->rect;
    }
    SendMessage(hwnd, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return nullptr;
        // Forces the handler's answer inside the window, with right and bottom not before left and
        // top. In a window from 0 to 100, a left of 120 and a right of 50 both become 100, which
        // is an empty client area.
        r.left = std::clamp(r.left, w->rect.left, w->rect.right);
        r.right = std::clamp(r.right, r.left, w->rect.right);
        r.top = std::clamp(r.top, w->rect.top, w->rect.bottom);
        r.bottom = std::clamp(r.bottom, r.top, w->rect.bottom);
        w->client = r;
    }
    // Unlike a refused WM_NCCREATE, this goes through DestroyWindow, so WM_DESTROY is sent as
    // well.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd))
        return nullptr;
    SendSizeAndMove(hwnd);
    // Minimized wins over maximized if both were asked for. Without WS_VISIBLE the window is
    // minimized through SW_MINIMIZE.
    if (requested & WS_MINIMIZE)
        ShowWindow(hwnd, (requested & WS_VISIBLE) ? SW_SHOWMINIMIZED : SW_MINIMIZE);
    else if (requested & WS_MAXIMIZE)
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (requested & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    if (child)
        ParentNotify(hwnd, WM_CREATE);
    // Showing and notifying run handlers too, and these may have destroyed the window.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu,
                          instance, param);
}

// Works only on the thread that created the window. It destroys owned windows, hides this one,
// sends WM_DESTROY from the parent down, stops timers, sends WM_NCDESTROY from the children up,
// and then removes the subtree.
BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> owned;
    bool visible = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->remote || w->isRoot || w->thread != sys::CurrentThreadId())
            return 0;
        // A handler may call this again for the same window; that counts as success and starts no
        // second round.
        if (w->destroying)
            return 1;
        std::vector<std::shared_ptr<Wnd>> all;
        CollectSubtree(w, all);
        // The whole subtree is marked, so destroying a child from a handler is a no-op while its
        // parent is going, and CreateWindowEx refuses to add children to it.
        for (auto& x : all)
            x->destroying = true;
        // Owned windows are siblings under the same root, not children, so they have to be
        // searched for. Their handles are copied because destroying them changes this list.
        if (IsTop(w))
            for (Wnd* s : w->parent->children)
                if (s->owner == hwnd && !s->destroying)
                    owned.push_back(s->handle);
        visible = (w->style & WS_VISIBLE) != 0;
    }
    for (HWND o : owned)
        DestroyWindow(o);
    if (visible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    WindowGoing(hwnd, true);
    ParentNotify(hwnd, WM_DESTROY);
    SendDestroyTree(hwnd);
    {
        // Collected afresh, since the WM_DESTROY handlers may have changed the tree. Timers stop
        // before WM_NCDESTROY goes out.
        std::vector<HWND> subtree;
        {
            Lock lk(Mutex());
            std::vector<std::shared_ptr<Wnd>> all;
            if (Wnd* w = Find(hwnd))
                CollectSubtree(w, all);
            for (auto& x : all)
                subtree.push_back(x->handle);
        }
        for (HWND h : subtree)
            KillWindowTimers(h);
    }
    SendNcDestroyTree(hwnd);
    Remove(hwnd);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Queries.

BOOL IsWindow(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    // Roots can be found in the table but do not count as windows here; proxies do.
    return w && !w->isRoot;
}

// Counts children and message-only windows as well as top-level ones, but not roots or proxies.
int LiveWindowCount() {
    Lock lk(Mutex());
    int n = 0;
    for (const auto& [h, w] : S().windows)
        n += !w->destroyed && !w->isRoot && !w->remote ? 1 : 0;
    return n;
}

BOOL IsWindowVisible(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot)
        return 0;
    if (w->remote)
        return w->remote->visible;
    // A shown child of a hidden parent gives 0. Unlike Visible, this does not ask which root the
    // chain ends at.
    for (Wnd* p = w; p && !p->isRoot; p = p->parent)
        if (!(p->style & WS_VISIBLE))
            return 0;
    return 1;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    // Looks at the window's own bit; a disabled parent does not change the answer.
    return w && !w->isRoot && !(w->style & WS_DISABLED);
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Lock lk(Mutex());
    Wnd* p = Find(parent);
    Wnd* w = Find(hwnd);
    if (!p || !w || p == w || p->isRoot)
        return 0;
    // Stops at the top-level window, so neither an owner nor the desktop counts as a parent.
    // Deeper descendants do count.
    for (Wnd* x = w; x && !IsTop(x) && x->parent; x = x->parent)
        if (x->parent == p)
            return 1;
    return 0;
}

BOOL IsIconic(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

// ---------------------------------------------------------------------------------------------
// Window data.

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot)
        return 0;
    // A proxy knows little of its window: the instance, derived from the module path, and whether
    // it is visible. Other indices give 0.
    if (w->remote) {
        if (index == GWLP_HINSTANCE)
            return reinterpret_cast<LONG_PTR>(InstanceForPath(w->remote->modulePath));
        if (index == GWL_STYLE)
            return w->remote->visible ? static_cast<LONG_PTR>(WS_VISIBLE) : 0;
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        // For a top-level window this is the owner, and for a child it is the real parent.
        return reinterpret_cast<LONG_PTR>(IsTop(w) ? w->owner : w->parent->handle);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // Goes through LONG to extend the sign, so a style with the top bit set, such as WS_POPUP,
        // comes back negative in 64 bits.
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA:
        return w->userData;
    default:
        // Reads a full LONG_PTR if it fits, otherwise a LONG. With 12 extra bytes and an 8-byte
        // LONG_PTR, offset 4 reads eight bytes and offset 8 reads four.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
            LONG v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        return 0;
    }
}

// Takes one of three routes: styles are changed between two messages, the owner change is reported
// to the backend, and the other values are swapped under a single lock.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        STYLESTRUCT ss;
        {
            Lock lk(Mutex());
            Wnd* w = Find(hwnd);
            if (!w || w->isRoot || w->remote)
                return 0;
            ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
        }
        ss.styleNew = static_cast<DWORD>(value);
        SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&ss));
        {
            Lock lk(Mutex());
            Wnd* w = Find(hwnd);
            if (!w)
                return 0;
            DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
            // WM_STYLECHANGING got a pointer to ss, so its handler may have edited styleNew; the
            // edited value is what gets stored.
            field = ss.styleNew;
        }
        SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&ss));
        // The exclusive or leaves the bits that differ, so the backend hears of it only if
        // WS_EX_LAYERED was switched on or off.
        if (index == GWL_EXSTYLE && ((ss.styleOld ^ ss.styleNew) & WS_EX_LAYERED))
            CurrentBackend().WindowChanged(hwnd);
        return static_cast<LONG_PTR>(static_cast<LONG>(ss.styleOld));
    }
    if (index == GWLP_HWNDPARENT) {
        HWND old = nullptr;
        bool changed = false;
        {
            Lock lk(Mutex());
            Wnd* w = Find(hwnd);
            if (!w || w->isRoot || w->remote)
                return 0;
            // A child keeps its parent, which is returned; SetParent is the call that moves it.
            if (!IsTop(w))
                return reinterpret_cast<LONG_PTR>(w->parent->handle);
            old = w->owner;
            Wnd* o = Find(reinterpret_cast<HWND>(value));
            // As at creation, the owner is the top-level window of the one named. A handle that
            // resolves to nothing clears the owner.
            w->owner = o ? TopOf(o)->handle : nullptr;
            changed = w->owner != old;
        }
        // A screen keeps an owned window above its owner.
        if (changed)
            CurrentBackend().WindowChanged(hwnd);
        return reinterpret_cast<LONG_PTR>(old);
    }
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote)
        return 0;
    const LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC:
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size())
            std::memcpy(w->extra.data() + index, &value, sizeof value);
        else if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
            const LONG v = static_cast<LONG>(value);
            std::memcpy(w->extra.data() + index, &v, sizeof v);
        } else
            return 0;
    }
    return old;
}

LONG GetWindowLong(HWND hwnd, int index) {
    return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    // Styles pass as unsigned bits, while other values keep their sign, so -1 stays -1 in a 64-bit
    // field.
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return static_cast<LONG>(
            SetWindowLongPtr(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Procedure and id together identify a subclass. Setting a known pair again changes its data and
// keeps its place; a new one goes to the end and therefore sees messages first.
BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote || !proc)
        return 0;
    for (Subclass& s : w->subclasses)
        if (s.proc == proc && s.id == id) {
            s.ref = refData;
            return 1;
        }
    w->subclasses.push_back(Subclass{proc, id, refData});
    return 1;
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w)
        return 0;
    for (Subclass& s : w->subclasses)
        if (s.proc == proc && s.id == id) {
            if (refData)
                *refData = s.ref;
            return 1;
        }
    return 0;
}

// A message already on its way runs on its own copy of the list, so the removed subclass may still
// be called for that one.
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w)
        return 0;
    auto it = std::find_if(w->subclasses.begin(), w->subclasses.end(),
                           [&](const Subclass& s) { return s.proc == proc && s.id == id; });
    if (it == w->subclasses.end())
        return 0;
    w->subclasses.erase(it);
    return 1;
}

// Passes the message to the next link. The search starts at the innermost frame and compares
// handles, because frames of other windows may lie on top after nested sends.
LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    for (auto it = chainStack.rbegin(); it != chainStack.rend(); ++it) {
        if (it->hwnd == hwnd) {
            // Copied, because CallLevel pushes onto the stack, which may move its storage and
            // leave a reference dangling.
            const ChainFrame f = *it;
            return CallLevel(hwnd, f.chain, f.level - 1, f.proc, msg, wParam, lParam);
        }
    }
    // Outside a subclass call there is no place in a chain, so the message goes straight to the
    // window procedure and skips any subclasses.
    WNDPROC proc = nullptr;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return 0;
        proc = w->proc;
    }
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProc(hwnd, msg, wParam, lParam);
}

namespace {

// A property is named by a text or by an atom ("#" and its number).
std::string PropKey(LPCSTR name) {
    // Atom 5 becomes "#5", so the text "#5" names the same property.
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                                : std::string(name);
}

} // namespace

BOOL SetProp(HWND hwnd, LPCSTR name, void* data) {
    if (!name)
        return 0;
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote)
        return 0;
    const std::string key = PropKey(name);
    // Replaces an earlier value. The map stores the bare pointer and does not free it.
    w->props[key] = data;
    return 1;
}

void* GetProp(HWND hwnd, LPCSTR name) {
    if (!name)
        return nullptr;
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w)
        return nullptr;
    const std::string key = PropKey(name);
    auto it = w->props.find(key);
    return it == w->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, LPCSTR name) {
    if (!name)
        return nullptr;
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w)
        return nullptr;
    const std::string key = PropKey(name);
    auto it = w->props.find(key);
    if (it == w->props.end())
        return nullptr;
    // Handed back so that the caller can release what it points to.
    void* data = it->second;
    w->props.erase(it);
    return data;
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
    if (!IsWindow(hwnd))
        return 0;
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) != 0;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    // Done first, so the buffer holds an empty string when the window is gone.
    buffer[0] = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot)
            return 0;
        // A proxy is answered from its stored title, because CallProcChain delivers no messages to
        // it.
        if (w->remote) {
            const std::string& t = w->remote->title;
            const size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
            std::memcpy(buffer, t.data(), n);
            buffer[n] = 0;
            return static_cast<int>(n);
        }
    }
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot)
            return 0;
        if (w->remote)
            return static_cast<int>(w->remote->title.size());
    }
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Relations.

HWND GetParent(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote)
        return nullptr;
    if (!IsTop(w))
        return w->parent->handle;
    // An overlapped window gives null even if it has an owner; GetWindow with GW_OWNER tells that.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND parent) {
    HWND old = nullptr;
    RECT oldArea{};
    HWND oldParent = nullptr;
    bool wasVisible = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return nullptr;
        Wnd* np = parent ? Find(parent) : Desktop();
        // Moving a window below itself or its own descendant would close a loop, and the walks up
        // the parents would not end.
        if (!np || np->remote || IsDescendant(w, np))
            return nullptr;
        old = w->parent->isRoot ? nullptr : w->parent->handle;
        oldParent = w->parent->handle;
        oldArea = w->rect;
        // Measured before the move, since visibility depends on the ancestors.
        wasVisible = Visible(w);
        auto& sib = w->parent->children;
        sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
        w->parent = np;
        // The front of the list is the top of the stack, so the window ends up above its new
        // siblings.
        np->children.insert(np->children.begin(), w);
    }
    // The old parent has to repaint the area the window covered. A root has nothing to repaint, so
    // old is null in that case.
    if (wasVisible && old)
        InvalidateParentArea(oldParent, oldArea);
    SyncSurface(hwnd);
    if (IsWindowVisible(hwnd))
        InvalidateAll(hwnd);
    CurrentBackend().WindowChanged(hwnd);
    return old ? old : GetDesktopWindow();
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        // Gives the desktop's handle for a window on the desktop, where GetParent gives the owner
        // or null.
        return w->parent ? w->parent->handle : nullptr;
    case GA_ROOT:
        return TopOf(w)->handle;
    case GA_ROOTOWNER: {
        Wnd* t = TopOf(w);
        // Follows owners upward from the top-level window. An owner handle that no longer resolves
        // ends the climb at the last window found.
        while (t->owner) {
            Wnd* o = Find(t->owner);
            if (!o)
                break;
            t = o;
        }
        return t->handle;
    }
    default:
        return nullptr;
    }
}

// Children run from the top of the stack down, so next means lower. Among A, B, C, the next of B
// is C and the previous is A; the ends give null.
HWND GetWindow(HWND hwnd, UINT cmd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->remote)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front()->handle;
    if (cmd == GW_OWNER)
        return IsTop(w) ? w->owner : nullptr;
    // A root has no siblings to move between.
    if (!w->parent)
        return nullptr;
    const auto& sib = w->parent->children;
    auto it = std::find(sib.begin(), sib.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST:
        return sib.front()->handle;
    case GW_HWNDLAST:
        return sib.back()->handle;
    case GW_HWNDNEXT:
        return (it == sib.end() || it + 1 == sib.end()) ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV:
        return (it == sib.begin() || it == sib.end()) ? nullptr : (*(it - 1))->handle;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = hwnd ? Find(hwnd) : Desktop();
    if (!w || w->children.empty())
        return nullptr;
    return w->children.front()->handle;
}

HWND GetNextWindow(HWND hwnd, UINT cmd) {
    return GetWindow(hwnd, cmd);
}

HWND GetDesktopWindow() {
    Lock lk(Mutex());
    return Desktop()->handle;
}

// Collects the handles first and calls back without the lock, so the callback may create or
// destroy windows. Each parent comes before its children, at all depths.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> list;
    {
        Lock lk(Mutex());
        Wnd* p = parent ? Find(parent) : Desktop();
        if (!p || !proc)
            return 0;
        std::vector<Wnd*> work(p->children.rbegin(), p->children.rend());
        while (!work.empty()) {
            Wnd* w = work.back();
            work.pop_back();
            if (!w->created)
                continue;
            list.push_back(w->handle);
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
                work.push_back(*it);
        }
    }
    // An earlier callback may have destroyed this window, so it is checked again. A callback that
    // returns 0 stops the walk and makes the result 0.
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lParam))
            return 0;
    return 1;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> list;
    {
        Lock lk(Mutex());
        if (!proc)
            return 0;
        // Looks at the desktop's direct children, so neither child windows nor message-only
        // windows are listed.
        for (Wnd* w : Desktop()->children)
            if (w->thread == threadId && w->created)
                list.push_back(w->handle);
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lParam))
            return 0;
    return 1;
}

DWORD GetCurrentThreadId() {
    return sys::CurrentThreadId();
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w) {
        if (processId)
            *processId = 0;
        return 0;
    }
    // The process of a proxy is known but not its thread, so the result is 0 while the process id
    // is still filled in.
    if (w->remote) {
        if (processId)
            *processId = static_cast<DWORD>(w->remote->pid);
        return 0;
    }
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return w->thread;
}

int GetDlgCtrlID(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    return w && !IsTop(w) && !w->isRoot ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND parent, int id) {
    Lock lk(Mutex());
    Wnd* p = Find(parent);
    if (!p)
        return nullptr;
    // Searches direct children only. If several share the id, the topmost wins.
    for (Wnd* c : p->children)
        if (c->id == id)
            return c->handle;
    return nullptr;
}

// Returns 1 if the window was disabled before the call, which is not a sign of success. A call
// that changes nothing sends no messages.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled, top;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        top = IsTop(w);
    }
    if (!enable && !wasDisabled) {
        // Sent before the bit is set, so the window is still enabled while it ends a drag or
        // another mode.
        SendMessage(hwnd, WM_CANCELMODE, 0, 0);
        {
            Lock lk(Mutex());
            if (Wnd* w = Find(hwnd))
                w->style |= WS_DISABLED;
        }
        WindowGoing(hwnd, false);
        SendMessage(hwnd, WM_ENABLE, 0, 0);
    } else if (enable && wasDisabled) {
        {
            Lock lk(Mutex());
            if (Wnd* w = Find(hwnd))
                w->style &= ~WS_DISABLED;
        }
        SendMessage(hwnd, WM_ENABLE, 1, 0);
    }
    // The windows it owns are modal to it while it is disabled, which a screen tells its window
    // manager.
    if (top && (enable != 0) == wasDisabled)
        CurrentBackend().WindowChanged(hwnd);
    return wasDisabled ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Modules.

HINSTANCE GetModuleHandle(LPCSTR moduleName) {
    const std::string self = sys::GetProgramFileName();
    Lock lk(Mutex());
    if (!moduleName || sys::ExtractFileName(self) == moduleName || self == moduleName)
        return InstanceForPath(self);
    return nullptr;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    std::string path;
    // A null module stands for the program itself; any other value must have come from
    // InstanceForPath, or the path stays empty and the result is 0.
    if (!module) {
        path = sys::GetProgramFileName();
    } else {
        Lock lk(Mutex());
        path = PathOfInstance(module);
    }
    if (path.empty()) {
        buffer[0] = 0;
        return 0;
    }
    const size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// Also works for a proxy, because GetWindowLongPtr turns its module path into an instance that
// PathOfInstance can turn back.
UINT GetWindowModuleFileName(HWND hwnd, LPSTR buffer, UINT size) {
    HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(hwnd, GWLP_HINSTANCE));
    if (!inst) {
        if (buffer && size)
            buffer[0] = 0;
        return 0;
    }
    return GetModuleFileName(inst, buffer, size);
}

} // namespace win
