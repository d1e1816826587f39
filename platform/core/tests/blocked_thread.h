#pragma once
// For a test that must act only once another thread of the process waits (a read that a close
// should end, a loop that a post should wake, a lock another thread holds): whether that thread
// sits in the kernel waiting, read from /proc, instead of a sleep that guesses how long it takes
// to get there.
#include <sys/syscall.h>
#include <sys/types.h>

#include <fstream>
#include <string>

namespace blocked {

// True while thread tid of this process waits in poll (with a timeout other than zero) or ppoll.
inline bool InPoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    std::string fds, count, timeout;
    if (!(in >> call >> fds >> count >> timeout))
        return false; // "running", or gone
#ifdef SYS_poll
    // A zero timeout only looks: it does not wait.
    if (call == SYS_poll)
        return std::stoull(timeout, nullptr, 16) != 0;
#endif
    return call == SYS_ppoll;
}

// True while thread tid of this process waits on a futex: a lock or a condition held by another.
inline bool InFutex(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    return (in >> call) && call == SYS_futex;
}

} // namespace blocked
