// The log dispatcher with the real avutil: lines put together per thread, filtered by level,
// prefixed with the library object, and handed to listeners that stand in for conversion
// components (each knows which threads run its tasks).
#include "convert/avcodec_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffmpeg_logger.h"
#include "convert/hesperix_stubs.h"
#include "convert/tests/convert_testing.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <thread>

namespace {

using namespace convert;
using convert_testing::LineRecorder;

class LogTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, which would otherwise call through unbound
    // pointers. Level 1 lets AV_LOG_INFO pass, which the tests rely on, and ClearLog drops any
    // fragment left by the loading.
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibraries({liAVUtil, liAVCodec})) << FFLoader().GetLastErrMsg();
        SetLibLogLevel(1);
        ClearLog();
    }
};

// Stands in for a conversion component: a line from a thread that runs one of its tasks reaches
// that task, a line from the main thread reaches the component with index -1, and lines from any
// other thread are dropped.
class FakeComponent : public TLogListener {
public:
    FakeComponent() { RegisterLogListener(this); }
    ~FakeComponent() override { UnregisterLogListener(this); }
    // Has to run before the thread logs, because a line is matched against the map when it
    // arrives. The lock is needed as another thread may be in LogNotify at the time.
    void RunsTask(sys::ThreadId thread, int index) {
        std::lock_guard lock(mu);
        tasks[thread] = index;
    }
    // Each component decides for itself whether a line is its own: in the two-task test, thread a
    // is task 3 of the first component only, so the second drops its lines. A known task wins over
    // the main thread check.
    void LogNotify(sys::ThreadId AThreadID, int, const std::string& AMsg) override {
        std::lock_guard lock(mu);
        auto it = tasks.find(AThreadID);
        if (it != tasks.end())
            received.emplace_back(it->second, AMsg);
        else if (AThreadID == sys::MainThreadId())
            received.emplace_back(-1, AMsg);
    }
    std::vector<std::pair<int, std::string>> Received() {
        std::lock_guard lock(mu);
        return received;
    }

private:
    std::mutex mu;
    std::map<sys::ThreadId, int> tasks;
    std::vector<std::pair<int, std::string>> received;
};

// Lets threads take turns, so that their fragments interleave in a known order.
class Turns {
public:
    // Waiting on the counter rather than on a signal means that a Next that came first is not
    // missed and a spurious wakeup does no harm.
    void WaitFor(int turn) {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return current == turn; });
    }
    // Wakes all waiters, since they may wait for different turns and waking only one could pick
    // the wrong thread and stall the rest.
    void Next() {
        std::lock_guard lock(mu);
        ++current;
        cv.notify_all();
    }

private:
    std::mutex mu;
    std::condition_variable cv;
    int current = 0;
};

TEST_F(LogTest, LinesOfTwoTasksReachTheirComponentsWholeAndInOrder) {
    FakeComponent first, second;
    Turns turns;
    // Each step: (thread, fragment). Fragments of the two threads alternate inside their lines.
    const std::vector<std::pair<int, const char*>> steps = {
        {0, "one "}, {1, "uno "}, {0, "two\nthree "}, {1, "dos\n"}, {0, "four\n"}, {1, "tres\n"}};
    // Each thread walks the whole list but logs only its own steps, waiting until the turn equals
    // the step's index. Thread 0 logs "one ", "two\nthree " and "four\n", which must come out as
    // "one two" and "three four" although "uno " and "dos\n" fall between them.
    auto run = [&](int self, FakeComponent& component, int index) {
        component.RunsTask(sys::CurrentThreadId(), index);
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].first != self)
                continue;
            turns.WaitFor(int(i));
            ff::av_log(nullptr, AV_LOG_INFO, "%s", steps[i].second);
            turns.Next();
        }
    };
    // std::thread copies its arguments, and a component holds a mutex and cannot be copied, hence
    // std::ref.
    std::thread a(run, 0, std::ref(first), 3);
    std::thread b(run, 1, std::ref(second), 0);
    a.join();
    b.join();
    std::thread idle([] { ff::av_log(nullptr, AV_LOG_ERROR, "nobody's line\n"); });
    idle.join();
    ff::av_log(nullptr, AV_LOG_ERROR, "from the main thread\n");

    using Lines = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(first.Received(),
              (Lines{{3, "one two"}, {3, "three four"}, {-1, "from the main thread"}}));
    EXPECT_EQ(second.Received(),
              (Lines{{0, "uno dos"}, {0, "tres"}, {-1, "from the main thread"}}));
}

TEST_F(LogTest, AFragmentWaitsForItsLineBreakAndTheRestStaysPending) {
    LineRecorder recorder;
    ff::av_log(nullptr, AV_LOG_INFO, "a%d", 1);
    EXPECT_TRUE(recorder.Texts().empty());
    // This one message completes "a1b" and "c" and leaves "d" waiting for the lone line break
    // below.
    ff::av_log(nullptr, AV_LOG_INFO, "b\nc\nd");
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"a1b", "c"}));
    ff::av_log(nullptr, AV_LOG_INFO, "\n");
    EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"a1b", "c", "d"}));
}

TEST_F(LogTest, ALineFromALibraryObjectStartsWithItsNameAndAddress) {
    LineRecorder recorder;
    AVCodecContext* context =
        ff::avcodec_alloc_context3(ff::avcodec_find_decoder(AV_CODEC_ID_MPEG4));
    ASSERT_NE(context, nullptr);
    ff::av_log(context, AV_LOG_ERROR, "first ");
    // The prefix comes from the line's first fragment only.
    ff::av_log(context, AV_LOG_ERROR, "second\n");
    // Taken before the context is freed, since avcodec_free_context sets the pointer to null. The
    // address is 16 upper-case hex digits, padded with zeros.
    const std::string address = FormatC("%016" PRIXPTR, reinterpret_cast<uintptr_t>(context));
    ff::avcodec_free_context(&context);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"[mpeg4 @ " + address + "]first second"});
}

TEST_F(LogTest, LevelsMapBothWaysAndFilter) {
    const std::pair<int, int> engineToLib[] = {{-1, AV_LOG_QUIET}, {0, AV_LOG_ERROR},
                                               {1, AV_LOG_INFO},   {2, AV_LOG_DEBUG},
                                               {3, AV_LOG_TRACE},  {9, AV_LOG_TRACE}};
    for (auto [engine, lib] : engineToLib)
        EXPECT_EQ(LibLogLevel(engine), lib) << engine;
    // Several library levels share one engine level, so the way back is not exact: AV_LOG_VERBOSE
    // becomes 2, and 2 becomes AV_LOG_DEBUG.
    const std::pair<int, int> libToEngine[] = {
        {AV_LOG_PANIC, 0}, {AV_LOG_FATAL, 0},   {AV_LOG_ERROR, 0}, {AV_LOG_WARNING, 1},
        {AV_LOG_INFO, 1},  {AV_LOG_VERBOSE, 2}, {AV_LOG_DEBUG, 2}, {AV_LOG_TRACE, 3}};
    for (auto [lib, engine] : libToEngine)
        EXPECT_EQ(EngineLogLevel(lib), engine) << lib;

    LineRecorder recorder;
    SetLibLogLevel(-1);
    EXPECT_EQ(ff::av_log_get_level(), AV_LOG_QUIET);
    ff::av_log(nullptr, AV_LOG_PANIC, "quiet lets nothing pass\n");
    SetLibLogLevel(1);
    EXPECT_EQ(CachedLibLogLevel(), AV_LOG_INFO);
    ff::av_log(nullptr, AV_LOG_DEBUG, "debug is above information\n");
    ff::av_log(nullptr, AV_LOG_WARNING, "a warning\n");
    SetLibLogLevel(3);
    ff::av_log(nullptr, AV_LOG_TRACE, "all lets everything pass\n");
    // Two of the four lines were filtered out. Listeners get the engine's level and not the
    // library's, so the warning arrives as 1 and the trace line as 3.
    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "a warning");
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[1].text, "all lets everything pass");
    EXPECT_EQ(lines[1].level, 3);
}

TEST_F(LogTest, ALongMessageArrivesWhole) {
    LineRecorder recorder;
    const std::string big(100000, 'x');
    ff::av_log(nullptr, AV_LOG_INFO, "%s", big.c_str());
    // The first message ended without a line break, so both join into one line of 200004
    // characters. The 2.5 shows that the argument after the long text is still read correctly.
    ff::av_log(nullptr, AV_LOG_INFO, "%s|%.1f\n", big.c_str(), 2.5);
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{big + big + "|2.5"});
}

TEST_F(LogTest, ClearLogDropsPendingFragments) {
    LineRecorder recorder;
    ff::av_log(nullptr, AV_LOG_INFO, "stale ");
    std::thread other([] { ff::av_log(nullptr, AV_LOG_INFO, "stale too "); });
    other.join();
    ClearLog();
    ff::av_log(nullptr, AV_LOG_INFO, "fresh\n");
    EXPECT_EQ(recorder.Texts(), std::vector<std::string>{"fresh"});
}

TEST_F(LogTest, AThreadThatEndsTakesItsPendingTextWithIt) {
    LineRecorder recorder;
    // Thread ids come back after a thread ends; a later thread never continues another's line.
    for (int i = 0; i < 20; ++i) {
        // Repeating makes it likely that a new thread gets the id of one that has ended. Text kept
        // under the bare id would then give "left over own line".
        std::thread left([] { ff::av_log(nullptr, AV_LOG_INFO, "left over "); });
        left.join();
        std::thread next([] { ff::av_log(nullptr, AV_LOG_INFO, "own line\n"); });
        next.join();
    }
    for (const std::string& text : recorder.Texts())
        EXPECT_EQ(text, "own line");
    EXPECT_EQ(recorder.Texts().size(), 20u);
}

TEST_F(LogTest, AListenerThatLogsOrLeavesDuringALineIsSafe) {
    struct Echo : TLogListener {
        std::vector<std::string> seen;
        void LogNotify(sys::ThreadId, int, const std::string& AMsg) override {
            seen.push_back(AMsg);
            // Logging from inside a notification re-enters the dispatcher, so a plain mutex held
            // across LogNotify would deadlock here. The nested line is delivered at once: "pong"
            // is seen before "bye", which was already part of the first message.
            if (AMsg == "ping")
                ff::av_log(nullptr, AV_LOG_INFO, "pong\n");
            // Leaving takes effect within the same message, so "later" is not delivered.
            if (AMsg == "bye")
                UnregisterLogListener(this);
        }
    } echo;
    RegisterLogListener(&echo);
    ff::av_log(nullptr, AV_LOG_INFO, "ping\nbye\nlater\n");
    // Already gone by now if "bye" arrived. The call makes sure that no pointer to this local
    // object stays registered, and a second removal must do no harm.
    UnregisterLogListener(&echo);
    EXPECT_EQ(echo.seen, (std::vector<std::string>{"ping", "pong", "bye"}));
}

} // namespace
