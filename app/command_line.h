// The window program's command line: every option is optional, and with none the program runs
// as it always has, its settings file beside the program file. Parsed before Qt starts, so
// --help and --version work without a display and a mistake ends the program before any window
// opens. Checks the words only; the file system is left to the caller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

struct WindowCommandLine {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    std::string settingsFile;   // empty: the one beside the program file
    std::string captureTarget;  // empty: no capture at start
    std::string error;          // with Outcome::Error: what was wrong, for the operator
};

// `args` without the program name.
WindowCommandLine parseWindowCommandLine(const std::vector<std::string_view>& args);

std::string windowUsageText();
std::string windowVersionText();

}  // namespace cmdline
