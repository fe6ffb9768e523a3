/*
 * Turns wire bytes into text for a check run. oneLineText passes each received byte through the
 * terminal-byte writer, and wireTraceText writes the capture header and then one capture line per
 * traced event, stamped in Unix microseconds.
 */
#include "ctl/check_text.h"

#include "protocol/capture_line.h"
#include "text/control_bytes.h"

namespace ctl {

std::string oneLineText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        text::appendTerminalByte(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string wireTraceText(const std::vector<WireEvent>& trace) {
    std::string out(protocol::kCaptureHeader);
    for (const WireEvent& event : trace) {
        protocol::appendCaptureLine(out, protocol::unixMicros(event.time), event.direction,
                                    event.bytes);
    }
    return out;
}

}  // namespace ctl
