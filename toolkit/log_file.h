// Saving the log: the memo's lines as the program keeps them (the opening lines, received text
// with Telnet commands taken out, hex rows, the program's notes), each line's bytes unchanged
// and followed by CR LF, replacing the file whole (see posix::FileReplacement), so a failed
// save leaves nothing half-written.
#pragma once

#include <string>
#include "toolkit/controls.h"

namespace tk {

// Empty on success; otherwise the reason (the system's words), and the file is as it was.
std::string saveLogLines(const MemoLines& lines, const std::string& path);

}  // namespace tk
