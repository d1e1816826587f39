/*
 * Takes one std::thread per object through a fixed course: publish the id, park until Start or the
 * destructor releases it, Execute, OnTerminate on the main thread, then either delete itself or
 * wake those in WaitFor. mu_ and cv_ guard the start and the end of that course; calls into the
 * main thread go through the queues of sys.
 */
#include "platform/core/thread.h"

namespace vcl {

TThread::TThread(bool CreateSuspended) : createSuspended_(CreateSuspended) {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lk(mu_);
    cv_.wait(lk, [this] { return threadId_ != 0; });
}

TThread::~TThread() {
    if (thread_.get_id() == std::this_thread::get_id()) {
        // FreeOnTerminate: the thread deletes itself on its way out.
        thread_.detach();
        return;
    }
    bool waitEnd;
    {
        std::lock_guard lk(mu_);
        // A parked thread must be released before the join below, or the join would never return.
        // abandoned_ makes Run leave without Execute or OnTerminate.
        if (!started_) {
            abandoned_ = true;
            started_ = true;
            cv_.notify_all();
        }
        waitEnd = !abandoned_;
    }
    if (waitEnd && !endedFlag_.load()) {
        Terminate();
        WaitFor();
    }
    thread_.join();
}

void TThread::AfterConstruction() {
    if (!createSuspended_)
        Start();
}

void TThread::Start() {
    std::lock_guard lk(mu_);
    if (started_)
        throw EThread("Cannot call Start on a running or terminated thread");
    started_ = true;
    cv_.notify_all();
}

bool TThread::Suspended() const {
    std::lock_guard lk(mu_);
    return !started_;
}

void TThread::Terminate() {
    terminated_ = true;
}

int TThread::WaitFor() {
    auto queue = sys::ThreadQueue::CurrentShared();
    {
        // Registering here and setting ended_ in Run use the same lock, so a waiter is either in
        // the list that Run wakes or finds the end flag already set.
        std::lock_guard lk(mu_);
        if (!ended_)
            waiters_.push_back(queue);
    }
    queue->ServeClosuresUntil([this] { return endedFlag_.load(); });
    return ReturnValue.load();
}

void TThread::Synchronize(TThread*, const std::function<void()>& fn) {
    sys::RunInMainThread(fn);
}

void TThread::Queue(TThread*, std::function<void()> fn) {
    sys::QueueInMainThread(std::move(fn));
}

void TThread::DoTerminate() {
    if (OnTerminate)
        Synchronize([this] { OnTerminate(this); });
}

void TThread::Run() {
    {
        std::unique_lock lk(mu_);
        threadId_ = sys::CurrentThreadId();
        cv_.notify_all();
        cv_.wait(lk, [this] { return started_; });
        if (abandoned_)
            return;
    }
    if (!Terminated()) {
        try {
            Execute();
        } catch (...) {
            fatal_ = std::current_exception();
        }
    }
    // Read before OnTerminate runs, so a handler that changes FreeOnTerminate has no effect on
    // this run.
    bool freeIt = FreeOnTerminate;
    try {
        DoTerminate();
    } catch (...) {
        // An exception from Execute takes precedence over one raised by OnTerminate.
        if (!fatal_)
            fatal_ = std::current_exception();
    }
    finished_ = true;
    if (freeIt) {
        delete this;
        return;
    }
    std::vector<std::shared_ptr<sys::ThreadQueue>> waiters;
    {
        std::lock_guard lk(mu_);
        ended_ = true;
        endedFlag_ = true;
        waiters.swap(waiters_);
    }
    // Nothing of this object is touched past this point: the waiter may delete it now.
    for (auto& q : waiters)
        q->Wake();
}

} // namespace vcl
