// Bytes held for a while, as a long link holds them: each chunk is due `latency` after it was
// pushed, plus a random extra up to `jitter`, and never before the chunk pushed ahead of it, so
// the order of the bytes is kept whatever the jitter draws.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace sim {

class DelayLine {
  public:
    using Clock = std::chrono::steady_clock;

    DelayLine(std::chrono::microseconds latency, std::chrono::microseconds jitter,
              std::uint32_t seed);

    bool holds() const { return latency_.count() > 0 || jitter_.count() > 0; }

    // The time something pushed now is due, in order after everything pushed before.
    Clock::time_point stamp(Clock::time_point now);
    void push(std::string_view bytes, Clock::time_point now);
    // Hands over, in order, what is due by `now`.
    std::string takeDue(Clock::time_point now);

    std::optional<Clock::time_point> nextDue() const;
    std::size_t heldBytes() const { return held_; }
    bool empty() const { return chunks_.empty(); }
    void clear();

  private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    std::chrono::microseconds latency_;
    std::chrono::microseconds jitter_;
    std::minstd_rand random_;
    std::deque<Chunk> chunks_;
    Clock::time_point lastDue_{};
    std::size_t held_ = 0;
};

}  // namespace sim
