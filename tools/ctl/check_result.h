// What a run of check files found: per controller and file a suite, per test its outcome, its
// real duration and, for a failure or an error, the step, what was expected and what came, and
// the last bytes that went over the wire.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ctl/endpoint.h"
#include "protocol/capture_line.h"

namespace ctl {

struct Target {
    std::string name;  // as the output lines and reports show it; the address when none given
    Endpoint endpoint;
};

struct WireEvent {
    std::chrono::system_clock::time_point time;
    protocol::CaptureDirection direction = protocol::CaptureDirection::event;
    std::string bytes;  // for an event: its words
};

struct TestResult {
    std::string name;
    std::size_t line = 0;
    bool passed = false;
    // Not passed because it could not be tried (refused, unreachable, out of resources, stopped):
    // an error, not a failure of the controller.
    bool errored = false;
    // Why it erred: a test a signal or the run's deadline cut short was tried in part.
    enum class Cut : std::uint8_t { notTried, signal, deadline };
    Cut cut = Cut::notTried;
    std::chrono::nanoseconds duration{0};
    // A failure: the step as "FILE:LINE: SOURCE" ("connect" when there was no connection), the
    // cause in words, and for an unmet expectation what was expected and what came.
    std::string step;
    std::string message;
    std::string expected;
    std::string got;
    std::string lastReceived;  // the last bytes the controller sent, exactly
    // The end of the wire trace, when a report wants it; traceCut bytes before it were dropped.
    std::vector<WireEvent> trace;
    std::size_t traceCut = 0;
};

// A controller and a check file: the tests of the one file run against the one controller.
struct SuiteResult {
    std::string file;
    Target target;
    std::chrono::system_clock::time_point started;
    std::chrono::nanoseconds duration{0};
};

}  // namespace ctl
