/*
 * Runs a program through posix_spawn and hands the child to a detached thread that waits for it.
 * The call returns as soon as the spawn has succeeded or failed, so the exit status reaches the
 * caller only through the callback.
 */
#include "platform/core/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace sys {

bool StartProcess(const std::string& Program, const std::vector<std::string>& Args,
                  std::function<void(int ExitStatus)> OnExit, bool DiscardOutput) {
    std::vector<char*> argv;
    argv.reserve(Args.size() + 2);
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (DiscardOutput) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Must come after the open above: stderr is copied from a stdout that already points to
        // /dev/null.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = 0;
    const bool search = Program.find('/') == std::string::npos;
    const int rc =
        search ? posix_spawnp(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ)
               : posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // Nothing joins this thread, so whatever OnExit refers to must still exist when the child
    // ends. EINTR repeats the wait; any other waitpid error ends the thread without calling
    // OnExit.
    std::thread([pid, OnExit = std::move(OnExit)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return;
        if (OnExit)
            OnExit(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }).detach();
    return true;
}

} // namespace sys
