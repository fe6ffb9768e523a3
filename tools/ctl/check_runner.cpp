#include "ctl/check_runner.h"

#include <poll.h>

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

using namespace std::chrono_literals;

// As much of the controller's last words as a failure shows.
constexpr std::size_t kLastReceivedBytes = 32;
// How long the close waits for the controller to close its side too.
constexpr auto kCloseBound = 1000ms;

std::string stoppedText(int signal) {
    return std::string("stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM");
}

class TestRecorder {
  public:
    TestRecorder(TestResult& result) : result_(result) {}

    void session(std::string words) {
        result_.trace.push_back(
            {std::chrono::system_clock::now(), WireEvent::Direction::Session, std::move(words)});
    }
    void wire(bool received, std::string_view bytes) {
        result_.trace.push_back(
            {std::chrono::system_clock::now(),
             received ? WireEvent::Direction::Received : WireEvent::Direction::Sent,
             std::string(bytes)});
        if (received) {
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

// A pause keeps reading, so what the controller sends meanwhile is traced; its close fails the
// test as it would fail the next step.
std::optional<std::string> pause(Connection& link, std::chrono::milliseconds length) {
    const auto until = Clock::now() + length;
    while (Clock::now() < until) {
        switch (link.pumpOnce(until)) {
            case Connection::Wake::Stopped:
                return stoppedText(link.stopSignal());
            case Connection::Wake::Ended:
                return link.endText();
            case Connection::Wake::Ok:
                break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> unmet(const Expectation& expect, const std::string& output) {
    switch (expect.kind) {
        case Expectation::Kind::None:
            return std::nullopt;
        case Expectation::Kind::Equals:
            if (output == expect.text) {
                return std::nullopt;
            }
            return "expected " + oneLineText(expect.text) + ", got " + oneLineText(output);
        case Expectation::Kind::Matches:
            if (std::regex_search(output, *expect.regex)) {
                return std::nullopt;
            }
            return "expected a match of /" + oneLineText(expect.text) + "/, got " +
                   oneLineText(output);
    }
    return std::nullopt;
}

}  // namespace

TestResult runCheckTest(const CheckFile& file, const CheckTest& test, const Target& target,
                        const Settings& settings, StopSignal& stop) {
    TestResult result;
    result.name = test.name;
    result.line = test.line;
    TestRecorder record(result);
    const auto started = Clock::now();
    auto finish = [&](bool passed) {
        result.passed = passed;
        result.duration = Clock::now() - started;
        return result;
    };

    record.session("connecting to " + target.endpoint.text);
    const auto opening = Connection::open(target.endpoint, settings.timeout, stop);
    if (opening.fd < 0) {
        record.fail("connect to " + target.endpoint.text,
                    opening.signal != 0 ? stoppedText(opening.signal) : opening.error);
        return finish(false);
    }
    record.session("connected");
    Connection link(opening.fd, stop, settings.filterNop);
    link.onWire([&record](bool received, std::string_view bytes) { record.wire(received, bytes); });

    bool passed = true;
    for (const CheckStep& step : test.steps) {
        const std::string where = file.path + ":" + std::to_string(step.line) + ": " + step.source;
        if (step.pause) {
            if (auto failure = pause(link, *step.pause)) {
                record.fail(where, std::move(*failure));
                passed = false;
                break;
            }
            continue;
        }
        // Checked when the file was read, so this cannot fail here.
        const auto parsed = parseStepCommand(step.words, settings);
        const auto* command = std::get_if<StepCommand>(&parsed);
        if (command == nullptr) {
            record.fail(where, std::get<WordError>(parsed).message);
            passed = false;
            break;
        }
        std::string output;
        Printer printer(&output);
        Session session(link, command->settings, printer);
        auto failure = session.runStep(command->command);
        if (output.ends_with('\n')) {
            output.pop_back();
        }
        if (!failure) {
            failure = unmet(step.expect, output);
            if (failure) {
                result.expected = step.expect.kind == Expectation::Kind::Matches
                                      ? "/" + step.expect.text + "/"
                                      : step.expect.text;
            }
        }
        if (failure) {
            result.got = output;
            record.fail(where, std::move(*failure));
            passed = false;
            break;
        }
    }
    link.closeInOrder(std::min<std::chrono::milliseconds>(settings.timeout, kCloseBound));
    record.session("closed");
    return finish(passed);
}

std::vector<SuiteResult> runChecks(const CheckRunPlan& plan, StopSignal& stop,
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
                if (stop.take() != 0) {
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
