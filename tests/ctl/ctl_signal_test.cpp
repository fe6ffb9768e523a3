// SIGINT, SIGTERM and SIGHUP end any wait at once, close the connection in order, and then end
// qm47ctl by the same signal, so that a shell loop or a `set -e` script stops too.
#include <gtest/gtest.h>

#include <csignal>

#include "ctl_fixture.h"

namespace {

using namespace std::chrono_literals;
using ctltest::CtlSimTest;

struct SignalCase {
    const char* name;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> simArgs;
    std::vector<std::string> ctlArgs;
    std::string simLogBeforeSignal;  // the signal goes once the simulator logged this
    std::string outBeforeSignal;     // and qm47ctl printed this (when given)
    int signal;
    int exit;
};

class CtlSignalTest : public CtlSimTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CtlSignalTest, EndsTheRunAndClosesInOrder) {
    const SignalCase& c = GetParam();
    startSim(c.simArgs);
    std::vector<std::string> args{address()};
    args.insert(args.end(), c.ctlArgs.begin(), c.ctlArgs.end());
    testsupport::ChildProcess ctl;
    ASSERT_TRUE(ctl.start(ctltest::ctlPath(), args, testsupport::ChildProcess::Input::Closed));
    ASSERT_TRUE(sim.waitForLine(c.simLogBeforeSignal));
    if (!c.outBeforeSignal.empty()) {
        ASSERT_TRUE(ctl.waitForOutputLine(
            [&c](std::string_view line) { return line == c.outBeforeSignal; }, 0, 10s));
    }

    ASSERT_EQ(::kill(ctl.pid(), c.signal), 0);
    EXPECT_EQ(ctl.waitExit(10s), c.exit);
    // "(peer closed)" when the simulator still had bytes to write when it saw our end.
    EXPECT_TRUE(sim.waitForLine("connection closed", 5s)) << "not an orderly close";
    EXPECT_EQ(sim.count("reset"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlSignalTest,
    ::testing::ValuesIn(std::vector<SignalCase>{
        {"sigterm_ends_watch",
         {},
         {"watch", "--interval", "50"},
         "tx FF FA 2C 96",
         "",
         SIGTERM,
         128 + SIGTERM},
        {"sigint_ends_watch", {}, {"watch"}, "tx FF FA 2C 96", "", SIGINT, 128 + SIGINT},
        {"sighup_ends_watch", {}, {"watch"}, "tx FF FA 2C 96", "", SIGHUP, 128 + SIGHUP},
        {"sigterm_ends_listen",
         {"--text-every", "50"},
         {"listen"},
         "tx 51 4D 34 37",
         "QM47 text line 1",
         SIGTERM,
         128 + SIGTERM},
        {"sigint_stops_a_read_that_waits_for_a_silent_controller",
         {"--silent-after", "0"},
         {"--timeout", "60000", "read"},
         "rx FF FA 2C 32",
         "",
         SIGINT,
         128 + SIGINT},
        {"sigterm_stops_a_pattern_run",
         {},
         {"pattern"},
         "rx FF FA 2C 33",
         "",
         SIGTERM,
         128 + SIGTERM},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
