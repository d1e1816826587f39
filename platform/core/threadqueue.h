#pragma once
// Each thread that runs a loop owns a queue of posted messages, closures from other threads,
// timers and idle hooks. The window system builds its message loop on it; ProcessMessages, Delay
// and the main-thread calls of the threads are built on it here.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sys {

using ThreadId = uint32_t;

// The kernel's id of the calling thread.
ThreadId CurrentThreadId();
// The process's initial thread, which runs the message loop.
ThreadId MainThreadId();
bool IsMainThread();

// Another source of events that a thread's loop serves too (a real screen's display connection):
// the queue's waits block in it instead of on the queue's own condition, and what it has ready is
// dispatched whenever the queue runs its pending work.
class EventSource {
public:
    virtual ~EventSource() = default;
    // Dispatches what is ready without blocking; true when anything was dispatched.
    virtual bool Dispatch() = 0;
    // Blocks until something of its own was dispatched, Interrupt was called or timeoutMs passed
    // (negative: no limit). An Interrupt that came before the call makes it return at once.
    virtual void Wait(int timeoutMs) = 0;
    // Any thread.
    virtual void Interrupt() = 0;
};

struct QueuedMsg {
    uintptr_t hwnd = 0;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    uint32_t time = 0;
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    explicit ThreadQueue(ThreadId owner);
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // The calling thread's queue, created on first use.
    static ThreadQueue& Current();
    static std::shared_ptr<ThreadQueue> CurrentShared();
    // The queue of a thread, or null when that thread has none (or has ended).
    static std::shared_ptr<ThreadQueue> Of(ThreadId id);
    // Wakes every waiting queue (the clock moved).
    static void WakeAll();

    ThreadId Owner() const { return owner_; }

    // Serves an event source from this queue's loops (null: none). Set it on the owning thread;
    // the source must outlive its use.
    void SetEventSource(EventSource* source);

    // Thread-safe posting from any thread.
    void PostMsg(const QueuedMsg& msg);
    void PostClosure(std::function<void()> fn);
    void Wake();

    // Timers run on the owning thread from PeekMsg. The interval is at least 1 ms.
    int AddTimer(uint32_t intervalMs, std::function<void()> callback);
    bool KillTimer(int id);

    // A hook returns true when it produced work (a message was posted).
    int AddIdleHook(std::function<bool()> hook);
    void RemoveIdleHook(int id);
    bool RunIdleHooks();

    // Runs the closures posted so far and the due timers; true when anything ran.
    bool RunPending();
    // Runs pending closures and due timers, then returns the first message record whose message
    // lies in [filterMin, filterMax] (0, 0: any).
    bool PeekMsg(QueuedMsg& msg, uint32_t filterMin, uint32_t filterMax, bool remove);
    // As PeekMsg, with the first record that match accepts (the window system filters by window).
    bool PeekMsgIf(QueuedMsg& msg, const std::function<bool(const QueuedMsg&)>& match, bool remove);
    // Blocks until something was posted, a timer is due or the deadline (a tick of the clock)
    // passed. Under a TestClock an idle queue moves the clock to the next due time instead.
    void WaitForWork(std::optional<int64_t> deadline = std::nullopt);
    // Runs posted closures (nothing else) until done() holds; whoever makes it hold must call
    // Wake() on this queue. Used by waits that must not deadlock with the thread waited for.
    void ServeClosuresUntil(const std::function<bool()>& done);
    // The earliest timer due time later than now, if any.
    std::optional<int64_t> NextDueAfter(int64_t now) const;

private:
    struct Timer {
        uint32_t interval;
        int64_t due;
        std::shared_ptr<std::function<void()>> callback;
    };
    std::optional<int64_t> NextDueLocked() const;
    bool RunTimers();

    const ThreadId owner_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<QueuedMsg> msgs_;
    std::deque<std::function<void()>> closures_;
    std::map<int, Timer> timers_;
    std::vector<std::pair<int, std::shared_ptr<std::function<bool()>>>> idleHooks_;
    int nextTimerId_ = 1;
    int nextHookId_ = 1;
    bool woken_ = false;
    std::atomic<EventSource*> source_{nullptr};
};

ThreadQueue& MainQueue();

// Installed by the window system so that ProcessMessages dispatches message records; without it
// they are dropped.
void SetMessageDispatcher(std::function<void(const QueuedMsg&)> dispatcher);

// Runs everything that is ready on the calling thread's queue, without blocking.
void ProcessMessages();
// Waits ms milliseconds of the clock while messages, closures and timers keep running.
void Delay(uint32_t ms);
// Runs fn on the main thread and waits for it; its exception reaches the caller. On the main
// thread fn runs at once.
void RunInMainThread(const std::function<void()>& fn);
// Hands fn to the main thread without waiting; calls run in the order they were queued.
void QueueInMainThread(std::function<void()> fn);

} // namespace sys
