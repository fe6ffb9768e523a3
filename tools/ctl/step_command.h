// A check file's step as a qm47ctl command: the same words, options and checks as on the
// command line, so a step means what the command means.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ctl/check_file.h"
#include "ctl/command_line.h"

namespace ctl {

// A command step's words as the command; the run's options (--timeout ...) belong to the run,
// not to a step.
std::variant<Command, WordError> parseStepCommand(const std::vector<std::string>& words);

// The step as the command line's command: a pause becomes a Pause command.
Command stepCommand(const CheckStep& step);

}  // namespace ctl
