// The numbers and lists qm47ctl takes on its command line. Each parser takes the whole argument
// or nothing: no signs, no blanks, no trailing characters.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ctl {

// An output or input mask: decimal, 0x hex or 0b binary, 0..255.
std::optional<std::uint8_t> parseMask(std::string_view text);

// "0,3,7": the outputs to switch on, as a mask; an empty list is all off.
std::optional<std::uint8_t> parseOutputList(std::string_view text);

// An input or output number, 0..7.
std::optional<unsigned> parseBitNumber(std::string_view text);

// A duration: "250ms", "2s", "1.5s", ".5s", "2min"; a bare whole number is milliseconds.
// Whole milliseconds, 1ms to a day.
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text);

// Seconds ("1.5", ".5", "2"), or a duration with its unit ("500ms"); 1ms to a day.
std::optional<std::chrono::milliseconds> parseSeconds(std::string_view text);

// Decimal, 1..limit.
std::optional<std::uint64_t> parseCount(std::string_view text, std::uint64_t limit);

}  // namespace ctl
