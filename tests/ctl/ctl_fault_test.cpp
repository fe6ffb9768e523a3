// Every command against a controller that closes or resets the connection after N frames, for
// N = 0..3, each run several times so that a race shows: qm47ctl exits 0 only when the
// simulator logged every frame and the connection then ended in order, and otherwise exits 1
// with the cause.
#include <gtest/gtest.h>

#include "ctl_fixture.h"

namespace {

using namespace std::chrono_literals;
using ctltest::CtlSimTest;
using ctltest::runCtl;

constexpr int kRuns = 3;

struct FaultCase {
    const char* name;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
    std::vector<std::string> ctlArgs;  // after ADDRESS:PORT
    std::vector<std::string> frames;   // what the simulator logs for them, in order
    bool endIsFine = false;            // listen: the controller's close ends it in success
};

enum class Fault { Close, Reset };

class CtlFaultTest : public CtlSimTest,
                     public ::testing::WithParamInterface<std::tuple<FaultCase, Fault>> {};

TEST_P(CtlFaultTest, ExitsZeroOnlyWhenEveryFrameArrivedAndTheEndWasOrderly) {
    const auto& [c, fault] = GetParam();
    const std::size_t frames = c.frames.size();
    for (std::size_t n = 0; n <= 3; ++n) {
        testsupport::SimProcess faulty;
        ASSERT_TRUE(faulty.start({"--inputs", "0x00",
                                  fault == Fault::Close ? "--close-after" : "--reset-after",
                                  std::to_string(n)}))
            << faulty.error();
        const std::string address = "127.0.0.1:" + std::to_string(faulty.port());
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE("N = " + std::to_string(n) + ", run " + std::to_string(run));
            const std::size_t mark = faulty.mark();
            std::vector<std::string> args{address};
            args.insert(args.end(), c.ctlArgs.begin(), c.ctlArgs.end());
            const auto result = runCtl(args);
            // The simulator's account of this connection, to its end.
            const auto end = faulty.findLine("connection ", 5s, mark + 1);
            ASSERT_TRUE(end && end->text.starts_with("connection ") &&
                        !end->text.starts_with("connection accepted"))
                << "the simulator did not see the connection end";
            const auto log = faulty.lines();
            std::vector<std::string> logged;
            for (std::size_t i = mark; i < end->number && i < log.size(); ++i) {
                if (log[i].starts_with("rx ")) {
                    logged.push_back(log[i]);
                }
            }

            const bool ended = n < frames || (n == frames && fault == Fault::Reset);
            int expected = ended ? 1 : 0;
            if (c.endIsFine && fault == Fault::Close) {
                expected = 0;
            }
            if (n == frames && fault == Fault::Close) {
                // The close comes right after the last frame, before our own end or after it:
                // every command had its answer, so either way the end is in order.
                expected = 0;
            }
            ASSERT_EQ(result.exit, expected);
            if (expected == 0) {
                EXPECT_TRUE(result.err.empty()) << result.err.front();
                ASSERT_EQ(logged.size(), frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    EXPECT_NE(logged[i].find(c.frames[i]), std::string::npos) << logged[i];
                }
            } else {
                ASSERT_EQ(result.err.size(), 1u);
                const std::string& err = result.err.front();
                EXPECT_TRUE(err.starts_with("qm47ctl: the controller closed the connection ") ||
                            err.starts_with("qm47ctl: the controller reset the connection ") ||
                            err.starts_with("qm47ctl: " + address + ": "))
                    << result.err.front();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ctl, CtlFaultTest,
    ::testing::Combine(
        ::testing::ValuesIn(std::vector<FaultCase>{
            {"write", {"write", "5"}, {"write-outputs 0x05"}},
            {"read", {"read"}, {"read-inputs"}},
            {"ayt", {"ayt"}, {"ayt"}},
            {"send", {"send", "--hex", "ff fa 2c 33 01 ff f0"}, {"write-outputs 0x01"}},
            {"watch", {"watch", "--count", "1"}, {"read-inputs"}},
            {"wait_input", {"wait-input", "0", "on"}, {"read-inputs"}},
            {"three_in_a_row",
             {"write", "1", "read", "ayt"},
             {"write-outputs 0x01", "read-inputs", "ayt"}},
            {"listen", {"listen", "--seconds", "0.1"}, {}, true},
        }),
        ::testing::Values(Fault::Close, Fault::Reset)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Fault::Close ? "_close" : "_reset");
    });

}  // namespace
