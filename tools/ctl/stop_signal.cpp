#include "ctl/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace ctl {

namespace {

int writeFd = -1;
// Lock-free, so the handler may store it; read by every thread that waits (a check run has one
// connection per controller).
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal) {
    const int savedErrno = errno;
    int expected = 0;
    caught.compare_exchange_strong(expected, signal);
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto ignored = ::write(writeFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

StopSignal::StopSignal() {
    caught.store(0);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;  // no pipe: the signals keep their default action and end the program
    }
    readFd_ = pipeFds[0];
    writeFd = pipeFds[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

StopSignal::~StopSignal() {
    if (readFd_ < 0) {
        return;
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ::close(readFd_);
    ::close(writeFd);
    writeFd = -1;
}

int StopSignal::take() {
    // The pipe is never drained: once a signal came, every wait on it wakes at once.
    return readFd_ >= 0 ? caught.load() : 0;
}

}  // namespace ctl
