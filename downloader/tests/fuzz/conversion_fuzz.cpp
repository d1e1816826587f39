// A downloaded file from anywhere, converted as Tarnwick converts it: the conversion component
// probes it, takes the option records of each output type of the build's group
// (TW_CONVERSION_TYPES, type names lower-cased and separated by commas) and converts it in place.
// Nothing caps the work: what bounds it is the engine's own limits. A conversion ends, and one
// that failed leaves no file behind.
#include "convert/ffmpeg_loader.h"
#include "convert/ffmpeg_logger.h"
#include "convert/kodrin.h"
#include "downloader/downloadfrm.h"
#include "platform/core/tests/fuzz/scratch_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Types() {
    std::vector<std::string> types;
    std::string list = TW_CONVERSION_TYPES;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        types.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return types;
}

// The target's name as Tarnwick gives it: the title and the type's extension.
std::string Extension(const std::string& AType) {
    return AType == "mp4(psp)" ? ".mp4" : "." + AType;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kodrin::TKodrin* kodrin = [] {
        auto* k = new kodrin::TKodrin(nullptr);
        if (!k->LoadAVLib("")) {
            std::fprintf(stderr, "%s\n", k->LastErrMsg.c_str());
            std::abort();
        }
        k->SetLogLevel(kodrin::llQuiet);
        return k;
    }();
    static const std::vector<std::string> types = Types();
    // Downloads wait in the work folder as "<id>.flv", whatever they hold.
    static const std::string input = fuzztest::ScratchFolder() + "/download.flv";
    fuzztest::PutFile(input, data, size);

    convert::TAVProbe& probe = *kodrin->AVProbe;
    if (!probe.LoadFile(input))
        return 0;
    for (const std::string& type : types) {
        const std::string target = fuzztest::ScratchFolder() + "/title" + Extension(type);
        kodrin::TInputOptions in;
        kodrin::TOutputOptions out;
        tarnwick::ConversionOptions(probe, target, type, in, out);
        const int index = kodrin->AddTask(in.FileName, &in);
        if (index < 0)
            continue;
        if (kodrin->SetOutputFile(index, target, &out)) {
            kodrin->StartConvert(0);
            const auto task = kodrin->Tasks.Item(index);
            if (!task->Ended)
                std::abort();
            struct stat st;
            if (!task->Finished && stat(target.c_str(), &st) == 0)
                std::abort();
        }
        kodrin->ClearTasks();
        unlink(target.c_str());
    }
    probe.Close();
    return 0;
}
