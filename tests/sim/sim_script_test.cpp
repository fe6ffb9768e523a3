// Inputs and faults that move on their own: script files, timed commands on standard input, and
// the files the simulator refuses to start with.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "loopback_client.h"
#include "sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using simtest::kReadInputs;
using simtest::LoopbackClient;
using simtest::SimTest;
using testsupport::ChildProcess;
using testsupport::joinedLines;
using testsupport::SimProcess;
using testsupport::TempDir;

// Adds a TempDir, so the script files each test writes live in a directory of their own.
class SimScriptTest : public SimTest {
  protected:
    TempDir dir;
};

// "2026-12-13T07:45:39.572Z": milliseconds into the day.
long long millisOfDay(const std::string& time) {
    // Fixed offsets after the 'T' pick hours, minutes, seconds and three millisecond digits, e.g.
    // "07:45:39.572" gives 7*3600000 + 45*60000 + 39*1000 + 572 = 27939572; the date is ignored.
    const auto t = time.find('T');
    return std::stoll(time.substr(t + 1, 2)) * 3'600'000 +
           std::stoll(time.substr(t + 4, 2)) * 60'000 + std::stoll(time.substr(t + 7, 2)) * 1000 +
           std::stoll(time.substr(t + 10, 3));
}

// Toggling bit 3 of 0xFF gives 0xF7 (0xFF ^ 0x08), and toggling it again gives 0xFF back, so the
// watch should see only those two masks alternating.
TEST_F(SimScriptTest, AFlappingInputIsSeenAtTheScriptedTimes) {
    const std::string script = dir.file("flap.txt");
    TempDir::write(script, "# input 3 flaps\nevery 400ms toggle 3\n");
    startSim({"--inputs", "0xFF", "--script", script});
    ChildProcess watch;
    // With --changes and --count 5 the watch exits by itself after five lines.
    ASSERT_TRUE(watch.start(std::string(QM47_BIN_DIR) + "/qm47ctl",
                            {"127.0.0.1:" + std::to_string(sim.port()), "--json", "watch",
                             "--changes", "--interval", "20ms", "--count", "5"},
                            ChildProcess::Input::Closed));
    ASSERT_EQ(watch.waitExit(10s), 0) << joinedLines(watch.errorLines());
    std::vector<long long> times;
    std::vector<std::string> masks;
    for (const auto& text : watch.outputLines()) {
        const auto time = text.find("\"time\":\"");
        const auto mask = text.find("\"mask\":\"");
        ASSERT_TRUE(time != std::string::npos && mask != std::string::npos) << text;
        // 8 skips the `"time":"` key and its quote; 24 characters are the whole timestamp ending
        // in 'Z'.
        times.push_back(millisOfDay(text.substr(time + 8, 24)));
        // Four characters hold a mask such as "0xF7".
        masks.push_back(text.substr(mask + 8, 4));
    }
    ASSERT_EQ(masks.size(), 5u);
    for (std::size_t i = 1; i < masks.size(); ++i) {
        EXPECT_NE(masks[i], masks[i - 1]);
        EXPECT_TRUE(masks[i] == "0xF7" || masks[i] == "0xFF") << masks[i];
        if (i >= 2) {
            // The script keeps its own beat (each toggle 400 ms after the one before, however
            // late that one ran); the watch sees a change within its 20 ms interval, and a
            // loaded machine may wake either program later.
            EXPECT_NEAR(times[i] - times[1], static_cast<long long>(i - 1) * 400, 100)
                << "change " << i;
        }
    }
    EXPECT_TRUE(sim.waitForLine("(toggle 3, script line 2)"));
}

// The script's 'after' times count from each connection, so the second connection goes through the
// same silence and reset as the first.
TEST_F(SimScriptTest, AControllerDiesLaterEachConnection) {
    const std::string script = dir.file("dies.txt");
    TempDir::write(script, "after 200ms silent\nafter 400ms reset\n");
    startSim({"--inputs", "0x0F", "--script", script});
    for (int connection = 0; connection < 2; ++connection) {
        LoopbackClient client(sim.port());
        ASSERT_TRUE(client.send(kReadInputs));
        EXPECT_EQ(client.receive(7), protocol::inputReportFrame(0x0F));
        // The count is per occurrence, so the second pass waits for a second "silent" line, and
        // the read sent next lands after the silence began.
        ASSERT_TRUE(sim.waitForCount("silent (script line 1)", connection + 1u));
        ASSERT_TRUE(client.send(kReadInputs));
        const auto ending = client.receiveToEnd();
        EXPECT_EQ(ending.bytes, "") << "a silent controller answered";
        // ECONNRESET, not an orderly close, is what the scripted reset must produce.
        EXPECT_EQ(ending.error, ECONNRESET);
        EXPECT_TRUE(sim.waitForCount("connection reset (script line 2)", connection + 1u));
    }
}

TEST_F(SimScriptTest, StandardInputTakesTheSameCommands) {
    startSim({"--inputs", "0x0F"});
    LoopbackClient client(sim.port());
    // Toggling bit 0 of 0x0F gives 0x0E, which both the log and the next report must show.
    ASSERT_TRUE(sim.sendLine("toggle 0"));
    ASSERT_TRUE(sim.waitForLine("inputs 0x0E (toggle 0)"));
    ASSERT_TRUE(client.send(kReadInputs));
    EXPECT_EQ(client.receive(7), protocol::inputReportFrame(0x0E));
    ASSERT_TRUE(sim.sendLine("after 50ms close"));
    const auto ending = client.receiveToEnd();
    // An error of 0 marks an orderly close, unlike the reset in the script test above.
    EXPECT_EQ(ending.error, 0);
    EXPECT_TRUE(sim.waitForLine("connection closed (standard input)"));
}

// PrintTo makes gtest show a failing case by its name; the same name also ends the test's name in
// the instantiation below.
struct BadFileCase {
    const char* name;
    friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }
    const char* option;
    std::string contents;
    const char* complaint;  // after "FILE:"
};

class SimBadFileTest : public ::testing::TestWithParam<BadFileCase> {};

// Exit status 2 is the usage error; no output line at all means the simulator never got as far as
// printing that it listens.
TEST_P(SimBadFileTest, IsAUsageErrorNamingTheLine) {
    const BadFileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("given");
    TempDir::write(path, c.contents);
    ChildProcess sim;
    ASSERT_TRUE(sim.start(SimProcess::programPath(), {c.option, path}));
    EXPECT_EQ(sim.waitExit(10s), 2);
    const std::string errors = joinedLines(sim.errorLines());
    // The complaint is prefixed by the given path and a colon, then the line number counted from
    // 1.
    EXPECT_NE(errors.find(path + ":" + c.complaint), std::string::npos) << errors;
    EXPECT_TRUE(sim.outputLines().empty()) << "it must not start listening";
}

const std::string kHeader =
    "# qm47 capture 1: utc-time rx|tx|-- byte-count hex-bytes |printable| or event words\n";

INSTANTIATE_TEST_SUITE_P(
    SimBadFile, SimBadFileTest,
    ::testing::ValuesIn(std::vector<BadFileCase>{
        {"script_unknown_command", "--script", "at 1s inputs 0x0F\nat 2s explode\n",
         "2: unknown command 'at 2s explode'"},
        {"script_time_not_a_duration", "--script", "\n# fine\nat soon inputs 1\n",
         "3: bad time 'soon' after 'at'"},
        {"script_every_zero", "--script", "every 0ms toggle 1\n",
         "1: bad time '0ms' after 'every'"},
        {"script_mask_beyond_a_byte", "--script", "at 1s inputs 0x100\n",
         "1: 'inputs' takes one mask"},
        {"script_bit_beyond_seven", "--script", "every 1s toggle 8\n",
         "1: 'toggle' takes one input bit"},
        {"script_line_without_a_time", "--script", "inputs 0x0F\n",
         "1: a script line starts with 'at', 'every' or 'after'"},
        {"replay_not_a_capture", "--replay", "hello\n", "1: not a capture file"},
        {"replay_empty", "--replay", "", "1: not a capture file (it is empty)"},
        {"replay_torn_line", "--replay",
         kHeader + "2026-12-13T03:23:52.598862Z -- 0 connected to 127.0.0.1:5000\n" +
             "2026-12-13T03:23:52.598918Z tx 7 ff fa 2c 33 05 ff\n",
         "3: not a capture line"},
        {"replay_count_disagrees", "--replay",
         kHeader + "2026-12-13T03:23:52.598918Z rx 3 ff f6  |..|\n", "2: not a capture line"},
        {"replay_no_session", "--replay",
         kHeader + "2026-12-13T03:23:52.598569Z -- 0 capture started\n" +
             "2026-12-13T03:23:52.598600Z -- 0 connecting to 127.0.0.1:5000\n" +
             "2026-12-13T03:23:52.598700Z -- 0 not connected: refused\n",
         "4: no session recorded"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
