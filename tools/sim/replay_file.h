// A capture file read as the controller's part to play: each session (from a "connected to"
// line, or from the first bytes of a capture started mid-session) becomes the steps the
// controller took, the bytes it sent and how the connection ended. What the program sent
// before each step is kept as the kinds of frame the step waits for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sim/device_parser.h"

namespace sim {

// The kinds of thing a client sends that a recorded answer can wait for.
enum class ClientFrame { ReadInputs, WriteOutputs, Ayt, Text, Other };
ClientFrame classify(const RxUnit& unit);

struct ReplayStep {
    enum class Kind { Send, Close, Reset };
    Kind kind = Kind::Send;
    std::string bytes;
    std::int64_t afterPreviousMicros = 0;  // from the step before, or the start
    std::int64_t gapMicros = 0;            // after the last thing the program sent, when it waits
    std::vector<ClientFrame> awaited;
    std::size_t line = 0;
};

struct ReplaySession {
    std::size_t line = 0;  // where it starts
    std::vector<ReplayStep> steps;
};

struct ReplayFile {
    std::string path;
    std::vector<ReplaySession> sessions;
    // "FILE:LINE: the last line is cut off, skipped" when the writer was killed mid-line.
    std::string warning;
};

// The whole file's text; an error reads "FILE:LINE: why".
std::variant<ReplayFile, std::string> readReplayFile(const std::string& path,
                                                     std::string_view text);

}  // namespace sim
