// The simulator's command line, run as the program itself.
#include <gtest/gtest.h>

#include <chrono>

#include "sim_fixture.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::SimProcess;

// Ends every line with a newline, so one find() can search all the lines at once.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// --help must exit with 0, and its standard output must name every option plus a few
// script-command examples. Its standard error must stay empty.
TEST(SimCommandLine, HelpListsEveryOptionAndSucceeds) {
    ChildProcess sim;
    ASSERT_TRUE(sim.start(SimProcess::programPath(), {"--help"}));
    EXPECT_EQ(sim.waitExit(10s), 0);
    const std::string help = joined(sim.outputLines());
    for (const char* option :
         {"--host",        "--port",        "--inputs",       "--follow-outputs",
          "--close-after", "--reset-after", "--silent-after", "--split-writes",
          "--nop-every",   "--flood",       "--text-every",   "--cut-last",
          "--bare-nop",    "--max-queue",   "--quiet",        "--version",
          "inputs MASK",   "outputs?",      "--controllers",  "--targets-out",
          "--only",        "--latency",     "--jitter",       "--script",
          "--replay",      "--speed",       "toggle BIT",     "every 500ms toggle 3"}) {
        // The streamed option names the missing entry when the check fails.
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_TRUE(sim.errorLines().empty());
}

struct BadCase {
    const char* name;
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    const char* complaint;
};

class SimBadCommandLineTest : public ::testing::TestWithParam<BadCase> {};

// Every bad command line must exit with 2 and print a message to standard error that contains the
// case's complaint.
TEST_P(SimBadCommandLineTest, ExitsWithTwoAndSaysWhy) {
    const BadCase& c = GetParam();
    ChildProcess sim;
    ASSERT_TRUE(sim.start(SimProcess::programPath(), c.args));
    // Code 2 is for a bad command line, kept apart from code 1, which the port-in-use test expects
    // when listening fails.
    EXPECT_EQ(sim.waitExit(10s), 2);
    EXPECT_NE(joined(sim.errorLines()).find(c.complaint), std::string::npos)
        << joined(sim.errorLines());
    EXPECT_TRUE(sim.outputLines().empty()) << "it must not start listening";
}

// The complaints are matched as substrings, and some are deliberately partial, such as "for
// --nop-every". In "--only 3-5" with four controllers, the complaint names 5, the first number out
// of range. A per-controller combination check names the controller, as "(controller c3)" shows.
INSTANTIATE_TEST_SUITE_P(
    SimCommandLine, SimBadCommandLineTest,
    ::testing::ValuesIn(std::vector<BadCase>{
        {"unknown_option", {"--bogus"}, "unknown option '--bogus'"},
        {"missing_value", {"--inputs"}, "--inputs needs a value"},
        {"mask_beyond_a_byte", {"--inputs", "0x100"}, "bad value '0x100' for --inputs"},
        {"port_beyond_range", {"--port", "65536"}, "bad value '65536' for --port"},
        {"trailing_garbage", {"--close-after", "3x"}, "bad value '3x' for --close-after"},
        {"negative_count", {"--flood", "-1"}, "bad value '-1' for --flood"},
        {"host_not_a_strict_quad", {"--host", "0127.0.0.1"}, "bad value '0127.0.0.1' for --host"},
        {"keep_alive_every_zero_seconds", {"--nop-every", "0"}, "for --nop-every"},
        {"flag_with_a_value", {"--split-writes=1"}, "takes no value"},
        {"cut_without_an_end", {"--cut-last", "3"}, "--cut-last needs --close-after"},
        {"no_controllers", {"--controllers", "0"}, "bad value '0' for --controllers"},
        {"more_controllers_than_served", {"--controllers", "10001"}, "for --controllers"},
        {"rack_option_for_one_controller",
         {"--controllers", "4", "--only", "2", "--port", "5000"},
         "--port is the whole rack's: give it before --only"},
        {"only_beyond_the_rack",
         {"--controllers", "4", "--only", "3-5", "--flood", "10"},
         "--only 5: there are only 4 controllers"},
        {"only_range_backwards",
         {"--controllers", "4", "--only", "3-2"},
         "bad value '3-2' for --only"},
        // A combination is checked for every controller, with the overrides each one gets.
        {"cut_without_an_end_on_one",
         {"--controllers", "4", "--only", "3", "--cut-last", "2"},
         "--cut-last needs --close-after or --reset-after (controller c3)"},
        {"ports_past_the_last", {"--controllers", "3", "--port", "65534"}, "run past 65535"},
        {"latency_not_a_duration", {"--latency", "soon"}, "bad value 'soon' for --latency"},
        {"jitter_without_latency", {"--jitter", "10ms"}, "--jitter needs --latency"},
        {"speed_zero", {"--replay", "x.cap", "--speed", "0"}, "bad value '0' for --speed"},
        {"script_missing",
         {"--script", "/nonexistent/flap.txt"},
         "/nonexistent/flap.txt: No such file or directory"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A second simulator asked for the port the first already listens on must exit with 1 and report
// that it cannot listen.
TEST(SimCommandLine, PortInUseIsReportedAndFails) {
    SimProcess first;
    ASSERT_TRUE(first.start()) << first.error();
    ChildProcess second;
    // Passing the first simulator's port forces the clash.
    ASSERT_TRUE(second.start(SimProcess::programPath(), {"--port", std::to_string(first.port())}));
    EXPECT_EQ(second.waitExit(10s), 1);
    EXPECT_NE(joined(second.errorLines()).find("cannot listen on 127.0.0.1:"), std::string::npos)
        << joined(second.errorLines());
}

}  // namespace
