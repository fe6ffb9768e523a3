// What `qm47ctl run` prints as each test ends: one plain line, or a TAP version 13 test point.
#pragma once

#include <cstddef>
#include <string>

#include "ctl/check_result.h"

namespace ctl {

// "ok   0.412 s  rack-1  loop.check: NAME", and for a failure the step, what was expected,
// what came and the last bytes received, on the same line.
std::string plainTestLine(const SuiteResult& suite, const TestResult& test);

// "ok 3 - rack-1 loop.check: NAME" and a YAML block with the duration and, for a failure, the
// step and the cause.
std::string tapTestPoint(std::size_t number, const SuiteResult& suite, const TestResult& test);

}  // namespace ctl
