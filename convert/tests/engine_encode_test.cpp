// Re-encoding: every output type Tarnwick converts to, from both kinds of clip it downloads, and
// the settings that shape what the encoders get (sizes, rates, sync, crop and pad, two passes,
// start and length, subtitles, join mode).
#include "convert/tests/engine_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace convert;
using namespace engine_testing;
using convert_testing::RunTool;
using convert_testing::TempFolder;

// What ffprobe says of the first stream of a media type.
struct StreamInfo {
    std::string codec;
    int width = 0, height = 0;
    std::string rate;
    int sampleRate = 0, channels = 0;
    int64_t packets = 0;
};

struct MediaInfo {
    std::string format;
    double duration = -1;
    std::map<std::string, StreamInfo> streams;
    int streamCount = 0;
};

MediaInfo Inspect(const std::string& APath) {
    const std::map<std::string, std::string> values = Probe(APath);
    MediaInfo info;
    auto value = [&](const std::string& AKey) {
        const auto it = values.find(AKey);
        return it == values.end() ? std::string() : it->second;
    };
    auto number = [&](const std::string& AKey) {
        const std::string v = value(AKey);
        return v.empty() || v == "N/A" ? -1.0 : std::stod(v);
    };
    info.format = value("format.format_name");
    info.duration = number("format.duration");
    for (int i = 0;; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        const std::string type = value(prefix + "codec_type");
        if (type.empty())
            break;
        ++info.streamCount;
        if (info.streams.count(type))
            continue;
        StreamInfo& s = info.streams[type];
        s.codec = value(prefix + "codec_name");
        s.width = int(number(prefix + "width"));
        s.height = int(number(prefix + "height"));
        s.rate = value(prefix + "r_frame_rate");
        s.sampleRate = int(number(prefix + "sample_rate"));
        s.channels = int(number(prefix + "channels"));
        s.packets = int64_t(number(prefix + "nb_read_packets"));
    }
    return info;
}

// The presentation times of a stream's packets, in seconds, in file order.
std::vector<double> PacketTimes(const std::string& APath, const std::string& AStream) {
    std::string text;
    RunTool({"ffprobe", "-v", "error", "-select_streams", AStream, "-show_entries",
             "packet=pts_time", "-of", "csv=p=0", APath},
            &text);
    std::vector<double> times;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line != "N/A")
            times.push_back(std::stod(line));
    return times;
}

// What the ffmpeg tool complains of while it decodes the whole file: nothing for a sound file.
std::string DecodeErrors(const std::string& APath) {
    std::string text;
    RunTool({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", APath, "-f", "null", "-"},
            &text, true);
    return text;
}

// The lines Tarnwick hands over for one output type, its output fields in their order.
struct OutputType {
    std::string name;
    Options lines;
    std::string extension;
    // What the file holds on FFmpeg 5.1.
    std::string format;
    std::string video;
    int width, height;
    std::string rate;
    std::string audio;
    int sampleRate, channels;
};

const OutputType OutputTypes[] = {
    {"MP3", {}, ".mp3", "mp3", "", 0, 0, "", "mp3", 44100, 2},
    {"WMV",
     {{"acodec", "wmav2"}, {"vcodec", "wmv2"}},
     ".wmv",
     "asf",
     "wmv2",
     640,
     360,
     "25/1",
     "wmav2",
     44100,
     2},
    {"MOV", {}, ".mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264", 640, 360, "25/1", "aac", 44100, 2},
    {"MP4(PSP)",
     {{"f", "psp"},
      {"acodec", "libfaac"},
      {"ar", "24000"},
      {"vcodec", "mpeg4"},
      {"r", "15000/1001"}},
     ".mp4",
     "mov,mp4,m4a,3gp,3g2,mj2",
     "mpeg4",
     640,
     360,
     "15000/1001",
     "aac",
     24000,
     2},
    {"3GP",
     {{"ac", "1"}, {"ar", "8000"}, {"ab", "7400"}, {"s", "128x96"}},
     ".3gp",
     "mov,mp4,m4a,3gp,3g2,mj2",
     "h263",
     128,
     96,
     "25/1",
     "aac",
     8000,
     1},
    {"AVI", {}, ".avi", "avi", "mpeg4", 640, 360, "25/1", "mp3", 44100, 2},
    {"SWF", {{"ar", "22050"}}, ".swf", "swf", "flv1", 640, 360, "25/1", "mp3", 22050, 2},
};

// The lines every conversion gets besides its type's: the fields Tarnwick always sets.
Options TypeLines(const OutputType& AType, const std::string& AInput, const std::string& AOutput) {
    Options lines = {{"i", AInput}};
    lines.insert(lines.end(), AType.lines.begin(), AType.lines.end());
    lines.insert(
        lines.end(),
        {{"async", "0"}, {"padcolor", "0"}, {"vsync", "-1"}, {"timestamp", "now"}, {"o", AOutput}});
    return lines;
}

struct TypeCase {
    const OutputType* type;
    std::string input;
};

std::string TypeCaseName(const ::testing::TestParamInfo<TypeCase>& AInfo) {
    std::string name = AInfo.param.type->name + "_from_" + AInfo.param.input;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class EngineTypeTest : public EngineTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(EngineTypeTest, ConvertsToTheTypesCodecsAndSettings) {
    const OutputType& t = *GetParam().type;
    TempFolder dir;
    const std::string out = dir / ("out" + t.extension);
    const RunResult run = Convert(TypeLines(t, In(GetParam().input), out));
    ASSERT_TRUE(run.finished) << run.error;

    const MediaInfo info = Inspect(out);
    EXPECT_EQ(info.format, t.format);
    EXPECT_EQ(info.streamCount, t.video.empty() ? 1 : 2);
    if (!t.video.empty()) {
        ASSERT_TRUE(info.streams.count("video"));
        const StreamInfo& v = info.streams.at("video");
        EXPECT_EQ(v.codec, t.video);
        EXPECT_EQ(v.width, t.width);
        EXPECT_EQ(v.height, t.height);
        EXPECT_EQ(v.rate, t.rate);
    }
    ASSERT_TRUE(info.streams.count("audio"));
    const StreamInfo& a = info.streams.at("audio");
    EXPECT_EQ(a.codec, t.audio);
    EXPECT_EQ(a.sampleRate, t.sampleRate);
    EXPECT_EQ(a.channels, t.channels);

    double duration = info.duration;
    if (t.name == "SWF") {
        // The muxer writes no length: the last picture's time and its own length.
        const std::vector<double> times = PacketTimes(out, "v");
        ASSERT_FALSE(times.empty());
        duration = times.back() + 1.0 / 25;
    }
    EXPECT_NEAR(duration, 10.0, 0.2);
    EXPECT_EQ(DecodeErrors(out), "");
}

std::vector<TypeCase> TypeCases() {
    std::vector<TypeCase> cases;
    for (const char* input : {"engine_clip.flv", "engine_clip.mp4"})
        for (const OutputType& t : OutputTypes)
            cases.push_back({&t, input});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Types, EngineTypeTest, ::testing::ValuesIn(TypeCases()), TypeCaseName);

} // namespace
