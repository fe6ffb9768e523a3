// qm47ctl: see `qm47ctl --help`.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/standard_descriptors.h"
#include "ctl/capture_command.h"
#include "ctl/capture_file.h"
#include "ctl/command_line.h"
#include "ctl/output_format.h"
#include "ctl/printer.h"
#include "ctl/run_command.h"
#include "ctl/session.h"
#include "qm47_version.h"
#include "toolkit/posix/signal_pipe.h"

namespace {

// One line on standard error, or with --json one object, so a script's log stays one line per
// failure either way.
void reportError(const std::string& message, int status, bool json) {
    if (json) {
        std::fprintf(stderr, "{\"error\":%s,\"status\":%d}\n", ctl::jsonString(message).c_str(),
                     status);
    } else {
        std::fprintf(stderr, "qm47ctl: %s\n", message.c_str());
    }
}

// Something went wrong that does not change the outcome of the run.
void reportWarning(const std::string& message, bool json) {
    if (json) {
        std::fprintf(stderr, "{\"warning\":%s}\n", ctl::jsonString(message).c_str());
    } else {
        std::fprintf(stderr, "qm47ctl: %s\n", message.c_str());
    }
}

// --help and --version: their text, or exit 1 when standard output cannot take it all.
int printInfo(const std::string& text, bool outputClosed) {
    ctl::FilePrinter output(stdout, false, outputClosed);
    if (output.write(text)) {
        return ctl::kExitSuccess;
    }
    if (output.errorNumber() == EPIPE) {
        // Quietly, as `yes | head` ends.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    reportError(output.error(), ctl::kExitFailure, false);
    return ctl::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    const tools::ClosedDescriptors closed = tools::keepStandardDescriptors();
    // A broken pipe ends the run in order first, then the program by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // Reads files, no controller: its own few options (see captureHelpText()).
    if (!args.empty() && args.front() == "capture") {
        return ctl::captureCommand({args.begin() + 1, args.end()}, closed.output);
    }
    ctl::ParsedCommandLine parsed = ctl::parseCommandLine(args);
    using Outcome = ctl::ParsedCommandLine::Outcome;
    switch (parsed.outcome) {
        case Outcome::Help:
            return printInfo(ctl::helpText(), closed.output);
        case Outcome::Version:
            return printInfo("qm47ctl " QM47_VERSION "\n", closed.output);
        case Outcome::Usage:
            std::fputs(ctl::usageText().c_str(), stderr);
            return ctl::kExitUsage;
        case Outcome::Error:
            reportError(parsed.error, ctl::kExitUsage, parsed.json);
            return ctl::kExitUsage;
        case Outcome::RunChecks:
            return ctl::runCommand(parsed.run, parsed.invocation.settings, closed.output);
        case Outcome::Run:
            break;
    }

    const auto started = std::chrono::steady_clock::now();
    ctl::Invocation& run = parsed.invocation;
    const bool json = run.settings.json;
    std::optional<posix::SignalPipe> stop;
    try {
        stop.emplace({SIGINT, SIGTERM, SIGHUP});
    } catch (const std::system_error& e) {
        reportError(e.what(), ctl::kExitFailure, json);
        return ctl::kExitFailure;
    }
    const auto deadline = run.settings.deadline ? started + *run.settings.deadline
                                                : std::chrono::steady_clock::time_point::max();
    if (const auto failure = ctl::loadSendSources(run, *stop, deadline)) {
        if (failure->signal != 0) {
            stop->dieBy(failure->signal);
        }
        reportError(failure->message, failure->status, json);
        return failure->status;
    }
    // Opened before the connection, so a capture that cannot be written sends nothing.
    std::optional<ctl::CaptureFile> capture;
    if (!run.settings.capture.empty()) {
        capture.emplace(run.settings.capture, run.endpoint,
                        [json](const std::string& why) { reportWarning(why, json); });
        if (capture->openError() != 0) {
            const int err = capture->openError();
            reportError("--capture: cannot open '" + capture->path() + "': " +
                            (err == ENXIO    ? "a FIFO that nobody reads"
                             : err == EINVAL ? "not a regular file"
                                             : std::strerror(err)),
                        ctl::kExitUsage, json);
            return ctl::kExitUsage;
        }
    }
    ctl::FilePrinter output(stdout, run.settings.quiet, closed.output);
    output.bound(&*stop, deadline);
    auto notice = [](const std::string& text) {
        std::fprintf(stderr, "qm47ctl: %s\n", text.c_str());
    };
    ctl::RunHooks hooks;
    if (capture) {
        hooks.onWire = [&capture](protocol::CaptureDirection direction, std::string_view bytes) {
            capture->record(direction, bytes);
        };
    }
    const ctl::RunResult result = ctl::runInvocation(
        run, *stop, output,
        run.settings.verbose ? std::function<void(const std::string&)>(notice) : nullptr, false,
        hooks, started);
    if (capture) {
        if (result.signal != 0) {
            capture->record(protocol::CaptureDirection::event,
                            std::string("stopped by SIG") + ::sigabbrev_np(result.signal));
        } else if (result.status != ctl::kExitSuccess) {
            capture->record(protocol::CaptureDirection::event, "failed: " + result.error);
        }
        capture->stop();
    }
    if (result.signal != 0) {
        stop->dieBy(result.signal);
    }
    if (result.outputGone) {
        stop->dieBy(SIGPIPE);  // quietly, as `yes | head` ends
    }
    if (result.status != ctl::kExitSuccess) {
        reportError(result.error, result.status, json);
    }
    return result.status;
}
