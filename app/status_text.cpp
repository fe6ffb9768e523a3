/*
 * Formats counts, ages, session lengths and local clock times for the status line; the two helpers
 * pad clock fields to two digits and spell the hour-and-minute form that age and duration share
 * past an hour.
 */
#include "app/status_text.h"

#include <algorithm>
#include <ctime>

namespace status_text {

namespace {

std::string twoDigits(long long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string hoursAndMinutes(long long seconds) {
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds % 3600 / 60) + " min";
}

}  // namespace

std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Inserts commas from the right every three digits, and the signed index stops before position
    // 0, e.g. "1234567" gets a comma at 4 then at 1, giving "1,234,567".
    for (auto at = static_cast<long>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

std::string age(std::chrono::milliseconds age) {
    // Negative ages clamp to zero; under a minute the tenths are truncated, not rounded, e.g.
    // 4,299 ms gives "4.2 s".
    const long long ms = std::max<long long>(age.count(), 0);
    if (ms < 60'000) {
        return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s";
    }
    const long long seconds = ms / 1000;
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
    }
    return hoursAndMinutes(seconds);
}

std::string duration(std::chrono::milliseconds length) {
    const long long seconds = std::max<long long>(length.count(), 0) / 1000;
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    if (seconds < 3600) {
        return std::to_string(seconds / 60) + " min";
    }
    return hoursAndMinutes(seconds);
}

std::string clock(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&t, &local);
    return twoDigits(local.tm_hour) + ":" + twoDigits(local.tm_min) + ":" + twoDigits(local.tm_sec);
}

}  // namespace status_text
