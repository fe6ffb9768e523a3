// A capture file read into a history, once, through the session reader: the same events the
// live window would have seen. Used by the History window's "Open Capture…" and qm47ctl.
#pragma once

#include <string>

#include "history/history_model.h"

namespace history {

struct CaptureLoad {
    bool ok = false;
    // "FILE:LINE: why" when the file is not a capture or cannot be read ("FILE: why").
    std::string error;
    // "FILE:LINE: the last line is cut off, skipped" when the writer was killed mid-line.
    std::string warning;
};

// `regularOnly`: anything but a regular file is refused, where a FIFO would wait for a writer
// (the window, which must not block); a shell tool reads FIFOs as cat does.
CaptureLoad loadCapture(const std::string& path, Model& model, bool regularOnly = false);

}  // namespace history
