// One run of a program as a whole process, timed from fork to reaping it with its output read.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct ProcessRun {
    double startedUs = 0;  // just before the fork, on nowUs()'s clock
    double wallUs = 0;
    double peakMb = 0;  // the child's peak resident memory
    std::string out;    // its standard output
};

// Runs `args` (args[0] the program's path) with standard input and error on /dev/null and
// `environment` (NAME, VALUE) added to its own; nothing when it could not start or did not
// exit 0.
std::optional<ProcessRun> runProcess(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace bench
