#pragma once
// Worker threads with the system's semantics: suspended or running start, a terminate request
// the worker polls, OnTerminate on the main thread after the last step, Synchronize (waits) and
// Queue (does not wait) into the main thread, FreeOnTerminate, and a WaitFor that keeps serving
// the main thread's calls while it waits.
#include "platform/core/object.h"
#include "platform/core/threadqueue.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vcl {

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread : public TObject {
public:
    // The thread exists (and has its ThreadID) from here on. A thread created running starts in
    // AfterConstruction, once the whole object is built: create such threads with NewThread<T>.
    explicit TThread(bool CreateSuspended);
    // Deleting a thread that has not ended asks it to terminate and waits for it. Its derived
    // parts are gone by then, so owners call Terminate and WaitFor before deleting a running one.
    ~TThread() override;

    void AfterConstruction();
    // Starts a suspended thread; Resume is the same.
    void Start();
    void Resume() { Start(); }
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Waits until the thread has ended (OnTerminate has run) and returns ReturnValue. On the main
    // thread the wait keeps running the calls that workers hand to it.
    int WaitFor();

    bool Finished() const { return finished_.load(); }
    bool Suspended() const;
    sys::ThreadId ThreadID() const { return threadId_; }
    // The exception that escaped Execute, if one did.
    std::exception_ptr FatalException() const { return fatal_; }

    // Runs fn on the main thread and waits; an exception raised by fn is raised again here.
    void Synchronize(const std::function<void()>& fn) { Synchronize(this, fn); }
    static void Synchronize(TThread* thread, const std::function<void()>& fn);
    // Hands fn to the main thread without waiting; calls keep their order.
    void Queue(std::function<void()> fn) { Queue(this, std::move(fn)); }
    static void Queue(TThread* thread, std::function<void()> fn);

    bool FreeOnTerminate = false;
    TThreadPriority Priority = tpNormal;
    TNotifyEvent OnTerminate;

protected:
    virtual void Execute() = 0;
    // Raises OnTerminate on the main thread (the worker waits for it).
    virtual void DoTerminate();

    std::atomic<int> ReturnValue{0};

private:
    void Run();

    std::thread thread_;
    sys::ThreadId threadId_ = 0;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool createSuspended_;
    bool started_ = false;
    bool abandoned_ = false; // destroyed before it was started
    bool ended_ = false;
    std::vector<std::shared_ptr<sys::ThreadQueue>> waiters_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> endedFlag_{false};
    std::exception_ptr fatal_;
};

// Creates a thread and, unless it was created suspended, starts it.
template <class T, class... Args>
T* NewThread(Args&&... args) {
    T* t = new T(std::forward<Args>(args)...);
    t->AfterConstruction();
    return t;
}

class EThread : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vcl
