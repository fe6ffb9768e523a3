// Whether the indicators' reading may still be believed. A reading goes stale when no report
// came for two polling periods while polling, when a Read Once had no answer within a second,
// and when the session ended; the next report makes it fresh at once. Grey indicators show no
// reading, so nothing of theirs is stale. It keeps no timer: due() says when the reading goes
// stale unless a report comes first, and the caller says when that time has passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class InputFreshness {
  public:
    using MonoTime = std::chrono::steady_clock::time_point;
    using Millis = std::chrono::milliseconds;

    // A report arrived and is shown. `pollingPeriod`: the time between reads while polling.
    void report(MonoTime now, std::optional<Millis> pollingPeriod);
    // A Read Once: its answer is due within a second, unless an earlier time runs already.
    void readOnce(MonoTime now);
    // Polling started (with its period) or stopped: the answer it waits for changes.
    void pollingChanged(MonoTime now, std::optional<Millis> pollingPeriod);
    // The indicators went grey.
    void cleared();
    void sessionEnded();
    // The due time passed without a report.
    void duePassed();

    bool hasReading() const { return lastReport_.has_value(); }
    bool stale() const { return stale_; }
    std::optional<MonoTime> due() const { return due_; }

    // "Last report 0.2 s ago", "Inputs stale: last report 4.2 s ago", "No input report".
    std::string text(MonoTime now) const;
    // The reading's age in whole seconds while it is stale, for the indicators.
    std::optional<std::int64_t> staleSeconds(MonoTime now) const;

    // The last report's mask: the text then says which inputs it shows on.
    void setMask(std::uint8_t mask) { mask_ = mask; }

  private:
    void markStale();

    std::optional<MonoTime> lastReport_;
    std::optional<std::uint8_t> mask_;
    std::optional<MonoTime> due_;
    bool stale_ = false;
};
