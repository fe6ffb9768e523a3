// The frame clock on the virtual clock: when paint calls run, and that an idle clock sleeps.
#include "toolkit/qt/frame_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/support/test_loop.h"

namespace {

using namespace std::chrono_literals;
using tk::Millis;

class FrameClockTest : public testing::Test {
  protected:
    // A client whose paint calls are recorded as the virtual time they ran at.
    tkqt::FrameClock::Client client(std::vector<Millis>& paints) {
        return clock->subscribe([this, &paints] { paints.push_back(loop.now()); });
    }

    testsupport::TestLoop loop;
    std::unique_ptr<tkqt::FrameClock> clock = std::make_unique<tkqt::FrameClock>(loop, 16ms);
    std::vector<Millis> log;
    std::vector<Millis> led;
    tkqt::FrameClock::Client logClient = client(log);
    tkqt::FrameClock::Client ledClient = client(led);
};

TEST_F(FrameClockTest, FirstRequestAfterQuietPaintsAtOnceLaterOnesOncePerFrame) {
    loop.advance(100ms);
    // One event's changes: served together as soon as the event's handler is done.
    clock->request(logClient);
    clock->request(ledClient);
    clock->request(logClient);
    EXPECT_TRUE(log.empty()) << "not inside the handler that asked";
    loop.processPending();
    EXPECT_EQ(log, std::vector<Millis>{100ms});
    EXPECT_EQ(led, std::vector<Millis>{100ms});

    // A flood: requests all through the next frames, each client painted once a frame.
    for (int i = 0; i < 10; ++i) {
        clock->request(logClient);
        loop.advance(5ms);
    }
    EXPECT_EQ(log, (std::vector<Millis>{100ms, 116ms, 132ms, 148ms}));
    EXPECT_EQ(led, std::vector<Millis>{100ms}) << "asked once, painted once";
}

TEST_F(FrameClockTest, AFrameWithoutRequestsEndsTheTicking) {
    clock->request(logClient);
    loop.processPending();
    clock->request(logClient);
    loop.advance(16ms);
    EXPECT_EQ(log.size(), 2U);
    EXPECT_TRUE(clock->ticking());

    loop.advance(16ms);  // nothing asked in this frame
    EXPECT_FALSE(clock->ticking());
    EXPECT_EQ(loop.runningTimers(), 0U) << "an idle window does not wake up every frame";

    loop.advance(3ms);
    clock->request(logClient);
    loop.processPending();
    EXPECT_EQ(log, (std::vector<Millis>{0ms, 16ms, 35ms})) << "quiet again: at once";
}

TEST_F(FrameClockTest, FlushPaintsWhatIsPendingNow) {
    clock->request(logClient);
    loop.processPending();
    clock->request(logClient);
    clock->request(ledClient);
    clock->flush();
    EXPECT_EQ(log.size(), 2U);
    EXPECT_EQ(led.size(), 1U);
    EXPECT_FALSE(clock->pending());
    loop.advance(16ms);
    EXPECT_EQ(log.size(), 2U) << "nothing left for the frame";
}

// A paint call that asks again (a widget that draws in parts) waits a frame; it cannot hold
// the loop in one turn.
TEST_F(FrameClockTest, APaintThatAsksAgainWaitsForTheNextFrame) {
    int paints = 0;
    tkqt::FrameClock::Client again = 0;
    again = clock->subscribe([&] {
        if (++paints < 3) {
            clock->request(again);
        }
    });
    clock->request(again);
    loop.processPending();
    EXPECT_EQ(paints, 1);
    loop.advance(16ms);
    EXPECT_EQ(paints, 2);
    loop.advance(16ms);
    EXPECT_EQ(paints, 3);
}

TEST_F(FrameClockTest, GoneClientsAndAGoneClockPaintNothing) {
    clock->request(logClient);
    clock->request(ledClient);
    clock->unsubscribe(logClient);
    loop.processPending();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(led.size(), 1U);
    clock->request(logClient);  // unknown now: ignored

    loop.advance(32ms);
    clock->request(ledClient);
    clock.reset();  // a window closed with a repaint posted
    loop.processPending();
    loop.advance(32ms);
    EXPECT_EQ(led.size(), 1U);
    EXPECT_EQ(loop.runningTimers(), 0U);
}

}  // namespace
