// A session captured by qm47ctl, played back by the simulator and captured again: the
// controller's side comes back byte for byte, with its recorded gaps, or scaled by --speed.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <sstream>

#include "loopback_client.h"
#include "protocol/capture_line.h"
#include "sim_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::SimProcess;
using testsupport::TempDir;

struct Heard {
    std::int64_t micros = 0;  // from the session's start
    std::string what;         // rx bytes, or the controller's end in words
};

// What the controller did in the capture's one session.
std::vector<Heard> controllerSide(const std::string& capture) {
    std::vector<Heard> heard;
    std::istringstream lines(capture);
    std::string line;
    std::int64_t start = -1;
    while (std::getline(lines, line)) {
        const auto record = protocol::parseCaptureLine(line);
        if (!record) {
            continue;
        }
        if (record->direction == protocol::CaptureDirection::event) {
            if (record->bytes.starts_with("connected to")) {
                start = record->unixMicros;
            } else if (record->bytes.ends_with("by the controller")) {
                heard.push_back({record->unixMicros - start, record->bytes});
            }
        } else if (record->direction == protocol::CaptureDirection::received) {
            heard.push_back({record->unixMicros - start, record->bytes});
        }
    }
    return heard;
}

// qm47ctl's session: a while of the controller talking on its own, then reads, writes, an
// AYT and text, until the controller resets the connection after its fifth frame.
std::string runSession(std::uint16_t port, const std::string& capture) {
    ChildProcess ctl;
    if (!ctl.start(
            std::string(QM47_BIN_DIR) + "/qm47ctl",
            {"--capture", capture, "127.0.0.1:" + std::to_string(port), "listen", "--seconds",
             "0.5", "write", "0x05", "read", "ayt", "send", "hello\r\n", "write", "0x0A", "read"},
            ChildProcess::Input::Closed)) {
        return "qm47ctl did not start";
    }
    const auto status = ctl.waitExit(20s);
    return status == 1 ? std::string()
                       : "qm47ctl ended with " + std::to_string(status.value_or(-1));
}

class SimReplayTest : public ::testing::TestWithParam<double> {};

TEST_P(SimReplayTest, PlaysTheControllersSideBackAtItsRecordedPace) {
    const double speed = GetParam();
    TempDir dir;
    const std::string first = dir.file("first.cap");
    {
        SimProcess recorded;
        ASSERT_TRUE(recorded.start(
            {"--inputs", "0x0F", "--follow-outputs", "--text-every", "150", "--reset-after", "5"}))
            << recorded.error();
        ASSERT_EQ(runSession(recorded.port(), first), "");
    }
    const auto original = controllerSide(TempDir::read(first));
    ASSERT_GE(original.size(), 6u) << TempDir::read(first);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(original[i].what.starts_with("QM47 text line")) << original[i].what;
    }

    // The text lines the controller sent on its own, before the program sent anything, keep
    // the gaps between them: the simulator's timers wake within a millisecond, but a loaded
    // machine (the test suite runs two at a time) wakes one line late and so the next gap
    // short; 25 ms still tells speed 1 from speed 4, and a late try earns another. (Their
    // offset from the start also counts the client's time to notice the connection, which is
    // not the controller's.)
    constexpr std::int64_t kSlackMicros = 25'000;
    std::string gaps;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string second = dir.file("second" + std::to_string(attempt) + ".cap");
        SimProcess replay;
        ASSERT_TRUE(replay.start({"--replay", first, "--speed", std::to_string(speed)}))
            << replay.error();
        ASSERT_EQ(runSession(replay.port(), second), "");
        // Each byte sent names the capture line it came from.
        EXPECT_TRUE(replay.waitForLine("from " + first + ":"));

        const auto played = controllerSide(TempDir::read(second));
        ASSERT_EQ(played.size(), original.size()) << TempDir::read(second);
        for (std::size_t i = 0; i < original.size(); ++i) {
            EXPECT_EQ(played[i].what, original[i].what) << "event " << i;
        }
        EXPECT_EQ(played.back().what, "reset by the controller");
        gaps.clear();
        for (std::size_t i = 1; i < 3; ++i) {
            const auto expected = static_cast<std::int64_t>(std::llround(
                static_cast<double>(original[i].micros - original[i - 1].micros) / speed));
            const std::int64_t gap = played[i].micros - played[i - 1].micros;
            if (std::llabs(gap - expected) > kSlackMicros) {
                gaps += "after text line " + std::to_string(i) + ": " + std::to_string(gap) +
                        " us played, " + std::to_string(expected) + " us expected\n";
            }
        }
        if (gaps.empty()) {
            break;
        }
    }
    EXPECT_EQ(gaps, "");
}

INSTANTIATE_TEST_SUITE_P(SimReplay, SimReplayTest, ::testing::Values(1.0, 4.0),
                         [](const auto& info) {
                             return info.param == 1.0 ? std::string("at_speed_1")
                                                      : std::string("at_speed_4");
                         });

}  // namespace

namespace {

using simtest::kReadInputs;
using simtest::LoopbackClient;

// A file appended to by two runs holds two sessions: each connection gets the next, with the
// controller's way of ending it, and a connection past the last is closed at once.
TEST(SimReplay, EachConnectionGetsTheNextRecordedSession) {
    const std::string header =
        "# qm47 capture 1: utc-time rx|tx|-- byte-count hex-bytes |printable| or event words\n";
    TempDir dir;
    const std::string capture = dir.file("two-runs.cap");
    TempDir::write(capture,
                   header + "2026-12-13T03:00:00.000000Z -- 0 capture started\n" +
                       "2026-12-13T03:00:00.100000Z -- 0 connected to 10.0.0.5:5000\n" +
                       "2026-12-13T03:00:00.150000Z rx 5 68 65 6c 6c 6f  |hello|\n" +
                       "2026-12-13T03:00:00.200000Z -- 0 closed by the controller\n" +
                       "2026-12-13T03:00:00.200100Z -- 0 capture stopped\n" + header +
                       "2026-12-13T04:00:00.000000Z -- 0 connected to 10.0.0.5:5000\n" +
                       "2026-12-13T04:00:05.000000Z tx 7 ff fa 2c 32 00 ff f0  |..,2...|\n" +
                       "2026-12-13T04:00:05.000400Z rx 7 ff fa 2c 96 3c ff f0  |..,.<..|\n" +
                       "2026-12-13T04:00:05.000500Z -- 0 socket error 10054: Connection reset\n");
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--replay", capture})) << sim.error();
    {
        LoopbackClient first(sim.port());
        const auto ending = first.receiveToEnd();
        EXPECT_EQ(ending.bytes, "hello");
        EXPECT_EQ(ending.error, 0);
        EXPECT_TRUE(sim.waitForLine("tx 68 65 6C 6C 6F from " + capture + ":4"));
    }
    {
        // The report waits for the request, however long the recording took to send it.
        LoopbackClient second(sim.port());
        EXPECT_TRUE(second.nothingWaiting());
        ASSERT_TRUE(second.send(kReadInputs));
        const auto ending = second.receiveToEnd();
        EXPECT_EQ(ending.bytes, protocol::inputReportFrame(0x3C));
        EXPECT_EQ(ending.error, ECONNRESET);
    }
    LoopbackClient third(sim.port());
    const auto ending = third.receiveToEnd();
    EXPECT_EQ(ending.bytes, "");
    EXPECT_EQ(ending.error, 0);
    EXPECT_TRUE(sim.waitForLine("no recorded session left in " + capture));
    EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
