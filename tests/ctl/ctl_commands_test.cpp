// Every command against the simulator: the frames it logs, what qm47ctl prints and its exit
// status, also when the simulator plays a network fault.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "ctl/command_line.h"
#include "ctl/printer.h"
#include "ctl/session.h"
#include "protocol/frames.h"
#include "toolkit/posix/signal_pipe.h"

#include "ctl_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_listener.h"

namespace {

using namespace std::chrono_literals;
using ctltest::CtlSimTest;
using ctltest::runCtl;

// A UTC timestamp with milliseconds as qm47ctl prints it, used inside the out and err regexes.
const std::string kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";

// One command line against the simulator and what it must yield. Each field has a default, so a
// case names only what it checks; an empty out means no standard output at all.
struct CommandCase {
    const char* name = "";
    friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> simArgs{};
    std::vector<std::string> ctlArgs{};  // after ADDRESS:PORT
    std::vector<std::string> frames{};   // simulator log lines, in this order
    std::vector<std::string> out{};      // standard output, one regex a line
    std::string err{};                   // standard error's first line, a regex ("": none)
    int exit = 0;
    bool moreOut = false;  // lines after `out` may follow (a listen's timing)
    std::chrono::milliseconds atLeast{0};
    bool simCloses = false;  // the simulator ends the connection, not qm47ctl
};

// The simulator's log line for a write-outputs frame. The mask's two hex digits appear both in the
// frame and in the decoded name, so writeFrame("89") gives rx FF FA 2C 33 89 FF F0 write-outputs
// 0x89.
std::string writeFrame(const char* mask) {
    return std::string("rx FF FA 2C 33 ") + mask + " FF F0 write-outputs 0x" + mask;
}

// The window's run from all outputs off.
std::vector<std::string> patternFrames() {
    std::vector<std::string> frames;
    for (const char* mask :
         {"01", "01", "00", "02", "02", "00", "04", "04", "00", "08", "08", "00",
          "10", "10", "00", "20", "20", "00", "40", "40", "00", "80", "80", "00"}) {
        frames.push_back(writeFrame(mask));
    }
    return frames;
}

// The read-inputs request as the simulator logs it, framed as a Telnet subnegotiation (FF FA ...
// FF F0); the ayt below is the two bytes FF F6.
const std::string kReadFrame = "rx FF FA 2C 32 00 FF F0 read-inputs";
const std::string kAytFrame = "rx FF F6 ayt";

// The simulator fixture, parameterised by one CommandCase per instance.
class CtlCommandTest : public CtlSimTest, public ::testing::WithParamInterface<CommandCase> {};

// Starts the simulator with the case's options and runs qm47ctl on its address with the case's
// commands. It then checks the exit status, the logged frames, the output lines, the first error
// line, the minimum running time, and that a single connection carried everything.
TEST_P(CtlCommandTest, SendsTheFramesAndPrintsTheAnswer) {
    const CommandCase& c = GetParam();
    startSim(c.simArgs);
    std::vector<std::string> args{address()};
    args.insert(args.end(), c.ctlArgs.begin(), c.ctlArgs.end());
    const auto run = runCtl(args);

    EXPECT_EQ(run.exit, c.exit);
    // The result is compared with nullopt, so any value missingInOrder returns within its 5 s wait
    // fails the case.
    EXPECT_EQ(sim.missingInOrder(c.frames, 5s), std::nullopt);
    if (c.moreOut) {
        // With moreOut, a listen may print as many lines as its timing gives, so only a lower
        // bound on the count is checked.
        ASSERT_GE(run.out.size(), c.out.size());
    } else {
        EXPECT_EQ(run.out.size(), c.out.size());
    }
    // Only the lines both sides have are matched; a count mismatch has already failed above.
    for (std::size_t i = 0; i < std::min(run.out.size(), c.out.size()); ++i) {
        EXPECT_TRUE(std::regex_match(run.out[i], std::regex(c.out[i])))
            << "line " << i << ": " << run.out[i] << "\n  expected: " << c.out[i];
    }
    if (c.err.empty()) {
        // The message is built only on failure, which happens only when err has a line, so front()
        // has something to return.
        EXPECT_TRUE(run.err.empty()) << run.err.front();
    } else {
        ASSERT_FALSE(run.err.empty());
        EXPECT_TRUE(std::regex_match(run.err.front(), std::regex(c.err))) << run.err.front();
    }
    // took is only a lower bound, for cases that must sit through an interval or a timeout.
    EXPECT_GE(run.took, c.atLeast);
    // One connection for all the commands; a run that went well closes it in order.
    EXPECT_EQ(sim.count("connection accepted"), 1u);
    // A failed run, or a connection the simulator ended, has no orderly close by qm47ctl to look
    // for.
    if (c.exit == 0 && !c.simCloses) {
        // "(peer closed)" when the simulator still had bytes to write when it saw our end.
        EXPECT_TRUE(sim.waitForLine("connection closed", 5s)) << "not an orderly close";
        EXPECT_EQ(sim.count("reset"), 0u);
    }
}

// An input mask reads a clear bit as on. For 0x3C (0011 1100), bits 0, 1, 6 and 7 are clear, so
// read --json lists on [0,1,6,7]; likewise wait-input 3 on accepts 0xF7. Writes encode --on 0,3,7
// as 0x01+0x08+0x80 = 0x89 and 0b1010 as 0x0A. A read after a raw read request must skip that
// request's report (0x01) and print 0x02. With --silent-after 1, watch prints one report before
// timing out. Where the simulator's fault can surface either way, closed and reset are both
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlCommandTest,
    ::testing::ValuesIn(std::vector<CommandCase>{
        {.name = "ayt_prints_the_answer",
         .ctlArgs = {"ayt"},
         .frames = {kAytFrame},
         .out = {"QM47 simulator here"}},
        {.name = "ayt_json_holds_the_exact_bytes",
         .ctlArgs = {"--json", "ayt"},
         .frames = {kAytFrame},
         .out = {R"(\{"command":"ayt","text":"QM47 simulator here\\r\\n"\})"}},
        {.name = "write_hex_mask", .ctlArgs = {"write", "0x81"}, .frames = {writeFrame("81")}},
        {.name = "write_binary_mask", .ctlArgs = {"write", "0b1010"}, .frames = {writeFrame("0A")}},
        {.name = "write_all_on_is_one_raw_byte",
         .ctlArgs = {"write", "255"},
         .frames = {"rx FF FA 2C 33 FF FF F0 write-outputs 0xFF"}},
        {.name = "write_on_list",
         .ctlArgs = {"write", "--on", "0,3,7"},
         .frames = {writeFrame("89")}},
        {.name = "write_on_empty_list_is_all_off",
         .ctlArgs = {"write", "--on", ""},
         .frames = {writeFrame("00")}},
        {.name = "read_prints_the_mask_as_sent",
         .simArgs = {"--inputs", "0x3C"},
         .ctlArgs = {"read"},
         .frames = {kReadFrame},
         .out = {"0x3C"}},
        {.name = "read_bits",
         .simArgs = {"--inputs", "0x3C"},
         .ctlArgs = {"read", "--bits"},
         .frames = {kReadFrame},
         .out = {"inputs 7\\.\\.0: 0 0 1 1 1 1 0 0"}},
        {.name = "read_json_names_the_inputs_that_are_on",
         .simArgs = {"--inputs", "0x3C"},
         .ctlArgs = {"read", "--json"},
         .frames = {kReadFrame},
         .out = {R"(\{"command":"read","time":")" + kTime +
                 R"(","mask":"0x3C","on":\[0,1,6,7\]\})"}},
        {.name = "commands_run_in_order_over_one_connection",
         .simArgs = {"--follow-outputs"},
         .ctlArgs = {"write", "5", "read", "ayt"},
         .frames = {writeFrame("05"), kReadFrame, kAytFrame},
         .out = {"0x05", "QM47 simulator here"}},
        {.name = "read_takes_the_report_after_its_own_request",
         .simArgs = {"--follow-outputs"},
         .ctlArgs = {"write", "1", "send", "--hex", "ff fa 2c 32 00 ff f0", "ayt", "write", "2",
                     "read"},
         .frames = {writeFrame("01"), kReadFrame, kAytFrame, writeFrame("02"), kReadFrame},
         .out = {"QM47 simulator here", "0x02"}},
        {.name = "watch_prints_count_reports",
         .simArgs = {"--inputs", "0x3C"},
         .ctlArgs = {"watch", "--count", "3", "--interval", "50"},
         .frames = {kReadFrame, kReadFrame, kReadFrame},
         .out = {kTime + " 0x3C", kTime + " 0x3C", kTime + " 0x3C"},
         .atLeast = 100ms},
        {.name = "watch_json",
         .simArgs = {"--inputs", "0xFE"},
         .ctlArgs = {"--json", "watch", "--count", "1"},
         .frames = {kReadFrame},
         .out = {R"(\{"command":"watch","time":")" + kTime + R"(","mask":"0xFE","on":\[0\]\})"}},
        {.name = "wait_input_on_means_the_bit_clear",
         .simArgs = {"--inputs", "0xF7"},
         .ctlArgs = {"wait-input", "3", "on"},
         .frames = {kReadFrame},
         .out = {"input 3 on: 0xF7"}},
        {.name = "wait_input_off_means_the_bit_set",
         .simArgs = {"--inputs", "0x08"},
         .ctlArgs = {"wait-input", "3", "off"},
         .frames = {kReadFrame},
         .out = {"input 3 off: 0x08"}},
        {.name = "wait_input_runs_out_of_time",
         .simArgs = {"--inputs", "0xFF"},
         .ctlArgs = {"wait-input", "3", "on", "--within", "600"},
         .frames = {kReadFrame, kReadFrame},
         .err = R"(qm47ctl: input 3 on not seen within 600 ms \(last inputs 0xFF\))",
         .exit = 3,
         .atLeast = 600ms},
        {.name = "send_text_as_it_stands",
         .ctlArgs = {"send", " hi\t"},
         .frames = {R"(rx 20 68 69 09 text 4 bytes " hi\x09")"}},
        {.name = "send_text_that_looks_like_an_option",
         .ctlArgs = {"send", "--json"},
         .frames = {R"(rx 2D 2D 6A 73 6F 6E text 6 bytes "--json")"}},
        {.name = "send_hex_by_the_window_rules",
         .ctlArgs = {"send", "--hex", "  FF,fa-2c:32 00 ff f0\t"},
         .frames = {kReadFrame}},
        {.name = "send_empty_text_sends_nothing",
         .ctlArgs = {"send", "", "ayt"},
         .frames = {kAytFrame},
         .out = {"QM47 simulator here"}},
        {.name = "pattern_sends_the_24_frames_200_ms_apart",
         .ctlArgs = {"pattern"},
         .frames = patternFrames(),
         .atLeast = 1600ms},
        {.name = "listen_hex_dumps_the_wire",
         .simArgs = {"--inputs", "0x0F"},
         .ctlArgs = {"send", "--hex", "ff fa 2c 32 00 ff f0", "listen", "--seconds", "0.5",
                     "--hex"},
         .frames = {kReadFrame},
         .out = {"00000000  FF FA 2C 96 0F FF F0 {29}\\|\\.\\.,\\.\\.\\.\\.\\|"}},
        {.name = "listen_chunks_shows_each_chunk_with_its_time",
         .simArgs = {"--inputs", "0x0F"},
         .ctlArgs = {"send", "--hex", "ff fa 2c 32 00 ff f0", "listen", "--seconds", "0.5",
                     "--chunks", "--hex"},
         .frames = {kReadFrame},
         .out = {kTime + " FF FA 2C 96 0F FF F0"}},
        // One byte a segment: the lines still come whole.
        {.name = "listen_passes_a_split_stream_through",
         .simArgs = {"--text-every", "100", "--split-writes"},
         .ctlArgs = {"listen", "--seconds", "0.35"},
         .out = {"QM47 text line 1", "QM47 text line 2"},
         .moreOut = true},
        {.name = "listen_json_carries_text_hex_and_reports",
         .simArgs = {"--inputs", "0x0F"},
         .ctlArgs = {"--json", "send", "--hex", "ff fa 2c 32 00 ff f0", "listen", "--seconds",
                     "0.5", "--hex"},
         .frames = {kReadFrame},
         .out = {R"(\{"command":"send","bytes":7\})",
                 R"(\{"command":"listen","time":")" + kTime +
                     R"(","text":"","hex":"FF FA 2C 96 0F FF F0","reports":\["0x0F"\]\})"}},
        {.name = "listen_prints_the_controller_text",
         .simArgs = {"--text-every", "100"},
         .ctlArgs = {"listen", "--seconds", "1"},
         .out = {"QM47 text line 1", "QM47 text line 2"},
         .moreOut = true},
        {.name = "listen_filters_bare_nops",
         .simArgs = {"--nop-every", "0.05", "--bare-nop"},
         .ctlArgs = {"listen", "--seconds", "0.4"}},
        {.name = "listen_without_the_filter_shows_bare_nops",
         .simArgs = {"--nop-every", "0.05", "--bare-nop"},
         .ctlArgs = {"--no-nvt-filter", "listen", "--seconds", "0.4"},
         .out = {"(<F1>)+"},  // F1 alone is no UTF-8
         .moreOut = true},
        {.name = "end_of_options",
         .simArgs = {"--inputs", "0x3C"},
         .ctlArgs = {"--", "read"},
         .frames = {kReadFrame},
         .out = {"0x3C"}},
        {.name = "quiet_prints_nothing",
         .simArgs = {"--inputs", "0x3C"},
         .ctlArgs = {"--quiet", "read", "ayt"},
         .frames = {kReadFrame, kAytFrame}},
        // Faults of the network, played by the simulator.
        {.name = "silent_read_fails_after_the_timeout",
         .simArgs = {"--silent-after", "0"},
         .ctlArgs = {"--timeout", "500", "read"},
         .frames = {kReadFrame},
         .err = "qm47ctl: no input report within 500 ms",
         .exit = 3,
         .atLeast = 500ms},
        {.name = "silent_ayt_fails_after_the_timeout",
         .simArgs = {"--silent-after", "0"},
         .ctlArgs = {"--timeout", "500", "ayt"},
         .frames = {kAytFrame},
         .err = "qm47ctl: no answer to AYT within 500 ms",
         .exit = 3},
        {.name = "silent_watch_fails_after_the_timeout",
         .simArgs = {"--silent-after", "1"},
         .ctlArgs = {"--timeout", "500", "watch"},
         .frames = {kReadFrame, kReadFrame},
         .out = {kTime + " 0x00"},
         .err = "qm47ctl: no input report within 500 ms",
         .exit = 3},
        {.name = "closed_before_the_answer",
         .simArgs = {"--close-after", "0"},
         .ctlArgs = {"read"},
         .err = "qm47ctl: the controller (closed|reset) the connection after read",
         .exit = 1},
        {.name = "closed_after_the_answer_fails_the_next_command",
         .simArgs = {"--inputs", "0x3C", "--close-after", "1"},
         .ctlArgs = {"read", "write", "1"},
         .frames = {kReadFrame},
         .out = {"0x3C"},
         .err = "qm47ctl: the controller (closed|reset) the connection after (read|write 0x01)",
         .exit = 1},
        {.name = "listen_ends_when_the_controller_closes",
         .simArgs = {"--close-after", "0"},
         .ctlArgs = {"listen"},
         .frames = {"connection closed (close-after 0)"},
         .simCloses = true},
        // The reset may come before qm47ctl has seen its connection made.
        {.name = "reset_at_once",
         .simArgs = {"--reset-after", "0"},
         .ctlArgs = {"read"},
         .err =
             R"(qm47ctl: (the controller reset the connection after read|127\.0\.0\.1:\d+: connection reset by peer))",
         .exit = 1},
        {.name = "split_writes_give_the_same_answers",
         .simArgs = {"--inputs", "0x3C", "--split-writes"},
         .ctlArgs = {"ayt", "read", "read", "--bits", "wait-input", "0", "on"},
         .frames = {kAytFrame, kReadFrame, kReadFrame, kReadFrame},
         .out = {"QM47 simulator here", "0x3C", "inputs 7\\.\\.0: 0 0 1 1 1 1 0 0",
                 "input 0 on: 0x3C"}},
        {.name = "nop_keep_alives_change_nothing",
         .simArgs = {"--inputs", "0x3C", "--nop-every", "0.01"},
         .ctlArgs = {"read", "ayt", "read"},
         .frames = {kReadFrame, kAytFrame, kReadFrame},
         .out = {"0x3C", "QM47 simulator here", "0x3C"}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The inputs change while qm47ctl polls.
TEST_F(CtlSimTest, WaitInputEndsWhenTheInputComesOn) {
    // Two polls of 0xFF must be logged before the change, so qm47ctl is known to be waiting. 0xF7
    // then clears bit 3, which is input 3 on, and the wait ends with exit 0.
    startSim({"--inputs", "0xFF"});
    testsupport::ChildProcess ctl;
    ASSERT_TRUE(
        ctl.start(ctltest::ctlPath(),
                  {address(), "wait-input", "3", "on", "--within", "10000", "--interval", "50"},
                  testsupport::ChildProcess::Input::Closed));
    ASSERT_TRUE(sim.waitForCount(kReadFrame, 2));
    ASSERT_TRUE(sim.setInputs(0xF7));
    EXPECT_EQ(ctl.waitExit(10s), 0);
    EXPECT_EQ(ctl.outputLines(), std::vector<std::string>{"input 3 on: 0xF7"});
}

// --count counts printed reports, not polls, so the watch ends on the change to 0x7F however many
// equal reports came before it.
TEST_F(CtlSimTest, WatchChangesPrintsTheFirstReportAndEachChange) {
    startSim({"--inputs", "0xFF"});
    testsupport::ChildProcess ctl;
    ASSERT_TRUE(ctl.start(ctltest::ctlPath(),
                          {address(), "watch", "--changes", "--count", "2", "--interval", "50"},
                          testsupport::ChildProcess::Input::Closed));
    ASSERT_TRUE(sim.waitForCount(kReadFrame, 3));  // the same mask twice more, not printed
    ASSERT_TRUE(sim.setInputs(0x7F));
    ASSERT_EQ(ctl.waitExit(10s), 0);
    const auto out = ctl.outputLines();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(std::regex_match(out[0], std::regex(kTime + " 0xFF"))) << out[0];
    EXPECT_TRUE(std::regex_match(out[1], std::regex(kTime + " 0x7F"))) << out[1];
}

TEST(CtlConnectTest, RefusedConnectionNamesTheAddressAndTheCause) {
    // unusedPort gives a port with no listener, so the connect is refused and qm47ctl exits 1 with
    // that single error line.
    const std::string address = "127.0.0.1:" + std::to_string(testsupport::unusedPort());
    const auto run = runCtl({address, "read"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, std::vector<std::string>{"qm47ctl: " + address + ": connection refused"});
}

TEST(CtlConnectTest, ConnectionThatNeverComesEndsAtTheTimeout) {
    testsupport::StalledPort stalled;
    const std::string address = "127.0.0.1:" + std::to_string(stalled.port());
    // The connect never completes, so --timeout 300 ends it with exit 3, the status the other
    // timeouts use too.
    const auto run = runCtl({"--timeout", "300", address, "read"});
    EXPECT_EQ(run.exit, 3);
    EXPECT_EQ(run.err,
              std::vector<std::string>{"qm47ctl: " + address + ": no connection within 300 ms"});
}

TEST(CtlConnectTest, RefusedConnectIsTriedAgainAndEachAttemptNamed) {
    const std::string address = "127.0.0.1:" + std::to_string(testsupport::unusedPort());
    // --retry 2 allows 3 attempts. --verbose adds a line before each attempt, and the 20 ms delay
    // is named after each refusal except the last.
    const auto run =
        runCtl({"--verbose", "--retry", "2", "--retry-delay", "20ms", address, "read"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, (std::vector<std::string>{
                           "qm47ctl: connecting to " + address + ", attempt 1 of 3",
                           "qm47ctl: " + address + ": connection refused; trying again in 20 ms",
                           "qm47ctl: connecting to " + address + ", attempt 2 of 3",
                           "qm47ctl: " + address + ": connection refused; trying again in 20 ms",
                           "qm47ctl: connecting to " + address + ", attempt 3 of 3",
                           "qm47ctl: " + address + ": connection refused"}));
}

TEST_F(CtlSimTest, DeadlineBoundsTheWholeCommandLine) {
    startSim({});
    // --deadline covers the whole command line, so a watch with no count, which would poll on, is
    // cut at 300 ms with exit 3; took under 2 s shows it stopped there.
    const auto run = runCtl({"--deadline", "300ms", address(), "watch"});
    EXPECT_EQ(run.exit, 3);
    EXPECT_EQ(run.err,
              std::vector<std::string>{
                  "qm47ctl: the command line ran past its deadline of 300 ms during watch"});
    EXPECT_LT(run.took, 2s);
}

// By name and by IPv6 address, on the loopback interface only.
TEST_F(CtlSimTest, HostNamesAndIpv6AddressesConnect) {
    startSim({"--inputs", "0x3C"});
    // The name must resolve to a loopback address the IPv4 simulator listens on.
    const auto byName = runCtl({"localhost:" + std::to_string(sim.port()), "read"});
    EXPECT_EQ(byName.exit, 0) << (byName.err.empty() ? "" : byName.err.front());
    EXPECT_EQ(byName.out, std::vector<std::string>{"0x3C"});

    testsupport::SimProcess sim6;
    // A host with no IPv6 loopback skips the rest instead of failing.
    if (!sim6.start({"--host", "::1", "--inputs", "0x3C"})) {
        GTEST_SKIP() << "no IPv6 loopback here: " << sim6.error();
    }
    // An IPv6 address goes in brackets so that its colons are not read as the port separator.
    const auto byIpv6 = runCtl({"[::1]:" + std::to_string(sim6.port()), "read"});
    EXPECT_EQ(byIpv6.exit, 0) << (byIpv6.err.empty() ? "" : byIpv6.err.front());
    EXPECT_EQ(byIpv6.out, std::vector<std::string>{"0x3C"});
    EXPECT_TRUE(sim6.waitForLine("connection accepted from [::1]:"));
}

// send - and send --file: the bytes as they are, a frame or a text larger than any socket buffer.
TEST_F(CtlSimTest, SendTakesStandardInputAndFiles) {
    startSim({});
    testsupport::TempDir dir;
    // 300,000 bytes; the simulator logs them in pieces whose sizes must add up to exactly this.
    const std::string big(300'000, 'x');
    testsupport::TempDir::write(dir.file("big"), big);
    testsupport::TempDir::write(dir.file("frame"), protocol::writeOutputsFrame(0x42));

    testsupport::ChildProcess ctl;
    ASSERT_TRUE(
        ctl.start(ctltest::ctlPath(), {address(), "send", "-", "send", "--file", dir.file("frame"),
                                       "send", "--file", dir.file("big")}));
    // send - reads standard input to its end, so the input must be closed before qm47ctl can go on
    // to the file sends and exit.
    ASSERT_TRUE(ctl.writeInput("hi\r\n"));
    ctl.closeInput();
    EXPECT_EQ(ctl.waitExit(20s), 0);
    EXPECT_EQ(sim.missingInOrder({R"(rx 68 69 0D 0A text 4 bytes "hi\r\n")", writeFrame("42")}),
              std::nullopt);
    // The simulator logs text as it reads it, in pieces: their sizes add up.
    ASSERT_TRUE(sim.waitForLine("connection closed"));
    std::size_t texts = 0;
    for (const auto& line : sim.lines()) {
        const auto at = line.find(" text ");
        // 0x78 is 'x', so only the big file's pieces count; the hi line begins rx 68. substr
        // starts at the byte count, and stoul stops at the space after it.
        if (line.starts_with("rx 78 ") && at != std::string::npos) {
            texts += std::stoul(line.substr(at + 6));
        }
    }
    EXPECT_EQ(texts, big.size());
}

// The core a runner of many command lines reuses: no exit, no standard stream, each command's
// outcome and output as values.
TEST_F(CtlSimTest, RunInvocationGivesEachCommandsOutcomeAndOutput) {
    startSim({"--inputs", "0x3C", "--reset-after", "3"});
    const auto parsed = ctl::parseCommandLine(
        {address(), "read", "ayt", "write", "1"});  // the controller resets after the write
    ASSERT_EQ(parsed.outcome, ctl::ParsedCommandLine::Outcome::Run);
    // A stop pipe on SIGUSR1; nothing raises it here, so the run ends only through its commands or
    // the reset.
    posix::SignalPipe stop({SIGUSR1});
    ctl::CollectingPrinter printer;
    // runInvocation hands back the status, the error text and each command's outcome instead of
    // exiting, and the printer collects the lines instead of writing them out.
    const auto result = ctl::runInvocation(parsed.invocation, stop, printer, nullptr, true);

    // The reset fails the invocation as a whole although every command reached Done. The write
    // printed nothing, so the printer holds only two lines.
    EXPECT_EQ(result.status, ctl::kExitFailure);
    EXPECT_EQ(result.error, "the controller reset the connection after write 0x01");
    ASSERT_EQ(result.commands.size(), 3u);
    using State = ctl::CommandOutcome::State;
    EXPECT_EQ(result.commands[0].state, State::Done);
    EXPECT_EQ(result.commands[0].output, "0x3C\n");
    EXPECT_EQ(result.commands[1].state, State::Done);
    EXPECT_EQ(result.commands[1].output, "QM47 simulator here\n");
    // Its frame went out; only the close found that the controller did not end in order.
    EXPECT_EQ(result.commands[2].state, State::Done);
    EXPECT_EQ(printer.lines(), (std::vector<std::string>{"0x3C", "QM47 simulator here"}));
}

}  // namespace
