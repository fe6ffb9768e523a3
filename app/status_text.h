// How the status line writes numbers, times and ages: the same few shapes everywhere, so the
// operator reads them at a glance.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace status_text {

// 12,345
std::string grouped(std::uint64_t number);

// An age to a tenth of a second under a minute ("4.2 s"), then "3 min 12 s", then "2 h 5 min".
std::string age(std::chrono::milliseconds age);

// A session's length, coarser: "12 s", "3 min", "2 h 5 min".
std::string duration(std::chrono::milliseconds length);

// The local time of day, "14:02:11".
std::string clock(std::chrono::system_clock::time_point when);

}  // namespace status_text
