#include "ctl/check_text.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace ctl {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string utcMicroseconds(std::chrono::system_clock::time_point time) {
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(us / 1'000'000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(us % 1'000'000));
    return text;
}

}  // namespace

std::string oneLineText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20) {
            appendUtf8(out, 0x2400 + b);
        } else if (b == 0x7F) {
            appendUtf8(out, 0x2421);
        } else if (b >= 0x80 && b < 0xA0) {
            out += "\\x";
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 0x0F];
        } else {
            appendUtf8(out, b);
        }
    }
    return out;
}

std::string wireTraceText(const std::vector<WireEvent>& trace) {
    std::string out = "# qm47 capture 1: time, direction, byte count, hex, printable\n";
    for (const WireEvent& event : trace) {
        out += utcMicroseconds(event.time);
        if (event.direction == WireEvent::Direction::Session) {
            out += " -- " + oneLineText(event.bytes) + "\n";
            continue;
        }
        out += event.direction == WireEvent::Direction::Received ? " rx " : " tx ";
        out += std::to_string(event.bytes.size());
        std::string printable;
        for (const char c : event.bytes) {
            const auto b = static_cast<std::uint8_t>(c);
            out += ' ';
            out += kHexDigits[b >> 4];
            out += kHexDigits[b & 0x0F];
            printable += b >= 0x20 && b < 0x7F ? c : '.';
        }
        out += " |" + printable + "|\n";
    }
    return out;
}

}  // namespace ctl
