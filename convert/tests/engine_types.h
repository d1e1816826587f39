#pragma once
// The output types Tarnwick converts to, as the option lines it hands the engine, and what the
// ffprobe and ffmpeg tools say of a file the engine wrote.
#include "convert/tests/engine_testing.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine_testing {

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

inline MediaInfo Inspect(const std::string& APath) {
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
inline std::vector<double> PacketTimes(const std::string& APath, const std::string& AStream) {
    std::string text;
    convert_testing::RunTool({"ffprobe", "-v", "error", "-select_streams", AStream, "-show_entries",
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
inline std::string DecodeErrors(const std::string& APath) {
    std::string text;
    convert_testing::RunTool(
        {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", APath, "-f", "null", "-"},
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

inline const OutputType OutputTypes[] = {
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

inline const OutputType& TypeNamed(const std::string& AName) {
    for (const OutputType& t : OutputTypes)
        if (t.name == AName)
            return t;
    throw std::invalid_argument(AName);
}

// The lines every conversion gets besides its type's: the fields Tarnwick always sets.
inline Options TypeLines(const OutputType& AType, const std::string& AInput,
                         const std::string& AOutput) {
    Options lines = {{"i", AInput}};
    lines.insert(lines.end(), AType.lines.begin(), AType.lines.end());
    lines.insert(
        lines.end(),
        {{"async", "0"}, {"padcolor", "0"}, {"vsync", "-1"}, {"timestamp", "now"}, {"o", AOutput}});
    return lines;
}

} // namespace engine_testing
