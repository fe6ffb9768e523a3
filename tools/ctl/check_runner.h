// Runs check files against controllers: every file against every controller, each controller's
// tests in order on a thread of its own, at most `jobs` controllers at once. A test has its own
// connection; every wait in it is bounded by the run's timeout or the step's own, so a slow or
// dead controller holds up only its own thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "ctl/check_file.h"
#include "ctl/check_result.h"
#include "ctl/command_line.h"
#include "toolkit/posix/signal_pipe.h"

namespace ctl {

struct CheckRunPlan {
    std::vector<CheckFile> files;
    std::vector<Target> targets;
    std::size_t jobs = 0;  // 0: all controllers at once
    Settings settings;     // the connect, every wait, the close
};

// Called as each test ends, one call at a time, from the controller's thread.
using TestEnded = std::function<void(const SuiteResult& suite, const TestResult& test)>;

// The suites, controller by controller, each in the order of the files; a suite holds the tests
// that ran (all of them unless a stop signal came).
std::vector<SuiteResult> runChecks(const CheckRunPlan& plan, posix::SignalPipe& stop,
                                   const TestEnded& onTestEnded);

// One test on its own connection.
TestResult runCheckTest(const CheckFile& file, const CheckTest& test, const Target& target,
                        const Settings& settings, posix::SignalPipe& stop);

}  // namespace ctl
