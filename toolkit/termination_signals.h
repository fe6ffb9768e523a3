// SIGTERM and SIGINT as the operator's close: how a script or a desktop session ends the
// program, so that it ends as through the window's close control (the settings are written).
// The loop watches the signal pipe and calls `onSignal` as an event of its own.
#pragma once

#include <functional>

#include "toolkit/event_loop.h"
#include "toolkit/posix/signal_pipe.h"

namespace tk {

class TerminationSignals {
  public:
    TerminationSignals(EventLoop& loop, std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    EventLoop& loop_;
    std::function<void()> onSignal_;
    // SA_RESTART: the loop's own waits and the window's file work just resume.
    posix::SignalPipe signals_;
    EventLoop::Handle watch_ = 0;
};

}  // namespace tk
