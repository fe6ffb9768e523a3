// qm47: see `qm47 --help`. The command line is settled before Qt starts, so help, version and
// a mistake need no display and open no window.
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/qm47_form.h"
#include "app/qt_program.h"

int main(int argc, char** argv) {
    using Outcome = cmdline::WindowCommandLine::Outcome;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const cmdline::WindowCommandLine parsed = cmdline::parseWindowCommandLine(args);
    switch (parsed.outcome) {
        case Outcome::Help:
            std::fputs(cmdline::windowUsageText().c_str(), stdout);
            return 0;
        case Outcome::Version:
            std::fputs(cmdline::windowVersionText().c_str(), stdout);
            return 0;
        case Outcome::Error:
            std::fprintf(stderr, "qm47: %s\n%s", parsed.error.c_str(),
                         cmdline::windowUsageText().c_str());
            return 2;
        case Outcome::Run:
            break;
    }

    ProgramStart start;
    start.captureTarget = parsed.captureTarget;
    if (!parsed.settingsFile.empty()) {
        const ChosenSettingsFile chosen = chooseSettingsFile(parsed.settingsFile);
        if (!chosen.refusal.empty()) {
            std::fprintf(stderr, "qm47: bad value for --settings: %s\n%s", chosen.refusal.c_str(),
                         cmdline::windowUsageText().c_str());
            return 2;
        }
        // The window still opens: the operator can work, and the write at exit reports the
        // failure as for any settings file that cannot be written.
        if (!chosen.warning.empty()) {
            std::fprintf(stderr, "qm47: %s\n", chosen.warning.c_str());
        }
        start.settingsFile = chosen.path;
    }
    return runProgram(argv[0], start);
}
