/*
 * Holds bytes back to mimic a slow link: each push is stamped with a due time of latency plus
 * random jitter, never earlier than the stamp before it, and queued in order. takeDue returns
 * every byte whose time has come as one string, nextDue tells the caller when to ask again, and
 * held_ counts what is still queued.
 */
#include "sim/delay_line.h"

#include <algorithm>

namespace sim {

DelayLine::DelayLine(std::chrono::microseconds latency, std::chrono::microseconds jitter,
                     std::uint32_t seed)
    : latency_(latency), jitter_(jitter), random_(seed == 0 ? 1 : seed) {}

DelayLine::Clock::time_point DelayLine::stamp(Clock::time_point now) {
    auto due = now + latency_;
    if (jitter_.count() > 0) {
        std::uniform_int_distribution<std::int64_t> extra(0, jitter_.count());
        due += std::chrono::microseconds(extra(random_));
    }
    // Clamping to the latest stamp keeps bytes in order despite jitter. With 10 ms latency and 10
    // ms jitter, a push drawn at 18 ms followed by one drawn at 12 ms gets 18 ms too, and the
    // second then merges into the first chunk.
    lastDue_ = std::max(lastDue_, due);
    return lastDue_;
}

void DelayLine::push(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) {
        return;
    }
    const auto due = stamp(now);
    // Chunks due together travel as one, so a flood held in 64 KiB pieces stays a few entries.
    if (!chunks_.empty() && chunks_.back().due == due) {
        chunks_.back().bytes.append(bytes);
    } else {
        chunks_.push_back({due, std::string(bytes)});
    }
    held_ += bytes.size();
}

std::string DelayLine::takeDue(Clock::time_point now) {
    std::string out;
    while (!chunks_.empty() && chunks_.front().due <= now) {
        if (out.empty()) {
            out = std::move(chunks_.front().bytes);
        } else {
            out += chunks_.front().bytes;
        }
        chunks_.pop_front();
    }
    // Only whole chunks were moved into out, so held_ drops by exactly the bytes returned.
    held_ -= out.size();
    return out;
}

std::optional<DelayLine::Clock::time_point> DelayLine::nextDue() const {
    if (chunks_.empty()) {
        return std::nullopt;
    }
    return chunks_.front().due;
}

void DelayLine::clear() {
    chunks_.clear();
    held_ = 0;
}

}  // namespace sim
