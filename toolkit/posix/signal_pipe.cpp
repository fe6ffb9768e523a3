/*
 * The handler reaches the pipe of the one live SignalPipe through a process-wide write descriptor,
 * which the constructor claims and the destructor clears. The constructor also installs the
 * handler and saves each prior action so that restore() can put it back. take() drains the pipe,
 * and dieBy() restores the actions and re-raises the signal.
 */
#include "toolkit/posix/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace posix {

namespace {

// -1 means no instance holds the handler, and the constructor refuses to run while it is set.
volatile std::sig_atomic_t gWriteFd = -1;

extern "C" void onCaughtSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; nothing more to do.
    [[maybe_unused]] const ssize_t written = ::write(gWriteFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

SignalPipe::SignalPipe(std::initializer_list<int> caught, bool restart) {
    if (gWriteFd != -1) {
        throw std::logic_error("signals are already caught by another pipe");
    }
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    gWriteFd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = onCaughtSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restart ? SA_RESTART : 0;
    for (const int signal : caught) {
        Saved saved{signal, {}};
        // A signal whose action cannot be changed is skipped, and restore() leaves it alone, since
        // only successful changes are saved.
        if (::sigaction(signal, &action, &saved.action) == 0) {
            saved_.push_back(saved);
        }
    }
}

SignalPipe::~SignalPipe() {
    restore();
    gWriteFd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void SignalPipe::restore() {
    for (const Saved& saved : saved_) {
        ::sigaction(saved.signal, &saved.action, nullptr);
    }
    saved_.clear();
}

void SignalPipe::dieBy(int signal) {
    std::fflush(nullptr);
    restore();
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal);  // not reached: the default action of every stop signal ends us
}

int SignalPipe::take() {
    int first = 0;
    unsigned char buffer[64];
    ssize_t n = 0;
    // Reads until the non-blocking pipe is empty or fails, retrying on EINTR. For example, bytes
    // 15 then 2 in one read yield 15.
    while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (first == 0 && n > 0) {
            first = buffer[0];
        }
    }
    if (first != 0) {
        int none = 0;
        // The exchange succeeds only while first_ is still 0, so later signals never replace the
        // first one.
        first_.compare_exchange_strong(none, first);
        if (latched_) {
            // Back into the pipe, so that every other thread waiting on it wakes too.
            const auto byte = static_cast<unsigned char>(first);
            [[maybe_unused]] const ssize_t written = ::write(pipe_[1], &byte, 1);
        }
    }
    return first;
}

}  // namespace posix
