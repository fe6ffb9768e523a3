// The texts a check run writes about bytes from the wire: one line of received bytes that no
// terminal or report viewer can act on, and the wire trace a failed test's report carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctl/check_result.h"

namespace ctl {

// The bytes on one line, as plain output shows them to a terminal: line ends too as their control
// pictures, 0x80-0x9F as <9B>; UTF-8.
std::string oneLineText(std::string_view bytes);

// The trace in the capture format of the window's capture file, its header line first.
std::string wireTraceText(const std::vector<WireEvent>& trace);

}  // namespace ctl
