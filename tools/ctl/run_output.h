// What `qm47ctl run` prints as each test ends: one plain line, or a TAP version 13 test point.
#pragma once

#include <cstddef>
#include <string>

#include "ctl/check_result.h"

namespace ctl {

// "ok   0.412 s  rack-1  loop.check: NAME", and for a failure (FAIL) or an error (ERR) the
// step, what was expected, what came and the last bytes received, on the same line.
std::string plainTestLine(const SuiteResult& suite, const TestResult& test);

// "ok 3 - rack-1 loop.check: NAME" and a YAML block with the duration and, for a failure, the
// step and the cause.
std::string tapTestPoint(std::size_t number, const SuiteResult& suite, const TestResult& test);

// "ok 9 - rack-1 loop.check: NAME # SKIP REASON": a test that did not run.
std::string tapSkipPoint(std::size_t number, const SuiteResult& suite, const TestResult& test,
                         const std::string& reason);

// Text for a TAP line ("Bail out! TEXT"): one line in ASCII, other bytes as <XX>, no '#' left to
// start a directive.
std::string oneLineTapText(const std::string& text);

// "rack-1  loop.check: NAME": a test --list names.
std::string listLine(const SuiteResult& suite, const TestResult& test);

}  // namespace ctl
