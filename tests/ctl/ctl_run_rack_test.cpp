// qm47ctl run as a CI server runs it, against a rack of simulated controllers in one process on
// 127.0.0.1 (a healthy one, a silent one, one that floods) and two that cannot be tried (a
// closed port, and a listener whose queue is full, so a connect times out). Every JUnit report
// is checked against tests/ctl/junit.xsd and every TAP stream is read by prove.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "tests/ctl/ctl_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using ctltest::runCtl;
using testsupport::SimProcess;
using testsupport::TempDir;

int countOf(const std::string& text, const std::string& needle) {
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// A socket on 127.0.0.1 that listens but never accepts, its queue filled: a connect to it waits
// until its own time-out, as one to a controller that is not there.
class FullListener {
  public:
    FullListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), size);
        }
    }
    ~FullListener() {
        for (const int filler : fillers_) {
            ::close(filler);
        }
        ::close(listener_);
    }
    std::uint16_t port() const { return port_; }

  private:
    int listener_ = -1;
    int fillers_[3] = {-1, -1, -1};
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool validJunit(const std::string& path) {
    const std::string command = "xmllint --noout --schema '" + std::string(QM47_SOURCE_DIR) +
                                "/tests/ctl/junit.xsd' '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// prove's verdict on a TAP stream, and anything it warned about on standard error. Verbose,
// so that it reads each failure's YAML block as well.
struct Proved {
    std::string out;
    std::string warnings;
};
Proved prove(const TempDir& dir, const std::vector<std::string>& tap) {
    std::string text;
    for (const auto& line : tap) {
        text += line + "\n";
    }
    TempDir::write(dir.file("run.tap"), text);
    const std::string command =
        "cd '" + dir.path() + "' && prove -v --exec cat run.tap >prove.out 2>prove.err";
    std::system(command.c_str());
    // A bail-out is said on standard error too: that is the verdict, not a warning.
    const std::string err =
        std::regex_replace(TempDir::read(dir.file("prove.err")),
                           std::regex("FAILED--Further testing stopped: .*\n"), "");
    return {TempDir::read(dir.file("prove.out")), err};
}

class CtlRunRackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rack_.start({"--controllers", "3", "--targets-out", dir_.file("rack.targets"),
                                 "--quiet", "--only", "1", "--follow-outputs", "--only", "2",
                                 "--silent-after", "0", "--only", "3", "--flood", "100000000"}))
            << rack_.error();
        ASSERT_FALSE(TempDir::read(dir_.file("rack.targets")).empty());
        targets_ = TempDir::read(dir_.file("rack.targets"));
    }

    // Address of rack controller c1..c3.
    std::string address(int controller) const {
        std::regex line("(\\S+) c" + std::to_string(controller) + "\\b");
        std::smatch match;
        return std::regex_search(targets_, match, line) ? match[1].str() : "";
    }

    ctltest::CtlRun run(const std::string& checks, std::vector<std::string> args) {
        TempDir::write(dir_.file("a.check"), checks);
        for (auto& arg : args) {
            arg = arg == "CHECK"    ? dir_.file("a.check")
                  : arg == "REPORT" ? dir_.file("r.xml")
                                    : arg;
        }
        std::vector<std::string> line = {"run", "--timeout", "300ms"};
        line.insert(line.end(), args.begin(), args.end());
        return runCtl(line);
    }
    std::string report() const { return TempDir::read(dir_.file("r.xml")); }

    TempDir dir_;
    SimProcess rack_;
    std::string targets_;
};

constexpr const char* kThree = "test one\n  read\ntest two\n  read\ntest three\n  read\n";

TEST_F(CtlRunRackTest, AControllerThatCannotBeTriedErrsEveryTestAtOnce) {
    FullListener full;
    struct Case {
        std::string name;
        std::string target;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"refused", "127.0.0.1:" + std::to_string(closedPort()), "refused"},
        {"unreachable", "127.0.0.1:" + std::to_string(full.port()), "300 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ran = run(kThree, {"CHECK", "--target", c.target, "--junit", "REPORT"});
        EXPECT_EQ(ran.exit, 1);
        // One connect is tried, not one per test.
        EXPECT_LT(ran.took, std::chrono::milliseconds(1500));
        const std::string xml = report();
        EXPECT_EQ(countOf(xml, "<error "), 3) << xml;
        EXPECT_EQ(countOf(xml, "<failure "), 0);
        EXPECT_EQ(countOf(xml, "(not tried again)"), 2);
        EXPECT_NE(xml.find(c.cause), std::string::npos) << xml;
        EXPECT_TRUE(validJunit(dir_.file("r.xml")));
        ASSERT_FALSE(ran.out.empty());
        EXPECT_EQ(ran.out.back(), "3 tests on 1 controller: 0 passed, 0 failed, 3 erred");
    }
}

TEST_F(CtlRunRackTest, TheRunsDeadlineErrsTheTestsItCuts) {
    // The silent controller fails the first read after the 300 ms time-out; the deadline cuts
    // the second and leaves the third untried.
    const auto ran =
        run(kThree, {"CHECK", "--target", address(2), "--deadline", "500ms", "--junit", "REPORT"});
    EXPECT_EQ(ran.exit, 1);
    EXPECT_LT(ran.took, std::chrono::milliseconds(1500));
    const std::string xml = report();
    EXPECT_EQ(countOf(xml, "<failure "), 1) << xml;
    EXPECT_EQ(countOf(xml, "<error message=\"the run&apos;s deadline of 500 ms passed\""), 2)
        << xml;
    // The one it cut was tried in part; the last never was.
    EXPECT_EQ(countOf(xml, "type=\"run deadline\""), 1) << xml;
    EXPECT_EQ(countOf(xml, "type=\"not tried\""), 1) << xml;
    EXPECT_TRUE(validJunit(dir_.file("r.xml")));
}

TEST_F(CtlRunRackTest, AFloodingControllerLeavesASmallReport) {
    const auto ran =
        run("test flood\n  listen --seconds 1 => quiet\n",
            {"CHECK", "--target", address(3), "--junit", "REPORT", "--trace-limit", "16KiB"});
    EXPECT_EQ(ran.exit, 1);
    const std::string xml = report();
    EXPECT_LT(xml.size(), 100'000U);
    EXPECT_NE(xml.find("trace cut: "), std::string::npos);
    EXPECT_EQ(countOf(xml, "<failure "), 1);
    EXPECT_TRUE(validJunit(dir_.file("r.xml")));
}

TEST_F(CtlRunRackTest, SelectionAndShards) {
    TempDir::write(dir_.file("b.check"), "test alpha\n  read\ntest beta\n  read\n");
    auto list = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"CHECK", dir_.file("b.check"), "--targets",
                                         dir_.file("rack.targets"), "--list"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto ran = run(kThree, args);
        EXPECT_EQ(ran.exit, 0);
        return ran.out;
    };
    const auto whole = list({});
    EXPECT_EQ(whole.size(), 15U);  // 3 controllers x 5 tests
    EXPECT_EQ(whole.front(), "c1  " + dir_.file("a.check") + ": one");
    std::multiset<std::string> joined;
    for (const char* shard : {"1/4", "2/4", "3/4", "4/4"}) {
        const auto part = list({"--shard", shard});
        joined.insert(part.begin(), part.end());
    }
    EXPECT_EQ(joined, std::multiset<std::string>(whole.begin(), whole.end()));
    const auto filtered = list({"--filter", "b\\.check: b"});
    EXPECT_EQ(filtered.size(), 3U);
    for (const auto& line : filtered) {
        EXPECT_TRUE(line.ends_with("b.check: beta")) << line;
    }

    // A shard with nothing in it: exit 0 with an empty, valid report.
    const auto empty = run(
        kThree, {"CHECK", "--target", address(1), "--shard", "2/2", "--tap", "--junit", "REPORT"});
    EXPECT_EQ(empty.exit, 0);
    ASSERT_FALSE(empty.out.empty());
    // The summary counts the controllers the shard has tests for, not every one given.
    EXPECT_EQ(empty.out.back(), "# 0 tests on 0 controllers: 0 passed, 0 failed");
    EXPECT_TRUE(validJunit(dir_.file("r.xml")));
    EXPECT_NE(report().find("tests=\"0\""), std::string::npos);
    const auto proved = prove(dir_, empty.out);
    EXPECT_NE(proved.out.find("skipped"), std::string::npos) << proved.out;
    EXPECT_EQ(proved.warnings, "");
}

TEST_F(CtlRunRackTest, FailFastVarsAndStandardInput) {
    // --fail-fast: the first failure ends the run, the rest are skipped in both reports.
    const auto fast =
        run("test fails\n  read => 0x01\n" + std::string(kThree),
            {"CHECK", "--target", address(1), "--fail-fast", "--tap", "--junit", "REPORT"});
    EXPECT_EQ(fast.exit, 1);
    EXPECT_EQ(countOf(report(), "<skipped message=\"not run: --fail-fast after a failure\"/>"), 3);
    EXPECT_TRUE(validJunit(dir_.file("r.xml")));
    const auto proved = prove(dir_, fast.out);
    EXPECT_NE(proved.out.find("Failed 1/4"), std::string::npos) << proved.out;
    EXPECT_EQ(proved.warnings, "");

    // --var comes before the environment, and the failure line shows the step expanded.
    const auto vars = run("test v\n  write ${MASK}\n  read => ${MASK}\n",
                          {"CHECK", "--target", address(1), "--var", "MASK=0x0A"});
    EXPECT_EQ(vars.exit, 0) << vars.out.front();
    const auto wrong =
        run("test v\n  read => ${MASK}\n", {"CHECK", "--target", address(2), "--var", "MASK=0x0A"});
    ASSERT_FALSE(wrong.out.empty());
    EXPECT_NE(wrong.out.front().find("a.check:2: read => 0x0A: "), std::string::npos)
        << wrong.out.front();

    // run - reads the check file from standard input.
    testsupport::ChildProcess ctl;
    ASSERT_TRUE(ctl.start(ctltest::ctlPath(), {"run", "-", "--target", address(1)}));
    ctl.writeInput("test from a pipe\n  read\n");
    ctl.closeInput();
    EXPECT_EQ(ctl.waitExit(std::chrono::seconds(10)), 0);
    const auto out = ctl.outputLines();
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(out.front().ends_with(address(1) + "  -: from a pipe")) << out.front();
}

TEST_F(CtlRunRackTest, AFileThatCannotRunStillLeavesReports) {
    const std::string deep = std::string(40, '(') + "a" + std::string(40, ')');
    const std::string huge = std::string(20000, '(') + "a" + std::string(20000, ')');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"test same\n  read\ntest same\n  read\n",
         "a.check:3:6: test 'same' is named twice (first on line 1)"},
        {"test deep\n  read => /" + deep + "/\n",
         "a.check:2:11: bad regex: groups nested deeper than 32"},
        {"test huge\n  read => /" + huge + "/\n",
         "a.check:2:11: bad regex: longer than 4096 characters"},
    };
    for (const auto& [checks, error] : cases) {
        SCOPED_TRACE(error);
        const auto ran =
            run(checks, {"CHECK", "--target", address(1), "--tap", "--junit", "REPORT"});
        EXPECT_EQ(ran.exit, 2);
        ASSERT_EQ(ran.err.size(), 1U);
        EXPECT_TRUE(ran.err[0].ends_with(error)) << ran.err[0];
        ASSERT_EQ(ran.out.size(), 2U);
        EXPECT_TRUE(ran.out[1].starts_with("Bail out! ")) << ran.out[1];
        EXPECT_TRUE(validJunit(dir_.file("r.xml")));
        EXPECT_EQ(countOf(report(), "<error "), 1);
    }
    EXPECT_EQ(rack_.count("connection accepted"), 0U);
}

TEST_F(CtlRunRackTest, SigintLeavesHonestReportsAndEndsTheRunByTheSignal) {
    TempDir::write(dir_.file("a.check"),
                   "test listens until stopped\n  listen\ntest never runs\n  read\n");
    testsupport::ChildProcess ctl;
    ASSERT_TRUE(ctl.start(ctltest::ctlPath(),
                          {"run", dir_.file("a.check"), "--targets", dir_.file("rack.targets"),
                           "--tap", "--junit", dir_.file("r.xml")},
                          testsupport::ChildProcess::Input::Closed));
    ASSERT_TRUE(rack_.waitForCount("connection accepted", 3));
    ASSERT_EQ(::kill(ctl.pid(), SIGINT), 0);
    EXPECT_EQ(ctl.waitExit(std::chrono::seconds(10)), 128 + SIGINT);
    const auto out = ctl.outputLines();
    ASSERT_GE(out.size(), 3U);
    EXPECT_EQ(out[1], "1..6");
    EXPECT_NE(std::find(out.begin(), out.end(), "Bail out! interrupted by SIGINT"), out.end());
    EXPECT_EQ(out.back(),
              "# 6 tests on 3 controllers: 0 passed, 0 failed, 3 erred, 3 not run; interrupted by "
              "SIGINT");
    // The tests cut off keep their points, so the plan holds and only the bail-out is news.
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& line) {
                                return line.ends_with(" # SKIP not run: interrupted by SIGINT");
                            }),
              3);
    const auto proved = prove(dir_, out);
    EXPECT_NE(proved.out.find("Bailout called"), std::string::npos) << proved.out;
    EXPECT_EQ(proved.out.find("Bad plan"), std::string::npos) << proved.out;
    EXPECT_EQ(proved.warnings, "");
    EXPECT_TRUE(validJunit(dir_.file("r.xml")));
    EXPECT_EQ(countOf(report(), "<skipped message=\"not run: interrupted by SIGINT\"/>"), 3);
    // The tests the signal cut short had begun: interrupted, not untried.
    EXPECT_EQ(countOf(report(), "type=\"interrupted\""), 3) << report();
}

TEST_F(CtlRunRackTest, AReaderThatGoesAwayEndsTheRunSoon) {
    std::string checks;
    for (int i = 0; i < 10; ++i) {
        checks += "test slow " + std::to_string(i) + "\n  pause 300ms\n";
    }
    TempDir::write(dir_.file("a.check"), checks);
    // 3 s to the end; the reader goes after the first line.
    const std::string command = "'" + ctltest::ctlPath() + "' run '" + dir_.file("a.check") +
                                "' --targets '" + dir_.file("rack.targets") +
                                "' | head -1; echo \"${PIPESTATUS[0]}\"";
    const auto ran = ctltest::runProgram("/bin/bash", {"-c", command});
    ASSERT_EQ(ran.out.size(), 2U);
    EXPECT_EQ(ran.out[1], std::to_string(128 + SIGPIPE)) << "ends quietly by SIGPIPE";
    EXPECT_LT(ran.took, std::chrono::milliseconds(2000));
}

TEST_F(CtlRunRackTest, RunningOutOfDescriptorsIsAnErrorNotACrash) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own memory probes need a descriptor; with none left they report a
    // member call on a sound object as a fault of ours.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
    SimProcess big;
    ASSERT_TRUE(big.start({"--controllers", "40", "--quiet", "--follow-outputs", "--targets-out",
                           dir_.file("big.targets")}))
        << big.error();
    // Each test holds its connection a while, so the controllers' connections overlap.
    TempDir::write(dir_.file("a.check"),
                   "test one\n  pause 500ms\n  read\ntest two\n  read\ntest three\n  read\n");
    const std::string command = "ulimit -n 24 && exec '" + ctltest::ctlPath() + "' run '" +
                                dir_.file("a.check") + "' --targets '" + dir_.file("big.targets") +
                                "' --jobs 200 --junit '" + dir_.file("r.xml") + "'";
    const auto ran = ctltest::runProgram("/bin/bash", {"-c", command}, std::chrono::seconds(60));
    EXPECT_EQ(ran.exit, 1);
    ASSERT_FALSE(ran.out.empty());
    EXPECT_TRUE(ran.out.back().starts_with("120 tests on 40 controllers: ")) << ran.out.back();
    const std::string xml = report();
    EXPECT_GT(countOf(xml, "<error "), 0);
    EXPECT_EQ(countOf(xml, "<failure "), 0) << xml.substr(0, 2000);
    EXPECT_TRUE(validJunit(dir_.file("r.xml")));
}

}  // namespace
