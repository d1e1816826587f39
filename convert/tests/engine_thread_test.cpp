// Engines on their threads: start, stop from another thread, the report of their end, and
// several conversions at once.
#include "convert/tests/engine_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using namespace engine_testing;
using convert_testing::TempFolder;
using Clock = std::chrono::steady_clock;

// Counts the ends an engine reports and the threads they arrive on.
struct Ends {
    // Guards count and threads, because Note runs on whichever thread an engine ends on, and one
    // Ends may serve several engines.
    std::mutex mu;
    std::condition_variable cv;
    int count = 0;
    std::vector<std::thread::id> threads;

    // The handler keeps a bare pointer to this object, so the Ends has to live until the engine's
    // last report. Any OnTerminate handler set earlier is replaced.
    void Attach(TCustomFFmpeg& AEngine) {
        AEngine.OnTerminate = [this](vcl::TObject*) { Note(); };
    }
    int Count() {
        std::lock_guard lock(mu);
        return count;
    }
    // The count and the thread id change under one lock, so threads.at(0) is the thread of the
    // first end as soon as count is 1.
    void Note() {
        std::lock_guard lock(mu);
        ++count;
        threads.push_back(std::this_thread::get_id());
        cv.notify_all();
    }
    // The condition is checked before the first wait, so an end reported earlier is not missed.
    // Returns false when the time runs out. More ends than ACount also satisfy it, so a test that
    // needs an exact number compares count itself.
    bool WaitFor(int ACount, std::chrono::seconds ATimeout = std::chrono::seconds(120)) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, ATimeout, [&] { return count >= ACount; });
    }
};

// The order matters as on an ffmpeg command line, where options apply to the file named after
// them: the input first, the copy codecs next, the output last.
Options CopyLines(const std::string& AInput, const std::string& AOutput) {
    return {{"i", AInput}, {"vcodec", "copy"}, {"acodec", "copy"}, {"o", AOutput}};
}

using EngineThreadTest = EngineTest;

TEST_F(EngineThreadTest, StartWithoutOutputsEndsAtOnceOnTheCallingThread) {
    TCustomFFmpeg engine;
    engine.Reset();
    Ends ends;
    ends.Attach(engine);
    std::vector<std::pair<int, std::string>> log;
    engine.OnLog = [&](vcl::TObject*, int ALevel, const std::string& AMsg) {
        log.emplace_back(ALevel, AMsg);
    };
    // A null result means there is no worker to resume. The failure goes through OnTerminate
    // inside this call, so the fields can be read without waiting.
    EXPECT_EQ(engine.Start(true), nullptr);
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(ends.threads.at(0), std::this_thread::get_id());
    EXPECT_TRUE(engine.ExceptionRaised);
    EXPECT_EQ(engine.ErrorMessage, "At least one output file must be specified");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, -1);
    EXPECT_EQ(log[0].second, "At least one output file must be specified");
    // An ended engine starts no more and reports nothing.
    EXPECT_EQ(engine.Start(true), nullptr);
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(log.size(), 1u);
}

// No worker exists here, so Stop has to get the end reported by itself. It does so on another
// thread and waits for it.
TEST_F(EngineThreadTest, StopOfAnEngineThatNeverRanReportsItsEndOnceOnAHelperThread) {
    TCustomFFmpeg engine;
    engine.Reset();
    Ends ends;
    ends.Attach(engine);
    engine.Stop();
    // Stop returned after the end was reported.
    EXPECT_EQ(ends.count, 1);
    EXPECT_NE(ends.threads.at(0), std::this_thread::get_id());
    EXPECT_TRUE(engine.Ended);
    // The engine has ended by now, so a second Stop must not call the handler again.
    engine.Stop();
    EXPECT_EQ(ends.count, 1);
}

// Unlike Stop, the destructor is silent. The Ends stands outside the inner block so that it
// outlives the engine and can be checked after the destructor ran.
TEST_F(EngineThreadTest, DestroyOfANeverStartedEngineReportsNothing) {
    Ends ends;
    {
        TCustomFFmpeg engine;
        engine.Reset();
        ends.Attach(engine);
        TempFolder dir;
        ASSERT_TRUE(ApplyLines(engine, CopyLines(Media + "/engine_av.mp4", dir / "out.mkv")));
    }
    EXPECT_EQ(ends.count, 0);
}

TEST_F(EngineThreadTest, AStopDuringALongCopyEndsItPromptlyWithItsTrailer) {
    TempFolder dir;
    const std::string out = dir / "long.flv";
    TCustomFFmpeg engine;
    engine.Reset();
    Ends ends;
    ends.Attach(engine);
    // At the input's own rate the copy would take two minutes. Each packet reaches the file at
    // once, so its size shows that the copy runs.
    Options lines = {{"re", ""}, {"flush_packets", "1"}};
    // "re" is an input option, so it has to stand before the "i" line. That is why the copy lines
    // are appended after it.
    const Options copy = CopyLines(Media + "/engine_long.mp4", out);
    lines.insert(lines.end(), copy.begin(), copy.end());
    ASSERT_TRUE(ApplyLines(engine, lines));
    TConvertThread* worker = engine.Start(true);
    ASSERT_NE(worker, nullptr);
    // Start(true) hands back a worker that waits. The conversion begins only with Resume.
    worker->Resume();
    // While a worker is out, another Start gives null instead of a second worker on the same
    // files.
    EXPECT_EQ(engine.Start(true), nullptr);
    // Running: the header and the first packets are on disk.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The existence test comes first because file_size throws for a missing file. The loop gives
    // up after 20 seconds, and the assertion below then fails the test.
    while (Clock::now() < deadline && (!fs::exists(out) || fs::file_size(out) < 2048))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(fs::file_size(out), 2048u);
    EXPECT_TRUE(engine.Running);

    const auto start = Clock::now();
    engine.Stop();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << "stop took " << took.count() << " ms" << std::endl;
    RecordProperty("stop_ms", int(took.count()));
    // The bound is generous for a slow machine but far below the two minutes of the whole copy, so
    // a Stop that waited for the natural end would fail it.
    EXPECT_LT(took, std::chrono::seconds(10));
    ASSERT_TRUE(ends.WaitFor(1));
    // A stopped engine is told from the other outcomes by this state: Ended is set, while Finished
    // and ExceptionRaised both stay false.
    EXPECT_FALSE(engine.Finished);
    EXPECT_FALSE(engine.ExceptionRaised);
    EXPECT_FALSE(engine.Running);
    EXPECT_TRUE(engine.Ended);
    // The trailer was written: the file is whole up to the stop.
    const double duration = std::stod(Probe(out)["format.duration"]);
    // The FLV muxer writes the duration back into the header with the trailer. A value under 100
    // seconds shows the copy was cut short, since the whole input lasts about 120.
    EXPECT_GT(duration, 0);
    EXPECT_LT(duration, 100);
    EXPECT_FALSE(ReadPackets(out).streams.empty());
}

// Start without Resume leaves a waiting worker. Stop has to set it going, or it would wait for a
// thread that never gets to its end.
TEST_F(EngineThreadTest, AWorkerThatWasNeverResumedRunsToItsEndOnStop) {
    TempFolder dir;
    TCustomFFmpeg engine;
    engine.Reset();
    Ends ends;
    ends.Attach(engine);
    ASSERT_TRUE(ApplyLines(engine, CopyLines(Media + "/engine_av.mp4", dir / "out.mkv")));
    ASSERT_NE(engine.Start(true), nullptr);
    engine.Stop();
    // Stop returns once the end report has begun; the handler may still be running.
    ASSERT_TRUE(ends.WaitFor(1));
    EXPECT_TRUE(engine.Ended);
    // The worker did run, but only to be stopped, so this does not count as a finished conversion.
    EXPECT_FALSE(engine.Finished);
    EXPECT_FALSE(engine.ExceptionRaised);
}

// The handler runs on the worker, so the destructor does too. If it joined the worker there, the
// thread would wait for itself.
TEST_F(EngineThreadTest, AnEngineFreedInsideItsOwnEndReportDoesNotWaitForItself) {
    TempFolder dir;
    // A plain pointer, because the handler deletes the engine. A smart pointer here would free it
    // a second time.
    auto* engine = new TCustomFFmpeg;
    engine->Reset();
    Ends ends;
    engine->OnTerminate = [&](vcl::TObject* ASender) {
        // The handler goes with its engine: what it needs afterwards is copied first.
        Ends* report = &ends;
        delete static_cast<TCustomFFmpeg*>(ASender);
        report->Note();
    };
    ASSERT_TRUE(ApplyLines(*engine, CopyLines(Media + "/engine_av.mp4", dir / "out.mkv")));
    TConvertThread* worker = engine->Start(true);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    // Since Resume, the engine and the worker may be gone at any moment, so only ends and the
    // output file are used from here on. Note comes after the delete, so this wait also covers the
    // destructor.
    ASSERT_TRUE(ends.WaitFor(1));
    EXPECT_NE(ends.threads.at(0), std::this_thread::get_id());
    EXPECT_GT(fs::file_size(dir / "out.mkv"), 0u);
}

TEST_F(EngineThreadTest, AStopFromACallbackOnTheWorkerStopsWithoutWaitingForItself) {
    TempFolder dir;
    TCustomFFmpeg engine;
    engine.Reset();
    Ends ends;
    ends.Attach(engine);
    int stops = 0;
    // The stream mapping is logged on the worker before the first packet is read.
    engine.OnLog = [&](vcl::TObject*, int, const std::string& AMsg) {
        if (AMsg == "Stream mapping:") {
            // stops grows only after Stop has returned, so a count of 1 shows that the call came
            // back on the worker. The plain int can be read after WaitFor, since the lock in Ends
            // orders the two threads.
            engine.Stop();
            ++stops;
        }
    };
    ASSERT_TRUE(ApplyLines(engine, CopyLines(In("engine_long.mp4"), dir / "out.flv")));
    TConvertThread* worker = engine.Start(true);
    ASSERT_NE(worker, nullptr);
    worker->Resume();
    ASSERT_TRUE(ends.WaitFor(1));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(engine.Finished);
    EXPECT_FALSE(engine.ExceptionRaised);
    // Header and trailer, no packets.
    auto probe = Probe(dir / "out.flv");
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
    EXPECT_LT(fs::file_size(dir / "out.flv"), 4096u);
}

TEST_F(EngineThreadTest, FourEnginesCopyAtOnce) {
    TempFolder dir;
    // The first and the last input are the same file, so two engines read it at the same time and
    // their outputs can be compared.
    const std::string inputs[4] = {Media + "/engine_av.mp4", Media + "/engine_av.flv",
                                   Media + "/engine_av2.mp4", Media + "/engine_av.mp4"};
    std::unique_ptr<TCustomFFmpeg> engines[4];
    Ends ends;
    for (int i = 0; i < 4; ++i) {
        engines[i] = std::make_unique<TCustomFFmpeg>();
        engines[i]->Reset();
        ends.Attach(*engines[i]);
        ASSERT_TRUE(ApplyLines(*engines[i],
                               CopyLines(inputs[i], dir / ("out" + std::to_string(i) + ".mkv"))));
    }
    // Starting is a loop of its own: all four engines are set up on this thread first, so that
    // their runs overlap.
    for (auto& e : engines) {
        TConvertThread* worker = e->Start(true);
        ASSERT_NE(worker, nullptr);
        worker->Resume();
    }
    // Counts the ends of all engines together and does not say whose they were, so each engine's
    // Finished is checked afterwards.
    ASSERT_TRUE(ends.WaitFor(4));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(engines[i]->Finished) << engines[i]->ErrorMessage;
    }
    // The same input copied twice at once gives the same packets.
    ExpectSamePackets(ReadPackets(dir / "out3.mkv"), ReadPackets(dir / "out0.mkv"));
}

// Re-encoding on four threads at once, through the resamplers, scalers, filter graphs, the
// deinterlacer, a plug-in and preview bitmaps, while another thread switches the previews.
TEST_F(EngineThreadTest, FourEnginesReEncodeAtOnce) {
    TempFolder dir;
    const std::string hook = TW_HOOK_PLUGIN;
    // Each row takes another path. Row 0 resamples to 24000 Hz and changes the picture rate, and
    // row 1 mixes to mono and scales to 128x96. Row 2 deinterlaces, runs the plug-in and pads, and
    // row 3 flips through a filter graph.
    const Options lines[4] = {
        {{"i", Media + "/engine_av.mp4"},
         {"f", "psp"},
         {"acodec", "libfaac"},
         {"ar", "24000"},
         {"vcodec", "mpeg4"},
         {"r", "15000/1001"},
         {"o", dir / "out0.mp4"}},
        {{"i", Media + "/engine_av.flv"},
         {"ac", "1"},
         {"ar", "8000"},
         {"ab", "7400"},
         {"s", "128x96"},
         {"async", "1"},
         {"o", dir / "out1.3gp"}},
        {{"i", Media + "/engine_av2.mp4"},
         {"deinterlace", ""},
         {"vhook", hook},
         {"padtop", "8"},
         {"padcolor", "255"},
         {"o", dir / "out2.avi"}},
        {{"i", Media + "/engine_av.mp4"},
         {"acodec", "wmav2"},
         {"vcodec", "wmv2"},
         {"vfilters", "hflip"},
         {"o", dir / "out3.wmv"}},
    };
    std::unique_ptr<TCustomFFmpeg> engines[4];
    Ends ends;
    // Atomic because the preview handlers of four workers raise it at once.
    std::atomic<int> previews{0};
    for (int i = 0; i < 4; ++i) {
        engines[i] = std::make_unique<TCustomFFmpeg>();
        engines[i]->Reset();
        ends.Attach(*engines[i]);
        engines[i]->PreviewInterval = 0;
        engines[i]->OnPreviewBitmap = [&](vcl::TObject*, vcl::TBitmap* ABitmap, int, int64_t) {
            EXPECT_GT(ABitmap->Width(), 0);
            ++previews;
        };
        ASSERT_TRUE(ApplyLines(*engines[i], lines[i]));
    }
    for (auto& e : engines) {
        // Previews are on before the worker runs. The switching loop below turns them off in even
        // rounds and on in odd ones, so if all 200 rounds run, the last one, n = 199, leaves them
        // on for the rest of the conversion.
        e->SetPreviewFlags(pfPreviewBitmap);
        TConvertThread* worker = e->Start(true);
        ASSERT_NE(worker, nullptr);
        worker->Resume();
    }
    // The flags change under the conversions' feet.
    for (int n = 0; n < 200 && ends.Count() < 4; ++n)
        for (auto& e : engines)
            e->SetPreviewFlags(n % 2 ? pfPreviewBitmap : 0);
    ASSERT_TRUE(ends.WaitFor(4));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(engines[i]->Finished) << engines[i]->ErrorMessage;
    }
    // How many previews arrive depends on how the switching falls, so just one is asked for.
    EXPECT_GT(previews.load(), 0);
    for (const char* name : {"out0.mp4", "out1.3gp", "out2.avi", "out3.wmv"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Probe(dir / name)["format.duration"].empty());
    }
}

// Plug-ins added on several threads at once share the module cache.
TEST_F(EngineThreadTest, PluginsLoadOnSeveralThreadsAtOnce) {
    std::vector<TFrameHookEntry> lists[4];
    // Each thread has its own list and its own slot, so the threads share nothing of the test's.
    // The slots start at -1 because 0 means success, and a thread that stored nothing would
    // otherwise pass.
    int results[4] = {-1, -1, -1, -1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[i] = FrameHookAdd(lists[i], {TW_HOOK_PLUGIN}); });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], 0);
        ASSERT_EQ(lists[i].size(), 1u);
        EXPECT_EQ(lists[i][0].Process, lists[0][0].Process);
        FrameHookRelease(lists[i]);
    }
}

} // namespace
