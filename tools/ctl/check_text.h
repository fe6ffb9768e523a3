// The texts a check run writes about bytes from the wire: one line of received bytes that no
// terminal or report viewer can act on, and the wire trace a failed test's report carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctl/check_result.h"
#include "ctl/shown_text.h"

namespace ctl {

// The trace in the capture format of the window's capture file, its header line first.
std::string wireTraceText(const std::vector<WireEvent>& trace);

}  // namespace ctl
