#include "ctl/run_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ctl/junit_report.h"
#include "ctl/printer.h"
#include "ctl/run_options.h"
#include "ctl/run_output.h"
#include "toolkit/posix/file_replace.h"

namespace ctl {

namespace {

struct Tally {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t erred = 0;
};

std::string plural(std::size_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string summary(const Tally& tally, std::size_t planned, std::size_t controllers,
                    const std::string& cutShort) {
    std::string text = plural(planned, "test") + " on " + plural(controllers, "controller") + ": " +
                       std::to_string(tally.passed) + " passed, " + std::to_string(tally.failed) +
                       " failed";
    if (tally.erred > 0) {
        text += ", " + std::to_string(tally.erred) + " erred";
    }
    const std::size_t notRun = planned - tally.passed - tally.failed - tally.erred;
    if (notRun > 0) {
        text += ", " + std::to_string(notRun) + " not run";
    }
    if (!cutShort.empty()) {
        text += "; " + cutShort;
    }
    return text;
}

// The controllers this run has tests for: a shard or a filter may leave some out.
std::size_t controllersIn(const CheckRunPlan& plan) {
    std::vector<bool> used(plan.targets.size());
    std::size_t count = 0;
    for (const PlannedSuite& suite : plan.suites) {
        count += used[suite.target] ? 0 : 1;
        used[suite.target] = true;
    }
    return count;
}

std::string signalName(int signal) {
    return std::string("SIG") + ::sigabbrev_np(signal);
}

// Why the tests that did not run did not, in words; empty when all ran.
std::string cutShortBy(const RunHalt& halt) {
    if (halt.signal != 0) {
        return "interrupted by " + signalName(halt.signal);
    }
    if (halt.failFast) {
        return "--fail-fast after a failure";
    }
    if (halt.outputGone) {
        return "the output was closed";
    }
    return "";
}

// A run that cannot start still leaves reports a CI server reads as failed, not as missing.
void reportUnrunnable(const RunRequest& request, const std::string& error, Printer& printer) {
    std::fprintf(stderr, "qm47ctl: %s\n", error.c_str());
    if (request.tap) {
        printer.line("TAP version 13") && printer.line("Bail out! " + oneLineTapText(error));
    }
    if (request.junitPath) {
        posix::replaceFile(*request.junitPath, junitErrorReport(error));
    }
}

}  // namespace

int runCommand(const RunRequest& request, const Settings& settings, bool outputClosedAtStart) {
    FilePrinter printer(stdout, false, outputClosedAtStart);
    auto parsed = loadRun(request, settings, processEnvironment());
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        reportUnrunnable(request, usage->what(), printer);
        return usage->status;
    }
    const RunOptions& options = std::get<RunOptions>(parsed);
    const CheckRunPlan& plan = options.plan;
    std::size_t planned = 0;
    for (const PlannedSuite& suite : plan.suites) {
        planned += suite.tests.size();
    }
    if (options.list) {
        bool printed = true;
        for (const PlannedSuite& suite : plan.suites) {
            const CheckFile& file = plan.files[suite.file];
            for (const std::size_t test : suite.tests) {
                SuiteResult named{file.path, plan.targets[suite.target], {}, {}};
                TestResult result;
                result.name = file.tests[test].name;
                printed = printer.line(listLine(named, result)) && printed;
            }
        }
        return printed ? 0 : 1;
    }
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

    bool printed = true;
    std::size_t points = 0;
    if (options.tap) {
        printed = printer.line("TAP version 13") &&
                  printer.line("1.." + std::to_string(planned) +
                               (planned == 0 ? " # SKIP no test selected" : ""));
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
    std::optional<JunitReport> junit;
    if (report) {
        junit.emplace(plan);
    }
    std::vector<std::vector<bool>> ran(plan.suites.size());
    for (std::size_t s = 0; s < plan.suites.size(); ++s) {
        ran[s].resize(plan.suites[s].tests.size());
    }
    Tally tally;
    RunHalt halt;
    const auto started = Clock::now();
    const auto suites = runChecks(
        plan, *stop,
        [&](std::size_t s, std::size_t t, const TestResult& test) {
            ran[s][t] = true;
            (test.passed ? tally.passed : test.errored ? tally.erred : tally.failed) += 1;
            SuiteResult named{
                plan.files[plan.suites[s].file].path, plan.targets[plan.suites[s].target], {}, {}};
            const std::string text =
                options.tap ? tapTestPoint(++points, named, test) : plainTestLine(named, test);
            printed = printer.line(text) && printed;
            if (junit) {
                junit->add(s, t, test);
            }
            // Once the reader has gone, nothing more is worth running.
            return printed || printer.errorNumber() != EPIPE;
        },
        halt);
    if (halt.jobsMissing > 0) {
        // Not an error of any test, but a run slower than asked for should say why.
        std::fprintf(stderr,
                     "qm47ctl: %zu of %zu jobs had no thread (%s); the others ran their tests\n",
                     halt.jobsMissing, halt.jobs, halt.threadError.c_str());
    }
    const std::string cutShort = cutShortBy(halt);
    // Every planned test gets its point, so a reader sees the plan kept and the cut said.
    if (options.tap && (halt.failFast || halt.signal != 0)) {
        for (std::size_t s = 0; s < plan.suites.size(); ++s) {
            for (std::size_t t = 0; t < ran[s].size(); ++t) {
                if (!ran[s][t]) {
                    const CheckFile& file = plan.files[plan.suites[s].file];
                    SuiteResult named{file.path, plan.targets[plan.suites[s].target], {}, {}};
                    TestResult test;
                    test.name = file.tests[plan.suites[s].tests[t]].name;
                    printed =
                        printer.line(tapSkipPoint(++points, named, test, "not run: " + cutShort)) &&
                        printed;
                }
            }
        }
    }
    const std::string done = summary(tally, planned, controllersIn(plan), cutShort);
    if (options.tap && halt.signal != 0) {
        printed = printer.line("Bail out! " + cutShort) && printed;
    }
    printed = printer.line(options.tap ? "# " + done : done) && printed;

    int status = tally.failed + tally.erred > 0 || halt.failFast ? 1 : 0;
    if (report) {
        junit->write([&](std::string_view piece) { report->write(piece); }, suites,
                     "not run: " + (cutShort.empty() ? "the run ended" : cutShort),
                     Clock::now() - started);
        if (const int err = report->commit(); err != 0) {
            std::fprintf(stderr, "qm47ctl: %s: cannot write it: %s\n", options.junitPath->c_str(),
                         std::strerror(err));
            status = 1;
        }
    }
    int signal = halt.signal;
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
