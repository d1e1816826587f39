#pragma once
// Helpers shared by the conversion library's tests.
#include "convert/ffmpeg_logger.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace convert_testing {

// A folder of its own under the temporary folder, removed again with the object.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tw-convert-XXXXXX").string();
        if (mkdtemp(tmpl.data()))
            path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Records every line the dispatcher hands out, from any thread.
class LineRecorder : public convert::TLogListener {
public:
    struct Line {
        sys::ThreadId thread;
        int level;
        std::string text;
    };
    LineRecorder() { convert::RegisterLogListener(this); }
    ~LineRecorder() override { convert::UnregisterLogListener(this); }
    void LogNotify(sys::ThreadId AThreadID, int ALevel, const std::string& AMsg) override {
        std::lock_guard lock(mu);
        lines.push_back({AThreadID, ALevel, AMsg});
    }
    std::vector<Line> Lines() {
        std::lock_guard lock(mu);
        return lines;
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (const Line& l : lines)
            out.push_back(l.text);
        return out;
    }

private:
    std::mutex mu;
    std::vector<Line> lines;
};

} // namespace convert_testing
