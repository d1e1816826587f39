#pragma once
// Driving converter engines by option lines, and reading what they wrote with the ffmpeg and
// ffprobe tools.
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffmpeg_logger.h"
#include "convert/tests/convert_testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace engine_testing {

using Options = std::vector<std::pair<std::string, std::string>>;

// The media made for the tests at build time.
inline const std::string Media = TW_MEDIA_DIR;
inline std::string In(const std::string& AName) {
    return Media + "/" + AName;
}

// Applies option lines in order: "i" opens an input, "o" an output, "join" an output in join
// mode; every other name is an option. False, with the failure in AError, at the first line that
// fails.
inline bool ApplyLines(convert::TCustomFFmpeg& AEngine, const Options& ALines,
                       std::string* AError = nullptr) {
    for (const auto& [name, value] : ALines) {
        std::string error;
        try {
            if (name == "i") {
                if (!AEngine.OpenInputFile(value))
                    error = AEngine.LastError;
            } else if (name == "o" || name == "join") {
                if (AEngine.OpenOutputFile(value, name == "join") < 0)
                    error = AEngine.LastError;
            } else {
                AEngine.ParseOption(name, value);
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty()) {
            if (AError)
                *AError = error;
            return false;
        }
    }
    return true;
}

struct RunResult {
    bool finished = false;
    bool exception = false;
    std::string error;
    int terminated = 0;
    std::vector<std::pair<int, std::string>> log;
    // The statistics the engine kept.
    int64_t dupFrames = 0, dropFrames = 0;
};

// Opens what the lines name and converts on the calling thread. APrepare sees the engine before
// the lines, AInspect after the conversion.
inline RunResult Convert(const Options& ALines,
                         const std::function<void(convert::TCustomFFmpeg&)>& APrepare = nullptr,
                         const std::function<void(convert::TCustomFFmpeg&)>& AInspect = nullptr) {
    convert::TCustomFFmpeg engine;
    engine.Reset();
    RunResult run;
    engine.OnTerminate = [&](vcl::TObject*) { ++run.terminated; };
    engine.OnLog = [&](vcl::TObject*, int ALevel, const std::string& AMsg) {
        run.log.emplace_back(ALevel, AMsg);
    };
    if (APrepare)
        APrepare(engine);
    std::string error;
    if (!ApplyLines(engine, ALines, &error)) {
        run.error = error;
        return run;
    }
    engine.Start(false);
    run.finished = engine.Finished;
    run.exception = engine.ExceptionRaised;
    run.error = engine.ErrorMessage;
    run.dupFrames = engine.DupFrames;
    run.dropFrames = engine.DropFrames;
    if (AInspect)
        AInspect(engine);
    return run;
}

// One packet row of "-f framemd5".
struct PacketRow {
    int64_t dts, pts, duration;
    int size;
    std::string hash;
};

struct PacketList {
    std::map<int, std::vector<PacketRow>> streams;
    std::map<int, std::string> timeBases;
    std::map<int, std::string> codecs;
};

// Every packet of every stream of the file, as the muxer wrote it (non-key packets at the start
// included).
inline PacketList ReadPackets(const std::string& APath) {
    std::string text;
    PacketList list;
    EXPECT_EQ(convert_testing::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
                                        "-i", APath, "-map", "0", "-c", "copy", "-copyinkf", "-f",
                                        "framemd5", "-"},
                                       &text),
              0)
        << APath;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#tb ", 0) == 0) {
            list.timeBases[std::stoi(line.substr(4))] = line.substr(line.find(':') + 2);
            continue;
        }
        if (line.rfind("#codec_id ", 0) == 0) {
            list.codecs[std::stoi(line.substr(10))] = line.substr(line.find(':') + 2);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream row(line);
        std::string field;
        std::vector<std::string> fields;
        while (std::getline(row, field, ','))
            fields.push_back(field);
        if (fields.size() < 6)
            continue;
        PacketRow p{std::stoll(fields[1]), std::stoll(fields[2]), std::stoll(fields[3]),
                    std::stoi(fields[4]), fields[5].substr(fields[5].find_first_not_of(' '))};
        list.streams[std::stoi(fields[0])].push_back(p);
    }
    return list;
}

// Hash and size columns equal, in the same order per stream; time stamps within one tick of the
// stream's time base.
inline void ExpectSamePackets(const PacketList& AOurs, const PacketList& AReference) {
    ASSERT_EQ(AOurs.streams.size(), AReference.streams.size());
    EXPECT_EQ(AOurs.codecs, AReference.codecs);
    EXPECT_EQ(AOurs.timeBases, AReference.timeBases);
    for (const auto& [index, reference] : AReference.streams) {
        SCOPED_TRACE("stream " + std::to_string(index));
        const auto it = AOurs.streams.find(index);
        ASSERT_NE(it, AOurs.streams.end());
        const std::vector<PacketRow>& ours = it->second;
        ASSERT_EQ(ours.size(), reference.size());
        for (size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE("packet " + std::to_string(i));
            EXPECT_EQ(ours[i].size, reference[i].size);
            EXPECT_EQ(ours[i].hash, reference[i].hash);
            EXPECT_LE(std::abs(ours[i].dts - reference[i].dts), 1);
            EXPECT_LE(std::abs(ours[i].pts - reference[i].pts), 1);
        }
    }
}

// "key=value" lines of ffprobe's flat writer, with the packet count of each stream.
inline std::map<std::string, std::string> Probe(const std::string& APath) {
    std::string text;
    std::map<std::string, std::string> values;
    if (convert_testing::RunTool({"ffprobe", "-v", "error", "-count_packets", "-show_streams",
                                  "-show_format", "-of", "flat", APath},
                                 &text) != 0)
        return values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

// Runs the ffmpeg tool; true when it ended with 0.
inline bool Reference(std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
    return convert_testing::RunTool(AArgs) == 0;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(convert::FFLoader().LoadLibraries(convert::RequiredLibraries))
            << convert::FFLoader().GetLastErrMsg();
        convert::SetLibLogLevel(-1);
    }
};

} // namespace engine_testing
