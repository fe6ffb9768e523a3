// qm47-sim: see `qm47-sim --help`.
#include <csignal>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/standard_descriptors.h"
#include "qm47_version.h"
#include "sim/options.h"
#include "sim/server.h"
#include "toolkit/posix/signal_pipe.h"

int main(int argc, char** argv) {
    tools::keepStandardDescriptors();
    // With SIGPIPE ignored, a write to a peer that has gone fails with EPIPE instead of ending the
    // process by signal.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const sim::ParsedCommandLine parsed = sim::parseCommandLine(args);
    if (parsed.outcome == sim::ParsedCommandLine::Outcome::Help) {
        std::fputs(sim::usageText().c_str(), stdout);
        return 0;
    }
    if (parsed.outcome == sim::ParsedCommandLine::Outcome::Version) {
        std::puts("qm47-sim " QM47_VERSION);
        return 0;
    }
    if (parsed.outcome == sim::ParsedCommandLine::Outcome::Error) {
        std::fprintf(stderr, "qm47-sim: %s\nTry 'qm47-sim --help' for the options.\n",
                     parsed.error.c_str());
        // Command-line mistakes exit with 2, as does a failed load below; failures to listen or to
        // set up the signals exit with 1.
        return 2;
    }

    sim::Server server(parsed);
    std::string error;
    // load runs before open, so a bad script or replay file is reported before any port is taken.
    if (!server.load(error)) {
        std::fprintf(stderr, "qm47-sim: %s\nTry 'qm47-sim --help' for the options.\n",
                     error.c_str());
        return 2;
    }
    if (!server.open(error)) {
        std::fprintf(stderr, "qm47-sim: cannot listen on %s\n", error.c_str());
        return 1;
    }

    std::optional<posix::SignalPipe> stop;
    try {
        // Built in place inside try because the constructor reports failure by throwing. Its
        // descriptor goes to run, through which SIGTERM and SIGINT reach the server.
        stop.emplace({SIGTERM, SIGINT});
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "qm47-sim: %s\n", e.what());
        return 1;
    }

    for (const auto& controller : server.controllers()) {
        std::printf("listening on %s\n", controller->listening().c_str());
    }
    // Flushed so the listening lines reach a pipe or file now, not whenever the buffer fills while
    // run goes on.
    std::fflush(stdout);
    // Whatever run returns becomes the exit status.
    return server.run(stop->fd());
}
