// The conversion component: its option records, tasks and runs, the events by task index, and
// stopping while workers log and report their ends.
#include "convert/avutil_stubs.h"
#include "convert/kodrin.h"
#include "convert/tests/engine_testing.h"
#include "platform/core/tests/blocked_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace kodrin;
using namespace engine_testing;
using convert_testing::TempFolder;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// What the component reports, from any thread.
struct Events {
    // One OnTerminate call as it came, with the thread it came on. A negative index marks the end
    // of a whole run and belongs to no task.
    struct End {
        int index;
        bool finished;
        bool exception;
        std::string message;
        std::thread::id thread;
    };
    // Guards ends while workers report. Tests that read ends without it do so after the last
    // report they expect.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<End> ends;

    // The handler captures this object, so it has to stay alive until the component's last report.
    void Attach(TCustomKodrin& AKodrin) {
        AKodrin.OnTerminate = [this](int AIndex, bool AFinished, bool AException,
                                     const std::string& AMessage) {
            std::lock_guard lock(mu);
            ends.push_back({AIndex, AFinished, AException, AMessage, std::this_thread::get_id()});
            cv.notify_all();
        };
    }
    // A copy taken under the lock, in order of arrival, so a test can compare the whole sequence
    // at once.
    std::vector<int> Indices() {
        std::lock_guard lock(mu);
        std::vector<int> out;
        for (const End& e : ends)
            out.push_back(e.index);
        return out;
    }
    // Looks for any negative index, not just a new one. After one run has ended, a second wait on
    // the same Events returns at once.
    bool WaitForAllEnded(std::chrono::seconds ATimeout = std::chrono::seconds(120)) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, ATimeout, [&] {
            return std::any_of(ends.begin(), ends.end(), [](const End& e) { return e.index < 0; });
        });
    }
};

class KodrinTest : public EngineTest {
protected:
    // Adds a task that copies engine_av.mp4 into the folder; its index.
    int AddCopy(TCustomKodrin& AKodrin, const std::string& AName) {
        const int index = AKodrin.AddTask(In("engine_av.mp4"), nullptr);
        // An EXPECT, because googletest's ASSERT macros return without a value and cannot stand in
        // a function that returns an int.
        EXPECT_GE(index, 0) << AKodrin.LastErrMsg;
        // The defaults have to be set before any field is chosen, since SetOutputFile reads the
        // whole record.
        TOutputOptions out;
        InitOutputOptions(out);
        out.VideoCodec = "copy";
        out.AudioCodec = "copy";
        EXPECT_TRUE(AKodrin.SetOutputFile(index, dir / AName, &out)) << AKodrin.LastErrMsg;
        return index;
    }
    // A fixture member outlives the locals of the test body, so the component is destroyed before
    // the folder.
    TempFolder dir;
};

TEST_F(KodrinTest, PropertiesAndTheirDefaults) {
    TKodrin kodrin(nullptr);
    EXPECT_EQ(std::string(kodrin.Version), "2.4");
    EXPECT_EQ(kodrin.GetLogLevel(), llInfo);
    EXPECT_FALSE(kodrin.GetPreview());
    EXPECT_FALSE(kodrin.GetPreviewBitmap());
    EXPECT_EQ(kodrin.ThreadPriority, vcl::tpNormal);
    EXPECT_EQ(kodrin.NextIndex, -1);
    EXPECT_EQ(kodrin.GetProgressInterval(), 500);
    // The interval has a floor of 100: 50 is raised to it, while 101 is kept as given.
    kodrin.SetProgressInterval(50);
    EXPECT_EQ(kodrin.GetProgressInterval(), 100);
    kodrin.SetProgressInterval(101);
    EXPECT_EQ(kodrin.GetProgressInterval(), 101);
}

// A count of 0 runs the tasks one after another on the calling thread, so every report has arrived
// when StartConvert returns.
TEST_F(KodrinTest, InPlaceRunReportsEachTaskInOrderThenMinusOneBeforeItReturns) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    Events events;
    events.Attach(kodrin);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AddCopy(kodrin, "out" + std::to_string(i) + ".mkv"), i);
    kodrin.StartConvert(0);
    EXPECT_EQ(events.Indices(), (std::vector<int>{0, 1, 2, -1}));
    for (const auto& e : events.ends) {
        EXPECT_EQ(e.thread, std::this_thread::get_id());
        EXPECT_TRUE(e.finished) << e.message;
    }
    // Counts tasks, not reports: the -1 that closes the run is not among the three.
    EXPECT_EQ(kodrin.FinishedCount, 3);
    EXPECT_FALSE(kodrin.Threaded);
    // Ended tasks are passed over: a second run starts nothing and reports nothing.
    kodrin.StartConvert(0);
    // Still the four reports of the first run, three tasks and one -1. A run that finds nothing to
    // start does not even send its -1.
    EXPECT_EQ(events.ends.size(), 4u);
    EXPECT_TRUE(kodrin.TasksEnded());
}

// With no tasks, neither an in-place run, a threaded run nor a stop has an end to tell, so no -1
// comes either.
TEST_F(KodrinTest, EmptyListStartsAndReportsNothing) {
    TKodrin kodrin(nullptr);
    Events events;
    events.Attach(kodrin);
    kodrin.StartConvert(0);
    kodrin.StartConvert(3);
    kodrin.StopConvert();
    EXPECT_TRUE(events.ends.empty());
}

TEST_F(KodrinTest, TwoAtATimeOfFiveEachEndStartingTheNext) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> ends;
    // The highest value seen of tasks started minus ends recorded, sampled inside the callbacks.
    // With two tasks started and no end recorded it is 2. A third task started too early would
    // make it 3.
    int mostAtOnce = 0;
    // Tasks started so far against the ends reported: never more than two ahead.
    auto started = [&] {
        int n = 0;
        for (int i = 0; i < kodrin.Tasks.GetCount(); ++i) {
            TFFmpeg* t = kodrin.Tasks.GetItem(i);
            // A task counts once whether it runs or has ended, and a queued one counts 0.
            n += t->Running || t->Ended;
        }
        return n;
    };
    kodrin.OnProgress = [&](int, int, int, int, float, float, int64_t, int) {
        // Progress and end reports come from different workers, so both handlers take the lock
        // before they touch ends and mostAtOnce.
        std::lock_guard lock(mu);
        mostAtOnce = std::max(mostAtOnce, started() - int(ends.size()));
    };
    // The run's end is told from inside the last task's own report: every task has reported,
    // but that task's worker has not left yet (a handler that waits for TasksEnded would miss
    // it).
    bool reportedAtEnd = false, endedAtEnd = true;
    kodrin.OnTerminate = [&](int AIndex, bool AFinished, bool, const std::string& AMessage) {
        EXPECT_TRUE(AFinished) << AMessage;
        std::lock_guard lock(mu);
        // Measured before this end is recorded, so the reporting task still counts as one of the
        // two.
        mostAtOnce = std::max(mostAtOnce, started() - int(ends.size()));
        if (AIndex < 0) {
            // Both answers are stored before the -1 is pushed, so the test sees them once its wait
            // returns. Their starting values are the opposite of what is expected, and a run
            // without a -1 would fail.
            reportedAtEnd = kodrin.TasksReported();
            endedAtEnd = kodrin.TasksEnded();
        }
        ends.push_back(AIndex);
        cv.notify_all();
    };
    // The shortest interval the component takes, for as many samples of mostAtOnce as possible.
    kodrin.SetProgressInterval(100);
    for (int i = 0; i < 5; ++i)
        AddCopy(kodrin, "out" + std::to_string(i) + ".mkv");
    kodrin.StartConvert(2);
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(120),
                                [&] { return !ends.empty() && ends.back() == -1; }));
    }
    ASSERT_EQ(ends.size(), 6u);
    // The closing -1 is left out and the rest sorted, because two workers may end their tasks in
    // either order.
    std::vector<int> tasks(ends.begin(), ends.end() - 1);
    std::sort(tasks.begin(), tasks.end());
    EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_LE(mostAtOnce, 2);
    EXPECT_TRUE(reportedAtEnd);
    EXPECT_FALSE(endedAtEnd);
    EXPECT_TRUE(kodrin.Threaded);
    kodrin.ClearTasks();
    EXPECT_EQ(kodrin.Tasks.GetCount(), 0);
    // Clearing the list also takes back the mark of the threaded run.
    EXPECT_FALSE(kodrin.Threaded);
}

TEST_F(KodrinTest, RemoveTaskRenumbersTheTasksAfterIt) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    Events events;
    events.Attach(kodrin);
    for (int i = 0; i < 3; ++i)
        AddCopy(kodrin, "out" + std::to_string(i) + ".mkv");
    // Kept to show that the removal moves the same task object from place 2 to place 1 and does
    // not build a new one.
    TFFmpeg* last = kodrin.Tasks.GetItem(2);
    kodrin.RemoveTask(1);
    ASSERT_EQ(kodrin.Tasks.GetCount(), 2);
    EXPECT_EQ(kodrin.Tasks.GetItem(1), last);
    EXPECT_EQ(last->Index, 1);
    // Two tasks are left, at 0 and 1, so 2 is the first index past the end. It throws and leaves
    // the list as it was.
    EXPECT_THROW(kodrin.RemoveTask(2), vcl::EListError);
    EXPECT_THROW(kodrin.SetOutputFile(5, dir / "x.mkv", nullptr), vcl::EListError);
    kodrin.StartConvert(0);
    // Reports carry the present place in the list, not the number at adding: index 1 now stands
    // for the task that writes out2.mkv.
    EXPECT_EQ(events.Indices(), (std::vector<int>{0, 1, -1}));
    EXPECT_TRUE(fs::exists(dir / "out2.mkv"));
    // This output had been set before its task was removed, yet no file of that name is left.
    EXPECT_FALSE(fs::exists(dir / "out1.mkv"));
}

TEST_F(KodrinTest, ATaskWithoutItsOutputEndsAtOnceWithTheEnginesMessage) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    Events events;
    events.Attach(kodrin);
    const int index = kodrin.AddTask(In("engine_av.mp4"), nullptr);
    ASSERT_EQ(index, 0);
    TOutputOptions out;
    InitOutputOptions(out);
    // Three characters where a tag needs four, so the output is refused. The task itself stays in
    // the list without an output.
    out.AudioTag = "abc";
    EXPECT_FALSE(kodrin.SetOutputFile(index, dir / "out.mkv", &out));
    EXPECT_EQ(kodrin.LastErrMsg, "audio tag parameter must be 4 chars");
    // The engine cannot start without an output, but the run still counts the task: its failed end
    // comes first and the -1 after it.
    kodrin.StartConvert(1);
    ASSERT_TRUE(events.WaitForAllEnded());
    ASSERT_EQ(events.ends.size(), 2u);
    EXPECT_EQ(events.ends[0].index, 0);
    EXPECT_FALSE(events.ends[0].finished);
    EXPECT_TRUE(events.ends[0].exception);
    EXPECT_EQ(events.ends[0].message, "At least one output file must be specified");
    EXPECT_EQ(events.ends[1].index, -1);
    kodrin.ClearTasks();
    // ClearTasks drops the text of the last error along with the tasks.
    EXPECT_EQ(kodrin.LastErrMsg, "");
}

TEST_F(KodrinTest, AddTaskFailuresLeaveTheirTextAndAddNothing) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    TInputOptions in;
    InitInputOptions(in);
    in.ForceFormat = "no_such_format";
    EXPECT_EQ(kodrin.AddTask(In("engine_av.mp4"), &in), -1);
    EXPECT_EQ(kodrin.LastErrMsg, "Unknown input format: no_such_format");
    EXPECT_EQ(kodrin.AddTask(dir / "missing.mp4", nullptr), -1);
    // Only some text is asked for here, as the wording for a missing file is not fixed by this
    // test.
    EXPECT_NE(kodrin.LastErrMsg, "");
    EXPECT_EQ(kodrin.Tasks.GetCount(), 0);
    // An empty file name in the record is filled in for the caller.
    InitInputOptions(in);
    // The record was reset first, or the unknown format would still be in it. The index 0 shows
    // that the two failed calls used up no place.
    EXPECT_EQ(kodrin.AddTask(In("engine_av.mp4"), &in), 0);
    EXPECT_EQ(in.FileName, In("engine_av.mp4"));
    // The task's own record has the filled-in name as well, not just the caller's.
    EXPECT_EQ(kodrin.Tasks.GetItem(0)->InputOptions.FileName, In("engine_av.mp4"));
    EXPECT_EQ(kodrin.Tasks.GetItem(0)->AVProbe->VideoStreamCount, 1);
}

// The -1 report belongs to the run: an ended task from before does not hold it back, and a task
// outside the run that reports later does not bring a second one.
TEST_F(KodrinTest, MinusOneComesOncePerRunCountingOnlyThatRunsTasks) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    Events events;
    events.Attach(kodrin);
    AddCopy(kodrin, "a.mkv");
    kodrin.StartConvert(0);
    AddCopy(kodrin, "b.mkv");
    // Task 0 has ended and is passed over, so this run consists of task 1 alone and sends its -1
    // right after it.
    kodrin.StartConvert(0);
    EXPECT_EQ(events.Indices(), (std::vector<int>{0, -1, 1, -1}));
    // Added after the run and never started: a stop reports its end, and nothing more.
    AddCopy(kodrin, "c.mkv");
    // Task 2 was in no run, so its end is reported without a -1 to follow.
    kodrin.StopConvert();
    EXPECT_EQ(events.Indices(), (std::vector<int>{0, -1, 1, -1, 2}));
    EXPECT_TRUE(kodrin.TasksEnded());
}

TEST_F(KodrinTest, StopConvertWhileFourWorkersLogIntoASlowHandler) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    // Quiet while the tasks are added, so the slow handler is spent on the lines of the run.
    kodrin.SetLogLevel(llQuiet);
    std::vector<int64_t> times;
    for (int round = 0; round < 50; ++round) {
        // Made anew for each round and captured by reference, so the round clears its tasks before
        // the counter goes.
        std::atomic<int> lines{0};
        kodrin.OnLog = [&](int, TLogLevel, const std::string&) {
            ++lines;
            // Keeps workers inside the handler for much of the time, so that the stop meets them
            // there.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        std::mutex mu;
        std::condition_variable cv;
        int progress = 0;
        kodrin.OnProgress = [&](int, int, int, int, float, float, int64_t, int) {
            std::lock_guard lock(mu);
            ++progress;
            cv.notify_all();
        };
        // Each end reads its task, as an application would, while the stop may be freeing.
        std::atomic<int> ends{0};
        kodrin.OnTerminate = [&](int AIndex, bool, bool, const std::string&) {
            if (AIndex >= 0) {
                // Throws or fails if the stop takes a task out of the list, or renumbers it,
                // before its end has been told.
                EXPECT_EQ(kodrin.Tasks.GetItem(AIndex)->Index, AIndex);
            }
            ++ends;
        };
        kodrin.SetProgressInterval(100);
        for (int i = 0; i < 4; ++i) {
            TInputOptions in;
            InitInputOptions(in);
            // Reads the input at its own rate, so the conversions are still far from their end
            // when the stop comes.
            in.ExtOptions = "re=1";
            const int index = kodrin.AddTask(In("engine_long.mp4"), &in);
            ASSERT_GE(index, 0) << kodrin.LastErrMsg;
            TOutputOptions out;
            InitOutputOptions(out);
            out.VideoCodec = "mpeg4";
            ASSERT_TRUE(
                kodrin.SetOutputFile(index, dir / ("long" + std::to_string(i) + ".avi"), &out))
                << kodrin.LastErrMsg;
        }
        // Every line from here on, the workers' included, goes through the slow handler.
        kodrin.SetLogLevel(llAll);
        // The limit is far above the four tasks, so all of them start at once.
        kodrin.StartConvert(1000);
        {
            std::unique_lock lock(mu);
            // The stop is timed only after one worker has reported progress, so that it meets a
            // conversion under way and not four that are just starting.
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return progress > 0; }));
        }
        const auto start = Clock::now();
        kodrin.StopConvert();
        const auto took = Clock::now() - start;
        times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        EXPECT_LT(took, std::chrono::seconds(10)) << "round " << round;
        // Every task and the run reported their ends before the stop returned.
        EXPECT_EQ(ends.load(), 5) << "round " << round;
        EXPECT_TRUE(kodrin.TasksEnded());
        EXPECT_GT(lines.load(), 0);
        kodrin.ClearTasks();
        // The handler refers to this round's counter, so it is taken off before the counter goes
        // out of scope.
        kodrin.OnLog = nullptr;
        kodrin.SetLogLevel(llQuiet);
    }
    // Sorted so that the first, middle and last entries are the shortest, median and longest stop.
    // With 50 rounds the middle one is entry 25.
    std::sort(times.begin(), times.end());
    std::cout << "stop took " << times.front() << " ms at least, " << times[times.size() / 2]
              << " ms in the middle, " << times.back() << " ms at most" << std::endl;
    RecordProperty("stop_ms_max", int(times.back()));
}

// A clear from another thread while a worker reports its end frees the task only once the
// worker has left the report.
TEST_F(KodrinTest, ATaskIsFreedOnlyAfterItsWorkerLeftItsEndReport) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    std::mutex mu;
    std::condition_variable cv;
    // All three are guarded by mu. inside says the worker is in the handler, release lets it go
    // on, and left is set as the handler's last act.
    bool inside = false, release = false, left = false;
    kodrin.OnTerminate = [&](int AIndex, bool, bool, const std::string&) {
        // The run's own report has no task to look up.
        if (AIndex < 0)
            return;
        TFFmpeg* task = kodrin.Tasks.GetItem(AIndex);
        std::unique_lock lock(mu);
        inside = true;
        cv.notify_all();
        // The wait gives up mu, so the test can set release. The limit keeps a broken run from
        // hanging here for good.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
        // Still the task's own: its message and index are there to read.
        EXPECT_EQ(task->Index, AIndex);
        EXPECT_TRUE(task->ErrorMessage.empty());
        left = true;
    };
    AddCopy(kodrin, "out.mkv");
    kodrin.StartConvert(1);
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(120), [&] { return inside; }));
    }
    bool leftFirst = false;
    // The clear has to block while the handler is held, so it gets a thread of its own. On this
    // thread, nobody would be left to set release.
    std::thread clearer([&] {
        kodrin.ClearTasks();
        // Read straight after ClearTasks returns. Had the clear not waited for the worker, left
        // could still be false.
        std::lock_guard lock(mu);
        leftFirst = left;
    });
    {
        // The clear may or may not have begun by now. In both cases it must not return before the
        // handler has left.
        std::lock_guard lock(mu);
        release = true;
        cv.notify_all();
    }
    clearer.join();
    EXPECT_TRUE(leftFirst);
    EXPECT_EQ(kodrin.Tasks.GetCount(), 0);
}

// A removal while a worker that reports its end starts the next queued task: the removed task
// is stopped, not left converting after it left the list.
TEST_F(KodrinTest, ATaskRemovedWhileAWorkerStartsItIsStopped) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    // The kernel's number of this thread, taken before the run so that the worker can look up
    // whether this thread sleeps.
    const pid_t mainThread = pid_t(syscall(SYS_gettid));
    std::mutex mu;
    std::condition_variable cv;
    bool inside = false;
    // Set by the test without mu and read by the worker in its loop, hence atomic.
    std::atomic<bool> removing{false};
    kodrin.OnTerminate = [&](int AIndex, bool, bool, const std::string&) {
        if (AIndex != 0 || inside)
            return;
        {
            std::lock_guard lock(mu);
            inside = true;
            cv.notify_all();
        }
        // On the worker, under the component's lock, before it starts task 1: until the removal
        // waits for that lock.
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // Both conditions are needed. This thread also sleeps on a futex while it waits for
        // inside, so the sleep counts only after removing is set. The deadline ends the loop if
        // the removal never blocks.
        while (Clock::now() < deadline && !(removing && blocked::InFutex(mainThread)))
            std::this_thread::yield();
    };
    AddCopy(kodrin, "out0.mkv");
    AddCopy(kodrin, "out1.mkv");
    // Shares ownership, so the task can still be asked about Running after it has left the list.
    const std::shared_ptr<TFFmpeg> second = kodrin.Tasks.Item(1);
    // One at a time, so task 1 stays queued until the worker of task 0 has reported.
    kodrin.StartConvert(1);
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(120), [&] { return inside; }));
    }
    // Set before the call, because RemoveTask is what blocks on the lock the worker holds.
    removing = true;
    kodrin.RemoveTask(1);
    EXPECT_FALSE(second->Running);
    EXPECT_EQ(kodrin.Tasks.GetCount(), 1);
    kodrin.ClearTasks();
}

TEST(KodrinOptions, ExtOptionLinesAndHookRanges) {
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // Blanks at both ends of the text go, and "\r\n", "\r" and "\n" each end a line. "b" has no
    // "=" and gets an empty value, and "c=x=y" splits at its first "=". The empty line stays as an
    // empty pair, and "d= 2" keeps the blank after its "=".
    EXPECT_EQ(ExtOptionLines("  a=1\r\nb\rc=x=y\n\nd= 2 \n "),
              (Lines{{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"", ""}, {"d", " 2"}}));
    EXPECT_TRUE(ExtOptionLines(" \r\n ").empty());

    // Milliseconds become microseconds and the ranges are sorted by start, so 500-800 comes before
    // 1000-2000. "5-3" is dropped because it ends before it starts, and "7" because it has no
    // dash.
    const auto ranges = ParseHookRanges(" 1000-2000 , 500-800,x-9, 5-3, 7 ");
    ASSERT_EQ(ranges.size(), 3u);
    // From "x-9": a start that is no number counts as -1, which gives -1000 microseconds and sorts
    // first. Its end is 9 times 1000.
    EXPECT_EQ(ranges[0].StartUS, -1000);
    EXPECT_EQ(ranges[0].EndUS, 9000);
    EXPECT_EQ(ranges[1].StartUS, 500000);
    EXPECT_EQ(ranges[1].EndUS, 800000);
    EXPECT_EQ(ranges[2].StartUS, 1000000);
    EXPECT_EQ(ranges[2].EndUS, 2000000);
    EXPECT_TRUE(ParseHookRanges("").empty());
    // Here "x" has no dash and "9-1" runs backwards, so neither gives a range.
    EXPECT_TRUE(ParseHookRanges("x, 9-1").empty());
}

TEST(KodrinOptions, LocalDateTimeBecomesUnixSeconds) {
    // 2021-07-04 13:14:15 local time.
    struct tm local {};
    // struct tm counts years from 1900 and months from 0, so 121 and 6 mean July 2021.
    local.tm_year = 121;
    local.tm_mon = 6;
    local.tm_mday = 4;
    local.tm_hour = 13;
    local.tm_min = 14;
    local.tm_sec = 15;
    // Leaves it to mktime to find out whether summer time holds on that day, so the test works in
    // any time zone.
    local.tm_isdst = -1;
    const time_t expected = mktime(&local);
    const double day = 44381.0; // 2021-07-04
    // The time of day as a fraction of a day: 47655 seconds out of 86400, or 0.5515625.
    const double time = (13 * 3600 + 14 * 60 + 15) / 86400.0;
    // The sum is a floating-point number, yet the result has to hit the second exactly.
    EXPECT_EQ(LocalDateTimeToUnix(day + time), int64_t(expected));
}

TEST_F(KodrinTest, OutputRecordsApplyInTheirOrder) {
    TKodrin kodrin(nullptr);
    ASSERT_TRUE(kodrin.LoadAVLib(""));
    auto add = [&] {
        const int index = kodrin.AddTask(In("engine_av.mp4"), nullptr);
        EXPECT_GE(index, 0) << kodrin.LastErrMsg;
        return kodrin.Tasks.GetItem(index);
    };
    // Fresh defaults: only the fields that always apply; no time stamp, no metadata.
    TFFmpeg* plain = add();
    TOutputOptions out;
    InitOutputOptions(out);
    ASSERT_TRUE(kodrin.SetOutputFile(plain->Index, dir / "plain.mkv", &out));
    // The empty name in the caller's record is filled in, as AddTask does for an input.
    EXPECT_EQ(out.FileName, dir / "plain.mkv");
    EXPECT_EQ(plain->Settings.RecTimestamp, 0);
    EXPECT_EQ(plain->OutputFiles[0]->Context->metadata, nullptr);
    EXPECT_EQ(plain->OutputFiles[0]->Context->nb_streams, 2u);

    // A field wins over an option line; a new-stream line applies after the output opened;
    // a time stamp of 0 is the moment of applying; Year 0 and empty texts add nothing.
    TFFmpeg* task = add();
    InitOutputOptions(out);
    // Each line tests another rule: the codec is meant to lose against the field below, and
    // "newaudio" needs an open output to add its stream to.
    out.ExtOptions = "vcodec=mpeg4\nnewaudio\nab=64000";
    out.VideoCodec = "libx264";
    out.Info.TimeStamp = 0.0;
    out.Info.Year = 0;
    out.Info.Track = 3;
    out.Info.Genre = "Test";
    out.GOPSize = 12;
    out.MuxRate = 1000000;
    // The moment of applying is not known exactly, so it is bracketed by two clock readings, with
    // a second to spare on each side.
    const int64_t before = std::time(nullptr);
    ASSERT_TRUE(kodrin.SetOutputFile(task->Index, dir / "ordered.mkv", &out)) << kodrin.LastErrMsg;
    const int64_t after = std::time(nullptr);
    AVFormatContext* ctx = task->OutputFiles[0]->Context;
    // The two streams an output gets by default, as in the plain task, and the one from
    // "newaudio".
    ASSERT_EQ(ctx->nb_streams, 3u);
    // H.264 and not MPEG-4: the VideoCodec field won over the "vcodec" line.
    EXPECT_EQ(ctx->streams[0]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(ctx->streams[2]->codecpar->codec_type, AVMEDIA_TYPE_AUDIO);
    // GOPSize is the encoder's "g"; MuxRate goes to the muxer's header options.
    EXPECT_EQ(task->OutputFiles[0]->Streams[0].Codec->gop_size, 12);
    const AVDictionaryEntry* muxrate =
        convert::ff::av_dict_get(task->OutputFiles[0]->HeaderOptions, "muxrate", nullptr, 0);
    ASSERT_NE(muxrate, nullptr);
    EXPECT_STREQ(muxrate->value, "1000000");
    EXPECT_GE(task->Settings.RecTimestamp, before - 1);
    EXPECT_LE(task->Settings.RecTimestamp, after + 1);
    // A missing key reads as an empty text, so the comparisons with "" below check that no value
    // was set.
    auto meta = [&](const char* AKey) -> std::string {
        const AVDictionaryEntry* e = convert::ff::av_dict_get(ctx->metadata, AKey, nullptr, 0);
        return e ? e->value : "";
    };
    EXPECT_EQ(meta("track"), "3");
    EXPECT_EQ(meta("genre"), "Test");
    // A year may be stored under "year" or "date", so both have to be empty for Year 0.
    EXPECT_EQ(meta("year"), "");
    EXPECT_EQ(meta("date"), "");
    EXPECT_NE(meta("creation_time"), "");
}

} // namespace
