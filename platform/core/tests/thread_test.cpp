/*
 * Exercises worker threads and the per-thread queues together, with the test body itself on the
 * main thread. Workers hand closures to the main queue, and these run only while the test pumps
 * that queue or waits in WaitFor. Plain vectors and counters touched just by such closures
 * therefore need no lock, while flags polled as a worker runs are atomic. The main queue, its idle
 * hooks and the dispatcher outlive a test, so a test that sets a hook or dispatcher takes it away
 * again.
 */
#include "platform/core/clock.h"
#include "platform/core/thread.h"
#include "platform/core/threadqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A worker whose steps are given as a function.
class LambdaThread : public vcl::TThread {
public:
    LambdaThread(bool suspended, std::function<void(LambdaThread&)> body,
                 std::atomic<bool>* destroyed = nullptr)
        : TThread(suspended), body_(std::move(body)), destroyed_(destroyed) {}
    // Runs before the base destructor, so the flag reports that destruction has begun, not that
    // the thread has left.
    ~LambdaThread() override {
        if (destroyed_)
            *destroyed_ = true;
    }
    using TThread::ReturnValue;

protected:
    void Execute() override { body_(*this); }

private:
    std::function<void(LambdaThread&)> body_;
    std::atomic<bool>* destroyed_;
};

// Pumps the main queue until cond holds.
void PumpUntil(const std::function<bool()>& cond) {
    while (!cond()) {
        sys::ProcessMessages();
        // The wait is capped at 10 ms because cond may turn true without a wake-up of this queue,
        // as when a worker sets a flag in its destructor; an uncapped wait could then sleep on.
        sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
    }
}

TEST(MainThread, IsTheInitialThread) {
    EXPECT_TRUE(sys::IsMainThread());
    EXPECT_EQ(&sys::ThreadQueue::Current(), &sys::MainQueue());
    // Starts as true so that the check below fails unless the worker really wrote its answer.
    std::atomic<bool> workerIsMain{true};
    std::thread([&] { workerIsMain = sys::IsMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST(Delay, TimersKeepFiringUnderTheTestClockInNoRealTime) {
    sys::TestClock clock;
    sys::ScopedClock guard(clock);
    std::vector<int64_t> ticks;
    int64_t start = sys::TickCount64();
    const int quarter = 15 * 60 * 1000;
    const int timer =
        sys::MainQueue().AddTimer(quarter, [&] { ticks.push_back(sys::TickCount64() - start); });
    auto realStart = std::chrono::steady_clock::now();
    // The fourth tick falls due exactly at the end of the delay, at 4 * 900000 = 3600000 ms. It
    // still counts, because Delay pumps before it compares the time with its deadline.
    sys::Delay(4 * quarter);
    auto realElapsed = std::chrono::steady_clock::now() - realStart;
    sys::MainQueue().KillTimer(timer);
    EXPECT_EQ(ticks, (std::vector<int64_t>{quarter, 2 * quarter, 3 * quarter, 4 * quarter}));
    EXPECT_EQ(sys::TickCount64() - start, 4 * quarter);
    // A real wait would take the full hour; however slow the machine, four timer calls do not.
    EXPECT_LT(realElapsed, std::chrono::minutes(30));
}

TEST(Delay, DateTimeFollowsTheTestClock) {
    sys::TestClock clock(45000.25);
    sys::ScopedClock guard(clock);
    EXPECT_DOUBLE_EQ(sys::Now(), 45000.25);
    // Six hours are a quarter of a day, so 45000.25 becomes 45000.5: the date value counts days
    // and moves with the ticks.
    sys::Delay(6 * 3600 * 1000);
    EXPECT_DOUBLE_EQ(sys::Now(), 45000.5);
}

TEST(ProcessMessages, DispatchesRecordsInOrderAndPeekFilters) {
    std::vector<uint32_t> seen;
    sys::SetMessageDispatcher([&](const sys::QueuedMsg& m) { seen.push_back(m.message); });
    auto& q = sys::MainQueue();
    std::thread([&] {
        for (uint32_t m : {0x100u, 0x200u, 0x101u, 0x300u})
            q.PostMsg(sys::QueuedMsg{0, m, 0, 0, 0});
    }).join();
    sys::QueuedMsg msg;
    // Looks without removing: 0x200 keeps its place between 0x100 and 0x101 and is dispatched
    // below, whereas the removing peek that follows takes 0x300 out for good. Both filter bounds
    // are inclusive.
    ASSERT_TRUE(q.PeekMsg(msg, 0x200, 0x2FF, false));
    EXPECT_EQ(msg.message, 0x200u);
    ASSERT_TRUE(q.PeekMsg(msg, 0x300, 0x300, true));
    EXPECT_FALSE(q.PeekMsg(msg, 0x300, 0x300, true));
    sys::ProcessMessages();
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x100, 0x200, 0x101}));
    sys::SetMessageDispatcher(nullptr);
    q.PostMsg(sys::QueuedMsg{0, 0x400, 0, 0, 0});
    sys::ProcessMessages(); // dropped without a dispatcher
    EXPECT_FALSE(q.PeekMsg(msg, 0, 0, false));
}

TEST(ProcessMessages, RunsIdleHooksUntilTheyProduceNothing) {
    auto& q = sys::MainQueue();
    int painted = 0, pending = 2;
    sys::SetMessageDispatcher([&](const sys::QueuedMsg& m) {
        if (m.message == 0x000F)
            ++painted;
    });
    // Called three times: two calls post a message and return true, which sends ProcessMessages
    // round again; the third finds pending at 0 and ends it. A hook that kept returning true would
    // keep ProcessMessages from returning.
    int hook = q.AddIdleHook([&] {
        if (pending == 0)
            return false;
        --pending;
        q.PostMsg(sys::QueuedMsg{0, 0x000F, 0, 0, 0});
        return true;
    });
    sys::ProcessMessages();
    EXPECT_EQ(painted, 2);
    q.RemoveIdleHook(hook);
    sys::SetMessageDispatcher(nullptr);
}

TEST(WaitForWork, AnotherThreadsPostWakesTheWaiter) {
    auto& q = sys::MainQueue();
    std::atomic<bool> ran{false};
    std::thread poster([&] { q.PostClosure([&] { ran = true; }); });
    // No deadline: without the post's wake-up the wait never returns. A wake-up left over from
    // an earlier test may end the first wait early, hence the loop.
    while (!ran) {
        q.WaitForWork();
        sys::ProcessMessages();
    }
    poster.join();
    EXPECT_TRUE(ran);
}

TEST(RunInMainThread, RunsOnTheMainThreadAndCarriesTheExceptionBack) {
    bool direct = false;
    sys::RunInMainThread([&] { direct = true; }); // at once on the main thread
    EXPECT_TRUE(direct);

    std::atomic<bool> onMain{false};
    // A plain string is enough: the worker writes it before it ends, and the test reads it after
    // the join.
    std::string caught;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        sys::RunInMainThread([&] { onMain = sys::IsMainThread(); });
        try {
            sys::RunInMainThread([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        done = true;
        sys::MainQueue().Wake();
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_EQ(caught, "refused");
}

TEST(TThread, SynchronizeRunsInOrderOnTheMainThreadAndRaisesInTheWorker) {
    std::vector<int> order;
    std::string workerSaw;
    auto* t = new LambdaThread(true, [&](LambdaThread& self) {
        for (int i = 0; i < 50; ++i)
            self.Synchronize([&, i] {
                EXPECT_TRUE(sys::IsMainThread());
                order.push_back(i);
            });
        try {
            self.Synchronize([] { throw std::runtime_error("no percent without a size"); });
        } catch (const std::exception& e) {
            workerSaw = e.what();
        }
        self.ReturnValue = 7;
    });
    t->Start();
    // WaitFor on the main thread keeps serving the worker's calls.
    EXPECT_EQ(t->WaitFor(), 7);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(workerSaw, "no percent without a size");
    EXPECT_FALSE(t->FatalException());
    delete t;
}

TEST(TThread, QueueKeepsOrderAcrossThreadsAndDoesNotWait) {
    struct Item {
        int thread, seq;
    };
    std::vector<Item> got;
    std::atomic<int> queuedBeforeRun{0};
    auto body = [&](int id) {
        return [&, id](LambdaThread& self) {
            for (int i = 0; i < 200; ++i) {
                self.Queue([&, id, i] { got.push_back({id, i}); });
                ++queuedBeforeRun;
            }
            // A synchronized call comes after everything queued before it.
            self.Synchronize([&, id] { got.push_back({id, -1}); });
        };
    };
    auto* a = vcl::NewThread<LambdaThread>(false, body(0));
    auto* b = vcl::NewThread<LambdaThread>(false, body(1));
    // Queue does not wait: both workers can queue everything while the main thread is away.
    while (queuedBeforeRun < 400)
        std::this_thread::yield();
    a->WaitFor();
    b->WaitFor();
    sys::ProcessMessages();
    delete a;
    delete b;
    ASSERT_EQ(got.size(), 402u);
    // Next expected number per worker. The two may interleave freely, but within one worker the
    // numbers must run from 0 to 199, and the -1 of its synchronized call may come only once 200
    // have been seen. That makes 2 * 200 + 2 = 402 entries.
    int next[2] = {0, 0};
    for (const Item& it : got) {
        if (it.seq == -1) {
            EXPECT_EQ(next[it.thread], 200) << "synchronized call overtook queued ones";
            continue;
        }
        EXPECT_EQ(it.seq, next[it.thread]++);
    }
}

TEST(TThread, OnTerminateRunsOnTheMainThreadAfterTheLastStep) {
    std::vector<std::string> events;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> terminatedSeen{false};
    auto* t = new LambdaThread(
        true,
        [&](LambdaThread& self) {
            self.Synchronize([&] { events.push_back("step"); });
            // Keeps the worker from ending until the test has called Terminate. Without this loop
            // the thread could delete itself first, and the test would make that call on a
            // destroyed object.
            while (!self.Terminated())
                std::this_thread::yield();
            self.Synchronize([&] { events.push_back("last step"); });
        },
        &destroyed);
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](vcl::TObject* sender) {
        EXPECT_EQ(sender, t);
        EXPECT_TRUE(sys::IsMainThread());
        EXPECT_FALSE(destroyed.load());
        events.push_back("terminate");
        terminatedSeen = true;
    };
    EXPECT_TRUE(t->Suspended());
    EXPECT_NE(t->ThreadID(), 0u);
    EXPECT_NE(t->ThreadID(), sys::CurrentThreadId());
    t->Start();
    EXPECT_THROW(t->Start(), vcl::EThread);
    PumpUntil([&] { return !events.empty(); });
    t->Terminate();
    // FreeOnTerminate: the thread deletes itself once OnTerminate has run.
    PumpUntil([&] { return destroyed.load(); });
    EXPECT_EQ(events, (std::vector<std::string>{"step", "last step", "terminate"}));
}

TEST(TThread, ExceptionOfExecuteIsKeptAndTheThreadStillEnds) {
    bool terminateRan = false;
    auto* t = vcl::NewThread<LambdaThread>(
        true, [](LambdaThread&) { throw std::runtime_error("broken"); });
    t->OnTerminate = [&](vcl::TObject*) { terminateRan = true; };
    t->Resume();
    // OnTerminate runs inside this wait, on this thread, so a plain bool is enough for
    // terminateRan. The object stays until the delete, and with it the kept exception.
    t->WaitFor();
    EXPECT_TRUE(t->Finished());
    EXPECT_TRUE(terminateRan);
    ASSERT_TRUE(t->FatalException());
    EXPECT_THROW(std::rethrow_exception(t->FatalException()), std::runtime_error);
    delete t;
}

TEST(TThread, DeletingANeverStartedThreadRunsNothing) {
    std::atomic<bool> executed{false};
    bool terminateRan = false;
    auto* t = new LambdaThread(true, [&](LambdaThread&) { executed = true; });
    t->OnTerminate = [&](vcl::TObject*) { terminateRan = true; };
    // The destructor releases the parked thread with abandoned_ set, so Run returns before Execute
    // and DoTerminate. The pump that follows would reveal an OnTerminate call left in the queue.
    delete t;
    sys::ProcessMessages();
    EXPECT_FALSE(executed);
    EXPECT_FALSE(terminateRan);
}

TEST(TThread, DeletingARunningThreadTerminatesAndWaits) {
    std::atomic<int> loops{0};
    std::atomic<bool> left{false};
    {
        std::unique_ptr<LambdaThread> t(vcl::NewThread<LambdaThread>(false, [&](LambdaThread& s) {
            while (!s.Terminated())
                ++loops;
            s.Synchronize([] {}); // the main thread is inside the delete: still served
            left = true;
        }));
        // Holds the delete back until the worker is inside its loop. If Terminate came before Run
        // looked at the flag, Execute would be skipped and left would stay false.
        while (loops == 0)
            std::this_thread::yield();
    }
    EXPECT_TRUE(left);
}

TEST(TThread, WaitForInsideDelayUnderTheTestClockDoesNotSpinTheClock) {
    // A worker that waits for a main-thread call while the main thread waits for the worker.
    sys::TestClock clock;
    sys::ScopedClock guard(clock);
    int64_t start = sys::TickCount64();
    auto* t = vcl::NewThread<LambdaThread>(false, [](LambdaThread& self) {
        for (int i = 0; i < 10; ++i)
            self.Synchronize([] {});
    });
    // WaitFor sleeps on the queue's condition variable and does not enter WaitForWork, where an
    // idle queue moves the test clock. The ten calls are therefore served while time stands still.
    t->WaitFor();
    delete t;
    EXPECT_EQ(sys::TickCount64(), start);
}

} // namespace
