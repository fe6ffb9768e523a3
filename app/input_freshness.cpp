/*
 * Tracks whether the shown inputs are current. Each report stamps the time and sets a deadline of
 * two polling periods while polling runs. duePassed or sessionEnded marks the reading stale, but
 * only once there has been a report. text and staleSeconds describe the result.
 */
#include "app/input_freshness.h"

#include "app/status_text.h"
#include "history/event_words.h"

namespace {

// Read Repeatedly: two polling periods without a report; Read Once: one second.
constexpr int kPollPeriodsBeforeStale = 2;
constexpr std::chrono::milliseconds kReadOnceAnswerTime{1000};

}  // namespace

void InputFreshness::report(MonoTime now, std::optional<Millis> pollingPeriod) {
    lastReport_ = now;
    stale_ = false;
    due_.reset();
    if (pollingPeriod) {
        // For example, a 500 ms polling period puts the deadline 1000 ms after the report.
        due_ = now + *pollingPeriod * kPollPeriodsBeforeStale;
    }
}

void InputFreshness::readOnce(MonoTime now) {
    // A deadline already pending, such as one set by polling, is kept.
    if (!due_) {
        due_ = now + kReadOnceAnswerTime;
    }
}

void InputFreshness::pollingChanged(MonoTime now, std::optional<Millis> pollingPeriod) {
    due_.reset();
    if (pollingPeriod) {
        due_ = now + *pollingPeriod * kPollPeriodsBeforeStale;
    }
}

void InputFreshness::cleared() {
    lastReport_.reset();
    due_.reset();
    stale_ = false;
}

void InputFreshness::sessionEnded() {
    markStale();
}

void InputFreshness::duePassed() {
    due_.reset();
    markStale();
}

void InputFreshness::markStale() {
    // With no report there is nothing to go stale.
    stale_ = lastReport_.has_value();
}

std::string InputFreshness::text(MonoTime now) const {
    if (!lastReport_) {
        return "No input report";
    }
    const auto age = std::chrono::duration_cast<Millis>(now - *lastReport_);
    if (stale_) {
        return "Inputs stale: last report " + status_text::age(age) + " ago";
    }
    // The polarity in words: a clear bit is an input that is on.
    const std::string reading =
        mask_ ? "Inputs " + history::maskText(*mask_) + ": " + history::inputsOn(*mask_) + " on; l"
              : "L";
    return reading + "ast report " + status_text::age(age) + " ago";
}

std::optional<std::int64_t> InputFreshness::staleSeconds(MonoTime now) const {
    if (!stale_) {
        return std::nullopt;
    }
    // Only reached when stale_ is set, and markStale sets it only when lastReport_ holds a time.
    return std::chrono::duration_cast<std::chrono::seconds>(now - *lastReport_).count();
}
