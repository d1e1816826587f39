#include "platform/core/termsignals.h"

#include "platform/core/threadqueue.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace sys {

namespace {

// The handler only writes a byte here: nothing else it could do is safe inside a signal handler.
// A thread reads it and hands the request to the main thread.
int wakeWrite = -1;

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    errno = saved;
}

} // namespace

void HandleTerminationSignals(std::function<void()> AOnRequest) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    wakeWrite = fds[1];
    auto onRequest = std::make_shared<std::function<void()>>(std::move(AOnRequest));
    std::thread([readEnd = fds[0], onRequest] {
        char bytes[64];
        for (;;) {
            const ssize_t n = read(readEnd, bytes, sizeof bytes);
            if (n > 0)
                QueueInMainThread([onRequest] { (*onRequest)(); });
            else if (n == 0 || errno != EINTR)
                return;
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace sys
