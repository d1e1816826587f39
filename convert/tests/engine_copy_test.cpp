// Conversions by stream copy, checked against the ffmpeg tool's own stream copy of the same
// input; join mode; and the failures of opening and setting up a conversion.
#include "convert/tests/engine_testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using namespace engine_testing;
using convert_testing::TempFolder;

const std::string Media = TW_MEDIA_DIR;

std::string In(const std::string& AName) {
    return Media + "/" + AName;
}

struct RunResult {
    bool finished = false;
    bool exception = false;
    std::string error;
    int terminated = 0;
};

// Opens what the lines name and converts on the calling thread.
RunResult Convert(const Options& ALines) {
    TCustomFFmpeg engine;
    engine.Reset();
    RunResult run;
    engine.OnTerminate = [&](vcl::TObject*) { ++run.terminated; };
    std::string error;
    if (!ApplyLines(engine, ALines, &error)) {
        run.error = error;
        return run;
    }
    engine.Start(false);
    run.finished = engine.Finished;
    run.exception = engine.ExceptionRaised;
    run.error = engine.ErrorMessage;
    return run;
}

using EngineCopyTest = EngineTest;

TEST_F(EngineCopyTest, StreamCopyGivesThePacketsOfTheToolsStreamCopy) {
    struct Case {
        std::string name;
        Options inputSide;
        std::string input;
        Options outputSide;
        std::string extension;
        std::vector<std::string> referenceInput, referenceOutput;
    } cases[] = {
        {"mp4 to mkv", {}, "engine_av.mp4", {}, "mkv", {}, {}},
        {"mp4 to mov", {}, "engine_av.mp4", {}, "mov", {}, {}},
        {"flv to flv", {}, "engine_av.flv", {}, "flv", {}, {}},
        {"ss", {{"ss", "2"}}, "engine_av.mp4", {}, "mkv", {"-ss", "2"}, {}},
        {"ss on flv", {{"ss", "3.5"}}, "engine_av.flv", {}, "flv", {"-ss", "3.5"}, {}},
        {"t", {}, "engine_av.mp4", {{"t", "3"}}, "mkv", {}, {"-t", "3"}},
        {"t on flv", {}, "engine_av.flv", {{"t", "2.5"}}, "flv", {}, {"-t", "2.5"}},
        {"an", {}, "engine_av.mp4", {{"an", ""}}, "mkv", {}, {"-an"}},
        {"vn", {}, "engine_av.mp4", {{"vn", ""}}, "mkv", {}, {"-vn"}},
        {"map",
         {},
         "two_audio.mp4",
         {{"map", "0:0"}, {"map", "0:2"}},
         "mkv",
         {},
         {"-map", "0:0", "-map", "0:2"}},
        {"no copyinkf", {}, "engine_nokey.mkv", {}, "mkv", {}, {}},
        {"copyinkf", {}, "engine_nokey.mkv", {{"copyinkf", "1"}}, "mkv", {}, {"-copyinkf"}},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ours = dir / (c.name + "." + c.extension);
        const std::string reference = dir / (c.name + " reference." + c.extension);
        Options lines = c.inputSide;
        lines.emplace_back("i", In(c.input));
        lines.insert(lines.end(), c.outputSide.begin(), c.outputSide.end());
        lines.emplace_back("vcodec", "copy");
        lines.emplace_back("acodec", "copy");
        lines.emplace_back("o", ours);
        const RunResult run = Convert(lines);
        ASSERT_TRUE(run.finished) << run.error;
        EXPECT_FALSE(run.exception);
        EXPECT_EQ(run.terminated, 1);

        std::vector<std::string> args = c.referenceInput;
        args.insert(args.end(), {"-i", In(c.input)});
        args.insert(args.end(), c.referenceOutput.begin(), c.referenceOutput.end());
        args.insert(args.end(), {"-c", "copy", reference});
        ASSERT_TRUE(Reference(args));
        ExpectSamePackets(ReadPackets(ours), ReadPackets(reference));
    }
}

} // namespace
