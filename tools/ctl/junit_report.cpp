#include "ctl/junit_report.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "ctl/check_text.h"

namespace ctl {

namespace {

std::string seconds(std::chrono::nanoseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(duration).count());
    return text;
}

// xs:dateTime without a zone, as the JUnit schema has it; UTC.
std::string timestamp(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + xmlEscaped(value, XmlPlace::Attribute) + "\"";
}

// "rack-1.loop-back": CI servers group test cases by the part before the last dot.
std::string className(const SuiteResult& suite) {
    std::string stem = suite.file.substr(suite.file.rfind('/') + 1);
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
        stem.erase(dot);
    }
    for (char& c : stem) {
        c = c == '.' ? '_' : c;
    }
    return suite.target.name + "." + stem;
}

std::string failureText(const TestResult& test) {
    std::string text = "step: " + test.step + "\n" + test.message + "\n";
    if (!test.expected.empty()) {
        text += "expected: " + oneLineText(test.expected) + "\n";
        text += "got: " + oneLineText(test.got) + "\n";
    }
    if (!test.lastReceived.empty()) {
        text += "last bytes received: " + oneLineText(test.lastReceived) + "\n";
    }
    return text;
}

}  // namespace

std::string junitReport(const std::vector<SuiteResult>& suites) {
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::chrono::nanoseconds time{0};
    for (const SuiteResult& suite : suites) {
        tests += suite.tests.size();
        failures += suite.failures();
        time = std::max(time, suite.duration);
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites" + attribute("name", "qm47ctl run") +
           attribute("tests", std::to_string(tests)) +
           attribute("failures", std::to_string(failures)) + attribute("errors", "0") + ">\n";
    for (std::size_t id = 0; id < suites.size(); ++id) {
        const SuiteResult& suite = suites[id];
        xml += "  <testsuite" + attribute("name", suite.target.name + " " + suite.file) +
               attribute("tests", std::to_string(suite.tests.size())) +
               attribute("failures", std::to_string(suite.failures())) + attribute("errors", "0") +
               attribute("skipped", "0") + attribute("time", seconds(suite.duration)) +
               attribute("timestamp", timestamp(suite.started)) +
               attribute("hostname", suite.target.endpoint.text) +
               attribute("id", std::to_string(id)) + ">\n";
        xml += "    <properties>\n";
        xml += "      <property" + attribute("name", "controller") +
               attribute("value", suite.target.endpoint.text) + "/>\n";
        xml +=
            "      <property" + attribute("name", "file") + attribute("value", suite.file) + "/>\n";
        xml += "    </properties>\n";
        for (const TestResult& test : suite.tests) {
            xml += "    <testcase" + attribute("name", test.name) +
                   attribute("classname", className(suite)) + attribute("file", suite.file) +
                   attribute("line", std::to_string(test.line)) +
                   attribute("time", seconds(test.duration));
            if (test.passed) {
                xml += "/>\n";
                continue;
            }
            xml += ">\n      <failure" + attribute("message", test.message) +
                   attribute("type", test.expected.empty() ? "step failed" : "unexpected output") +
                   ">" + xmlEscaped(failureText(test)) + "</failure>\n";
            xml += "      <system-out>" + xmlEscaped(wireTraceText(test.trace)) + "</system-out>\n";
            xml += "    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    xml += "</testsuites>\n";
    return xml;
}

}  // namespace ctl
