// qm47ctl: see `qm47ctl --help`.

#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/standard_descriptors.h"
#include "ctl/command_line.h"
#include "ctl/connection.h"
#include "ctl/printer.h"
#include "ctl/session.h"
#include "qm47_version.h"
#include "toolkit/posix/signal_pipe.h"

int main(int argc, char** argv) {
    tools::keepStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ctl::ParsedCommandLine parsed = ctl::parseCommandLine(args);
    using Outcome = ctl::ParsedCommandLine::Outcome;
    switch (parsed.outcome) {
        case Outcome::Help:
            std::fputs(ctl::helpText().c_str(), stdout);
            return 0;
        case Outcome::Version:
            std::puts("qm47ctl " QM47_VERSION);
            return 0;
        case Outcome::Usage:
            std::fputs(ctl::usageText().c_str(), stderr);
            return 2;
        case Outcome::Error:
            // One line, as every error: a script's log stays one line per failure.
            std::fprintf(stderr, "qm47ctl: %s\n", parsed.error.c_str());
            return 2;
        case Outcome::Run:
            break;
    }

    const ctl::Invocation& run = parsed.invocation;
    std::optional<posix::SignalPipe> stop;
    try {
        stop.emplace({SIGINT, SIGTERM});
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "qm47ctl: %s\n", e.what());
        return 1;
    }
    const auto opening = ctl::Connection::open(run.endpoint, run.settings.timeout, *stop);
    if (opening.signal != 0) {
        return 128 + opening.signal;
    }
    if (opening.fd < 0) {
        std::fprintf(stderr, "qm47ctl: %s: %s\n", run.endpoint.text.c_str(), opening.error.c_str());
        return 1;
    }
    ctl::Connection connection(opening.fd, *stop, run.settings.filterNop);
    ctl::Printer printer(run.settings.quiet);
    ctl::Session session(connection, run.settings, printer);
    return session.run(run.commands);
}
