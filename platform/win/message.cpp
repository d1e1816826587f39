/*
 * Moves messages between callers, thread queues and window procedures. A send looks up the
 * window's thread under the shared window lock, then runs the procedure chain directly or carries
 * the call over and waits; a post stores a record in the owner's queue. The loops take from that
 * queue first, and what they retrieve goes through TranslateMessage and DispatchMessage. Timers
 * sit in one table under the same lock; their callbacks post WM_TIMER, which dispatching checks
 * against the table once more. The lock is let go before a window procedure, a timer procedure or
 * another process is called.
 */
#include "platform/win/message.h"

#include "platform/core/clock.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/peer.h"
#include "platform/win/window.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <set>
#include <utility>

namespace win {

using namespace detail;

namespace {

// The calling thread's loop state.
struct ThreadState {
    // Set by PostQuitMessage and cleared when PeekMessage hands out WM_QUIT with PM_REMOVE. It is
    // a flag and not a queued message, so it can wait until the queue has nothing that matches.
    bool quit = false;
    int exitCode = 0;
    DWORD lastTime = 0;
    POINT lastPos{};
};

ThreadState& TS() {
    thread_local ThreadState ts;
    return ts;
}

// What is needed to stop a timer or let it fire again. The queue is held weakly so that an entry
// does not keep the queue of an ended thread alive; pending is shared with the callback that runs
// on the queue's timer.
struct TimerEntry {
    int coreId = 0;
    std::weak_ptr<sys::ThreadQueue> queue;
    std::shared_ptr<std::atomic<bool>> pending;
    TIMERPROC proc = nullptr;
};

// Keyed by window handle value and timer id, with 0 as the window of thread timers. Hold Mutex()
// for every access. The map is allocated once and never freed, so it stays usable while other
// static objects are destroyed at exit.
std::map<std::pair<uintptr_t, UINT_PTR>, TimerEntry>& Timers() {
    static auto* m = new std::map<std::pair<uintptr_t, UINT_PTR>, TimerEntry>;
    return *m;
}
// Next id for a timer without a window. All threads draw from it, under Mutex().
UINT_PTR nextThreadTimer = 0x7F00;

// Lets the timer post its next WM_TIMER. A timer that has been killed meanwhile has no entry, and
// then nothing happens.
void ClearTimerPending(HWND hwnd, UINT_PTR id) {
    Lock lk(Mutex());
    auto it = Timers().find({reinterpret_cast<uintptr_t>(hwnd), id});
    if (it != Timers().end())
        *it->second.pending = false;
}

bool TimerAlive(HWND hwnd, UINT_PTR id) {
    Lock lk(Mutex());
    return Timers().count({reinterpret_cast<uintptr_t>(hwnd), id}) > 0;
}

POINT CursorNow() {
    POINT p{};
    GetCursorPos(&p);
    return p;
}

// The time is that of posting, but the position is where the cursor is now, at retrieval.
void ToMsg(const sys::QueuedMsg& q, MSG* msg) {
    msg->hwnd = reinterpret_cast<HWND>(q.hwnd);
    msg->message = q.message;
    msg->wParam = q.wParam;
    msg->lParam = q.lParam;
    msg->time = q.time;
    msg->pt = CursorNow();
}

// A range of 0 to 0 means no filter; otherwise both ends are included, so 0x100 to 0x108 lets
// 0x102 through and stops 0x109.
bool InRange(UINT m, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (m >= lo && m <= hi);
}

// Runs a call on the window's thread and waits for it; the waiting thread keeps serving calls
// carried to it. With a time-out the wait gives up (the call still runs later unless it has
// not started, which it then never does).
bool CarryOver(sys::ThreadId owner, const std::function<LRESULT()>& call, LRESULT* result,
               std::optional<UINT> timeoutMs) {
    auto q = sys::ThreadQueue::Of(owner);
    if (!q)
        return false;
    struct State {
        std::mutex mu;
        bool done = false;
        bool abandoned = false;
        LRESULT result = 0;
        std::exception_ptr error;
    };
    // Shared, not on the stack: after a time-out this function returns while the closure may still
    // be queued or running, and it writes its outcome here.
    auto st = std::make_shared<State>();
    auto waiter = sys::ThreadQueue::CurrentShared();
    q->PostClosure([st, waiter, call] {
        {
            // The check and the caller's decision to give up use the same lock. A closure that
            // finds abandoned set never makes the call; one that got past this point runs to its
            // end even if the caller stops waiting.
            std::lock_guard lk(st->mu);
            if (st->abandoned)
                return;
        }
        LRESULT r = 0;
        std::exception_ptr e;
        try {
            r = call();
        } catch (...) {
            // An exception must not unwind into the owner thread's loop. It is kept and thrown
            // again in the thread that made the call.
            e = std::current_exception();
        }
        {
            std::lock_guard lk(st->mu);
            st->result = r;
            st->error = std::move(e);
            st->done = true;
        }
        waiter->Wake();
    });
    if (!timeoutMs) {
        waiter->ServeClosuresUntil([&] {
            std::lock_guard lk(st->mu);
            return st->done;
        });
    } else {
        // Real time: a hung thread is not waited for longer than asked, whatever the clock.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(*timeoutMs);
        std::atomic<bool> stop{false};
        // The waiter sleeps until something wakes it, so this helper wakes it at the deadline to
        // have the condition tested again. It looks every 5 ms, so the wake-up can come about that
        // much late.
        std::thread timer([&] {
            while (!stop.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            waiter->Wake();
        });
        waiter->ServeClosuresUntil([&] {
            std::lock_guard lk(st->mu);
            if (!st->done && std::chrono::steady_clock::now() >= deadline)
                st->abandoned = true;
            return st->done || st->abandoned;
        });
        // The helper uses stop and deadline by reference, so it has to be joined before they go
        // out of scope.
        stop = true;
        timer.join();
    }
    std::lock_guard lk(st->mu);
    // Tested again under the lock: a call that finished just after the wait gave up still counts
    // as a success.
    if (!st->done)
        return false;
    // Taken out of the shared state so the error is freed on this thread, after its handler.
    if (auto error = std::exchange(st->error, nullptr))
        std::rethrow_exception(error);
    if (result)
        *result = st->result;
    return true;
}

} // namespace

// The window lock is held for the lookup alone, because the procedure may send messages itself and
// a carried call may need the lock on the other thread. An exception from a carried procedure
// comes out here, as it would from a direct call.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    sys::ThreadId owner = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot)
            return 0;
        if (w->remote) {
            lk.unlock();
            LRESULT r = 0;
            SendToPeer(hwnd, msg, wParam, lParam, GetPeerTimeout(), &r);
            return r;
        }
        owner = w->thread;
    }
    if (owner == sys::CurrentThreadId())
        return CallProcChain(hwnd, msg, wParam, lParam);
    LRESULT r = 0;
    CarryOver(
        owner, [=] { return CallProcChain(hwnd, msg, wParam, lParam); }, &r, std::nullopt);
    return r;
}

// The limit covers calls to another thread or process; on the window's own thread the procedure
// runs for as long as it takes. After a time-out a call that had already started goes on, so
// whatever lParam points at has to outlive it.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                           DWORD_PTR* result) {
    sys::ThreadId owner = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot)
            return 0;
        if (w->remote) {
            lk.unlock();
            LRESULT r = 0;
            if (!SendToPeer(hwnd, msg, wParam, lParam, timeoutMs, &r))
                return 0;
            if (result)
                *result = static_cast<DWORD_PTR>(r);
            return 1;
        }
        owner = w->thread;
    }
    LRESULT r = 0;
    if (owner == sys::CurrentThreadId()) {
        r = CallProcChain(hwnd, msg, wParam, lParam);
    } else if (!CarryOver(
                   owner, [=] { return CallProcChain(hwnd, msg, wParam, lParam); }, &r,
                   timeoutMs)) {
        return 0;
    }
    if (result)
        *result = static_cast<DWORD_PTR>(r);
    return 1;
}

// Returns 0 for a window that is unknown, is the root or belongs to another process, and when the
// owner thread has no queue. Success means queued, not handled.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    sys::QueuedMsg q;
    q.hwnd = reinterpret_cast<uintptr_t>(hwnd);
    q.message = msg;
    q.wParam = wParam;
    q.lParam = lParam;
    q.time = sys::GetTickCount();
    if (!hwnd) {
        EnsureThreadSetup();
        sys::ThreadQueue::Current().PostMsg(q);
        return 1;
    }
    sys::ThreadId owner = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        owner = w->thread;
    }
    auto queue = sys::ThreadQueue::Of(owner);
    if (!queue)
        return 0;
    queue->PostMsg(q);
    return 1;
}

// The message names no window, so DispatchMessage has no procedure to run for it; the loop that
// retrieves it must act on it.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto queue = sys::ThreadQueue::Of(threadId);
    if (!queue)
        return 0;
    sys::QueuedMsg q;
    q.message = msg;
    q.wParam = wParam;
    q.lParam = lParam;
    q.time = sys::GetTickCount();
    queue->PostMsg(q);
    return 1;
}

// A second call before WM_QUIT is taken replaces the exit code. The wake is needed because setting
// the flag alone would not rouse a thread that is waiting in its queue.
void PostQuitMessage(int exitCode) {
    TS().quit = true;
    TS().exitCode = exitCode;
    sys::ThreadQueue::Current().Wake();
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg)
        return 0;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    sys::ThreadQueue& q = sys::ThreadQueue::Current();
    // The windows whose messages are wanted: the filter window and its children.
    std::set<uintptr_t> wanted;
    const bool threadOnly = hwnd == reinterpret_cast<HWND>(intptr_t{-1});
    if (hwnd && !threadOnly) {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return 0;
        // Walks the whole subtree with a work list. The handles are collected up front so that the
        // predicate below can run without the window lock.
        std::vector<Wnd*> work{w};
        while (!work.empty()) {
            Wnd* x = work.back();
            work.pop_back();
            wanted.insert(reinterpret_cast<uintptr_t>(x->handle));
            for (Wnd* c : x->children)
                work.push_back(c);
        }
    }
    auto match = [&](const sys::QueuedMsg& m) {
        if (!InRange(m.message, filterMin, filterMax))
            return false;
        if (threadOnly)
            return m.hwnd == 0;
        return !hwnd || wanted.count(m.hwnd) > 0;
    };
    for (;;) {
        sys::QueuedMsg rec;
        if (q.PeekMsgIf(rec, match, remove)) {
            ToMsg(rec, msg);
            if (remove) {
                // Updated on removal alone, so peeking with PM_NOREMOVE leaves GetMessageTime and
                // GetMessagePos unchanged. For WM_TIMER, removal is also the moment when the timer
                // may post again.
                TS().lastTime = msg->time;
                TS().lastPos = msg->pt;
                if (rec.message == WM_TIMER)
                    ClearTimerPending(msg->hwnd, msg->wParam);
            }
            return 1;
        }
        // Reached once no queued message matches, so messages posted before the quit request are
        // delivered first. With PM_NOREMOVE the flag stays set and the next call reports WM_QUIT
        // again.
        if (TS().quit && InRange(WM_QUIT, filterMin, filterMax)) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = static_cast<WPARAM>(TS().exitCode);
            msg->time = sys::GetTickCount();
            msg->pt = CursorNow();
            if (remove)
                TS().quit = false;
            return 1;
        }
        // Routing one event may have queued messages, so the search starts over from the queue. An
        // event whose messages fail the filter does not end the call; the loop goes on until input
        // runs out.
        if (sys::IsMainThread() && PumpInput())
            continue;
        // Last in order, so painting waits until queued messages and input are used up. Nothing is
        // taken from a queue here: the message is made up afresh on each call while
        // FindPaintWindow still names a window.
        if (InRange(WM_PAINT, filterMin, filterMax) && !threadOnly) {
            if (HWND h = FindPaintWindow(threadOnly ? nullptr : hwnd)) {
                *msg = MSG{};
                msg->hwnd = h;
                msg->message = WM_PAINT;
                msg->time = sys::GetTickCount();
                msg->pt = CursorNow();
                return 1;
            }
        }
        return 0;
    }
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg)
        return -1;
    for (;;) {
        if (PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? 0 : 1;
        // Idle: nothing posted, nothing to paint. The idle hooks run before the thread sleeps,
        // as in ProcessMessages.
        if (!sys::ThreadQueue::Current().RunIdleHooks())
            sys::ThreadQueue::Current().WaitForWork();
    }
}

// Peeks without removing, so the message is still there for the caller's loop. After a sleep it
// returns at the first wake-up without looking again, so the caller must be ready to find no
// message.
BOOL WaitMessage() {
    MSG msg;
    for (;;) {
        if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
            return 1;
        if (!sys::ThreadQueue::Current().RunIdleHooks())
            break;
    }
    sys::ThreadQueue::Current().WaitForWork();
    return 1;
}

namespace {

// The character a key types on a US layout, or 0.
char32_t CharOfKey(UINT vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives its control code: C is 67 - 65 + 1 = 3.
        if (ctrl)
            return vk - 'A' + 1;
        // Shift and Caps Lock cancel each other: exactly one of them gives a capital, both or
        // neither a small letter.
        return (shift != caps) ? vk : vk - 'A' + 'a';
    }
    if (ctrl)
        return vk == VK_RETURN ? U'\n' : vk == VK_BACK ? 0x7F : 0;
    if (vk >= '0' && vk <= '9') {
        // Indexed by digit, starting with the character above 0: Shift+2 reads shifted[2], which
        // is @. Caps Lock plays no part here.
        static const char32_t shifted[] = U")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : vk;
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return U'0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE:
        return U' ';
    case VK_RETURN:
        return U'\r';
    case VK_BACK:
        return 8;
    case VK_TAB:
        return 9;
    case VK_ESCAPE:
        return 27;
    case VK_MULTIPLY:
        return U'*';
    case VK_ADD:
        return U'+';
    case VK_SUBTRACT:
        return U'-';
    case VK_DECIMAL:
        return U'.';
    case VK_DIVIDE:
        return U'/';
    case VK_OEM_1:
        return shift ? U':' : U';';
    case VK_OEM_PLUS:
        return shift ? U'+' : U'=';
    case VK_OEM_COMMA:
        return shift ? U'<' : U',';
    case VK_OEM_MINUS:
        return shift ? U'_' : U'-';
    case VK_OEM_PERIOD:
        return shift ? U'>' : U'.';
    case VK_OEM_2:
        return shift ? U'?' : U'/';
    case VK_OEM_3:
        return shift ? U'~' : U'`';
    case VK_OEM_4:
        return shift ? U'{' : U'[';
    case VK_OEM_5:
        return shift ? U'|' : U'\\';
    case VK_OEM_6:
        return shift ? U'}' : U']';
    case VK_OEM_7:
        return shift ? U'"' : U'\'';
    default:
        return 0;
    }
}

} // namespace

// Text handed in with the key wins over the US layout. If KeyText accepts the message but its text
// is empty, nothing is posted and the layout is not consulted. Each code point becomes one message
// carrying the key's lParam, and these are queued behind what is already waiting.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return 0;
    std::string text;
    std::u32string chars;
    if (KeyText(*msg, &text)) {
        chars = DecodeUtf8(text);
    } else if (char32_t c = CharOfKey(static_cast<UINT>(msg->wParam))) {
        chars.push_back(c);
    }
    if (chars.empty())
        return 0;
    const UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    for (char32_t c : chars)
        PostMessage(msg->hwnd, charMsg, static_cast<WPARAM>(c), msg->lParam);
    return 1;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER) {
        const UINT_PTR id = msg->wParam;
        // The timer may have been killed after its message was queued. Such a message is dropped
        // here, so the procedure in lParam is not called for a timer that is no longer registered.
        if (!TimerAlive(msg->hwnd, id))
            return 0;
        ClearTimerPending(msg->hwnd, id);
        if (msg->lParam) {
            auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
            proc(msg->hwnd, WM_TIMER, id, sys::GetTickCount());
            return 0;
        }
    }
    if (!msg->hwnd)
        return 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(msg->hwnd);
        // A procedure must run on its window's own thread, and the window may have gone since the
        // message was retrieved.
        if (!w || w->isRoot || w->remote || w->thread != sys::CurrentThreadId())
            return 0;
    }
    if (msg->message == WM_PAINT) {
        // The serial has to be read before the procedure runs, since ValidateIfUnpainted is given
        // it afterwards for comparison. The window is looked up again under each lock because no
        // pointer to it may be kept across an unlock.
        const unsigned serial = PaintSerial(msg->hwnd);
        {
            Lock lk(Mutex());
            if (Wnd* w = Find(msg->hwnd))
                w->internalPaint = false;
        }
        const LRESULT r = CallProcChain(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
        ValidateIfUnpainted(msg->hwnd, serial);
        return r;
    }
    return CallProcChain(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() {
    return TS().lastTime;
}

DWORD GetMessagePos() {
    // Each coordinate keeps its low 16 bits: x 100 and y 50 pack to 50 * 65536 + 100 = 3276900.
    return static_cast<DWORD>(MAKELPARAM(TS().lastPos.x, TS().lastPos.y));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    // A thread timer works before any window exists: the loops must dispatch its WM_TIMER.
    EnsureThreadSetup();
    std::shared_ptr<sys::ThreadQueue> queue;
    if (hwnd) {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        queue = sys::ThreadQueue::Of(w->thread);
    } else {
        queue = sys::ThreadQueue::CurrentShared();
        Lock lk(Mutex());
        // An id that already names a thread timer is kept, which restarts that timer; any other
        // value is replaced. The first call with id 5 thus returns 0x7F00, and passing 0x7F00 back
        // restarts it.
        if (!Timers().count({0, id}))
            id = nextThreadTimer++;
    }
    if (!queue)
        return 0;
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // Ends an earlier timer with the same key, whose entry would otherwise be overwritten while
    // its queue timer ran on. KillTimer takes the window lock itself, so it is called without it.
    KillTimer(hwnd, id);
    auto pending = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<sys::ThreadQueue> weak = queue;
    const uintptr_t h = reinterpret_cast<uintptr_t>(hwnd);
    // The callback holds the queue weakly, as the queue holds the callback and a strong reference
    // would tie the two into a cycle.
    const int coreId = queue->AddTimer(elapse, [weak, pending, h, id, proc] {
        auto q = weak.lock();
        // One WM_TIMER at a time: the next is made once the last was taken.
        if (!q || pending->exchange(true))
            return;
        sys::QueuedMsg m;
        m.hwnd = h;
        m.message = WM_TIMER;
        m.wParam = id;
        m.lParam = reinterpret_cast<intptr_t>(proc);
        m.time = sys::GetTickCount();
        q->PostMsg(m);
    });
    Lock lk(Mutex());
    Timers()[{h, id}] = TimerEntry{coreId, queue, pending, proc};
    return hwnd ? (id ? id : 1) : id;
}

// The entry is copied and erased under the lock, and the queue is called after it is released. A
// WM_TIMER already queued stays there, and DispatchMessage discards it unless the id has been
// registered again.
BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    TimerEntry e;
    {
        Lock lk(Mutex());
        auto it = Timers().find({reinterpret_cast<uintptr_t>(hwnd), id});
        if (it == Timers().end())
            return 0;
        e = it->second;
        Timers().erase(it);
    }
    if (auto q = e.queue.lock())
        q->KillTimer(e.coreId);
    return 1;
}

namespace {
std::mutex filterMu;
std::function<bool(MSG&)>& DispatchFilter() {
    static std::function<bool(MSG&)> filter;
    return filter;
}
} // namespace

void SetDispatchFilter(std::function<bool(MSG& msg)> filter) {
    std::lock_guard lk(filterMu);
    DispatchFilter() = std::move(filter);
}

void InstallMessageDispatcher() {
    static std::atomic<bool> installed{false};
    installed = true;
    // Repeats what PeekMessage does on removal, since messages that arrive this way never pass
    // through it: time and position are recorded and the timer may post again. This happens before
    // the filter, so it also holds for messages the filter consumes.
    sys::SetMessageDispatcher([](const sys::QueuedMsg& q) {
        MSG msg;
        ToMsg(q, &msg);
        TS().lastTime = msg.time;
        TS().lastPos = msg.pt;
        if (q.message == WM_TIMER)
            ClearTimerPending(msg.hwnd, msg.wParam);
        // Copied under the lock and called outside it, so a filter may replace or remove itself
        // while it runs.
        std::function<bool(MSG&)> filter;
        {
            std::lock_guard lk(filterMu);
            filter = DispatchFilter();
        }
        if (filter && filter(msg))
            return;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    });
}

namespace detail {

// The ids are gathered first because KillTimer erases from the map being walked.
void KillWindowTimers(HWND hwnd) {
    std::vector<UINT_PTR> ids;
    {
        Lock lk(Mutex());
        for (auto& [key, e] : Timers())
            if (key.first == reinterpret_cast<uintptr_t>(hwnd))
                ids.push_back(key.second);
    }
    for (UINT_PTR id : ids)
        KillTimer(hwnd, id);
}

// Here WM_PAINT is put into the queue as a real message, since the caller's loop takes its work
// from there, whereas PeekMessage fills in the caller's MSG directly. Input is tried first, one
// event per call.
bool IdleWork() {
    if (sys::IsMainThread() && PumpInput())
        return true;
    if (HWND h = FindPaintWindow(nullptr)) {
        sys::QueuedMsg m;
        m.hwnd = reinterpret_cast<uintptr_t>(h);
        m.message = WM_PAINT;
        m.time = sys::GetTickCount();
        sys::ThreadQueue::Current().PostMsg(m);
        return true;
    }
    return false;
}

} // namespace detail

} // namespace win
