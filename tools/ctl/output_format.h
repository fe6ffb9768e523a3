// How qm47ctl writes what it learnt: masks, times, received text for a terminal, JSON strings.
// Pure text functions; printing happens elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace ctl {

// "0x3C": the byte as the controller sent it, never inverted.
std::string maskText(std::uint8_t mask);

// "inputs 7..0: 0 0 1 1 1 1 0 0": the raw bits, input 7 first.
std::string bitsText(std::uint8_t mask);

// "[0,1,6,7]": the inputs that are on (lit: their bit clear).
std::string onInputsJson(std::uint8_t mask);

// "2026-12-12T19:40:00.123Z".
std::string isoTime(std::chrono::system_clock::time_point time);

// Received bytes made safe for a terminal: CR LF, LF and a lone CR end a line ('\n'); every
// other byte as text::appendTerminalByte shows it, in UTF-8. So no escape sequence, C1 ones
// included, reaches the terminal.
std::string terminalText(std::string_view bytes);

// "FF 0A": each byte as two uppercase digits, one blank between them.
std::string hexPairs(std::string_view bytes);

// A JSON string literal holding `bytes` exactly, each byte as the code point of the same value.
std::string jsonString(std::string_view bytes);

}  // namespace ctl
