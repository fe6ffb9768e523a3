/*
 * Builds the JUnit XML for a check run. The constructor gives every planned test an entry. add
 * renders a finished test's testcase at once and appends it to a temporary spool file, or to
 * memory once the spool fails, keeping only its offset and size. write counts the entries, then
 * streams the testsuites wrapper, each suite's header and properties, and each testcase read back.
 * An entry add never filled becomes a skipped testcase rebuilt from the plan. junitErrorReport
 * gives a one-error report for a run that could not start.
 */
#include "ctl/junit_report.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include <sys/types.h>

#include "ctl/check_text.h"

namespace ctl {

namespace {

// Seconds with three decimals: 1500000000 ns gives "1.500".
std::string xmlSeconds(std::chrono::nanoseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(duration).count());
    return text;
}

// xs:dateTime in UTC, with its zone, so no CI server reads it as its own local time.
std::string timestamp(std::chrono::system_clock::time_point time) {
    // gmtime_r converts to UTC without the shared static buffer that gmtime uses.
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The leading blank lets attributes be appended directly after an element name or another
// attribute.
std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + xmlEscaped(value, XmlPlace::Attribute) + "\"";
}

// "rack-1.checks.loop_back" for checks/loop-back.check on rack-1: CI servers group test cases
// by the part before the last dot, so the file's path, not only its name, keeps two files of
// one name apart.
std::string className(const SuiteResult& suite) {
    // "./checks/loop-back.check" on rack-1: "./" is stripped, ".check" is cut and the slash
    // becomes a dot, giving "rack-1.checks.loop-back". Other dots become '_', so only directory
    // levels separate the parts.
    std::string path = suite.file == "-" ? "stdin" : suite.file;
    while (path.starts_with("./") || path.starts_with("/")) {
        path.erase(0, path.starts_with("/") ? 1 : 2);
    }
    const auto slash = path.rfind('/');
    // The dot must come after the first character of the last component, so ".hidden" or "dir/.x"
    // keeps its whole name.
    if (const auto dot = path.rfind('.');
        dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1)) {
        path.erase(dot);
    }
    for (char& c : path) {
        c = c == '.' ? '_' : c == '/' ? '.' : c;
    }
    return suite.target.name + "." + path;
}

std::string failureText(const TestResult& test) {
    std::string text = "step: " + test.step + "\n" + test.message + "\n";
    // The expected/got pair is written only when the test has an expected value; "got" is then
    // written even when empty.
    if (!test.expected.empty()) {
        text += "expected: " + wireText(test.expected) + "\n";
        text += "got: " + wireText(test.got) + "\n";
    }
    if (!test.lastReceived.empty()) {
        text += "last bytes received: " + wireText(test.lastReceived) + "\n";
    }
    return text;
}

std::string testcaseStart(const SuiteResult& suite, const std::string& name, std::size_t line,
                          std::chrono::nanoseconds time) {
    return "    <testcase" + attribute("name", name) + attribute("classname", className(suite)) +
           attribute("file", suite.file) + attribute("line", std::to_string(line)) +
           attribute("time", xmlSeconds(time));
}

std::string testcase(const SuiteResult& suite, const TestResult& test) {
    std::string xml = testcaseStart(suite, test.name, test.line, test.duration);
    if (test.passed) {
        return xml + "/>\n";
    }
    const char* kind = test.errored ? "error" : "failure";
    // Errors are typed by why they were cut (signal, deadline, or otherwise "not tried"); failures
    // with an expected value are "unexpected output", those without are "step failed".
    const char* type = test.errored && test.cut == TestResult::Cut::signal     ? "interrupted"
                       : test.errored && test.cut == TestResult::Cut::deadline ? "run deadline"
                       : test.errored                                          ? "not tried"
                       : test.expected.empty()                                 ? "step failed"
                                               : "unexpected output";
    xml += ">\n      <" + std::string(kind) + attribute("message", test.message) +
           attribute("type", type) + ">" + xmlEscaped(failureText(test)) + "</" + kind + ">\n";
    if (!test.trace.empty()) {
        std::string trace = wireTraceText(test.trace);
        // When earlier bytes were dropped, an event line giving their count is inserted just after
        // the capture header, stamped with the first kept byte's time, so the note leads the
        // trace.
        if (test.traceCut > 0) {
            std::string note;
            protocol::appendCaptureLine(note, protocol::unixMicros(test.trace.front().time),
                                        protocol::CaptureDirection::event,
                                        "trace cut: " + std::to_string(test.traceCut) +
                                            " earlier bytes not kept (--trace-limit)");
            trace.insert(protocol::kCaptureHeader.size(), note);
        }
        xml += "      <system-out>" + xmlEscaped(trace) + "</system-out>\n";
    }
    return xml + "    </testcase>\n";
}

}  // namespace

// Every entry starts with ran false, so a test that add never reaches is written as skipped;
// std::tmpfile may give null, which add handles.
JunitReport::JunitReport(const CheckRunPlan& plan) : plan_(plan), spool_(std::tmpfile()) {
    entries_.resize(plan.suites.size());
    for (std::size_t s = 0; s < plan.suites.size(); ++s) {
        entries_[s].resize(plan.suites[s].tests.size());
    }
}

JunitReport::~JunitReport() {
    if (spool_ != nullptr) {
        std::fclose(spool_);
    }
}

void JunitReport::add(std::size_t suite, std::size_t test, const TestResult& result) {
    SuiteResult info;
    info.file = plan_.files[plan_.suites[suite].file].path;
    info.target = plan_.targets[plan_.suites[suite].target];
    const std::string xml = testcase(info, result);
    Entry& entry = entries_[suite][test];
    // Testcases are written back to back, so the entry's offset is the spool's size before this
    // write.
    entry = {true, result.passed, result.errored, spoolSize_, xml.size()};
    // Once the spool is missing or a write comes up short, the spool is closed and this and every
    // later testcase go to memory_.
    if (spool_ == nullptr || std::fwrite(xml.data(), 1, xml.size(), spool_) != xml.size()) {
        // No temporary file (or a full one): the rest stays in memory.
        if (spool_ != nullptr) {
            std::fclose(spool_);
            spool_ = nullptr;
        }
        entry.at = memory_.size();
        memory_ += xml;
        // The top bit of `at` marks an in-memory entry; the lower bits hold its offset in memory_.
        entry.at |= std::uint64_t{1} << 63;
        return;
    }
    spoolSize_ += xml.size();
}

std::string JunitReport::read(const Entry& entry) const {
    constexpr std::uint64_t inMemory = std::uint64_t{1} << 63;
    if ((entry.at & inMemory) != 0) {
        return memory_.substr(entry.at & ~inMemory, entry.size);
    }
    std::string xml(entry.size, '\0');
    // The flush puts buffered writes into the file before the seek and read; the seek back to the
    // end afterwards lets the next add's fwrite append. A failed seek or short read yields an
    // empty testcase.
    std::fflush(spool_);
    if (::fseeko(spool_, static_cast<off_t>(entry.at), SEEK_SET) != 0 ||
        std::fread(xml.data(), 1, xml.size(), spool_) != xml.size()) {
        return "";
    }
    ::fseeko(spool_, 0, SEEK_END);
    return xml;
}

void JunitReport::write(const std::function<void(std::string_view)>& sink,
                        const std::vector<SuiteResult>& suites, std::string_view notRun,
                        std::chrono::nanoseconds took) const {
    // Unrun entries count as tests but as neither failures nor errors.
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t errors = 0;
    for (const auto& suite : entries_) {
        for (const Entry& entry : suite) {
            ++tests;
            errors += entry.ran && entry.errored ? 1 : 0;
            failures += entry.ran && !entry.passed && !entry.errored ? 1 : 0;
        }
    }
    sink("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    sink("<testsuites" + attribute("name", "qm47ctl run") +
         attribute("tests", std::to_string(tests)) +
         attribute("failures", std::to_string(failures)) +
         attribute("errors", std::to_string(errors)) + attribute("time", xmlSeconds(took)) + ">\n");
    for (std::size_t s = 0; s < entries_.size(); ++s) {
        // `suites` is indexed in step with entries_, so it needs one result per planned suite, in
        // plan order.
        const SuiteResult& suite = suites[s];
        const auto& planned = plan_.suites[s];
        std::size_t suiteFailures = 0;
        std::size_t suiteErrors = 0;
        std::size_t suiteSkipped = 0;
        for (const Entry& entry : entries_[s]) {
            // Unfilled entries are this suite's skipped tests.
            suiteSkipped += entry.ran ? 0 : 1;
            suiteErrors += entry.ran && entry.errored ? 1 : 0;
            suiteFailures += entry.ran && !entry.passed && !entry.errored ? 1 : 0;
        }
        std::string xml = "  <testsuite" + attribute("name", suite.target.name + " " + suite.file) +
                          attribute("tests", std::to_string(entries_[s].size())) +
                          attribute("failures", std::to_string(suiteFailures)) +
                          attribute("errors", std::to_string(suiteErrors)) +
                          attribute("skipped", std::to_string(suiteSkipped)) +
                          attribute("time", xmlSeconds(suite.duration)) +
                          attribute("timestamp", timestamp(suite.started)) +
                          attribute("hostname", suite.target.endpoint.text) +
                          attribute("id", std::to_string(s)) + ">\n";
        xml += "    <properties>\n";
        xml += "      <property" + attribute("name", "controller") +
               attribute("value", suite.target.endpoint.text) + "/>\n";
        xml +=
            "      <property" + attribute("name", "file") + attribute("value", suite.file) + "/>\n";
        xml += "    </properties>\n";
        sink(xml);
        const CheckFile& file = plan_.files[planned.file];
        for (std::size_t t = 0; t < entries_[s].size(); ++t) {
            const Entry& entry = entries_[s][t];
            if (entry.ran) {
                sink(read(entry));
                continue;
            }
            // planned.tests[t] maps the entry to the test in its file, which gives the name and
            // line; its time is zero.
            const CheckTest& test = file.tests[planned.tests[t]];
            sink(testcaseStart(suite, test.name, test.line, {}) + ">\n      <skipped" +
                 attribute("message", notRun) + "/>\n    </testcase>\n");
        }
        sink("  </testsuite>\n");
    }
    sink("</testsuites>\n");
}

// A fixed report of one errored testcase, with hard-coded counts and only the timestamp taken from
// the clock.
std::string junitErrorReport(std::string_view what) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + attribute("name", "qm47ctl run") + attribute("tests", "1") +
           attribute("failures", "0") + attribute("errors", "1") + attribute("time", "0.000") +
           ">\n";
    xml += "  <testsuite" + attribute("name", "qm47ctl run") + attribute("tests", "1") +
           attribute("failures", "0") + attribute("errors", "1") + attribute("skipped", "0") +
           attribute("time", "0.000") +
           attribute("timestamp", timestamp(std::chrono::system_clock::now())) + ">\n";
    xml += "    <testcase" + attribute("name", "the check files and controllers") +
           attribute("classname", "qm47ctl.run") + attribute("time", "0.000") + ">\n";
    xml += "      <error" + attribute("message", what) + attribute("type", "not run") + ">" +
           xmlEscaped(what) + "\n</error>\n    </testcase>\n  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace ctl
