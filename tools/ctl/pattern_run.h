// The window's Pretty Pattern run, started with every output off: a single lit output walks
// from output 0 to output 7, one place every 200 ms, then everything goes off. Nine steps,
// 24 write-outputs frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace ctl {

inline constexpr std::chrono::milliseconds kPatternStep{200};

// The output masks each step sends, in order; step k goes out k * kPatternStep after the start.
std::vector<std::vector<std::uint8_t>> patternSteps();

}  // namespace ctl
