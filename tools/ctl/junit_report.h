// The JUnit XML report of a check run, as CI servers read it: one testsuite per controller and
// file, one testcase per test with its real duration, a failure with the step and the cause,
// and the failed test's wire trace in system-out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctl/check_result.h"
#include "ctl/shown_text.h"

namespace ctl {

std::string junitReport(const std::vector<SuiteResult>& suites);

}  // namespace ctl
