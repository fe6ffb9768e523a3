// A long link: every byte each way held for the latency, jitter never reordering them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "loopback_client.h"
#include "sim_fixture.h"

namespace {

using namespace std::chrono_literals;
using simtest::kReadInputs;
using simtest::LoopbackClient;
using simtest::SimTest;
using testsupport::ChildProcess;
using testsupport::SimProcess;

// The quickest of three `qm47ctl read` runs against `sim`, start to exit. Each waits until
// the simulator has closed the connection before: over a long link its close takes the
// latency too, and it serves one connection at a time.
std::chrono::milliseconds readTime(const SimProcess& sim) {
    auto best = std::chrono::milliseconds::max();
    for (int run = 0; run < 3; ++run) {
        if (!sim.waitForCount("connection closed", sim.count("connection accepted"))) {
            ADD_FAILURE() << "the simulator kept a connection open";
            return best;
        }
        ChildProcess ctl;
        const auto start = std::chrono::steady_clock::now();
        // No wait for the controller's close after ours: only the read itself is timed.
        if (!ctl.start(std::string(QM47_BIN_DIR) + "/qm47ctl",
                       {"--close-wait", "1ms", "127.0.0.1:" + std::to_string(sim.port()), "read"},
                       ChildProcess::Input::Closed) ||
            ctl.waitExit(10s) != 0) {
            ADD_FAILURE() << "qm47ctl read failed";
            return best;
        }
        best = std::min(best, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start));
    }
    return best;
}

TEST(SimLatency, AReadTakesTwiceTheLatencyLonger) {
    SimProcess direct;
    SimProcess distant;
    ASSERT_TRUE(direct.start({"--quiet"})) << direct.error();
    ASSERT_TRUE(distant.start({"--quiet", "--latency", "200ms"})) << distant.error();
    const auto far = readTime(distant);
    const auto near = readTime(direct);
    // The request's way there and the report's way back can never be quicker than the hold;
    // the upper bound is loose, since a loaded machine slows the two runs unevenly.
    EXPECT_GE(far, 400ms);
    EXPECT_LE(far - near, 600ms);
}

TEST_F(SimTest, JitterNeverReordersBytes) {
    startSim({"--quiet", "--follow-outputs", "--latency", "5ms", "--jitter", "30ms"});
    LoopbackClient client(sim.port());
    // Each write is its own chunk on the wire, held for its own random time; a report that
    // overtook its write, or another report, would carry the wrong mask or come early.
    std::string expected;
    for (int mask = 0; mask < 40; ++mask) {
        ASSERT_TRUE(client.send(protocol::writeOutputsFrame(static_cast<std::uint8_t>(mask))));
        ASSERT_TRUE(client.send(kReadInputs));
        expected += protocol::inputReportFrame(static_cast<std::uint8_t>(mask));
    }
    EXPECT_EQ(client.receive(expected.size()), expected);
}

}  // namespace
