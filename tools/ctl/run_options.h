// What `qm47ctl run` runs: the files its command line names, read and checked here, the check
// files included, before anything is sent, so a usage or file error runs nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ctl/check_file.h"
#include "ctl/check_runner.h"
#include "ctl/command_line.h"
#include "ctl/usage_error.h"

namespace ctl {

struct RunOptions {
    CheckRunPlan plan;  // its suites: the tests --filter and --shard leave
    std::optional<std::string> junitPath;
    bool tap = false;
    bool list = false;
};

// Reads the controllers and check files `request` names ("-": standard input) and selects the
// tests; the error is one line, without "qm47ctl: ".
std::variant<RunOptions, UsageError> loadRun(const RunRequest& request, const Settings& settings,
                                             const Environment& environment);

// A controllers file: one "ADDRESS:PORT [NAME]" a line, '#' comments and blank lines ignored.
std::variant<std::vector<Target>, CheckFileError> parseTargets(const std::string& path,
                                                               std::string_view text);

// What run does and the check file's format, for qm47ctl --help, around `options`, the list of
// run's own options.
std::string runHelpText(std::string_view options);

}  // namespace ctl
