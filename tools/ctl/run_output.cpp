#include "ctl/run_output.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "ctl/check_text.h"
#include "text/control_bytes.h"

namespace ctl {

namespace {

std::string shownSeconds(std::chrono::nanoseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(duration).count());
    return text;
}

// TAP in ASCII: its readers decode it, and prove -v warns of "Wide character" at the first
// byte beyond ASCII and Latin-1 (and shows Latin-1 as single bytes), so every other byte is its
// hex, as <96>. A control byte's picture, as the messages show it, is the hex of that byte:
// each byte once, as last_received shows it.
std::string asciiText(std::string_view text) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (const int control = text::pictureByteAt(text.substr(at)); control >= 0) {
            byte = static_cast<unsigned char>(control);
            at += 2;
        }
        if (byte < 0x20 || byte > 0x7E) {
            out += '<';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
            out += '>';
            continue;
        }
        out += static_cast<char>(byte);
    }
    return out;
}

// A YAML scalar in double quotes.
std::string yamlString(const std::string& text) {
    std::string out = "\"";
    for (const char c : asciiText(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string plainTestLine(const SuiteResult& suite, const TestResult& test) {
    std::string line = std::string(test.passed    ? "ok  "
                                   : test.errored ? "ERR "
                                                  : "FAIL") +
                       " " + shownSeconds(test.duration) + "  " + oneLineText(suite.target.name) +
                       "  " + oneLineText(suite.file) + ": " + oneLineText(test.name);
    if (test.passed) {
        return line;
    }
    line += ": at " + oneLineText(test.step) + ": " + oneLineText(test.message);
    if (!test.lastReceived.empty()) {
        line += " (last bytes received: " + wireText(test.lastReceived) + ")";
    }
    return line;
}

std::string oneLineTapText(const std::string& text) {
    // '#' would start a directive.
    std::string escaped;
    for (const char c : asciiText(oneLineText(text))) {
        if (c == '#' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string listLine(const SuiteResult& suite, const TestResult& test) {
    return oneLineText(suite.target.name) + "  " + oneLineText(suite.file) + ": " +
           oneLineText(test.name);
}

std::string tapSkipPoint(std::size_t number, const SuiteResult& suite, const TestResult& test,
                         const std::string& reason) {
    return "ok " + std::to_string(number) + " - " +
           oneLineTapText(suite.target.name + " " + suite.file + ": " + test.name) + " # SKIP " +
           oneLineTapText(reason);
}

std::string tapTestPoint(std::size_t number, const SuiteResult& suite, const TestResult& test) {
    const std::string escaped =
        oneLineTapText(suite.target.name + " " + suite.file + ": " + test.name);
    std::string point = std::string(test.passed ? "ok " : "not ok ") + std::to_string(number) +
                        " - " + escaped + "\n  ---\n";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(test.duration);
    point += "  duration_ms: " + std::to_string(ms.count()) + "\n";
    if (!test.passed) {
        // An error: the test could not be tried; a failure: the controller did wrong.
        point += std::string("  severity: ") + (test.errored ? "error" : "fail") + "\n";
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
