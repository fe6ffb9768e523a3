#include "ctl/run_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "ctl/junit_report.h"
#include "ctl/printer.h"
#include "ctl/run_options.h"
#include "ctl/run_output.h"
#include "toolkit/posix/file_replace.h"

namespace ctl {

namespace {

std::string summary(const std::vector<SuiteResult>& suites, std::size_t controllers) {
    std::size_t tests = 0;
    std::size_t failed = 0;
    for (const SuiteResult& suite : suites) {
        tests += suite.tests.size();
        failed += suite.failures();
    }
    return std::to_string(tests) + (tests == 1 ? " test" : " tests") + " on " +
           std::to_string(controllers) + (controllers == 1 ? " controller" : " controllers") +
           ": " + std::to_string(tests - failed) + " passed, " + std::to_string(failed) + " failed";
}

}  // namespace

int runCommand(const RunRequest& request, const Settings& settings, bool outputClosedAtStart) {
    auto parsed = loadRun(request, settings, processEnvironment());
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "qm47ctl: %s\n", usage->what());
        return 2;
    }
    const RunOptions& options = std::get<RunOptions>(parsed);
    // Opened before anything runs, so an unwritable place is found at once; replaced whole, so
    // CI never reads half a report.
    std::optional<posix::FileReplacement> report;
    if (options.junitPath) {
        report.emplace(*options.junitPath);
        if (report->error() != 0) {
            std::fprintf(stderr, "qm47ctl: %s: cannot write it: %s\n", options.junitPath->c_str(),
                         std::strerror(report->error()));
            return 2;
        }
    }

    FilePrinter printer(stdout, false, outputClosedAtStart);
    bool printed = true;
    std::size_t points = 0;
    if (options.tap) {
        std::size_t total = 0;
        for (const CheckFile& file : options.plan.files) {
            total += file.tests.size();
        }
        total *= options.plan.targets.size();
        printed = printer.line("TAP version 13") && printer.line("1.." + std::to_string(total));
    }
    std::optional<posix::SignalPipe> stop;
    try {
        stop.emplace({SIGINT, SIGTERM, SIGHUP});
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "qm47ctl: %s\n", e.what());
        return 1;
    }
    // Every controller's thread waits on it; the first signal must wake them all.
    stop->latch();
    const auto suites =
        runChecks(options.plan, *stop, [&](const SuiteResult& suite, const TestResult& test) {
            const std::string text =
                options.tap ? tapTestPoint(++points, suite, test) : plainTestLine(suite, test);
            printed = printer.line(text) && printed;
        });
    const std::string done = summary(suites, options.plan.targets.size());
    printed = printer.line(options.tap ? "# " + done : done) && printed;

    int status = 0;
    for (const SuiteResult& suite : suites) {
        status = suite.failures() > 0 ? 1 : status;
    }
    if (report) {
        report->write(junitReport(suites));
        if (const int err = report->commit(); err != 0) {
            std::fprintf(stderr, "qm47ctl: %s: cannot write it: %s\n", options.junitPath->c_str(),
                         std::strerror(err));
            status = 1;
        }
    }
    stop->take();
    int signal = stop->received();
    if (!printed && printer.errorNumber() == EPIPE) {
        signal = signal != 0 ? signal : SIGPIPE;  // quietly, as `yes | head` ends
    } else if (!printed) {
        std::fprintf(stderr, "qm47ctl: %s\n", printer.error().c_str());
        status = 1;
    }
    if (signal != 0) {
        // What ran is reported; then the shell learns that the signal ended the run, and stops
        // a loop or a `set -e` script too.
        stop->dieBy(signal);
    }
    return status;
}

}  // namespace ctl
