// qm47ctl run against three simulators on 127.0.0.1 at once: one that loops its outputs back to
// its inputs, one that never answers, one that resets the connection after two frames. Each
// case runs a check file on all three and checks every test's outcome, the exit status and the
// JUnit report, read back with an XML parser (and, where xmllint is installed, against the
// schema of what CI servers read).

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>

#include "protocol/capture_line.h"
#include "tests/ctl/ctl_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using ctltest::runCtl;
using testsupport::SimProcess;
using testsupport::TempDir;

// Expected result of one test on one controller: an empty failure means the test must pass. The
// step is relative to the temp dir; dir_.file turns it into the full path plus the ":line" suffix.
struct Outcome {
    std::string failure;  // "" for a pass; else a part of the failure message
    std::string step;     // the failed step's line, as "loop.check:4"
};

// One element of the report with its attributes, its text and its children.
struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<Element> children;

    // Looks only at direct children, in document order, not at deeper descendants. The pointers
    // stay valid while this element and its children vector are left unchanged.
    std::vector<const Element*> all(std::string_view childName) const {
        std::vector<const Element*> found;
        for (const auto& child : children) {
            if (child.name == childName) {
                found.push_back(&child);
            }
        }
        return found;
    }
    // A missing attribute yields a visible placeholder instead of throwing, so an EXPECT_EQ on it
    // fails with a message naming the absent attribute.
    std::string at(const std::string& attribute) const {
        const auto found = attributes.find(attribute);
        return found == attributes.end() ? "<missing " + attribute + ">" : found->second;
    }
};

// The reader must sit on a StartElement. Each child is read by a recursive call, which consumes
// its own end tag, so the EndElement seen here is this element's. Text gathers every Characters
// token, including whitespace between children. If input ends early, the partial element is
// returned and the caller checks hasError.
Element readElement(QXmlStreamReader& xml) {
    Element element;
    element.name = xml.name().toString().toStdString();
    for (const auto& attribute : xml.attributes()) {
        element.attributes[attribute.name().toString().toStdString()] =
            attribute.value().toString().toStdString();
    }
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            element.children.push_back(readElement(xml));
        } else if (token == QXmlStreamReader::Characters) {
            element.text += xml.text().toString().toStdString();
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }
    return element;
}

// Failures are added non-fatally and nullopt is returned, so the caller's ASSERT_TRUE stops that
// test.
std::optional<Element> readReport(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no report at " << path;
        return std::nullopt;
    }
    QXmlStreamReader xml(&file);
    // Skips the prolog (declaration, comments, whitespace) up to the root's start tag; the loop
    // body is empty on purpose.
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    Element root = readElement(xml);
    // Reads past the root to the end, so trailing malformed content still sets hasError below.
    while (!xml.atEnd()) {
        xml.readNext();
    }
    if (xml.hasError()) {
        ADD_FAILURE() << "the report is not well-formed XML: " << xml.errorString().toStdString();
        return std::nullopt;
    }
    return root;
}

// Runs `command -v` in the shell; std::system returns 0 only when the program is found.
bool haveXmllint() {
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// Each test gets three fresh simulators on their own ports, named follow, silent and reset. A
// targets file lists them as "address  name" lines after a comment line, and its names are the
// controller names the report and output lines show.
class CtlRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::vector<std::pair<std::string, std::vector<std::string>>> sims = {
            {"follow", {"--follow-outputs"}},
            {"silent", {"--silent-after", "0"}},
            {"reset", {"--reset-after", "2"}}};
        std::string targets = "# the bench\n";
        for (const auto& [name, args] : sims) {
            // operator[] default-constructs the SimProcess inside the map, which keeps it alive
            // for the whole test. A fatal failure here makes gtest skip the test body.
            auto& sim = sims_[name];
            ASSERT_TRUE(sim.start(args)) << sim.error();
            targets += "127.0.0.1:" + std::to_string(sim.port()) + "  " + name + "\n";
        }
        TempDir::write(dir_.file("targets"), targets);
    }

    // Runs the check file on all three; the exit status.
    std::optional<int> run(const std::string& checks, std::vector<std::string> extra = {}) {
        // Every call rewrites loop.check and report.xml at the same paths, so a loop over cases
        // always reads the latest run. last_ keeps that run's output for the checks after it.
        TempDir::write(dir_.file("loop.check"), checks);
        std::vector<std::string> args = {
            "run",     dir_.file("loop.check"), "--targets", dir_.file("targets"),
            "--junit", dir_.file("report.xml"), "--timeout", "500ms"};
        // Extra flags come after the fixed ones, for example --tap.
        args.insert(args.end(), extra.begin(), extra.end());
        last_ = runCtl(args);
        return last_.exit;
    }

    TempDir dir_;
    std::map<std::string, SimProcess> sims_;
    ctltest::CtlRun last_;
};

// The README's loop-back check.
constexpr std::string_view kLoopBack =
    "# outputs 0 and 3 on; input 3 must follow; then all inputs read 0x09\n"
    "test loop-back of outputs 0 and 3\n"
    "  write --on 0,3\n"
    "  wait-input 3 off --within 2s\n"
    "  read => 0x09\n"
    "  write 0\n";

// For each case, rebuilds the whole report tree and checks it suite by suite against the expected
// outcomes. It then checks the totals, the stdout line count and, where possible, the schema.
TEST_F(CtlRunTest, EveryTestOnEveryControllerWithItsOutcomeInTheReport) {
    struct Case {
        std::string name;
        std::string checks;
        int exit;
        // Per controller, per test in order.
        std::map<std::string, std::vector<Outcome>> outcomes;
    };
    // These match the 500ms --timeout that run() always passes.
    const std::string noReport = "no input report within 500 ms";
    const std::string reset = "the controller reset the connection";
    const std::vector<Case> cases = {
        {"loop-back",
         std::string(kLoopBack),
         1,
         {{"follow", {{}}},
          {"silent", {{noReport, "loop.check:4"}}},
          {"reset", {{reset, "loop.check:4"}}}}},
        {"expectations, a pause, a test per connection",
         "test ayt answers\n"
         "  ayt => /simulator/\n"
         "test inputs as written\n"
         "  write 0x5A\n"
         "  pause 50ms\n"
         "  read => 0x5A\n"
         "test a wrong value\n"
         "  read --bits => /^inputs 7..0: (0 ){7}0$/\n",
         1,
         {{"follow",
           {{},
            {},
            {"expected a match of /^inputs 7..0: (0 ){7}0$/, got inputs 7..0: 0 1 0 1 "
             "1 0 1 0",
             "loop.check:8"}}},
          {"silent",
           {{"no answer to AYT within 500 ms", "loop.check:2"},
            {noReport, "loop.check:6"},
            {noReport, "loop.check:8"}}},
          // Each test has a connection of its own, so the reset after two frames comes anew;
          // the report before it still counts.
          {"reset", {{}, {"expected 0x5A, got 0x00", "loop.check:6"}, {}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.checks), c.exit);
        const auto report = readReport(dir_.file("report.xml"));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->name, "testsuites");
        const auto suites = report->all("testsuite");
        // One testsuite per simulator listed in the targets file.
        ASSERT_EQ(suites.size(), 3U);
        std::size_t tests = 0;
        std::size_t failures = 0;
        for (const Element* suite : suites) {
            // A suite is named "controller path", so the text before the first space is the
            // controller; "follow <dir>/loop.check" gives "follow".
            const std::string controller = suite->at("name").substr(0, suite->at("name").find(' '));
            SCOPED_TRACE(controller);
            ASSERT_TRUE(c.outcomes.count(controller)) << suite->at("name");
            const auto& expected = c.outcomes.at(controller);
            EXPECT_EQ(suite->at("name"), controller + " " + dir_.file("loop.check"));
            EXPECT_EQ(suite->at("hostname"),
                      "127.0.0.1:" + std::to_string(sims_[controller].port()));
            const auto cases = suite->all("testcase");
            ASSERT_EQ(cases.size(), expected.size());
            EXPECT_EQ(suite->at("tests"), std::to_string(expected.size()));
            std::size_t failed = 0;
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const Element& test = *cases[i];
                // std::stod also fails the test if time is not a number.
                EXPECT_GE(std::stod(test.at("time")), 0.0);
                // The file's path keeps two files of one name apart.
                std::string path = dir_.file("loop");
                // Dots are replaced before slashes become dots, so dots already in the path cannot
                // be mistaken for separators. For example, "/tmp/d/loop" turns into ".tmp.d.loop",
                // giving the classname "follow.tmp.d.loop".
                std::replace(path.begin(), path.end(), '.', '_');
                std::replace(path.begin(), path.end(), '/', '.');
                EXPECT_EQ(test.at("classname"), controller + path);
                const auto failure = test.all("failure");
                const auto out = test.all("system-out");
                // A passing test must carry neither a failure nor a system-out trace.
                if (expected[i].failure.empty()) {
                    EXPECT_TRUE(failure.empty())
                        << test.at("name") << ": " << failure.front()->at("message");
                    EXPECT_TRUE(out.empty());
                    continue;
                }
                ++failed;
                ASSERT_EQ(failure.size(), 1U) << test.at("name");
                EXPECT_NE(failure.front()->at("message").find(expected[i].failure),
                          std::string::npos)
                    << failure.front()->at("message");
                // The failure text names the step as its full file path and line, for example
                // "<dir>/loop.check:4".
                EXPECT_NE(failure.front()->text.find("step: " + dir_.file(expected[i].step)),
                          std::string::npos)
                    << failure.front()->text;
                ASSERT_EQ(out.size(), 1U);
                // The trace is a capture file: its header, then lines that read back, from the
                // connection through what went out to the failure.
                const std::string& trace = out.front()->text;
                EXPECT_TRUE(trace.starts_with(protocol::kCaptureHeader)) << trace;
                std::vector<protocol::CaptureRecord> records;
                // Parses the trace line by line after the header. For a last line without '\n',
                // end is npos, so substr takes the rest and at jumps to size, which ends the loop.
                std::size_t at = protocol::kCaptureHeader.size();
                while (at < trace.size()) {
                    const auto end = trace.find('\n', at);
                    const auto record = protocol::parseCaptureLine(trace.substr(at, end - at));
                    ASSERT_TRUE(record) << trace.substr(at, end - at);
                    records.push_back(*record);
                    at = end == std::string::npos ? trace.size() : end + 1;
                }
                // At least four records: connecting, connected, one sent frame, and the "failed:"
                // record checked below.
                ASSERT_GE(records.size(), 4U) << trace;
                const std::string endpoint =
                    "127.0.0.1:" + std::to_string(sims_[controller].port());
                EXPECT_EQ(records[0].bytes, "connecting to " + endpoint);
                EXPECT_EQ(records[1].bytes, "connected to " + endpoint);
                EXPECT_EQ(records[2].direction, protocol::CaptureDirection::sent);
                // The trace's last word on the test repeats the JUnit message exactly.
                EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& r) {
                    return r.bytes == "failed: " + failure.front()->at("message");
                })) << trace;
            }
            // Only failures are counted here; these cases expect no errors or skips.
            EXPECT_EQ(suite->at("failures"), std::to_string(failed));
            tests += cases.size();
            failures += failed;
        }
        // The root's totals must equal the sums over all suites.
        EXPECT_EQ(report->at("tests"), std::to_string(tests));
        EXPECT_EQ(report->at("failures"), std::to_string(failures));
        // One line per test, and a summary.
        EXPECT_EQ(last_.out.size(), tests + 1);
        // Without xmllint the schema check is silently left out, while the XML-parser checks above
        // still run.
        if (haveXmllint()) {
            const std::string command = "xmllint --noout --schema '" +
                                        std::string(QM47_SOURCE_DIR) + "/tests/ctl/junit.xsd' '" +
                                        dir_.file("report.xml") + "' 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << "the report does not match junit.xsd";
        }
    }
}

// The follow simulator loops 0x81 back, so reading against 0x18 fails on it. All three controllers
// fail, each for its own reason.
TEST_F(CtlRunTest, AFailureLineNamesTheStepWhatWasExpectedAndWhatCame) {
    EXPECT_EQ(run("test wrong\n  write 0x81\n  read => 0x18\n"), 1);
    std::vector<std::string> follow;
    for (const auto& line : last_.out) {
        // The controller name padded by two spaces on each side picks out the follow simulator's
        // line only.
        if (line.find("  follow  ") != std::string::npos) {
            follow.push_back(line);
        }
    }
    ASSERT_EQ(follow.size(), 1U);
    EXPECT_TRUE(follow[0].starts_with("FAIL ")) << follow[0];
    EXPECT_NE(follow[0].find("loop.check: wrong: at " + dir_.file("loop.check") +
                             ":3: read => 0x18: expected 0x18, got 0x81 (last bytes received: "),
              std::string::npos)
        << follow[0];
    EXPECT_EQ(last_.out.back(), "3 tests on 3 controllers: 0 passed, 3 failed");
}

// Uses a simulator of its own, outside the targets file, that floods 65536 bytes. Within 0.3 s
// more text arrives than the 4096 bytes a regex is matched against, and the step must fail with a
// message giving the byte count, exit 1, not end the program.
TEST_F(CtlRunTest, AFloodOfTextFailsARegexStepInsteadOfTheProgram) {
    SimProcess flood;
    ASSERT_TRUE(flood.start({"--flood", "65536", "--quiet"})) << flood.error();
    TempDir::write(dir_.file("flood.check"),
                   "test flood\n  listen --seconds 0.3 => /(.|\\n)*c$/\n");
    const auto ran = runCtl(
        {"run", dir_.file("flood.check"), "--target", "127.0.0.1:" + std::to_string(flood.port())});
    EXPECT_EQ(ran.exit, 1);
    ASSERT_FALSE(ran.out.empty());
    EXPECT_NE(ran.out[0].find(" bytes, is longer than the 4096 a /REGEX/ is matched against"),
              std::string::npos)
        << ran.out[0].substr(0, 300);
}

TEST_F(CtlRunTest, ASignalEndsEveryControllerAtOnceReportsWhatRanAndEndsTheRunByIt) {
    TempDir::write(dir_.file("listen.check"),
                   "test listens until stopped\n  listen\ntest never runs\n  read\n");
    testsupport::ChildProcess ctl;
    ASSERT_TRUE(ctl.start(ctltest::ctlPath(),
                          {"run", dir_.file("listen.check"), "--targets", dir_.file("targets"),
                           "--junit", dir_.file("report.xml")},
                          testsupport::ChildProcess::Input::Closed));
    // Waits until every simulator has accepted a connection, so each controller's first test is
    // inside its endless listen when the signal arrives.
    for (auto& [name, sim] : sims_) {
        ASSERT_TRUE(sim.waitForLine("connection accepted")) << name;
    }
    ASSERT_EQ(::kill(ctl.pid(), SIGINT), 0);
    // 128 plus the signal number, 130 for SIGINT, is the status expected when the run ends by the
    // signal.
    EXPECT_EQ(ctl.waitExit(std::chrono::seconds(10)), 128 + SIGINT);
    const auto report = readReport(dir_.file("report.xml"));
    ASSERT_TRUE(report);
    const auto suites = report->all("testsuite");
    EXPECT_EQ(suites.size(), 3U);
    for (const Element* suite : suites) {
        // The test the signal stopped could not finish: an error; the next never ran.
        const auto cases = suite->all("testcase");
        ASSERT_EQ(cases.size(), 2U) << suite->at("name");
        const auto error = cases.front()->all("error");
        ASSERT_EQ(error.size(), 1U);
        EXPECT_EQ(error.front()->at("message"), "stopped by SIGINT");
        const auto skipped = cases.back()->all("skipped");
        ASSERT_EQ(skipped.size(), 1U);
        EXPECT_EQ(skipped.front()->at("message"), "not run: interrupted by SIGINT");
        EXPECT_EQ(suite->at("errors"), "1");
        EXPECT_EQ(suite->at("skipped"), "1");
    }
}

// A test's name and an expectation in UTF-8, and a control byte in a name: each shown once, by
// the one rule, in the plain line, in TAP and in the JUnit report.
TEST_F(CtlRunTest, TextReachesEveryReportShownOnce) {
    // The literal is split after the UTF-8 bytes so that the hex escape stops there and the 'f'
    // after it is not read as another hex digit. The name holds a two-byte UTF-8 letter and an ESC
    // byte (0x1B).
    const std::string checks =
        "test Pr\xC3\xBC"
        "fung \x1B[2J\n  ayt => caf\xC3\xA9\n";
    // In the plain line and in JUnit, the ESC byte is expected as its Unicode control picture
    // U+241B, while valid UTF-8 passes through unchanged.
    const std::string name =
        "Pr\xC3\xBC"
        "fung \u241B[2J";
    ASSERT_EQ(run(checks), 1);
    std::vector<std::string> follow;
    for (const auto& line : last_.out) {
        if (line.find("  follow  ") != std::string::npos) {
            follow.push_back(line);
        }
    }
    ASSERT_EQ(follow.size(), 1U);
    EXPECT_NE(follow[0].find(name + ": at "), std::string::npos) << follow[0];
    EXPECT_NE(follow[0].find("expected caf\xC3\xA9, got QM47 simulator here"), std::string::npos)
        << follow[0];

    const auto report = readReport(dir_.file("report.xml"));
    ASSERT_TRUE(report);
    bool seen = false;
    for (const Element* suite : report->all("testsuite")) {
        for (const Element* test : suite->all("testcase")) {
            EXPECT_EQ(test->at("name"), name);
            for (const Element* failure : test->all("failure")) {
                // Position 0 means the message begins with the expectation exactly as written.
                if (failure->at("message").find("expected caf\xC3\xA9, got ") == 0) {
                    seen = true;
                }
            }
        }
    }
    EXPECT_TRUE(seen) << "no failure message with the expectation as it was written";

    // A second run with --tap; it rewrites report.xml and last_.
    ASSERT_EQ(run(checks, {"--tap"}), 1);
    const auto tap = std::find_if(last_.out.begin(), last_.out.end(), [](const std::string& l) {
        return l.starts_with("not ok") && l.find("follow") != std::string::npos;
    });
    ASSERT_NE(tap, last_.out.end());
    // TAP readers decode the whole stream: the name too is ASCII, each other byte its hex once.
    EXPECT_TRUE(tap->ends_with("Pr<C3><BC>fung <1B>[2J")) << *tap;
    const auto message = std::find_if(
        tap, last_.out.end(), [](const std::string& l) { return l.starts_with("  message: "); });
    ASSERT_NE(message, last_.out.end());
    // TAP readers decode the YAML block: it is ASCII, each other byte once as its hex.
    EXPECT_NE(message->find("expected caf<C3><A9>, got QM47 simulator here"), std::string::npos)
        << *message;
}

TEST_F(CtlRunTest, TapNumbersEveryTestPointInOrder) {
    // The plan "1..3" is one test in kLoopBack times three controllers.
    EXPECT_EQ(run(std::string(kLoopBack), {"--tap"}), 1);
    ASSERT_GE(last_.out.size(), 2U);
    EXPECT_EQ(last_.out[0], "TAP version 13");
    EXPECT_EQ(last_.out[1], "1..3");
    std::vector<std::string> points;
    for (const auto& line : last_.out) {
        if (line.starts_with("ok ") || line.starts_with("not ok ")) {
            points.push_back(line);
        }
    }
    ASSERT_EQ(points.size(), 3U);
    std::size_t passed = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Each point i carries its number as " i - ", so points 1, 2 and 3 appear in that order.
        const std::string number = " " + std::to_string(i + 1) + " - ";
        EXPECT_NE(points[i].find(number), std::string::npos) << points[i];
        passed += points[i].starts_with("ok ") ? 1 : 0;
        // Only the follow simulator loops outputs back, so it must own the single passing point.
        if (points[i].starts_with("ok ")) {
            EXPECT_NE(points[i].find("- follow "), std::string::npos) << points[i];
        }
    }
    EXPECT_EQ(passed, 1U);
}

// Each case must exit with 2, print exactly one stderr line starting with the given message, print
// nothing on stdout, and leave every simulator without a connection.
TEST_F(CtlRunTest, ABrokenFileOrCommandLineRunsNothing) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"run", "FILE", "--targets", "TARGETS"}, "FILE:6:29: bad --within 'soon': "},
        {{"run", "FILE"},
         "qm47ctl: run needs a controller: --target ADDRESS:PORT or --targets FILE"},
        {{"run", "--target", "127.0.0.1:1"}, "qm47ctl: run needs a check FILE"},
        {{"run", "FILE", "--target", "127.0.0.1"}, "qm47ctl: bad address '127.0.0.1': "},
        {{"run", "FILE", "--targets", "TARGETS", "--jobs", "0"}, "qm47ctl: bad --jobs '0': "},
        {{"run", "GOOD", "--targets", "TARGETS", "--junit", "/nonexistent/r.xml"},
         "qm47ctl: /nonexistent/r.xml: cannot write it: No such file or directory"},
        {{"run", "FILE", "--target", "127.0.0.1:1", "--target", "127.0.0.1:1"},
         "qm47ctl: controller '127.0.0.1:1' named twice; "},
    };
    // The loop-back check, but for one word.
    std::string broken(kLoopBack);
    broken.replace(broken.find("--within 2s"), 11, "--within soon");
    // Its first tests are well-formed: a file is read whole before anything runs.
    TempDir::write(dir_.file("broken.check"), "test fine\n  write 1\n" + broken);
    TempDir::write(dir_.file("good.check"), std::string(kLoopBack));
    // Copied by value so the placeholders can be replaced for each case without touching the
    // table.
    for (auto [args, message] : cases) {
        for (auto& arg : args) {
            arg = arg == "FILE"      ? dir_.file("broken.check")
                  : arg == "GOOD"    ? dir_.file("good.check")
                  : arg == "TARGETS" ? dir_.file("targets")
                                     : arg;
        }
        // A message starting with FILE expects the program name followed by the broken file's full
        // path.
        if (message.starts_with("FILE")) {
            message.replace(0, 4, "qm47ctl: " + dir_.file("broken.check"));
        }
        SCOPED_TRACE(message);
        const auto ran = runCtl(args);
        EXPECT_EQ(ran.exit, 2);
        ASSERT_EQ(ran.err.size(), 1U);
        EXPECT_TRUE(ran.err[0].starts_with(message)) << ran.err[0];
        EXPECT_TRUE(ran.out.empty());
    }
    // Any accepted connection would mean something ran despite the error.
    for (auto& [name, sim] : sims_) {
        EXPECT_EQ(sim.count("connection accepted"), 0U) << name << " was sent something";
    }
}

}  // namespace
