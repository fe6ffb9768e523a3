// One recorded session played against a live client: a step that answered the program waits
// until the client has sent the same kinds of frame and then keeps its recorded gap after the
// program's frame; any other step keeps its recorded gap to the step before (from the start
// on, that is its recorded offset). Gaps are divided by the speed. Steps never overtake each
// other. Timing only: the controller sends the bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "sim/replay_file.h"

namespace sim {

class ReplayPlayer {
  public:
    using Clock = std::chrono::steady_clock;

    ReplayPlayer(const ReplaySession& session, double speed, Clock::time_point start);

    void clientSent(ClientFrame kind, Clock::time_point now);
    // The client sends nothing more: the steps left go at their recorded offsets.
    void clientDone();
    // The next step when it is due by `now` (it is then taken), else nullptr.
    const ReplayStep* takeDue(Clock::time_point now);
    // When the next step is due; nothing while it waits for the client, or at the end.
    std::optional<Clock::time_point> nextDue() const;
    bool done() const { return next_ == session_->steps.size(); }

  private:
    static constexpr std::size_t kBacklogLimit = 4096;

    Clock::duration scaled(std::int64_t micros) const;
    void match(Clock::time_point now);

    const ReplaySession* session_;
    double speed_;
    Clock::time_point last_;  // when the step before went
    std::size_t next_ = 0;
    std::size_t matched_ = 0;  // of the next step's awaited frames
    std::optional<Clock::time_point> answeredAt_;
    std::deque<ClientFrame> backlog_;  // sent ahead of the step that waits for it
    bool lastWasText_ = false;
    bool clientDone_ = false;
};

}  // namespace sim
