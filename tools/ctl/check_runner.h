// Runs check files against controllers: every file against every controller, each controller's
// tests in order on a thread of its own, at most `jobs` controllers at once. A test has its own
// connection; every wait in it is bounded by the run's timeout or the step's own, so a slow or
// dead controller holds up only its own thread. What a test keeps is bounded: its step's output
// and its wire trace, whatever the controller sends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ctl/check_file.h"
#include "ctl/check_result.h"
#include "ctl/command_line.h"
#include "ctl/connection.h"
#include "toolkit/posix/signal_pipe.h"

namespace ctl {

// The tests of one check file against one controller, as the selection left them.
struct PlannedSuite {
    std::size_t target = 0;          // into CheckRunPlan::targets
    std::size_t file = 0;            // into CheckRunPlan::files
    std::vector<std::size_t> tests;  // into the file's tests, in order
};

inline constexpr std::size_t kDefaultTraceLimit = std::size_t{64} * 1024;
// Controllers run side by side unless --jobs says otherwise: enough for a rack, few enough
// threads and sockets for any machine.
inline constexpr std::size_t kDefaultJobs = 64;

struct CheckRunPlan {
    std::vector<CheckFile> files;
    std::vector<Target> targets;
    std::vector<PlannedSuite> suites;  // in report order, each controller's in file order
    std::size_t jobs = 0;              // 0: kDefaultJobs
    Settings settings;                 // the connect, every wait, the close
    std::size_t traceLimit = kDefaultTraceLimit;  // wire bytes a test keeps, its last ones
    bool keepTraces = false;                      // a report wants failed tests' traces
    bool failFast = false;                        // start no test after one failed or erred
};

// Why a run ended before every test ran, if it did.
struct RunHalt {
    int signal = 0;
    bool failFast = false;
    bool outputGone = false;  // the reader of the results went away
    // Jobs that had no thread to run on (the others took their controllers), and why.
    std::size_t jobsMissing = 0;
    std::size_t jobs = 0;
    std::string threadError;
};

// Called as each test ends, one call at a time, from the controller's thread: the suite's index
// in the plan, the test's index in the suite, the result. False: start no further test.
using TestEnded =
    std::function<bool(std::size_t suite, std::size_t test, const TestResult& result)>;

// Runs the plan: each controller's suites in order on one thread, at most `jobs` controllers at
// once. Results go out as each test ends and nothing of them is kept here; the suites' times come
// back, and `halt` says what ended the run early. A controller that cannot be reached errs its
// remaining tests at once, with the same cause.
std::vector<SuiteResult> runChecks(const CheckRunPlan& plan, posix::SignalPipe& stop,
                                   const TestEnded& onTestEnded, RunHalt& halt);

// One test on its own connection; `runEnds`: the run's deadline, which the test's connection
// does not outlive.
TestResult runCheckTest(const CheckFile& file, const CheckTest& test, const Target& target,
                        const CheckRunPlan& plan, posix::SignalPipe& stop,
                        Clock::time_point runEnds = Clock::time_point::max());

}  // namespace ctl
