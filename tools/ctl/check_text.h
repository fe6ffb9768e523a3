// The texts a check run writes about bytes from the wire: one line of received bytes that no
// terminal or report viewer can act on, and the wire trace a failed test's report carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctl/check_result.h"

namespace ctl {

// The bytes on one line: printable ASCII and Latin-1 (0xA0-0xFF) as characters, 0x00-0x1F and
// DEL as their control pictures (U+2400...), 0x80-0x9F as \xHH; UTF-8.
std::string oneLineText(std::string_view bytes);

// The trace in the capture format of the window's capture file, its header line first.
std::string wireTraceText(const std::vector<WireEvent>& trace);

}  // namespace ctl
