// `qm47ctl run`'s command line and its controllers file. Everything is read and checked here,
// the check files included, before anything is sent: a usage or file error runs nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ctl/check_file.h"
#include "ctl/check_runner.h"

namespace ctl {

struct RunOptions {
    CheckRunPlan plan;
    std::optional<std::string> junitPath;
    bool tap = false;
};

struct RunUsage {
    std::string error;  // one line, without "qm47ctl: "
};

// `args` are the words after "run"; options may stand anywhere, "--" ends them.
std::variant<RunOptions, RunUsage> parseRunOptions(const std::vector<std::string_view>& args,
                                                   const Environment& environment);

// A controllers file: one "ADDRESS:PORT [NAME]" a line, '#' comments and blank lines ignored.
std::variant<std::vector<Target>, CheckFileError> parseTargets(const std::string& path,
                                                               std::string_view text);

// The synopsis and the check file's format, for qm47ctl --help.
std::string runHelpText();

}  // namespace ctl
