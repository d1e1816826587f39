/*
 * Gives tests a scratch folder, a recorder of log lines and a way to run another program. The
 * folder and the recorder work through their lifetime: construction creates or registers,
 * destruction removes or unregisters. RunTool blocks until its child has ended.
 */
#pragma once
// Helpers shared by the conversion library's tests.
#include "convert/ffmpeg_logger.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace convert_testing {

// A folder of its own under the temporary folder, removed again with the object.
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tw-convert-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place; if it fails, path stays empty.
        if (mkdtemp(tmpl.data()))
            path = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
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
        // A copy is returned, so the caller can walk it while other threads go on logging.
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

// Runs a program with an argument vector; its output in AOutput, its errors discarded (or, with
// AWithErrors, in AOutput too). The exit status, or -1.
inline int RunTool(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr,
                   bool AWithErrors = false) {
    std::vector<char*> argv;
    // The pointers borrow from AArgs, which must hold at least the program's name.
    for (const std::string& a : AArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copies made by dup2 lack the flag
    // and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    if (AWithErrors)
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read would never report the end of the output.
    close(fds[1]);
    std::string output;
    char buffer[65536];
    ssize_t n;
    // Reading comes before waiting: a child that fills the pipe would otherwise block and never
    // exit.
    while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(n));
    close(fds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A child ended by a signal counts as -1, and AOutput is left untouched.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    if (AOutput)
        *AOutput = std::move(output);
    return WEXITSTATUS(status);
}

} // namespace convert_testing
