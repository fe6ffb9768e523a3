// One run of a program as a whole process, timed from fork to reaping it with its output read.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ProcessRun {
    double wallUs = 0;
    std::string out;  // its standard output
};

// Runs `args` (args[0] the program's path) with standard input and error on /dev/null; nothing
// when it could not start or did not exit 0.
std::optional<ProcessRun> runProcess(const std::vector<std::string>& args);

}  // namespace bench
