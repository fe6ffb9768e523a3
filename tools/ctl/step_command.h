// A check file's step as a qm47ctl command: the same words, options and checks as on the
// command line, so a step means what the command means.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ctl/check_file.h"
#include "ctl/command_line.h"

namespace ctl {

struct StepCommand {
    Command command;
    Settings settings;  // the run's, with what the step's own options change
};

std::variant<StepCommand, WordError> parseStepCommand(const std::vector<std::string>& words,
                                                      const Settings& base);

}  // namespace ctl
