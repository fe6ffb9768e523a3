// Durations as the simulator's command line, script and standard input take them: a number
// with a unit (250ms, 2s, 1.5s, 2min), a bare number being milliseconds, as qm47ctl reads them.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace sim {

// Whole microseconds from 0 up to one day; nothing for any other text.
std::optional<std::chrono::microseconds> parseDuration(std::string_view text);

}  // namespace sim
