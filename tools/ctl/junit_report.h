// The JUnit XML report of a check run, as CI servers read it: one testsuite per controller and
// file, one testcase per test with its real duration, a failure with the step and the cause,
// and the failed test's wire trace in system-out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ctl/check_result.h"

namespace ctl {

std::string junitReport(const std::vector<SuiteResult>& suites);

// `text` as XML 1.0 character data or an attribute value, whatever its bytes: markup
// characters as references, CR (and in an attribute LF and TAB, which a parser would turn into
// blanks) as character references, other control bytes XML cannot carry as their control
// pictures (U+2400...), C1 controls and bytes that are not UTF-8 as plain output shows them to
// a terminal (<9B>, Latin-1).
enum class XmlPlace { Text, Attribute };
std::string xmlEscaped(std::string_view text, XmlPlace place = XmlPlace::Text);

}  // namespace ctl
