// Media from anywhere, handed to the FFmpeg libraries: the bytes are a file that the libraries read
// through our own I/O context (the "unicode:" names). The probe opens it;
// then a conversion opens it and decodes, filters, resamples, scales and encodes a little of it.
// The last byte picks some of the conversion's settings, so the fuzzer reaches their paths too.
#include "convert/avprobe.h"
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffmpeg_logger.h"
#include "convert/unicode_protocol.h"
#include "platform/core/tests/fuzz/scratch_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace convert;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = [] {
        if (!FFLoader().LoadLibraries(RequiredLibraries)) {
            std::fprintf(stderr, "%s\n", FFLoader().GetLastErrMsg().c_str());
            std::abort();
        }
        SetLibLogLevel(-1);
        return true;
    }();
    (void)loaded;
    // The file is named as the libraries are given names they would misread: the libraries open
    // it through our I/O context.
    static const std::string file = fuzztest::ScratchFolder() + "/clip";
    static const std::string path = std::string(UnicodeUrlPrefix) + file;
    fuzztest::PutFile(file, data, size);

    {
        TAVProbe probe;
        if (probe.LoadFile(path) &&
            (probe.StreamCount < 0 ||
             probe.VideoStreamCount + probe.AudioStreamCount + probe.SubtitleStreamCount >
                 probe.StreamCount))
            std::abort();
    }

    const uint8_t pick = size ? data[size - 1] : 0;
    TCustomFFmpeg engine;
    engine.Reset();
    try {
        // Pictures no larger than a few megapixels, decoded on one thread.
        engine.ParseOption("max_pixels", "4000000");
        if (!engine.OpenInputFile(path))
            return 0;
        std::vector<std::pair<std::string, std::string>> lines = {
            {"f", "null"},
            {"vcodec", "rawvideo"},
            {"acodec", "pcm_s16le"},
            {"sn", ""},
            {"s", "32x24"},
            {"ar", "8000"},
            {"ac", "1"},
            {"t", "1"},
            {"vframes", "8"},
        };
        if (pick & 1)
            lines.emplace_back("deinterlace", "");
        if (pick & 2)
            lines.emplace_back("async", "1");
        if (pick & 4)
            lines.insert(lines.end(), {{"padtop", "4"}, {"padleft", "2"}, {"padcolor", "255"}});
        if (pick & 8)
            lines.insert(lines.end(), {{"croptop", "2"}, {"cropright", "2"}});
        else if (pick & 16)
            lines.emplace_back("vfilters", "hflip");
        // SWF writes its sound with its pictures, which keep up with it.
        if (pick & 32)
            lines.insert(
                lines.end(),
                {{"f", "swf"}, {"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "11025"}});
        for (const auto& [name, value] : lines)
            engine.ParseOption(name, value);
        if (engine.OpenOutputFile(file + ".null") < 0)
            return 0;
    } catch (const FFmpegException&) {
        return 0;
    }
    engine.Start(false);
    if (!engine.Ended)
        std::abort();
    return 0;
}
