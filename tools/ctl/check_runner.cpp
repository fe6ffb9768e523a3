#include "ctl/check_runner.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include "ctl/check_text.h"
#include "ctl/connection.h"
#include "ctl/printer.h"
#include "ctl/session.h"
#include "ctl/step_command.h"

namespace ctl {

namespace {

// As much of the controller's last words as a failure shows.
constexpr std::size_t kLastReceivedBytes = 32;
// A search takes time that grows with the square of the text: a controller's flood must not
// hold a test up for minutes.
constexpr std::size_t kRegexSubjectLimit = 4096;

class TestRecorder {
  public:
    explicit TestRecorder(TestResult& result) : result_(result) {}

    void session(std::string_view words) { wire(protocol::CaptureDirection::event, words); }
    void wire(protocol::CaptureDirection direction, std::string_view bytes) {
        result_.trace.push_back({std::chrono::system_clock::now(), direction, std::string(bytes)});
        if (direction == protocol::CaptureDirection::received) {
            std::string& last = result_.lastReceived;
            last.append(bytes);
            if (last.size() > kLastReceivedBytes) {
                last.erase(0, last.size() - kLastReceivedBytes);
            }
        }
    }
    void fail(std::string step, std::string message) {
        result_.step = std::move(step);
        result_.message = std::move(message);
        session("failed: " + result_.message);
    }

  private:
    TestResult& result_;
};

std::optional<std::string> unmet(const Expectation& expect, const std::string& output) {
    switch (expect.kind) {
        case Expectation::Kind::None:
            return std::nullopt;
        case Expectation::Kind::Equals:
            if (output == expect.text) {
                return std::nullopt;
            }
            return "expected " + expect.text + ", got " + output;
        case Expectation::Kind::Matches:
            if (output.size() > kRegexSubjectLimit) {
                return "the output, " + std::to_string(output.size()) +
                       " bytes, is longer than the " + std::to_string(kRegexSubjectLimit) +
                       " a /REGEX/ is matched against";
            }
            if (std::regex_search(output, *expect.regex)) {
                return std::nullopt;
            }
            return "expected a match of /" + expect.text + "/, got " + output;
    }
    return std::nullopt;
}

std::string withoutLastLineEnd(std::string text) {
    if (text.ends_with('\n')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

TestResult runCheckTest(const CheckFile& file, const CheckTest& test, const Target& target,
                        const Settings& settings, posix::SignalPipe& stop) {
    TestResult result;
    result.name = test.name;
    result.line = test.line;
    TestRecorder record(result);
    const auto started = Clock::now();

    Invocation invocation;
    invocation.endpoint = target.endpoint;
    invocation.settings = settings;
    for (const CheckStep& step : test.steps) {
        invocation.commands.push_back(stepCommand(step));
    }
    CollectingPrinter output;
    std::size_t outputMark = 0;  // where the running step's output starts
    std::string stepOutput;
    RunHooks hooks;
    hooks.onWire = [&record](protocol::CaptureDirection direction, std::string_view bytes) {
        record.wire(direction, bytes);
    };
    hooks.afterCommand = [&](std::size_t index) -> std::optional<std::string> {
        stepOutput = withoutLastLineEnd(output.text().substr(outputMark));
        outputMark = output.text().size();
        const Expectation& expect = test.steps[index].expect;
        auto failure = unmet(expect, stepOutput);
        if (failure) {
            result.expected =
                expect.kind == Expectation::Kind::Matches ? "/" + expect.text + "/" : expect.text;
            result.got = stepOutput;
        }
        return failure;
    };
    const RunResult run = runInvocation(
        invocation, stop, output, [&record](const std::string& notice) { record.session(notice); },
        false, hooks);

    auto where = [&](std::size_t index) {
        return file.path + ":" + std::to_string(test.steps[index].line) + ": " +
               test.steps[index].source;
    };
    std::optional<std::size_t> failedStep;
    for (std::size_t i = 0; i < run.commands.size(); ++i) {
        if (run.commands[i].state == CommandOutcome::State::Failed) {
            failedStep = i;
            break;
        }
    }
    const bool ranNone =
        run.commands.empty() || run.commands.front().state == CommandOutcome::State::NotRun;
    if (run.signal != 0) {
        record.fail(failedStep ? where(*failedStep) : "the whole test",
                    std::string("stopped by ") + (run.signal == SIGINT    ? "SIGINT"
                                                  : run.signal == SIGTERM ? "SIGTERM"
                                                                          : "SIGHUP"));
    } else if (run.status != kExitSuccess && failedStep) {
        if (result.expected.empty() && result.got.empty()) {
            result.got = withoutLastLineEnd(output.text().substr(outputMark));
        }
        record.fail(where(*failedStep), run.commands[*failedStep].error);
    } else if (run.status != kExitSuccess && ranNone) {
        record.fail("connect to " + target.endpoint.text, run.error);
    } else if (run.status != kExitSuccess) {
        // Every step passed, but the controller did not end the connection in order.
        record.fail("close", run.error);
    }
    result.passed = run.status == kExitSuccess && run.signal == 0;
    result.duration = Clock::now() - started;
    return result;
}

std::vector<SuiteResult> runChecks(const CheckRunPlan& plan, posix::SignalPipe& stop,
                                   const TestEnded& onTestEnded) {
    const std::size_t fileCount = plan.files.size();
    std::vector<SuiteResult> suites(plan.targets.size() * fileCount);
    std::mutex reporting;
    std::atomic<std::size_t> nextTarget{0};

    auto runTarget = [&](std::size_t t) {
        const Target& target = plan.targets[t];
        for (std::size_t f = 0; f < fileCount; ++f) {
            SuiteResult& suite = suites[t * fileCount + f];
            suite.file = plan.files[f].path;
            suite.target = target;
            suite.started = std::chrono::system_clock::now();
            const auto started = Clock::now();
            for (const CheckTest& test : plan.files[f].tests) {
                stop.take();
                if (stop.received() != 0) {
                    return;
                }
                TestResult result = runCheckTest(plan.files[f], test, target, plan.settings, stop);
                suite.duration = Clock::now() - started;
                const std::lock_guard lock(reporting);
                suite.tests.push_back(std::move(result));
                onTestEnded(suite, suite.tests.back());
            }
        }
    };
    auto worker = [&] {
        for (std::size_t t = nextTarget++; t < plan.targets.size(); t = nextTarget++) {
            runTarget(t);
        }
    };

    const std::size_t jobs =
        plan.jobs == 0 ? plan.targets.size() : std::min(plan.jobs, plan.targets.size());
    std::vector<std::jthread> workers;
    workers.reserve(jobs);
    for (std::size_t i = 1; i < jobs; ++i) {
        workers.emplace_back(worker);
    }
    worker();  // this thread is one of them
    workers.clear();
    return suites;
}

}  // namespace ctl
