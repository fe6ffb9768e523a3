#include "ctl/check_runner.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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
// As much of a failed step's output as the report shows.
constexpr std::size_t kGotKept = 4096;

// What a step printed: its first bytes, enough for any expectation, and how many there were.
class StepOutput : public Printer {
  public:
    static constexpr std::size_t kKept = std::size_t{64} * 1024;

    bool write(std::string_view bytes) override {
        total_ += bytes.size();
        text_.append(bytes.substr(0, kKept - std::min(kKept, text_.size())));
        return true;
    }
    // The output since the last call, and whether all of it was kept.
    std::string take(bool& whole) {
        whole = total_ == text_.size();
        total_ = 0;
        return std::exchange(text_, {});
    }

  private:
    std::string text_;
    std::size_t total_ = 0;
};

// A test's wire trace, kept only when a report wants it and then only its last `limit` bytes.
class TestRecorder {
  public:
    TestRecorder(TestResult& result, const CheckRunPlan& plan)
        : result_(result),
          keep_(plan.keepTraces),
          limit_(std::max<std::size_t>(plan.traceLimit, 1)) {}

    void session(std::string_view words) { wire(protocol::CaptureDirection::event, words); }
    void wire(protocol::CaptureDirection direction, std::string_view bytes) {
        if (direction == protocol::CaptureDirection::received) {
            std::string& last = result_.lastReceived;
            last.append(bytes.substr(bytes.size() - std::min(bytes.size(), kLastReceivedBytes)));
            if (last.size() > kLastReceivedBytes) {
                last.erase(0, last.size() - kLastReceivedBytes);
            }
        }
        if (!keep_) {
            return;
        }
        if (bytes.size() > limit_) {
            result_.traceCut += bytes.size() - limit_;
            bytes.remove_prefix(bytes.size() - limit_);
        }
        result_.trace.push_back({std::chrono::system_clock::now(), direction, std::string(bytes)});
        kept_ += bytes.size();
        // Trimmed in batches, so a flood of small chunks costs no more than a big one.
        if (kept_ > 2 * limit_ || result_.trace.size() > std::max<std::size_t>(limit_ / 8, 32)) {
            trim();
        }
    }
    void fail(std::string step, std::string message) {
        result_.step = std::move(step);
        result_.message = std::move(message);
        session("failed: " + result_.message);
    }
    // Once the test is over: the trace as the report shows it, or nothing for a pass.
    void finish() {
        if (result_.passed) {
            result_.trace = {};
            result_.traceCut = 0;
        }
        trim();
    }

  private:
    // Drops the oldest events until the rest fit the limit, in bytes and in events.
    void trim() {
        auto& trace = result_.trace;
        const std::size_t maxEvents = std::max<std::size_t>(limit_ / 16, 16);
        std::size_t drop = 0;
        while (drop < trace.size() && (kept_ > limit_ || trace.size() - drop > maxEvents)) {
            const std::size_t size = trace[drop].bytes.size();
            const std::size_t over = kept_ > limit_ ? kept_ - limit_ : 0;
            if (trace.size() - drop <= maxEvents && size > over) {
                trace[drop].bytes.erase(0, over);  // the oldest kept event loses its start only
                result_.traceCut += over;
                kept_ -= over;
                break;
            }
            result_.traceCut += size;
            kept_ -= size;
            ++drop;
        }
        trace.erase(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(drop));
    }

    TestResult& result_;
    bool keep_;
    std::size_t limit_;
    std::size_t kept_ = 0;
};

// What came, for a message: the start of a long output and its size.
std::string gotText(const std::string& output, bool whole) {
    constexpr std::size_t kShown = 200;
    // Shown where the message is written, by the one rule.
    if (whole && output.size() <= kShown) {
        return output;
    }
    return output.substr(0, kShown) + "... (" + (whole ? "" : "more than ") +
           std::to_string(output.size()) + " bytes)";
}

std::optional<std::string> unmet(const Expectation& expect, const std::string& output, bool whole) {
    switch (expect.kind) {
        case Expectation::Kind::None:
            return std::nullopt;
        case Expectation::Kind::Equals:
            if (whole && output == expect.text) {
                return std::nullopt;
            }
            return "expected " + expect.text + ", got " +
                   (whole ? output : "more than " + std::to_string(output.size()) + " bytes");
        case Expectation::Kind::Matches:
            if (!whole || output.size() > kRegexSubjectLimit) {
                return "the output, " + std::string(whole ? "" : "more than ") +
                       std::to_string(output.size()) + " bytes, is longer than the " +
                       std::to_string(kRegexSubjectLimit) + " a /REGEX/ is matched against";
            }
            if (std::regex_search(output, *expect.regex)) {
                return std::nullopt;
            }
            return "expected a match of /" + expect.text + "/, got " + gotText(output, whole);
    }
    return std::nullopt;
}

std::string withoutLastLineEnd(std::string text) {
    if (text.ends_with('\n')) {
        text.pop_back();
    }
    return text;
}

// A word as sh would need it written to mean itself.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-_.,:/=+@%") == std::string::npos;
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The step as it ran: its words with the variables expanded, and its expectation.
std::string expandedStep(const CheckStep& step) {
    if (step.pause) {
        return step.source;
    }
    std::string text;
    for (const auto& word : step.words) {
        text += (text.empty() ? "" : " ") + shellWord(word);
    }
    switch (step.expect.kind) {
        case Expectation::Kind::None:
            break;
        case Expectation::Kind::Equals:
            text += " => " + step.expect.text;
            break;
        case Expectation::Kind::Matches:
            text += " => /" + step.expect.text + "/";
            break;
    }
    return text;
}

std::string deadlineText(const CheckRunPlan& plan) {
    return "the run's deadline of " +
           std::to_string(plan.settings.deadline.value_or(std::chrono::milliseconds(0)).count()) +
           " ms passed";
}

std::string signalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

}  // namespace

TestResult runCheckTest(const CheckFile& file, const CheckTest& test, const Target& target,
                        const CheckRunPlan& plan, posix::SignalPipe& stop,
                        Clock::time_point runEnds) {
    TestResult result;
    result.name = test.name;
    result.line = test.line;
    TestRecorder record(result, plan);
    const auto started = Clock::now();

    Invocation invocation;
    invocation.endpoint = target.endpoint;
    invocation.settings = plan.settings;
    invocation.settings.deadline.reset();
    if (runEnds != Clock::time_point::max()) {
        invocation.settings.deadline =
            std::max(std::chrono::milliseconds(1),
                     std::chrono::ceil<std::chrono::milliseconds>(runEnds - Clock::now()));
    }
    for (const CheckStep& step : test.steps) {
        invocation.commands.push_back(stepCommand(step));
    }
    StepOutput output;
    std::string stepOutput;
    bool whole = true;
    RunHooks hooks;
    hooks.onWire = [&record](protocol::CaptureDirection direction, std::string_view bytes) {
        record.wire(direction, bytes);
    };
    hooks.afterCommand = [&](std::size_t index) -> std::optional<std::string> {
        stepOutput = withoutLastLineEnd(output.take(whole));
        const Expectation& expect = test.steps[index].expect;
        auto failure = unmet(expect, stepOutput, whole);
        if (failure) {
            result.expected =
                expect.kind == Expectation::Kind::Matches ? "/" + expect.text + "/" : expect.text;
            result.got = stepOutput.substr(0, kGotKept);
        }
        return failure;
    };
    const RunResult run = runInvocation(
        invocation, stop, output, [&record](const std::string& notice) { record.session(notice); },
        false, hooks);

    auto where = [&](std::size_t index) {
        return file.path + ":" + std::to_string(test.steps[index].line) + ": " +
               expandedStep(test.steps[index]);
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
                    "stopped by " + signalName(run.signal));
        result.errored = true;
        result.cut = TestResult::Cut::signal;
    } else if (run.status != kExitSuccess && failedStep) {
        if (result.expected.empty() && result.got.empty()) {
            bool ignored = true;
            result.got = withoutLastLineEnd(output.take(ignored)).substr(0, kGotKept);
        }
        record.fail(where(*failedStep), run.commands[*failedStep].error);
    } else if (run.status != kExitSuccess && ranNone) {
        // Refused, unreachable, out of sockets: the test could not be tried.
        record.fail("connect to " + target.endpoint.text, run.error);
        result.errored = true;
    } else if (run.status != kExitSuccess) {
        // Every step passed, but the controller did not end the connection in order.
        record.fail("close", run.error);
    }
    result.passed = run.status == kExitSuccess && run.signal == 0;
    if (!result.passed && !result.errored && Clock::now() >= runEnds) {
        // The run's time ran out, not the controller's patience.
        result.errored = true;
        result.cut = TestResult::Cut::deadline;
        result.message = deadlineText(plan);
    }
    result.duration = Clock::now() - started;
    record.finish();
    return result;
}

std::vector<SuiteResult> runChecks(const CheckRunPlan& plan, posix::SignalPipe& stop,
                                   const TestEnded& onTestEnded, RunHalt& halt) {
    std::vector<SuiteResult> suites(plan.suites.size());
    std::vector<std::vector<std::size_t>> byTarget(plan.targets.size());
    for (std::size_t s = 0; s < plan.suites.size(); ++s) {
        suites[s].file = plan.files[plan.suites[s].file].path;
        suites[s].target = plan.targets[plan.suites[s].target];
        byTarget[plan.suites[s].target].push_back(s);
    }
    std::vector<std::size_t> work;  // the controllers with something to run
    for (std::size_t t = 0; t < byTarget.size(); ++t) {
        if (!byTarget[t].empty()) {
            work.push_back(t);
        }
    }
    std::mutex reporting;
    std::atomic<bool> halted{false};
    std::atomic<std::size_t> nextTarget{0};

    auto report = [&](std::size_t s, std::size_t t, const TestResult& result) {
        const std::lock_guard lock(reporting);
        if (!onTestEnded(s, t, result)) {
            halt.outputGone = true;
            halted = true;
        }
        if (plan.failFast && !result.passed && !halted) {
            halt.failFast = true;
            halted = true;
        }
    };
    auto stopping = [&] {
        stop.take();
        return stop.received() != 0 || halted;
    };
    const Clock::time_point runEnds =
        plan.settings.deadline ? Clock::now() + *plan.settings.deadline : Clock::time_point::max();
    auto runTarget = [&](std::size_t t) {
        // Set once a test could not reach the controller: the rest err at once with its cause.
        std::optional<TestResult> unreachable;
        for (const std::size_t s : byTarget[t]) {
            const PlannedSuite& planned = plan.suites[s];
            const CheckFile& file = plan.files[planned.file];
            SuiteResult& suite = suites[s];
            suite.started = std::chrono::system_clock::now();
            const auto started = Clock::now();
            for (std::size_t i = 0; i < planned.tests.size(); ++i) {
                if (stopping()) {
                    return;
                }
                const CheckTest& test = file.tests[planned.tests[i]];
                TestResult result;
                if (Clock::now() >= runEnds) {
                    result.name = test.name;
                    result.line = test.line;
                    result.errored = true;
                    result.step = "the whole test (not tried)";
                    result.message = deadlineText(plan);
                } else if (unreachable) {
                    result.name = test.name;
                    result.line = test.line;
                    result.errored = true;
                    result.step = unreachable->step;
                    result.message = unreachable->message;
                } else {
                    result = runCheckTest(file, test, plan.targets[t], plan, stop, runEnds);
                    if (result.errored && stop.received() == 0 && Clock::now() < runEnds) {
                        unreachable = result;
                        unreachable->step += " (not tried again)";
                    }
                }
                suite.duration = Clock::now() - started;
                report(s, i, result);
            }
        }
    };
    auto worker = [&] {
        for (std::size_t w = nextTarget++; w < work.size(); w = nextTarget++) {
            runTarget(work[w]);
        }
    };

    const std::size_t jobs = std::min(plan.jobs == 0 ? kDefaultJobs : plan.jobs, work.size());
    std::vector<std::jthread> workers;
    halt.jobs = jobs;
    for (std::size_t i = 1; i < jobs; ++i) {
        try {
            workers.emplace_back(worker);
        } catch (const std::system_error& error) {
            // No more threads to be had: the ones running take the rest in turn.
            halt.jobsMissing = jobs - i;
            halt.threadError = error.code().message();
            break;
        }
    }
    worker();  // this thread is one of them
    workers.clear();
    stop.take();
    halt.signal = stop.received();
    return suites;
}

}  // namespace ctl
