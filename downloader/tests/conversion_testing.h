#pragma once
// What the conversion tests of the main window share: the clip the site serves, the main
// window with the conversion's progress recorded as the list shows it, and what ffprobe reads.
#include "convert/ffmpeg_loader.h"
#include "convert/kodrin.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/core/threadqueue.h"
#include "tools/fakesite/fakesite.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace twtest {

// The clip made at build time: flv1 video with mp3 sound, as the site serves its FLV streams.
inline const std::string ClipFile = TW_TARNWICK_CLIP;

// A video whose FLV and 3GP streams are the clip.
inline fakesite::Video ClipVideo(const std::string& id, const std::string& title) {
    fakesite::Video v;
    v.id = id;
    v.title = title;
    for (int itag : {34, 17}) {
        fakesite::Media m;
        m.file = ClipFile;
        v.streams[itag] = m;
    }
    return v;
}

// "key=value" lines of ffprobe's flat writer for the format and the streams; empty when
// ffprobe cannot read the file.
inline std::map<std::string, std::string> ProbeFile(const std::string& path) {
    std::vector<std::string> args = {"ffprobe",      "-v",  "error", "-show_streams",
                                     "-show_format", "-of", "flat",  path};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    std::map<std::string, std::string> values;
    if (pipe2(fds, O_CLOEXEC) != 0)
        return values;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffprobe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

// The first stream of a type in a probe: its codec, or "" when there is none.
inline std::string CodecOf(const std::map<std::string, std::string>& probe, const std::string& type,
                           std::string* prefixOut = nullptr) {
    for (int i = 0; probe.count("streams.stream." + std::to_string(i) + ".codec_type"); ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        if (probe.at(prefix + "codec_type") == type) {
            if (prefixOut)
                *prefixOut = prefix;
            return probe.at(prefix + "codec_name");
        }
    }
    return "";
}

// Conversions take real time, more of it on two loaded cores under the thread checker.
inline bool PumpLong(const std::function<bool()>& cond) {
    return PumpUntil(cond, 300);
}

// The main window on the headless screen; each conversion progress the list takes is recorded
// with the task's status and progress cell at that moment.
class ConversionTest : public MainWindowTest<> {
protected:
    ConversionTest() : MainWindowTest("tw-cv") {}

    struct Seen {
        std::string id;
        std::string status;
        std::string progress;
    };

    tarnwick::TDownLoadFrm* Open(const std::string& extra = "Threads=4\n") {
        WriteSettings(extra);
        app_->CreateForm(form_);
        kodrin::TKodrin* k = form_->myKodrin;
        auto progress = k->OnProgress;
        k->OnProgress = [this, progress](int i, int f, int fps, int cur, float q, float b,
                                         int64_t size, int total) {
            progress(i, f, fps, cur, q, b, size, total);
            // Behind the window's own change, so the list shows it already.
            sys::QueueInMainThread([this, i] { Record(i); });
        };
        return form_;
    }

    void Record(int index) {
        auto* items = form_->L_OnDownFileList->Items();
        for (int i = 0; i < items->Count(); ++i) {
            vcl::TListItem* item = items->Item(i);
            if (tarnwick::TDownLoadFrm::Field(item, tarnwick::tfControl) == std::to_string(index))
                seen_.push_back({item->Caption(),
                                 tarnwick::TDownLoadFrm::Field(item, tarnwick::tfStatus),
                                 tarnwick::TDownLoadFrm::Field(item, tarnwick::tfProgress)});
        }
    }

    void Add(const std::string& id, const std::string& type, const std::string& target) {
        form_->CurrentTypeName = type;
        form_->AddFromDialog("http://www.youtube.com/watch?v=" + id, target);
    }

    vcl::TListItem* Task(const std::string& id) const { return form_->FindTask(std::stoll(id)); }
    std::string Field(vcl::TListItem* item, int field) const {
        return tarnwick::TDownLoadFrm::Field(item, field);
    }
    // Every download has ended, and with it the hand-off of these tasks (it ends in the handler
    // that set "Converting"): each is "Converting", or "Failed" when its conversion never started.
    bool HandedOff(const std::vector<std::string>& ids) const {
        if (form_->RunningTasks() != 0 || form_->ActiveTransfers() != 0)
            return false;
        for (const std::string& id : ids) {
            const std::string s = Field(Task(id), tarnwick::tfStatus);
            if (s != tarnwick::stConverting && s != tarnwick::stFailed)
                return false;
        }
        return true;
    }
    // No task is on its way any more.
    bool Settled() const {
        auto* items = form_->L_OnDownFileList->Items();
        for (int i = 0; i < items->Count(); ++i) {
            const std::string s = Field(items->Item(i), tarnwick::tfStatus);
            if (s != tarnwick::stCompleted && s != tarnwick::stFailed)
                return false;
        }
        return true;
    }

    std::vector<Seen> seen_;
};

} // namespace twtest
