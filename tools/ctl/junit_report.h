// The JUnit XML report of a check run, as CI servers read it: one testsuite per controller and
// file, one testcase per planned test with its real duration; a failure (the controller did
// wrong) or an error (the test could not be tried) with the step and the cause and the test's
// wire trace in system-out; a test that never ran as skipped, with the reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/check_result.h"
#include "ctl/check_runner.h"

namespace ctl {

// Each test's testcase is written as the test ends, to a temporary file, and only its place is
// kept: a run's memory does not grow with its reports.
class JunitReport {
  public:
    explicit JunitReport(const CheckRunPlan& plan);
    ~JunitReport();
    JunitReport(const JunitReport&) = delete;
    JunitReport& operator=(const JunitReport&) = delete;

    void add(std::size_t suite, std::size_t test, const TestResult& result);

    // Hands the whole report to `sink` piece by piece; the planned tests that did not run are
    // skipped with `notRun` as the message. `suites` as runChecks gave them back; `took`: the
    // whole run.
    void write(const std::function<void(std::string_view)>& sink,
               const std::vector<SuiteResult>& suites, std::string_view notRun,
               std::chrono::nanoseconds took) const;

  private:
    struct Entry {
        bool ran = false;
        bool passed = false;
        bool errored = false;
        std::uint64_t at = 0;  // in the spool
        std::size_t size = 0;
    };
    std::string read(const Entry& entry) const;

    const CheckRunPlan& plan_;
    std::vector<std::vector<Entry>> entries_;  // per suite, per test
    std::FILE* spool_ = nullptr;               // or, when no file could be made, memory
    std::string memory_;
    std::uint64_t spoolSize_ = 0;
};

// The report of a run that could not start: `what` (a syntax error, say) as the one error.
std::string junitErrorReport(std::string_view what);

// `text` as XML 1.0 character data or an attribute value, whatever its bytes: markup
// characters as references, CR (and in an attribute LF and TAB, which a parser would turn into
// blanks) as character references, other control bytes XML cannot carry as their control
// pictures (U+2400...), C1 controls and bytes that are not UTF-8 as plain output shows them to
// a terminal (<9B>, Latin-1).
enum class XmlPlace { Text, Attribute };
std::string xmlEscaped(std::string_view text, XmlPlace place = XmlPlace::Text);

}  // namespace ctl
