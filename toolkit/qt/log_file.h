// Saving the log: the memo's lines as the program keeps them (the opening lines, received text
// with Telnet commands taken out, hex rows, the program's notes), each line's bytes unchanged
// and followed by CR LF. The file is written beside its target and renamed over it, so a failed
// save leaves nothing half-written.
#pragma once

#include <string>
#include "toolkit/controls.h"

namespace tkqt {

// Empty on success; otherwise the reason (the system's words), and no file is left behind.
std::string saveLogLines(const tk::MemoLines& lines, const std::string& path);

}  // namespace tkqt
