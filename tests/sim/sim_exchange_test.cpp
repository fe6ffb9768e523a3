// The simulator as the device: what it answers over TCP, what it logs, its inputs and outputs,
// its connections one after another.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "loopback_client.h"
#include "sim_fixture.h"

namespace {

using namespace std::chrono_literals;
using simtest::bytes;
using simtest::kAyt;
using simtest::kAytAnswer;
using simtest::kReadInputs;
using simtest::LoopbackClient;
using simtest::SimTest;
using testsupport::ChildProcess;

struct ExchangeCase {
    const char* name;
    friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    std::vector<std::string> writes;  // each one send() of its own
    std::string reply;                // everything the simulator sends back
    std::vector<std::string> logged;  // lines the simulator prints, in this order
    // Left empty, the test does not check the simulator's output mask.
    std::optional<std::uint8_t> outputs = std::nullopt;
};

class SimExchangeTest : public simtest::SimTest,
                        public ::testing::WithParamInterface<ExchangeCase> {};

// Starts the simulator with the case's arguments and sends each write separately. It then reads
// back exactly the expected reply and checks that the logged lines appear in order.
TEST_P(SimExchangeTest, AnswersAndLogs) {
    const ExchangeCase& c = GetParam();
    startSim(c.args);
    LoopbackClient client(sim.port());
    ASSERT_TRUE(client.connected());
    for (const auto& write : c.writes) {
        ASSERT_TRUE(client.send(write));
    }
    // Asks for only the reply's length, so any surplus byte is left for the nothingWaiting check
    // below.
    EXPECT_EQ(client.receive(c.reply.size()), c.reply);
    // Passes only when every expected line was found in that order.
    EXPECT_EQ(sim.missingInOrder(c.logged), std::nullopt);
    if (c.outputs) {
        EXPECT_EQ(sim.outputs(), c.outputs);
    }
    // Nothing more than the reply: the last write ends with a probe the reply ends with.
    EXPECT_TRUE(client.nothingWaiting());
}

// Used by the all-on case: mask 0xFF travels as one raw byte just before FF F0, in both
// directions, so the frame and the report stay seven bytes long.
const std::string kWriteAllOnFrame = protocol::writeOutputsFrame(0xFF);

// In options_refused_once, DO 0x18 draws WONT 0x18 and WILL 0x01 draws DONT 0x01 once each. The
// repeats, and the WONT or DONT for 0x03, draw nothing, so the reply is those six bytes plus the
// probe's answer. In escaped_iac_in_text, FF FF after 'A' is an escaped data byte. The next bytes
// are therefore text, FF F0 logs as a lone command, and no input report is sent.
INSTANTIATE_TEST_SUITE_P(
    SimExchange, SimExchangeTest,
    ::testing::ValuesIn(std::vector<ExchangeCase>{
        {"ayt_gets_a_line_of_text",
         {},
         {kAyt},
         kAytAnswer,
         {"connection accepted from 127.0.0.1:", "rx FF F6 ayt", "tx 51 4D 34 37"}},
        {"fixed_inputs_report",
         {"--inputs", "0x0F"},
         {kReadInputs},
         protocol::inputReportFrame(0x0F),
         {"rx FF FA 2C 32 00 FF F0 read-inputs", "tx FF FA 2C 96 0F FF F0 input-report 0x0F"}},
        {"decimal_inputs",
         {"--inputs", "165"},
         {kReadInputs},
         protocol::inputReportFrame(0xA5),
         {}},
        {"inputs_follow_outputs",
         {"--follow-outputs"},
         {protocol::writeOutputsFrame(0x3C), kReadInputs},
         protocol::inputReportFrame(0x3C),
         {"rx FF FA 2C 33 3C FF F0 write-outputs 0x3C", "input-report 0x3C"},
         0x3C},
        {"all_on_mask_travels_raw_both_ways",
         {"--follow-outputs"},
         {kWriteAllOnFrame, kReadInputs},
         bytes({0xFF, 0xFA, 0x2C, 0x96, 0xFF, 0xFF, 0xF0}),
         {"rx FF FA 2C 33 FF FF F0 write-outputs 0xFF", "tx FF FA 2C 96 FF FF F0"},
         0xFF},
        {"outputs_kept_without_following",
         {"--inputs", "0x01"},
         {protocol::writeOutputsFrame(0x81), kReadInputs},
         protocol::inputReportFrame(0x01),
         {"write-outputs 0x81"},
         0x81},
        {"frames_split_across_writes",
         {"--follow-outputs"},
         {"\xFF", "\xFA\x2C", "\x33\x5A", "\xFF", "\xF0\xFF\xFA\x2C\x32", bytes({0x00}), "\xFF\xF0",
          "\xFF", "\xF6"},
         protocol::inputReportFrame(0x5A) + kAytAnswer,
         {"write-outputs 0x5A", "read-inputs", "ayt"}},
        {"other_telnet_traffic_is_skipped",
         {"--inputs", "0x0F"},
         {bytes({0xFF, 0xFB, 0x01, 0xFF, 0xFA, 0x18, 0x00, 0xFF, 0xF0, 0xFF, 0xF1}) + "hi\r\n" +
          kReadInputs},
         bytes({0xFF, 0xFE, 0x01}) + protocol::inputReportFrame(0x0F),
         {"will 0x01", "dont 0x01 refused", "subnegotiation option 0x18", "nop",
          "text 4 bytes \"hi\\r\\n\"", "input-report 0x0F"}},
        // Each request or offer refused once, however often it comes; a refusal is not answered.
        {"options_refused_once",
         {},
         {bytes({0xFF, 0xFD, 0x18, 0xFF, 0xFB, 0x01, 0xFF, 0xFD, 0x18, 0xFF, 0xFB, 0x01, 0xFF, 0xFC,
                 0x03, 0xFF, 0xFE, 0x03}) +
          kAyt},
         bytes({0xFF, 0xFC, 0x18, 0xFF, 0xFE, 0x01}) + kAytAnswer,
         {"do 0x18", "wont 0x18 refused", "will 0x01", "dont 0x01 refused", "do 0x18", "will 0x01",
          "wont 0x03", "dont 0x03", "ayt"}},
        {"escaped_iac_in_text_starts_no_frame",
         {"--inputs", "0x0F"},
         {bytes({'A', 0xFF, 0xFF, 0xFA, 0x2C, 0x32, 0x00, 0xFF, 0xF0}) + kAyt},
         kAytAnswer,
         {"rx FF F0 command 0xF0", "rx FF F6 ayt"}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// A new mask given on standard input shows up in the very next report. A value beyond a byte is
// refused and leaves the mask unchanged.
TEST_F(SimTest, StandardInputChangesTheNextReport) {
    startSim({"--inputs", "0x0F"});
    LoopbackClient client(sim.port());
    ASSERT_TRUE(client.send(kReadInputs));
    EXPECT_EQ(client.receive(7), protocol::inputReportFrame(0x0F));
    ASSERT_TRUE(sim.setInputs(0x5A));
    ASSERT_TRUE(client.send(kReadInputs));
    EXPECT_EQ(client.receive(7), protocol::inputReportFrame(0x5A));
    // A command it does not understand is refused on standard error and changes nothing.
    ASSERT_TRUE(sim.sendLine("inputs 0x100"));
    EXPECT_EQ(sim.inputs(), 0x5A);
    EXPECT_FALSE(sim.process().errorLines().empty());
    ASSERT_TRUE(client.send(kReadInputs));
    EXPECT_EQ(client.receive(7), protocol::inputReportFrame(0x5A));
}

// Resident memory of a process, in KiB.
long residentKiB(pid_t pid) {
    // Reads the Linux /proc status file for the process. It returns -1 if there is no VmRSS line,
    // for example when the file cannot be opened.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            // Drops "VmRSS:"; stol skips the leading spaces and stops at the " kB" unit.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Sends a ten MiB subnegotiation that has no end, and allows less than 4 MiB of growth, so the
// simulator must not keep the body it is reading.
TEST_F(SimTest, UnterminatedSubnegotiationOfTenMegabytesCostsNoMemory) {
    startSim({});
    LoopbackClient client(sim.port());
    ASSERT_TRUE(client.send(kAyt));
    ASSERT_EQ(client.receive(kAytAnswer.size()), kAytAnswer);
    // Measured after a first exchange, so memory used for setting up the connection is already
    // counted.
    const long before = residentKiB(sim.process().pid());

    constexpr std::size_t kSize = 10 * 1024 * 1024;
    // The start of a subnegotiation for option 0x01, as the expected log line shows.
    ASSERT_TRUE(client.send(bytes({0xFF, 0xFA, 0x01})));
    const std::string piece(64 * 1024, 'x');
    for (std::size_t sent = 0; sent < kSize; sent += piece.size()) {
        ASSERT_TRUE(client.send(piece));
    }
    // Everything is swallowed up to IAC SE; the next probe is answered again.
    ASSERT_TRUE(client.send(bytes({0xFF, 0xF0}) + kAyt));
    EXPECT_EQ(client.receive(kAytAnswer.size()), kAytAnswer);
    // The byte count covers the three opening bytes, the body and the two closing bytes: 3 +
    // 10,485,760 + 2 = 10,485,765.
    EXPECT_TRUE(
        sim.waitForLine("subnegotiation option 0x01, " + std::to_string(3 + kSize + 2) + " bytes"));

    const long after = residentKiB(sim.process().pid());
    // Guards against -1 from residentKiB, which would make the growth check meaningless.
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 4 * 1024)
        << "resident memory grew from " << before << " KiB to " << after << " KiB";
}

// The simulator serves one connection at a time. The outputs the first client sets must still be
// in the report the second client gets.
TEST_F(SimTest, TakesTheNextConnectionWhenOneEnds) {
    startSim({"--follow-outputs"});
    LoopbackClient first(sim.port());
    ASSERT_TRUE(first.send(protocol::writeOutputsFrame(0x42) + kAyt));
    ASSERT_EQ(first.receive(kAytAnswer.size()), kAytAnswer);

    // The second waits in the backlog while the first is served.
    LoopbackClient second(sim.port());
    ASSERT_TRUE(second.connected());
    ASSERT_TRUE(second.send(kReadInputs));
    // Only once the first client closes is the second one taken from the backlog and its waiting
    // read answered.
    first.close();
    EXPECT_TRUE(sim.waitForLine("connection closed by peer"));

    // The device keeps its outputs from one connection to the next.
    EXPECT_EQ(second.receive(7), protocol::inputReportFrame(0x42));
    EXPECT_TRUE(sim.waitForCount("connection accepted", 2));
}

struct InputCase {
    const char* name;
    friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
    ChildProcess::Input input;
    // For the pipe case, standard input is closed after the start so the simulator meets its end
    // while running.
    bool closeAfterStart;
};

class SimStandardInputTest : public simtest::SimTest,
                             public ::testing::WithParamInterface<InputCase> {};

// CPU time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stol(field);
        }
    }
    return ticks;
}

TEST_P(SimStandardInputTest, ServesWithoutItAndDoesNotSpin) {
    const InputCase& c = GetParam();
    startSim({}, c.input);
    if (c.closeAfterStart) {
        sim.closeInput();
    }
    LoopbackClient client(sim.port());
    ASSERT_TRUE(client.send(kAyt));
    EXPECT_EQ(client.receive(kAytAnswer.size()), kAytAnswer);

    // A loop that keeps polling an input at its end would burn a whole core meanwhile.
    const long before = cpuTicks(sim.process().pid());
    std::this_thread::sleep_for(500ms);
    const long used = cpuTicks(sim.process().pid()) - before;
    // The limit is a fifth of a second's ticks during a half-second sleep, under 40% of a core.
    // With 100 ticks a second, that is 20 ticks.
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 5) << "ticks used while idle: " << used;

    ASSERT_TRUE(client.send(kAyt));
    EXPECT_EQ(client.receive(kAytAnswer.size()), kAytAnswer);
}

INSTANTIATE_TEST_SUITE_P(SimStandardInput, SimStandardInputTest,
                         ::testing::ValuesIn(std::vector<InputCase>{
                             {"closed_descriptor", ChildProcess::Input::Closed, false},
                             {"pipe_at_its_end", ChildProcess::Input::Pipe, true},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
