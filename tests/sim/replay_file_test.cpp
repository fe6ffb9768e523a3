// How a capture file reads as the controller's part: sessions, the steps in each, and what each
// step waits for from the client.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sim/delay_line.h"
#include "sim/replay_file.h"

namespace {

using namespace std::chrono_literals;

// The header line that opens a capture; the several-runs case puts a second copy inside a body,
// and from there the summary shows a new session after a "/".
const std::string kHeader =
    "# qm47 capture 1: utc-time rx|tx|-- byte-count hex-bytes |printable| or event words\n";

// Builds one capture line whose timestamp varies only in its seconds, padded to two digits, so
// line(9, "x") gives seconds "09". The cases here use seconds 0 to 13.
std::string line(int second, const char* rest) {
    return "2026-12-13T03:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second) +
           ".000000Z " + rest + "\n";
}

// "send[read,write]@2s" per step, "|" between steps, "/" between sessions.
std::string summary(const sim::ReplayFile& file) {
    // Indexed by the awaited kind's integer value, so this order must follow the order of that
    // enumeration, or each label printed would name the wrong kind.
    static const char* const kinds[] = {"read", "write", "ayt", "text", "other"};
    std::string out;
    for (const auto& session : file.sessions) {
        // Compares addresses so that every session but the first is preceded by "/". An empty
        // first session therefore leaves a leading "/", which the last case expects as
        // "/send[]@0s".
        if (&session != &file.sessions.front()) {
            out += "/";
        }
        for (std::size_t i = 0; i < session.steps.size(); ++i) {
            const auto& step = session.steps[i];
            out += i == 0 ? "" : "|";
            // Any kind that is neither Send nor Close prints as "reset".
            out += step.kind == sim::ReplayStep::Kind::Send    ? "send"
                   : step.kind == sim::ReplayStep::Kind::Close ? "close"
                                                               : "reset";
            out += "[";
            for (std::size_t k = 0; k < step.awaited.size(); ++k) {
                out += (k == 0 ? "" : ",") + std::string(kinds[static_cast<int>(step.awaited[k])]);
            }
            // Integer division drops the fraction, so 1,500,000 microseconds prints as "1s". Every
            // test line falls on a whole second, so nothing is lost here.
            out += "]@" + std::to_string(step.afterPreviousMicros / 1'000'000) + "s";
        }
    }
    return out;
}

struct ReadCase {
    const char* name;
    // Lets gtest print a failing case by its name instead of dumping the raw capture body.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    std::string body;
    const char* steps;
};

class ReplayFileTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReplayFileTest, ReadsTheControllersSteps) {
    // The read yields either a ReplayFile or an error message; on failure, the assertion below
    // prints that message.
    const auto read = sim::readReplayFile("f.cap", kHeader + GetParam().body);
    ASSERT_TRUE(std::holds_alternative<sim::ReplayFile>(read)) << std::get<std::string>(read);
    EXPECT_EQ(summary(std::get<sim::ReplayFile>(read)), GetParam().steps);
}

// Tracing the first case: after the connect at 0, the program's probe at 1 is what the
// controller's "hi" at 1 waits for, giving send[ayt]@1s. The two frames at 2 are awaited by the
// reply at 3, which comes 2s after the previous step. The close at 9 comes 6s after that.
INSTANTIATE_TEST_SUITE_P(
    ReplayFile, ReplayFileTest,
    ::testing::ValuesIn(std::vector<ReadCase>{
        {"answers_wait_for_what_the_program_sent",
         line(0, "-- 0 connected to 10.0.0.5:5000") + line(1, "tx 2 ff f6  |..|") +
             line(1, "rx 2 68 69  |hi|") + line(2, "tx 7 ff fa 2c 33 05 ff f0  |..,3...|") +
             line(2, "tx 7 ff fa 2c 32 00 ff f0  |..,2...|") +
             line(3, "rx 7 ff fa 2c 96 05 ff f0  |..,....|") +
             line(9, "-- 0 closed by the controller"),
         "send[ayt]@1s|send[write,read]@2s|close[]@6s"},
        // Text typed in pieces is one thing sent; WONT and other commands are kept as such.
        {"text_runs_count_once",
         line(0, "-- 0 connected to 10.0.0.5:5000") + line(0, "tx 2 61 62  |ab|") +
             line(0, "tx 1 63  |c|") + line(1, "tx 3 ff fc 01  |...|") +
             line(2, "rx 2 6f 6b  |ok|"),
         "send[text,other]@2s"},
        {"a_capture_started_mid_session_begins_at_its_first_bytes",
         line(0, "-- 0 capture started") + line(4, "rx 2 68 69  |hi|") +
             line(5, "-- 0 reset by the controller"),
         "send[]@0s|reset[]@1s"},
        {"sessions_of_several_runs_and_the_window_s_words",
         line(0, "-- 0 connected to 10.0.0.5:5000") + line(1, "rx 1 41  |A|") +
             line(2, "-- 0 disconnected") + kHeader + line(10, "-- 0 connecting to 10.0.0.5:5000") +
             line(11, "-- 0 connected to 10.0.0.5:5000") +
             line(13, "-- 0 socket error 10054: Connection reset by peer"),
         "send[]@1s/reset[]@2s"},
        // A writer killed mid-line leaves its last line cut: the rest still plays.
        {"a_cut_off_last_line_is_skipped",
         line(0, "-- 0 connected to 10.0.0.5:5000") + line(1, "rx 1 41  |A|") +
             "2026-12-13T03:00:02.000000Z rx 7 ff fa 2c",
         "send[]@1s"},
        {"the_program_s_own_end_plays_nothing",
         line(0, "-- 0 connected to 10.0.0.5:5000") + line(1, "-- 0 closed in order") +
             line(2, "rx 1 41  |A|"),
         "/send[]@0s"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Pushes 200 one-byte chunks, one each millisecond, then drains them on a simulated clock. Because
// the clock is simulated, the test never waits in real time.
TEST(DelayLine, HoldsEachChunkAndNeverReordersThem) {
    sim::DelayLine line(10ms, 50ms, 7);
    const auto t0 = sim::DelayLine::Clock::time_point{} + 1h;
    std::string sent;
    for (int i = 0; i < 200; ++i) {
        // The letters cycle a to z, so any reordering shows up in the final string comparison.
        const std::string chunk(1, static_cast<char>('a' + i % 26));
        line.push(chunk, t0 + std::chrono::milliseconds(i));
        sent += chunk;
    }
    // The first chunk was pushed at t0, so at 9ms it is still 1ms short of the 10ms latency.
    EXPECT_EQ(line.takeDue(t0 + 9ms), "") << "nothing before the latency";
    std::string got;
    // Steps 1ms at a time. The last chunk is pushed at 199ms, so with 10ms latency and 50ms jitter
    // everything must be out by about t0 plus 259ms, under the bound below.
    for (auto t = t0; !line.empty(); t += 1ms) {
        got += line.takeDue(t);
        ASSERT_LE(t, t0 + 200ms + 60ms) << "a chunk held beyond latency and jitter";
    }
    EXPECT_EQ(got, sent);
    // Once the line is drained, it must account for no held bytes.
    EXPECT_EQ(line.heldBytes(), 0u);
}

}  // namespace
