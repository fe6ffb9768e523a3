#include "ctl/run_output.h"

#include <cstdio>

#include "ctl/check_text.h"

namespace ctl {

namespace {

std::string seconds(std::chrono::nanoseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(duration).count());
    return text;
}

// A YAML scalar in double quotes: oneLineText leaves no control bytes, so only these two
// need escaping.
std::string yamlString(const std::string& text) {
    std::string out = "\"";
    for (const char c : oneLineText(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string plainTestLine(const SuiteResult& suite, const TestResult& test) {
    std::string line = std::string(test.passed ? "ok  " : "FAIL") + " " + seconds(test.duration) +
                       "  " + oneLineText(suite.target.name) + "  " + oneLineText(suite.file) +
                       ": " + oneLineText(test.name);
    if (test.passed) {
        return line;
    }
    line += ": at " + oneLineText(test.step) + ": " + oneLineText(test.message);
    if (!test.lastReceived.empty()) {
        line += " (last bytes received: " + oneLineText(test.lastReceived) + ")";
    }
    return line;
}

std::string tapTestPoint(std::size_t number, const SuiteResult& suite, const TestResult& test) {
    std::string description = oneLineText(suite.target.name + " " + suite.file + ": " + test.name);
    // '#' would start a directive.
    std::string escaped;
    for (const char c : description) {
        if (c == '#' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    std::string point = std::string(test.passed ? "ok " : "not ok ") + std::to_string(number) +
                        " - " + escaped + "\n  ---\n";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(test.duration);
    point += "  duration_ms: " + std::to_string(ms.count()) + "\n";
    if (!test.passed) {
        point += "  step: " + yamlString(test.step) + "\n";
        point += "  message: " + yamlString(test.message) + "\n";
        if (!test.expected.empty()) {
            point += "  expected: " + yamlString(test.expected) + "\n";
            point += "  got: " + yamlString(test.got) + "\n";
        }
        if (!test.lastReceived.empty()) {
            point += "  last_received: " + yamlString(test.lastReceived) + "\n";
        }
    }
    return point + "  ...";
}

}  // namespace ctl
