// Signals as something a poll() loop or the window's event loop can watch. The handler only
// writes the signal's number to a non-blocking pipe, keeping errno, so nothing else ever runs
// inside a handler: the loop sees fd() readable and acts as an event of its own.
#pragma once

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <vector>

namespace posix {

class SignalPipe {
  public:
    // Catches `caught` for the life of the object; the previous actions come back when it goes.
    // With `restart`, system calls the signal interrupts resume (SA_RESTART); without it they
    // fail with EINTR, which a poll() wait wants. One instance at a time. Throws
    // std::system_error when the pipe cannot be made.
    explicit SignalPipe(std::initializer_list<int> caught, bool restart = false);
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // Readable while a signal waits to be taken.
    int fd() const { return pipe_[0]; }
    // Empties the pipe: the first signal that came since the last take, or 0.
    int take();
    // The first signal that ever came and was taken, or 0. Safe from any thread.
    int received() const { return first_.load(); }
    // From now on a signal taken stays in the pipe, so fd() stays readable and every thread that
    // waits on it wakes, each taking it in turn: for a program that ends on the first signal and
    // waits on it from several threads.
    void latch() { latched_ = true; }
    // Puts the previous actions back now, before the object goes (to re-raise a signal, say).
    void restore();
    // Ends the process by `signal` with its default action, after flushing the standard streams,
    // so a shell sees death by that signal and stops a loop or a `set -e` script too.
    [[noreturn]] void dieBy(int signal);

  private:
    struct Saved {
        int signal;
        struct sigaction action;
    };
    int pipe_[2] = {-1, -1};
    std::atomic<int> first_{0};
    bool latched_ = false;
    std::vector<Saved> saved_;
};

}  // namespace posix
