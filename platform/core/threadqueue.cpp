/*
 * Gives each thread a queue of closures, messages and timers, and builds on it the message pump,
 * the delay and the calls into the main thread. Posting threads add work under mu_, set woken_ and
 * signal the owner. The owner takes work out in RunPending and PeekMsgIf, and sleeps in
 * WaitForWork, or in ServeClosuresUntil while it waits for another thread. Closures, timer
 * callbacks and idle hooks run with mu_ released, so they may post, kill timers or pump again.
 */
#include "platform/core/threadqueue.h"

#include "platform/core/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace sys {

namespace {

// Zero means not recorded yet. The first call of MainThreadId fills it, and the exchange there
// lets only one thread win.
std::atomic<ThreadId> mainThreadId{0};

// The initial thread runs static initialisation: that is the main thread.
struct RecordMainThread {
    RecordMainThread() { MainThreadId(); }
} recordMainThread;

// Queues by owning thread. Leaked on purpose: threads may still post while statics are destroyed.
struct Registry {
    std::mutex mu;
    // Weak pointers, so the table keeps no queue alive once its thread and its last waiter have
    // let go of it.
    std::map<ThreadId, std::weak_ptr<ThreadQueue>> queues;
};

Registry& Reg() {
    static Registry* reg = new Registry;
    return *reg;
}

void Register(const std::shared_ptr<ThreadQueue>& q) {
    std::lock_guard lk(Reg().mu);
    Reg().queues[q->Owner()] = q;
}

struct LocalQueue {
    std::shared_ptr<ThreadQueue> q;
    ~LocalQueue() {
        if (!q)
            return;
        std::lock_guard lk(Reg().mu);
        auto it = Reg().queues.find(q->Owner());
        // A later thread may have been given the same id already.
        if (it != Reg().queues.end() && it->second.lock() == q)
            Reg().queues.erase(it);
    }
};
thread_local LocalQueue localQueue;

std::shared_ptr<ThreadQueue>& MainQueuePtr() {
    // Allocated and never freed, so the main queue can still be posted to during shutdown. It is
    // built from the recorded id, not from the calling thread, so a worker may be the first to ask
    // for it.
    static auto* q = [] {
        auto* p = new std::shared_ptr<ThreadQueue>(std::make_shared<ThreadQueue>(MainThreadId()));
        Register(*p);
        return p;
    }();
    return *q;
}

// The earliest due time after now of any queue's timers; only a time still ahead is worth moving
// the clock to (a timer already due waits for its own thread).
std::optional<int64_t> NextFutureDueOfAll(int64_t now);

std::mutex dispatcherMu;
std::function<void(const QueuedMsg&)> dispatcher;

} // namespace

ThreadId CurrentThreadId() {
    thread_local ThreadId id = ThreadId(syscall(SYS_gettid));
    return id;
}

ThreadId MainThreadId() {
    ThreadId id = mainThreadId.load();
    if (id == 0) {
        ThreadId expected = 0;
        mainThreadId.compare_exchange_strong(expected, CurrentThreadId());
        id = mainThreadId.load();
    }
    return id;
}

bool IsMainThread() {
    return CurrentThreadId() == MainThreadId();
}

ThreadQueue::ThreadQueue(ThreadId owner) : owner_(owner) {}

ThreadQueue& ThreadQueue::Current() {
    return *CurrentShared();
}

std::shared_ptr<ThreadQueue> ThreadQueue::CurrentShared() {
    if (IsMainThread())
        return MainQueuePtr();
    if (!localQueue.q) {
        localQueue.q = std::make_shared<ThreadQueue>(CurrentThreadId());
        Register(localQueue.q);
    }
    return localQueue.q;
}

// Returns null for an id without a queue, which includes a live worker that has not used its queue
// yet: a worker's queue is made on its first CurrentShared call.
std::shared_ptr<ThreadQueue> ThreadQueue::Of(ThreadId id) {
    if (id == MainThreadId())
        return MainQueuePtr();
    std::lock_guard lk(Reg().mu);
    auto it = Reg().queues.find(id);
    return it == Reg().queues.end() ? nullptr : it->second.lock();
}

void ThreadQueue::WakeAll() {
    std::vector<std::shared_ptr<ThreadQueue>> all;
    {
        // Strong references are collected first and Wake is called after this lock is gone, so the
        // registry lock and a queue's mu_ are not held together.
        std::lock_guard lk(Reg().mu);
        for (auto& [id, weak] : Reg().queues)
            if (auto q = weak.lock())
                all.push_back(std::move(q));
    }
    for (auto& q : all)
        q->Wake();
}

namespace {
std::optional<int64_t> NextFutureDueOfAll(int64_t now) {
    std::optional<int64_t> best;
    std::vector<std::shared_ptr<ThreadQueue>> all;
    {
        std::lock_guard lk(Reg().mu);
        for (auto& [id, weak] : Reg().queues)
            if (auto q = weak.lock())
                all.push_back(std::move(q));
    }
    for (auto& q : all) {
        if (auto due = q->NextDueAfter(now); due && (!best || *due < *best))
            best = due;
    }
    return best;
}
} // namespace

std::optional<int64_t> ThreadQueue::NextDueAfter(int64_t now) const {
    std::lock_guard lk(mu_);
    std::optional<int64_t> best;
    for (auto& [id, t] : timers_)
        if (t.due > now && (!best || t.due < *best))
            best = t.due;
    return best;
}

void ThreadQueue::SetEventSource(EventSource* source) {
    source_ = source;
}

void ThreadQueue::PostMsg(const QueuedMsg& msg) {
    {
        std::lock_guard lk(mu_);
        msgs_.push_back(msg);
        woken_ = true;
    }
    // Both signals are needed: the owner may be asleep on cv_ in ServeClosuresUntil, or inside the
    // event source's Wait in WaitForWork.
    cv_.notify_all();
    if (EventSource* s = source_.load())
        s->Interrupt();
}

void ThreadQueue::PostClosure(std::function<void()> fn) {
    {
        std::lock_guard lk(mu_);
        closures_.push_back(std::move(fn));
        woken_ = true;
    }
    cv_.notify_all();
    if (EventSource* s = source_.load())
        s->Interrupt();
}

void ThreadQueue::Wake() {
    {
        std::lock_guard lk(mu_);
        woken_ = true;
    }
    cv_.notify_all();
    if (EventSource* s = source_.load())
        s->Interrupt();
}

int ThreadQueue::AddTimer(uint32_t intervalMs, std::function<void()> callback) {
    // An interval of 0 would make the timer due again the moment it has run, and WaitForWork would
    // return without sleeping.
    intervalMs = std::max<uint32_t>(intervalMs, 1);
    int64_t due = TickCount64() + intervalMs;
    std::lock_guard lk(mu_);
    int id = nextTimerId_++;
    timers_[id] =
        Timer{intervalMs, due, std::make_shared<std::function<void()>>(std::move(callback))};
    return id;
}

bool ThreadQueue::KillTimer(int id) {
    std::lock_guard lk(mu_);
    return timers_.erase(id) > 0;
}

int ThreadQueue::AddIdleHook(std::function<bool()> hook) {
    std::lock_guard lk(mu_);
    int id = nextHookId_++;
    idleHooks_.emplace_back(id, std::make_shared<std::function<bool()>>(std::move(hook)));
    return id;
}

void ThreadQueue::RemoveIdleHook(int id) {
    std::lock_guard lk(mu_);
    std::erase_if(idleHooks_, [id](const auto& h) { return h.first == id; });
}

bool ThreadQueue::RunIdleHooks() {
    // Copied so that hooks run unlocked and may add or remove hooks; one removed by an earlier
    // hook still runs in this round.
    std::vector<std::shared_ptr<std::function<bool()>>> hooks;
    {
        std::lock_guard lk(mu_);
        for (auto& h : idleHooks_)
            hooks.push_back(h.second);
    }
    bool produced = false;
    for (auto& h : hooks)
        if ((*h)())
            produced = true;
    return produced;
}

std::optional<int64_t> ThreadQueue::NextDueLocked() const {
    std::optional<int64_t> best;
    for (auto& [id, t] : timers_)
        if (!best || t.due < *best)
            best = t.due;
    return best;
}

bool ThreadQueue::RunTimers() {
    int64_t now = TickCount64();
    std::vector<std::pair<int64_t, int>> due;
    {
        std::lock_guard lk(mu_);
        for (auto& [id, t] : timers_)
            if (t.due <= now)
                due.emplace_back(t.due, id);
    }
    // Oldest due time first, and the lower id first on a tie.
    std::sort(due.begin(), due.end());
    bool ran = false;
    for (auto& [when, id] : due) {
        std::shared_ptr<std::function<void()>> callback;
        {
            std::lock_guard lk(mu_);
            auto it = timers_.find(id);
            // An earlier callback of this round may have killed or reset it.
            if (it == timers_.end() || it->second.due > now)
                continue;
            // Counts on from now, so missed periods are dropped: a 100 ms timer due at 100 but
            // reached at 350 runs once and is next due at 450. Set before the call, so a nested
            // pump does not run it again at once.
            it->second.due = now + it->second.interval;
            // Shared ownership keeps the function alive if it kills its own timer while running.
            callback = it->second.callback;
        }
        ran = true;
        (*callback)();
    }
    return ran;
}

bool ThreadQueue::RunPending() {
    bool ran = false;
    if (EventSource* s = source_.load())
        ran = s->Dispatch();
    size_t n;
    {
        std::lock_guard lk(mu_);
        n = closures_.size();
    }
    // Only what was posted before this call: a closure that posts again waits for the next round.
    for (size_t i = 0; i < n; ++i) {
        std::function<void()> fn;
        {
            std::lock_guard lk(mu_);
            // A closure run earlier in this loop may have pumped this queue and used up entries
            // counted in n.
            if (closures_.empty())
                break;
            fn = std::move(closures_.front());
            closures_.pop_front();
        }
        ran = true;
        fn();
    }
    if (RunTimers())
        ran = true;
    return ran;
}

bool ThreadQueue::PeekMsg(QueuedMsg& msg, uint32_t filterMin, uint32_t filterMax, bool remove) {
    return PeekMsgIf(
        msg,
        [&](const QueuedMsg& m) {
            return !(filterMin || filterMax) || (m.message >= filterMin && m.message <= filterMax);
        },
        remove);
}

bool ThreadQueue::PeekMsgIf(QueuedMsg& msg, const std::function<bool(const QueuedMsg&)>& match,
                            bool remove) {
    // Runs closures and timers even when the caller only looks, so a message that one of them
    // posts can already be found by this call.
    RunPending();
    std::lock_guard lk(mu_);
    for (auto it = msgs_.begin(); it != msgs_.end(); ++it) {
        if (!match(*it))
            continue;
        msg = *it;
        if (remove)
            msgs_.erase(it);
        return true;
    }
    return false;
}

void ThreadQueue::WaitForWork(std::optional<int64_t> deadline) {
    std::unique_lock lk(mu_);
    for (;;) {
        // woken_ remembers a post or Wake that came before the wait, so it is not lost. Taking it
        // resets it, and callers must loop, since a return does not promise that there is work.
        if (woken_ || !closures_.empty()) {
            woken_ = false;
            return;
        }
        int64_t now = TickCount64();
        auto next = NextDueLocked();
        if ((next && *next <= now) || (deadline && *deadline <= now))
            return;
        if (TestClock* clock = InstalledTestClock()) {
            // NextFutureDueOfAll locks the queues one by one, this one among them, so mu_ must be
            // free here.
            lk.unlock();
            auto target = NextFutureDueOfAll(now);
            if (deadline && (!target || *deadline < *target))
                target = deadline;
            if (target) {
                // Idle under the test clock: time jumps to what is due next.
                clock->AdvanceTo(*target);
                lk.lock();
                woken_ = false;
                return;
            }
            lk.lock();
            // mu_ was free during the search, so a post may have slipped in whose signal found
            // nobody waiting.
            if (woken_ || !closures_.empty())
                continue;
            if (EventSource* s = source_.load()) {
                lk.unlock();
                s->Wait(-1);
                lk.lock();
                continue;
            }
            cv_.wait(lk);
            continue;
        }
        std::optional<int64_t> until = next;
        if (deadline && (!until || *deadline < *until))
            until = deadline;
        if (EventSource* s = source_.load()) {
            // The source's events are work too: the caller looks at what they produced.
            lk.unlock();
            s->Wait(until ? static_cast<int>(std::min<int64_t>(*until - now, INT32_MAX)) : -1);
            lk.lock();
            woken_ = false;
            return;
        }
        // No return after this sleep: the loop checks everything again, so a spurious wake-up goes
        // back to sleep.
        if (until)
            cv_.wait_for(lk, std::chrono::milliseconds(*until - now));
        else
            cv_.wait(lk);
    }
}

void ThreadQueue::ServeClosuresUntil(const std::function<bool()>& done) {
    std::unique_lock lk(mu_);
    for (;;) {
        // done is called with mu_ held, so it must not use this queue. Whoever makes it true has
        // to call Wake afterwards: Wake needs mu_ too, so its signal cannot fall between this test
        // and the wait. Messages and timers are not served here.
        if (done())
            return;
        if (!closures_.empty()) {
            auto fn = std::move(closures_.front());
            closures_.pop_front();
            lk.unlock();
            fn();
            lk.lock();
            continue;
        }
        cv_.wait(lk);
    }
}

ThreadQueue& MainQueue() {
    return *MainQueuePtr();
}

void SetMessageDispatcher(std::function<void(const QueuedMsg&)> fn) {
    std::lock_guard lk(dispatcherMu);
    dispatcher = std::move(fn);
}

void ProcessMessages() {
    ThreadQueue& q = ThreadQueue::Current();
    QueuedMsg msg;
    for (;;) {
        while (q.PeekMsg(msg, 0, 0, true)) {
            std::function<void(const QueuedMsg&)> dispatch;
            {
                std::lock_guard lk(dispatcherMu);
                // Copied so that it runs unlocked and may itself replace the dispatcher or pump
                // again.
                dispatch = dispatcher;
            }
            if (dispatch)
                dispatch(msg);
        }
        if (!q.RunIdleHooks())
            return;
    }
}

void Delay(uint32_t ms) {
    // With ms at 0 the loop still pumps once and returns without waiting.
    int64_t deadline = TickCount64() + ms;
    ThreadQueue& q = ThreadQueue::Current();
    for (;;) {
        // Once more after the last wait, so what fell due at the deadline still runs.
        ProcessMessages();
        if (TickCount64() >= deadline)
            return;
        q.WaitForWork(deadline);
    }
}

void RunInMainThread(const std::function<void()>& fn) {
    // On the main thread fn runs at once, ahead of closures already queued, and its exception goes
    // straight to the caller.
    if (IsMainThread()) {
        fn();
        return;
    }
    struct State {
        std::atomic<bool> done{false};
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    auto waiter = ThreadQueue::CurrentShared();
    // The closure shares ownership of the state and of the waiter's queue, so its final Wake still
    // has a queue to act on even if the worker has seen done and ended in between.
    MainQueue().PostClosure([state, waiter, fn] {
        try {
            fn();
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set only after error is stored: once done is true, the waiting thread may read error.
        state->done = true;
        waiter->Wake();
    });
    // Serving our own closures while we wait keeps a main thread that calls into this thread
    // from deadlocking with us.
    waiter->ServeClosuresUntil([&] { return state->done.load(); });
    // The error leaves the shared state before it is rethrown, so it is freed on this thread
    // after the handler is done with it, not by the main thread when it drops the closure.
    if (auto error = std::exchange(state->error, nullptr))
        std::rethrow_exception(error);
}

void QueueInMainThread(std::function<void()> fn) {
    MainQueue().PostClosure(std::move(fn));
}

} // namespace sys
