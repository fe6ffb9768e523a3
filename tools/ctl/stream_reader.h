// Reads the whole of a file a user names, standard input or a FIFO among them, as a stream that
// never holds the program past its bounds: opening does not wait for a writer, and every read
// waits in poll() where a stop signal and the deadline reach it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "toolkit/posix/signal_pipe.h"

namespace ctl {

struct StreamText {
    std::optional<std::string> text;  // nullopt when it could not be read to its end
    std::string error;                // strerror's words, when not
    bool late = false;                // the deadline passed first
    int signal = 0;                   // a stop signal came first
};

// `path` ("" for standard input) read to its end, until `deadline` at the latest; `stop` may be
// null (a signal then ends the program by its default action).
StreamText readStream(
    const std::string& path, posix::SignalPipe* stop,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace ctl
