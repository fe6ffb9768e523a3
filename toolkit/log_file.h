// Saving the log: every line's bytes exactly as received, each followed by CR LF, replacing the
// file whole (see posix::FileReplacement), so a failed save leaves nothing half-written.
#pragma once

#include <string>
#include <vector>

namespace tk {

// Empty on success; otherwise the reason (the system's words), and the file is as it was.
std::string saveLogLines(const std::vector<std::string>& lines, const std::string& path);

}  // namespace tk
