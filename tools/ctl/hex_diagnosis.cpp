/*
 * Explains a refused hex line by walking its trimmed text as repeating groups of hex digit, hex
 * digit, separator. It reports the first position that breaks this pattern, with the byte shown
 * quoted, as "a blank" or as \xNN.
 */
#include "ctl/hex_diagnosis.h"

#include <cstdint>
#include <cstdio>

namespace ctl {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Blanks and control characters (codes up to 32) are trimmed from both ends of the line.
bool isTrimmed(char c) {
    return static_cast<std::uint8_t>(c) <= 32;
}

// 'Z', or \xNN for a byte that would not show.
std::string shown(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    // For example, 'Z' is quoted and a tab becomes \x09.
    if (b > 32 && b < 127) {
        return std::string("'") + c + "'";
    }
    if (b == 32) {
        return "a blank";
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(b));
    return text;
}

std::string at(std::size_t position) {
    return "position " + std::to_string(position) + ": ";
}

}  // namespace

std::string explainHexError(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && isTrimmed(text[first])) {
        ++first;
    }
    std::size_t end = text.size();
    while (end > first && isTrimmed(text[end - 1])) {
        --end;
    }
    // An empty or all-blank line has no position to point at.
    if (first == end) {
        return "no hex digits: give at least one byte, as two hex digits";
    }
    // Groups of digit, digit, separator; the last group's separator is the end of the text.
    for (std::size_t i = first; i <= end; ++i) {
        const std::size_t place = (i - first) % 3;
        const std::size_t position = i + 1;
        // Place 0 means the text ended just after a separator: "AB:" reports ':' at position 3.
        if (i == end) {
            if (place == 0) {
                return at(position - 1) + shown(text[i - 1]) +
                       " ends the text where a byte should follow";
            }
            if (place == 1) {
                return at(position - 1) + shown(text[i - 1]) +
                       " has no second hex digit: a byte is two hex digits";
            }
            break;
        }
        const char c = text[i];
        // A non-digit that starts a later group usually means an extra separator: "AB  CD" reports
        // the second blank at position 4.
        if (place < 2 && !isHexDigit(c)) {
            return at(position) + shown(c) + " is not a hex digit (0-9, a-f, A-F)" +
                   (place == 0 && i > first ? ": bytes are separated by exactly one character"
                                            : "");
        }
        if (place == 2 && isHexDigit(c)) {
            return at(position) + shown(c) +
                   " stands where a separator belongs: a byte is two hex digits followed by one "
                   "separator";
        }
    }
    // Reached only when every position fits the pattern, so no single position can be named.
    return "not a line of hex bytes";
}

}  // namespace ctl
