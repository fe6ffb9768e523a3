// The session's words and counters without a window. The tests run with TZ=UTC.
#include "app/session_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;
using Mono = SessionStatus::MonoTime;
using Wall = SessionStatus::WallTime;

// 2026-12-12 14:02:11 UTC.
const Wall kWall{std::chrono::seconds{1'797'084'131}};
// Monotonic zero. Session texts are read at kMono + 3min, so a session connected at kMono + 1s
// reports 179 s as 2 min, dropping the part minute rather than rounding it.
const Mono kMono{};

// kernelTook is how many handed bytes the kernel accepted; trafficText sets it against the bytes
// handed to report what is waiting or was never sent.
struct StatusCase {
    const char* name;
    std::function<void(SessionStatus&)> script;
    std::uint64_t kernelTook;  // of the bytes handed in this session
    const char* session;       // at kMono + 3 min
    const char* traffic;
    const char* reads;
};

class SessionWords : public ::testing::TestWithParam<StatusCase> {};

TEST_P(SessionWords, SayWhatThisSessionDid) {
    SessionStatus status;
    GetParam().script(status);
    EXPECT_EQ(status.sessionText(kMono + 3min), GetParam().session);
    EXPECT_EQ(status.trafficText(GetParam().kernelTook), GetParam().traffic);
    EXPECT_EQ(status.readsText(), GetParam().reads);
}

// Connects at kWall and is connected one second later, so the since-time is 14:02:12; 9 bytes are
// handed, 14 received, with one read and one report.
void liveWithTraffic(SessionStatus& s) {
    s.connecting("127.0.0.1", "5000", kWall, kMono);
    s.connected(kWall + 1s, kMono + 1s);
    s.handed(9);
    s.received(14);
    s.readRequest();
    s.inputReport();
}

const StatusCase kSessionWords[] = {
    {"before_any_session", [](SessionStatus&) {}, 0, "Not connected", "0 bytes received, 0 sent",
     "0 reads, 0 reports"},
    {"connecting", [](SessionStatus& s) { s.connecting("127.0.0.1", "5000", kWall, kMono); }, 0,
     "Connecting to 127.0.0.1:5000 since 14:02:11", "0 bytes received, 0 sent",
     "0 reads, 0 reports"},
    {"live", liveWithTraffic, 9, "Connected to 127.0.0.1:5000 since 14:02:12 (2 min)",
     "14 bytes received, 9 sent", "1 read, 1 report"},
    {"live_with_bytes_the_kernel_has_not_taken",
     [](SessionStatus& s) {
         liveWithTraffic(s);
         // Handed now totals 9 + 8,204,354 = 8,204,363; with 3,000,000 taken by the kernel,
         // 5,204,363 are waiting.
         s.handed(8'204'354);
     },
     3'000'000, "Connected to 127.0.0.1:5000 since 14:02:12 (2 min)",
     "14 bytes received, 3,000,000 sent, 5,204,363 waiting", "1 read, 1 report"},
    {"ended_before_the_kernel_took_everything",
     [](SessionStatus& s) {
         liveWithTraffic(s);
         // 109 bytes handed and 9 taken: once the session has ended, the remaining 100 count as
         // never sent rather than waiting.
         s.handed(100);
         EXPECT_TRUE(s.ended("Reset by the controller (10054)", kWall + 5s));
     },
     9, "Reset by the controller (10054) at 14:02:16", "14 bytes received, 9 sent, 100 never sent",
     "1 read, 1 report"},
    {"first_reason_of_the_end_is_kept",
     [](SessionStatus& s) {
         liveWithTraffic(s);
         EXPECT_TRUE(s.ended("Connection aborted (10053)", kWall + 5s));
         // A second end returns false, and its reason and time are dropped.
         EXPECT_FALSE(s.ended("Disconnected", kWall + 6s));
     },
     9, "Connection aborted (10053) at 14:02:16", "14 bytes received, 9 sent", "1 read, 1 report"},
    {"counters_are_the_new_sessions",
     [](SessionStatus& s) {
         liveWithTraffic(s);
         s.ended("Disconnected", kWall + 5s);
         // A new connecting resets every counter, so only the new session's bytes, reads and
         // reports show, with the since-time taken from kWall + 7s.
         s.connecting("127.0.0.1", "5001", kWall + 7s, kMono + 7s);
         s.connected(kWall + 7s, kMono + 7s);
         s.handed(2);
         s.received(3);
         s.readRequest();
         s.readRequest();
     },
     2, "Connected to 127.0.0.1:5001 since 14:02:18 (2 min)", "3 bytes received, 2 sent",
     "2 reads, 0 reports"},
    {"grouped_counts",
     [](SessionStatus& s) {
         // Never connected, so the text stays at connecting; counts above 999 get comma thousands
         // separators.
         s.connecting("h", "1", kWall, kMono);
         s.received(1'234'567);
         for (int i = 0; i < 1001; ++i) {
             s.readRequest();
         }
     },
     0, "Connecting to h:1 since 14:02:11", "1,234,567 bytes received, 0 sent",
     "1,001 reads, 0 reports"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SessionWords, ::testing::ValuesIn(kSessionWords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SessionStatus, EndsOnlyWhatRuns) {
    SessionStatus status;
    // Ending with no session returns false and leaves the phase at none.
    EXPECT_FALSE(status.ended("Disconnected", kWall));
    EXPECT_EQ(status.phase(), SessionStatus::Phase::none);
    status.connecting("h", "1", kWall, kMono);
    EXPECT_TRUE(status.running());
    status.received(1);
    status.ended("Disconnected", kWall);
    EXPECT_FALSE(status.running());
    status.connecting("h", "1", kWall, kMono);
    // Counters reset on connecting, but receivedEver stays true once anything has been received.
    EXPECT_TRUE(status.receivedEver()) << "the log may still hold what came before";
}

TEST(SocketErrorEnding, APortTheSocketCannotTakeIsNamed) {
    struct Row {
        int number;
        const char* port;
        const char* words;
    };
    // 10049 names the port only when it lies outside 1 to 65535; an in-range port gives the
    // general words, and other numbers ignore the port even when it is out of range.
    const Row rows[] = {
        {10049, "70000", "Port 70000 is outside 1 to 65535 (10049)"},
        {10049, "0", "Port 0 is outside 1 to 65535 (10049)"},
        {10049, "80", "Address not available (10049)"},
        {10061, "70000", "Refused (10061)"},
        {10054, "80", "Reset by the controller (10054)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words);
        EXPECT_EQ(socketErrorEnding(row.number, row.port), row.words);
    }
}

}  // namespace
