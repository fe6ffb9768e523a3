#include "ctl/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace ctl {

namespace {

int writeFd = -1;
// Lock-free, so the handler may store it; read by every thread that waits (a check run has a
// connection per controller, each on its own thread).
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    caught.compare_exchange_strong(none, signal);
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
    ::sigaction(SIGHUP, &action, nullptr);
}

StopSignal::~StopSignal() {
    if (readFd_ < 0) {
        return;
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    ::close(readFd_);
    ::close(writeFd);
    writeFd = -1;
}

int StopSignal::take() {
    // The pipe is never drained: once a signal came, every wait on it, in any thread, wakes.
    return readFd_ >= 0 ? caught.load() : 0;
}

void StopSignal::waitReadable(std::chrono::steady_clock::time_point until) const {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd fd{readFd_, POLLIN, 0};
    ::poll(&fd, readFd_ >= 0 ? 1 : 0, static_cast<int>(std::max<long long>(0, left.count())));
}

}  // namespace ctl
