// SIGINT and SIGTERM as something poll() can watch: the handler writes the signal's number to
// a pipe, so a wait that includes fd() wakes at once and nothing is done inside the handler.
#pragma once

#include <chrono>

namespace ctl {

class StopSignal {
  public:
    // Installs the handlers (without SA_RESTART) for the life of the object; one at a time.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    int fd() const { return readFd_; }
    // The first signal that arrived, or 0; once one came it stays the answer. Safe from any
    // thread.
    int take();
    // Waits until a stop signal may have come, or `until` passes.
    void waitReadable(std::chrono::steady_clock::time_point until) const;

  private:
    int readFd_ = -1;
};

}  // namespace ctl
