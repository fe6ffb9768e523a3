#include "ctl/check_text.h"

#include "protocol/capture_line.h"
#include "toolkit/posix/control_bytes.h"

namespace ctl {

std::string oneLineText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        posix::appendTerminalByte(out, static_cast<unsigned char>(c));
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
