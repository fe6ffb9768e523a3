// A dotted IPv4 address: four fields between dots, each a number 0..255. No name is ever
// looked up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace text {

// Reads one field's text as a number, or nothing when it is none.
using QuadFieldReader = std::function<std::optional<long>(std::string_view field)>;

// Exactly four decimal numbers 0..255 joined by dots: no leading zeros (inet_aton would read
// "010" as octal 8), no blanks, no signs. The address in host order.
std::optional<std::uint32_t> parseDottedQuad(std::string_view text);

// The same split, each field read by `readField` and then held to 0..255. The first three
// fields end at a dot; the fourth is the rest, so "1.2.3.4.5" fails on its field "4.5".
std::optional<std::uint32_t> parseDottedQuad(std::string_view text,
                                             const QuadFieldReader& readField);

}  // namespace text
