#include "ctl/check_text.h"

#include <cstdint>

#include "protocol/capture_line.h"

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
    std::string out(protocol::kCaptureHeader);
    for (const WireEvent& event : trace) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(event.time.time_since_epoch())
                .count();
        const auto direction =
            event.direction == WireEvent::Direction::Received ? protocol::CaptureDirection::received
            : event.direction == WireEvent::Direction::Sent   ? protocol::CaptureDirection::sent
                                                              : protocol::CaptureDirection::event;
        protocol::appendCaptureLine(out, micros, direction, event.bytes);
    }
    return out;
}

}  // namespace ctl
