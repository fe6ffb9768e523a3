// The deterministic event loop for tests: a virtual clock that the test advances, and real
// poll() on file descriptors so socket tests still talk TCP on loopback. Timers never wait for
// real time: they fire only when advance() moves the clock. Only runUntil() waits, in poll() for
// at most 10 ms a turn, for a descriptor or another process to get ready (the real-time bound
// caps the whole).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>

#include "toolkit/event_loop.h"

namespace testsupport {

class TestLoop : public tk::EventLoop {
  public:
    using tk::EventLoop::runUntil;

    Handle startTimer(tk::Millis interval, std::function<void()> onTick) override;
    void stopTimer(Handle timer) override;
    Handle watchFd(int fd, unsigned events, std::function<void(unsigned)> onReady) override;
    void setWatchEvents(Handle watch, unsigned events) override;
    void unwatchFd(Handle watch) override;
    void post(std::function<void()> call) override;
    // Nested runs (a modal box): turns until done, quit, or 10 s of real time.
    void runUntil(const std::function<bool()>& done) override;
    void quit() override { quitting_ = true; }
    bool quitting() const override { return quitting_; }

    // Moves the virtual clock forward, firing every tick that falls due, in order; posted calls
    // and ready descriptors are handled between ticks. A timer whose handler is still running
    // (advance() called while its box is open) skips its ticks until it returns.
    void advance(tk::Millis by);
    // The time a handler takes: the clock moves on and nothing runs; ticks that fall due
    // meanwhile come with the next advance().
    void spend(tk::Millis by) { now_ += by; }
    // Turns (posted calls, then ready descriptors) until `done` holds; false when the real-time
    // bound ran out first. The virtual clock stands still.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds realBound);
    // Handles what is ready now, without waiting, until nothing is left (bounded).
    void processPending();

    tk::Millis now() const { return now_; }
    // Both clocks move with the virtual one; the wall clock starts at kWallStart.
    std::chrono::steady_clock::time_point monotonicNow() const override {
        return std::chrono::steady_clock::time_point(now_);
    }
    std::chrono::system_clock::time_point wallNow() const override { return kWallStart + now_; }
    // 2026-12-12 14:02:11 UTC.
    static constexpr std::chrono::system_clock::time_point kWallStart{
        std::chrono::seconds{1'797'084'131}};
    bool timerRunning(Handle timer) const { return timers_.count(timer) != 0; }
    std::size_t runningTimers() const { return timers_.size(); }
    std::size_t watchedFds() const { return watches_.size(); }

  private:
    struct Timer {
        tk::Millis interval;
        tk::Millis due;
        std::function<void()> onTick;
    };
    struct Watch {
        int fd;
        unsigned events;
        std::function<void(unsigned)> onReady;
    };
    // One turn: the calls posted before it, then one poll; true when anything ran.
    bool turn(int pollTimeoutMs);

    tk::Millis now_{0};
    Handle nextHandle_ = 1;
    std::map<Handle, Timer> timers_;
    std::map<Handle, Watch> watches_;
    std::set<Handle> ticking_;  // timers whose handler runs now
    std::deque<std::function<void()>> posted_;
    bool quitting_ = false;
};

}  // namespace testsupport
