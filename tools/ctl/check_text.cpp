#include "ctl/check_text.h"

#include "protocol/capture_line.h"

namespace ctl {

std::string wireTraceText(const std::vector<WireEvent>& trace) {
    std::string out(protocol::kCaptureHeader);
    for (const WireEvent& event : trace) {
        protocol::appendCaptureLine(out, protocol::unixMicros(event.time), event.direction,
                                    event.bytes);
    }
    return out;
}

}  // namespace ctl
