// The simulator's timed commands, from a script file or standard input, one a line:
//
//   at 2s inputs 0xF7      T after the simulator started, once
//   every 500ms toggle 3   every T from the start on
//   after 10s silent       T after each connection is accepted
//   reset                  now (standard input only makes sense of that)
//
// Reading only: when they run is the controller's business.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sim {

struct SimCommand {
    enum class Kind { Inputs, Toggle, Silent, Close, Reset };
    Kind kind = Kind::Inputs;
    std::uint8_t value = 0;  // the mask, or the input bit to flip

    std::string text() const;
};

struct TimedCommand {
    enum class When { Now, At, Every, After };
    When when = When::Now;
    std::chrono::microseconds time{0};
    SimCommand command;
    std::size_t line = 0;  // in its script file; 0 from standard input
};

// One line. Nothing, and no error, for a blank line or a '#' comment.
struct ScriptLine {
    std::optional<TimedCommand> command;
    std::string error;
};
ScriptLine parseScriptLine(std::string_view line);

// A whole file; an error reads "FILE:LINE: why".
std::variant<std::vector<TimedCommand>, std::string> parseScript(const std::string& path,
                                                                 std::string_view text);

}  // namespace sim
