#include "ctl/stop_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace ctl {

namespace {

int writeFd = -1;

void onStopSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto ignored = ::write(writeFd, &byte, 1);
}

}  // namespace

StopSignal::StopSignal() {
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
    unsigned char byte = 0;
    if (signal_ == 0 && readFd_ >= 0 && ::read(readFd_, &byte, 1) == 1) {
        signal_ = byte;
    }
    return signal_;
}

}  // namespace ctl
