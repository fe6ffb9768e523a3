// The output switches and the pattern run, read off the socket's wire frame by frame.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/frames.h"
#include "tests/app/window_fixture.h"

namespace testsupport {
namespace {

// Fixture for the output-switch checks: masks() reads and empties the recorded sends, and
// setSwitches() arranges the eight switches without leaving their frames behind, so each check
// sees only the frames of the step under it.
class Outputs : public WindowTest {
  protected:
    void SetUp() override { startLive(); }

    // The masks of the write-outputs frames sent so far; anything else fails the test.
    std::vector<int> masks() {
        std::vector<int> result;
        for (const std::string& send : socket.sends) {
            // Every send must be one seven-byte frame whose byte 4 is the mask; rebuilding the
            // frame from that byte and comparing it catches a difference in any other byte.
            EXPECT_EQ(send.size(), 7U);
            EXPECT_EQ(send, protocol::writeOutputsFrame(static_cast<std::uint8_t>(send[4])));
            result.push_back(static_cast<std::uint8_t>(send[4]));
        }
        // Clearing here makes each call return only the frames sent since the previous call.
        socket.sends.clear();
        return result;
    }

    void setSwitches(int mask) {
        const auto leds = form->LEDs();
        for (int i = 0; i < 8; ++i) {
            // Switch i follows bit i of the mask, so 0x81 ticks LED0 and LED7 only; each real
            // change sends a frame, which is why the sends are cleared afterwards.
            leds[i]->setChecked(((mask >> i) & 1) != 0);
        }
        socket.sends.clear();
    }

    using Masks = std::vector<int>;
};

TEST_F(Outputs, EachSwitchChangeSendsTheWholeMask) {
    form->LED3.operatorClick();
    form->LED7.operatorClick();
    form->LED3.operatorClick();
    // Every frame carries all eight bits: ticking LED3 gives 0x08, adding LED7 gives 0x88, and
    // unticking LED3 leaves 0x80.
    EXPECT_EQ(masks(), (Masks{0x08, 0x88, 0x80}));
    form->LED7.setChecked(false);  // by program: a frame too
    form->LED7.setChecked(false);  // no change: nothing
    EXPECT_EQ(masks(), Masks{0x00});
    setSwitches(0xFF);
    form->LED0.setChecked(false);
    form->LED0.setChecked(true);
    // Compares the raw wire bytes from offset 7 against a literal frame, so this check does not
    // lean on writeOutputsFrame.
    EXPECT_EQ(socket.wire().substr(7), std::string("\xFF\xFA\x2C\x33\xFF\xFF\xF0", 7));
}

// One starting layout for the pattern: before is the mask set first, and frames holds the masks
// the start click must send, in order.
struct StartRow {
    const char* name;
    int before;
    std::vector<int> frames;
};

class PatternStart : public Outputs, public ::testing::WithParamInterface<StartRow> {};

TEST_P(PatternStart, UnticksUpwardsThenTicksOutputZero) {
    setSwitches(GetParam().before);
    form->buPrettyPattern.operatorClick();
    EXPECT_EQ(masks(), GetParam().frames);
    EXPECT_EQ(form->patternBitForTests(), 1);
    EXPECT_TRUE(form->Timer2.enabled());
}

// Start unticks switches 1 to 7 from the lowest up, one frame per change, then ticks switch 0
// unless it is already ticked: 0xFE steps through 0xFC to 0x00 and then 0x01, 0xFF ends at 0x01
// with no tick frame, and 0x01 sends nothing.
const StartRow kStarts[] = {
    {"None", 0x00, {0x01}},
    {"OnlyZero", 0x01, {}},
    {"OnlySeven", 0x80, {0x00, 0x01}},
    {"ZeroAndSeven", 0x81, {0x01}},
    {"AllButZero", 0xFE, {0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0x00, 0x01}},
    {"All", 0xFF, {0xFD, 0xF9, 0xF1, 0xE1, 0xC1, 0x81, 0x01}},
};
INSTANTIATE_TEST_SUITE_P(Rows, PatternStart, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// The start frame, then three frames for each of steps 1 to 7 and two for step 8: the pattern bit
// alone, the mask with that bit cleared, and the mask with the next bit set (0x01, 0x00, 0x02);
// step 8 has no next bit.
const std::vector<int> kFullRun = {0x01,  //
                                   0x01, 0x00, 0x02, 0x02, 0x00, 0x04, 0x04, 0x00,
                                   0x08, 0x08, 0x00, 0x10, 0x10, 0x00, 0x20, 0x20,
                                   0x00, 0x40, 0x40, 0x00, 0x80, 0x80, 0x00};

TEST_F(Outputs, RunFromAllOffSendsItsTwentyFourFramesAndEndsByItself) {
    form->buPrettyPattern.operatorClick();
    EXPECT_FALSE(form->buPrettyPattern.enabled());
    EXPECT_FALSE(form->buConnect.enabled());
    form->buConnect.operatorClick();  // disabled: no disconnect during a run
    EXPECT_EQ(form->buConnect.caption(), "&Disconnect");
    // Beats are 200 ms apart: by 1599 ms seven steps have run, giving 1 + 7 × 3 = 22 frames, and
    // the last step's two frames land at 1600 ms.
    loop.advance(tk::Millis(1599));
    EXPECT_EQ(socket.sends.size(), 22U);
    loop.advance(tk::Millis(1));
    EXPECT_EQ(masks(), kFullRun);
    EXPECT_FALSE(form->Timer2.enabled());
    EXPECT_TRUE(form->buPrettyPattern.enabled());
    EXPECT_TRUE(form->buConnect.enabled());
    EXPECT_EQ(form->patternBitForTests(), 128);
    for (tk::TCheckBox* led : form->LEDs()) {
        EXPECT_FALSE(led->checked());
    }
    // The pattern timer is off, so a further second sends nothing.
    loop.advance(tk::Millis(1000));
    EXPECT_TRUE(masks().empty());

    form->buPrettyPattern.operatorClick();  // a second run starts again from output 0
    EXPECT_EQ(form->patternBitForTests(), 1);
    loop.advance(tk::Millis(1600));
    EXPECT_EQ(masks(), kFullRun);
}

TEST_F(Outputs, OperatorTickDuringARunJoinsTheFrames) {
    form->buPrettyPattern.operatorClick();
    loop.advance(tk::Millis(400));  // steps 1 and 2
    masks();
    // LED5 joins the pattern's 0x04. Step 3 then sends 0x04 alone before the whole masks 0x20 and
    // 0x28. Step 5 sends no tick frame, because bit 5 is already set. Step 6 unticks LED5 as it
    // moves the pattern on.
    form->LED5.operatorClick();
    EXPECT_EQ(masks(), Masks{0x24});
    loop.advance(tk::Millis(200));
    EXPECT_EQ(masks(), (Masks{0x04, 0x20, 0x28}));
    loop.advance(tk::Millis(200));
    EXPECT_EQ(masks(), (Masks{0x08, 0x20, 0x30}));
    loop.advance(tk::Millis(200));
    EXPECT_EQ(masks(), (Masks{0x10, 0x20}));
    loop.advance(tk::Millis(600));
    EXPECT_EQ(masks(), (Masks{0x20, 0x00, 0x40, 0x40, 0x00, 0x80, 0x80, 0x00}));
}

TEST_F(Outputs, RunOutlivesTheSessionAndLogsEveryFrameItCannotSend) {
    form->buPrettyPattern.operatorClick();
    loop.advance(tk::Millis(200));  // step 1 on the wire
    form->ClearBtn.operatorClick();
    socket.raiseClosed();
    // Each frame that cannot be sent logs one line: 6 three-frame steps plus the two-frame last
    // step give 6 × 3 + 2 lines.
    loop.advance(tk::Millis(1400));  // steps 2 to 8
    EXPECT_EQ(linesOf(form->Memo.lines()),
              std::vector<std::string>(6 * 3 + 2, "Socket error: 10057"));
    EXPECT_TRUE(form->buPrettyPattern.enabled());
    EXPECT_TRUE(form->buConnect.enabled());
    for (tk::TCheckBox* led : form->LEDs()) {
        EXPECT_FALSE(led->enabled());
    }
    EXPECT_FALSE(form->Timer2.enabled());
}

TEST_F(Outputs, AbortWarningInsideAStepHoldsTheRunUntilTheBoxIsClosed) {
    form->buPrettyPattern.operatorClick();
    loop.advance(tk::Millis(400));  // steps 1 and 2
    form->ClearBtn.operatorClick();
    socket.onSend = [&](std::string_view) {  // step 3's first frame: the connection is lost
        socket.onSend = nullptr;
        socket.failInside(10053);
    };
    int patternBitWhileOpen = -1;
    std::size_t linesWhileOpen = 0;
    boxes.whileOpen = [&](const RecordedBox&) {
        loop.advance(tk::Millis(1000));  // five of the pattern timer's beats
        patternBitWhileOpen = form->patternBitForTests();
        linesWhileOpen = form->Memo.lines().size();
    };
    loop.advance(tk::Millis(200));

    // No step ran inside the interrupted one, so nothing overwrote what it goes on with.
    ASSERT_EQ(boxes.countOf(tk::BoxKind::warning), 1U);
    EXPECT_EQ(patternBitWhileOpen, 4);
    EXPECT_EQ(linesWhileOpen, 1U);
    EXPECT_EQ(form->patternBitForTests(), 8);
    EXPECT_FALSE(form->LED2.checked());
    EXPECT_TRUE(form->LED3.checked());

    loop.advance(tk::Millis(1000));  // steps 4 to 8, with no connection
    std::vector<std::string> expected{"Socket error: 10053"};
    // The 10053 line comes from step 3's failing first frame. The 10057 lines come from step 3's
    // remaining two frames, steps 4 to 7 at three each, and step 8 at two.
    expected.insert(expected.end(), 2 + 4 * 3 + 2, "Socket error: 10057");
    EXPECT_EQ(linesOf(form->Memo.lines()), expected);
    EXPECT_EQ(form->patternBitForTests(), 128);
    EXPECT_FALSE(form->Timer2.enabled());
    EXPECT_TRUE(form->buPrettyPattern.enabled());
    for (tk::TCheckBox* led : form->LEDs()) {
        EXPECT_FALSE(led->checked());
    }
}

}  // namespace
}  // namespace testsupport
