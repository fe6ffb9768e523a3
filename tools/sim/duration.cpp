/*
 * Turns duration text into whole microseconds by finding the first unit suffix, in table order,
 * that the text ends with and parsing what comes before it as a plain decimal number.
 */
#include "sim/duration.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace sim {

std::optional<std::chrono::microseconds> parseDuration(std::string_view text) {
    // The first suffix the text ends with decides. So "us" and "ms" come before "s", or "250ms"
    // would leave "250m" and fail. The empty suffix comes last, so a bare number is milliseconds.
    static constexpr std::array<std::pair<std::string_view, double>, 5> kUnits = {{
        {"us", 1.0},
        {"ms", 1e3},
        {"min", 60e6},
        {"s", 1e6},
        {"", 1e3},
    }};
    for (const auto& [unit, micros] : kUnits) {
        if (!text.ends_with(unit)) {
            continue;
        }
        const std::string_view number = text.substr(0, text.size() - unit.size());
        double value = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                               std::chars_format::fixed);
        if (number.empty() || number.front() == '-' || number.front() == '+' || ec != std::errc{} ||
            end != number.data() + number.size() || !std::isfinite(value)) {
            return std::nullopt;
        }
        // "1.5s" gives 1.5 × 1e6 = 1'500'000 µs. 86'400e6 µs is one day, and llround rounds any
        // fraction of a microsecond to the nearest whole one.
        const double total = value * micros;
        if (total > 86'400e6) {
            return std::nullopt;
        }
        return std::chrono::microseconds(std::llround(total));
    }
    return std::nullopt;
}

}  // namespace sim
