#include "sim/replay_player.h"

#include <algorithm>
#include <cmath>

namespace sim {

ReplayPlayer::ReplayPlayer(const ReplaySession& session, double speed, Clock::time_point start)
    : session_(&session), speed_(speed), last_(start) {
    match(start);
}

ReplayPlayer::Clock::duration ReplayPlayer::scaled(std::int64_t micros) const {
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::microseconds(std::llround(static_cast<double>(micros) / speed_)));
}

void ReplayPlayer::clientSent(ClientFrame kind, Clock::time_point now) {
    // Text comes in whatever pieces TCP made of it: a run of it is one thing sent.
    const bool text = kind == ClientFrame::Text;
    if (text && lastWasText_) {
        return;
    }
    lastWasText_ = text;
    if (backlog_.size() == kBacklogLimit) {
        backlog_.pop_front();
    }
    backlog_.push_back(kind);
    match(now);
}

void ReplayPlayer::clientDone() {
    clientDone_ = true;
}

void ReplayPlayer::match(Clock::time_point now) {
    if (done() || answeredAt_) {
        return;
    }
    const auto& awaited = session_->steps[next_].awaited;
    while (matched_ < awaited.size() && !backlog_.empty()) {
        // Whatever the recorded program did not send is not waited for.
        if (backlog_.front() == awaited[matched_]) {
            ++matched_;
        }
        backlog_.pop_front();
    }
    if (matched_ == awaited.size()) {
        answeredAt_ = now;
    }
}

std::optional<ReplayPlayer::Clock::time_point> ReplayPlayer::nextDue() const {
    if (done() || (!answeredAt_ && !clientDone_)) {
        return std::nullopt;
    }
    const ReplayStep& step = session_->steps[next_];
    // The recorded gap to the step before: from the start that is the recorded offset, and
    // after an answer the client asked for late it does not rush the steps that followed.
    const auto due = step.awaited.empty() || !answeredAt_ ? last_ + scaled(step.afterPreviousMicros)
                                                          : *answeredAt_ + scaled(step.gapMicros);
    return std::max(due, last_);
}

const ReplayStep* ReplayPlayer::takeDue(Clock::time_point now) {
    const auto due = nextDue();
    if (!due || *due > now) {
        return nullptr;
    }
    const ReplayStep* step = &session_->steps[next_];
    ++next_;
    last_ = *due;
    matched_ = 0;
    answeredAt_.reset();
    match(now);
    return step;
}

}  // namespace sim
