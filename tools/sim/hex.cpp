/*
 * Formats one byte as "0x" and two hex digits, and parses decimal or 0x-hex numbers that must fill
 * the whole text and not exceed a caller's bound.
 */
#include "sim/hex.h"

#include <charconv>

#include "protocol/hex_text.h"

namespace sim {

std::string hexByte(std::uint8_t b) {
    const char byte = static_cast<char>(b);
    std::string text = "0x";
    protocol::appendHexDump(std::string_view(&byte, 1), text);
    // Drops the dump's last character, leaving the "0x0F" form the header gives.
    text.pop_back();
    return text;
}

std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
    int base = 10;
    // The prefix counts only with something after it, so "0x" alone stays decimal and fails at the
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Trailing characters, values above `max` and values beyond 64 bits (an error from from_chars)
    // all give nothing.
    if (ec != std::errc{} || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace sim
