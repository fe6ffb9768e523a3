// The faults the simulator plays on purpose, judged by what a client receives and how the
// connection ends, never by how TCP cut the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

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

// The report for mask 0x0F, the reply expected in most cases below.
const std::string kReport0F = protocol::inputReportFrame(0x0F);

// Closed expects an orderly end with error 0; Reset expects ECONNRESET.
enum class End { Closed, Reset };

struct EndingCase {
    const char* name;
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    std::string sent;
    std::string received;  // everything before the end
    End end;
    // The line the simulator prints as it ends the connection.
    const char* logged;
};

class SimEndingTest : public SimTest, public ::testing::WithParamInterface<EndingCase> {};

// Reads everything until the connection ends, and checks both the bytes and the way it ended. A
// fresh connection must then be accepted.
TEST_P(SimEndingTest, EndsTheConnectionAfterItsFrames) {
    const EndingCase& c = GetParam();
    startSim(c.args);
    LoopbackClient client(sim.port());
    ASSERT_TRUE(client.send(c.sent));
    const auto ending = client.receiveToEnd();
    EXPECT_EQ(ending.bytes, c.received);
    EXPECT_EQ(ending.error, c.end == End::Closed ? 0 : ECONNRESET)
        << "errno " << ending.error << " (EAGAIN: the connection stayed open)";
    client.close();
    EXPECT_TRUE(sim.waitForLine(c.logged));

    // And it listens again.
    LoopbackClient next(sim.port());
    ASSERT_TRUE(next.connected());
    EXPECT_TRUE(sim.waitForCount("connection accepted", 2));
}

// With --cut-last 3, the close-after-1 case sends only the first three of the report's seven bytes
// before closing. text_is_not_counted shows that text does not count toward the frame limit: only
// the probe counts. In the split-writes case, the write-outputs frame counts as the third frame
// even though it gets no reply.
INSTANTIATE_TEST_SUITE_P(
    SimEnding, SimEndingTest,
    ::testing::ValuesIn(std::vector<EndingCase>{
        {"close_after_two_frames_answers_both",
         {"--inputs", "0x0F", "--close-after", "2"},
         kAyt + kReadInputs,
         kAytAnswer + kReport0F,
         End::Closed,
         "connection closed (close-after 2)"},
        // As a closed socket does: what it will never read, it resets.
        {"a_frame_after_the_close_resets",
         {"--inputs", "0x0F", "--close-after", "2"},
         kAyt + kReadInputs + kAyt,
         kAytAnswer + kReport0F,
         End::Reset,
         "connection reset (close-after 2: bytes came after the close)"},
        {"close_after_zero_closes_at_once",
         {"--close-after", "0"},
         "",
         "",
         End::Closed,
         "connection closed (close-after 0)"},
        {"text_is_not_counted",
         {"--close-after", "1"},
         "hello\r\n" + kAyt,
         kAytAnswer,
         End::Closed,
         "connection closed (close-after 1)"},
        {"reset_after_one_frame_answers_it_first",
         {"--inputs", "0x0F", "--reset-after", "1"},
         kReadInputs + kAyt,
         kReport0F,
         End::Reset,
         "connection reset (reset-after 1)"},
        {"close_inside_a_subnegotiation",
         {"--inputs", "0x0F", "--close-after", "1", "--cut-last", "3"},
         kReadInputs,
         bytes({0xFF, 0xFA, 0x2C}),
         End::Closed,
         "connection closed (close-after 1)"},
        {"reset_before_the_mask_byte",
         {"--inputs", "0x0F", "--reset-after", "2", "--cut-last", "4"},
         kAyt + kReadInputs,
         kAytAnswer + bytes({0xFF, 0xFA, 0x2C, 0x96}),
         End::Reset,
         "connection reset (reset-after 2)"},
        // The faults play through a long link's hold as well.
        {"close_after_two_frames_over_a_long_link",
         {"--inputs", "0x0F", "--close-after", "2", "--latency", "30ms", "--jitter", "20ms"},
         kAyt + kReadInputs,
         kAytAnswer + kReport0F,
         End::Closed,
         "connection closed (close-after 2)"},
        {"reset_inside_a_frame_over_a_long_link",
         {"--inputs", "0x0F", "--reset-after", "2", "--cut-last", "4", "--latency", "30ms"},
         kAyt + kReadInputs,
         kAytAnswer + bytes({0xFF, 0xFA, 0x2C, 0x96}),
         End::Reset,
         "connection reset (reset-after 2)"},
        {"split_writes_deliver_every_byte",
         {"--inputs", "0x0F", "--split-writes", "--close-after", "3"},
         kAyt + kReadInputs + protocol::writeOutputsFrame(0xFF),
         kAytAnswer + kReport0F,
         End::Closed,
         "connection closed (close-after 3)"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// After one answered frame, the simulator keeps parsing frames and taking outputs, but sends
// nothing back.
TEST_F(SimTest, SilentAfterItsFramesStillReadsButAnswersNothing) {
    startSim({"--follow-outputs", "--silent-after", "1"});
    LoopbackClient client(sim.port());
    ASSERT_TRUE(client.send(kAyt));
    ASSERT_EQ(client.receive(kAytAnswer.size()), kAytAnswer);

    ASSERT_TRUE(client.send(protocol::writeOutputsFrame(0x24) + kReadInputs + kAyt));
    // The second probe's log line comes after the write and the read before it, so by then all
    // three frames have been processed.
    ASSERT_TRUE(sim.waitForCount("rx FF F6 ayt", 2));
    // Outputs are still taken; the answer comes after every line logged before it.
    EXPECT_EQ(sim.outputs(), 0x24);
    // Only one line starting with "tx " means only one answer was ever sent.
    EXPECT_EQ(sim.count("tx "), 1u) << "only the first probe is answered";
    EXPECT_TRUE(client.nothingWaiting()) << "silent, and the connection stays open";
}

// Asks for exactly the flood plus one answer. The answer must appear whole somewhere in the flood,
// and what is left must be plain text.
TEST_F(SimTest, FloodSendsItsTextAndStillAnswers) {
    constexpr std::size_t kFlood = 1'000'000;
    startSim({"--flood", std::to_string(kFlood)});
    LoopbackClient client(sim.port());
    ASSERT_TRUE(client.send(kAyt));
    std::string got = client.receive(kFlood + kAytAnswer.size());
    ASSERT_EQ(got.size(), kFlood + kAytAnswer.size());

    // The answer may land anywhere in the flood, but whole.
    const auto answer = got.find(kAytAnswer);
    ASSERT_NE(answer, std::string::npos);
    got.erase(answer, kAytAnswer.size());
    // Telnet command bytes all lie at 0xF0 and above, so counting bytes of 0x80 and above catches
    // any of them.
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }),
              0)
        << "flood text holds no Telnet command bytes";
    EXPECT_TRUE(client.nothingWaiting());
}

struct KeepAliveCase {
    const char* name;
    friend void PrintTo(const KeepAliveCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> args;
    std::string unit;  // what every keep-alive is
};

class SimKeepAliveTest : public SimTest, public ::testing::WithParamInterface<KeepAliveCase> {};

// The client sends nothing and must receive three keep-alive units back to back, with nothing else
// mixed in.
TEST_P(SimKeepAliveTest, SendsNothingButKeepAlives) {
    const KeepAliveCase& c = GetParam();
    startSim(c.args);
    LoopbackClient client(sim.port());
    const std::size_t count = 3;
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
        expected += c.unit;
    }
    EXPECT_EQ(client.receive(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(SimKeepAlive, SimKeepAliveTest,
                         ::testing::ValuesIn(std::vector<KeepAliveCase>{
                             {"iac_nop", {"--nop-every", "0.02"}, bytes({0xFF, 0xF1})},
                             {"bare_nop", {"--nop-every", "0.02", "--bare-nop"}, bytes({0xF1})},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, TextLinesComeOneAfterAnother) {
    startSim({"--text-every", "10"});
    LoopbackClient client(sim.port());
    std::string got;
    // Reads one byte at a time, so reading stops right after the third line ends and no later line
    // is consumed.
    while (std::count(got.begin(), got.end(), '\n') < 3) {
        const std::string more = client.receive(1);
        ASSERT_EQ(more.size(), 1u) << "after " << got;
        got += more;
    }
    EXPECT_EQ(got, "QM47 text line 1\r\nQM47 text line 2\r\nQM47 text line 3\r\n");
}

// With a 1 MiB bound, a client that never reads must be dropped. The simulator must stay
// responsive both meanwhile and afterwards.
TEST_F(SimTest, DropsAClientWhoseOutputPilesUp) {
    constexpr std::size_t kBound = 1 << 20;
    startSim({"--quiet", "--inputs", "0x0F", "--max-queue", std::to_string(kBound)});
    {
        // A reader that never reads, with a tiny window: answers pile up in the simulator.
        LoopbackClient hog(sim.port(), 4096);
        // Each batch holds 10,000 read requests of seven bytes each, 70,000 bytes in all.
        std::string requests;
        for (int i = 0; i < 10'000; ++i) {
            requests += kReadInputs;
        }
        std::size_t sent = 0;
        // Stops at 256 MiB (268,435,456 bytes), at a failed send, or as soon as a drop is logged.
        // The 0ms wait only checks the log and does not wait.
        while (sent < (std::size_t{256} << 20) && hog.send(requests) &&
               !sim.waitForLine("connection dropped", 0ms)) {
            sent += requests.size();
        }
        // The block's end destroys the client, before the checks that follow.
        EXPECT_TRUE(sim.waitForLine("connection dropped")) << "after " << sent << " bytes sent";
    }
    // Meanwhile and after, the simulator itself stays responsive.
    EXPECT_EQ(sim.inputs(), 0x0F);
    LoopbackClient next(sim.port());
    ASSERT_TRUE(next.send(kAyt));
    EXPECT_EQ(next.receive(kAytAnswer.size()), kAytAnswer);
}

}  // namespace
