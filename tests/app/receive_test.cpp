// Received chunks through the window: the log's lines, the indicators, the big-chunk warning,
// and the decoder's state from one session to the next.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/window_fixture.h"

namespace testsupport {
namespace {

const std::string kReport0F("\xFF\xFA\x2C\x96\x0F\xFF\xF0", 7);
const char* const kBigChunkWarning =
    "Program expects packets of < about 254... but could be revised.";

class Receiving : public WindowTest {
  protected:
    void SetUp() override {
        startLive();
        form->ClearBtn.operatorClick();
    }
    std::vector<std::string> log() { return linesOf(form->Memo.lines()); }
};

TEST_F(Receiving, ReportSetsIndicatorsBeforeTheChunksLinesAreLogged) {
    std::vector<tk::TColor> coloursWhenLogged;
    form->Memo.setViewHook([&](tk::Aspect) { coloursWhenLogged = indicatorColours(); });
    socket.raiseData("A" + kReport0F);
    const std::vector<tk::TColor> expected = {tk::clGreen, tk::clGreen, tk::clGreen, tk::clGreen,
                                              tk::clLime,  tk::clLime,  tk::clLime,  tk::clLime};
    EXPECT_EQ(indicatorColours(), expected);
    EXPECT_EQ(coloursWhenLogged, expected);
    EXPECT_EQ(log(), (std::vector<std::string>{"A", "41 FF FA 2C 96 0F FF F0 "}));
}

TEST_F(Receiving, HexLineOnlyWithHexOutputTicked) {
    form->HexOutput.setChecked(false);
    socket.raiseData(kReport0F);
    socket.raiseData("ok");
    EXPECT_EQ(log(), std::vector<std::string>{"ok"});
}

TEST_F(Receiving, LogEntryKeepsLineEndsAndZeroBytes) {
    form->HexOutput.setChecked(false);
    const std::string text("one\r\ntwo\0three\xE9", 15);
    socket.raiseData(text);
    EXPECT_EQ(log(), std::vector<std::string>{text});
}

struct ChunkRow {
    const char* name;
    int size;
    bool warns;
};

class ChunkSize : public Receiving, public ::testing::WithParamInterface<ChunkRow> {};

TEST_P(ChunkSize, WarnsFrom253BytesAndStillLogsTheChunk) {
    form->HexOutput.setChecked(false);
    std::size_t loggedWhenWarned = 99;
    boxes.whileOpen = [&](const RecordedBox&) { loggedWhenWarned = log().size(); };
    socket.raiseData(std::string(static_cast<std::size_t>(GetParam().size), 'x'));
    EXPECT_EQ(boxes.count(), GetParam().warns ? 1U : 0U);
    if (GetParam().warns) {
        EXPECT_EQ(boxes.boxes()[0].kind, tk::BoxKind::plain);
        EXPECT_EQ(boxes.boxes()[0].title, "QM47");
        EXPECT_EQ(boxes.boxes()[0].text, kBigChunkWarning);
        EXPECT_EQ(loggedWhenWarned, 0U);
    }
    EXPECT_EQ(log(), std::vector<std::string>{std::string(GetParam().size, 'x')});
}

const ChunkRow kChunks[] = {
    {"Size252", 252, false}, {"Size253", 253, true}, {"Size255", 255, true}};
INSTANTIATE_TEST_SUITE_P(Rows, ChunkSize, ::testing::ValuesIn(kChunks),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes that show their place in the stream, so a reordered or lost chunk cannot go unseen.
std::string numberedBytes(std::size_t from, std::size_t count) {
    std::string bytes;
    for (std::size_t i = from; i < from + count; ++i) {
        bytes += static_cast<char>('a' + i % 26);
    }
    return bytes;
}

// A backlog arrives at once and is read in chunks of at most 255 bytes. Once the operator has
// closed the warning, the big chunks that follow are one burst, short reads in between
// included, until a whole second passes without one.
struct Arrival {
    std::size_t bytes;
    int quietMsAfter = 0;
};

struct BurstRow {
    const char* name;
    std::vector<Arrival> arrivals;  // each is drained before the next
    std::size_t boxes;
};

void PrintTo(const BurstRow& row, std::ostream* os) {
    *os << row.name;
}

class Bursts : public Receiving, public ::testing::WithParamInterface<BurstRow> {};

TEST_P(Bursts, OneWarningPerBurstAndEveryChunkLoggedInOrder) {
    form->HexOutput.setChecked(false);
    std::vector<std::size_t> loggedWhenWarned;
    boxes.whileOpen = [&](const RecordedBox&) { loggedWhenWarned.push_back(log().size()); };
    std::string sent;
    std::vector<std::string> expected;
    for (const Arrival& arrival : GetParam().arrivals) {
        const std::string bytes = numberedBytes(sent.size(), arrival.bytes);
        sent += bytes;
        for (std::size_t at = 0; at < bytes.size(); at += 255) {
            expected.push_back(bytes.substr(at, 255));
        }
        socket.inbox += bytes;
        socket.drain();
        loop.advance(std::chrono::milliseconds(arrival.quietMsAfter));
    }
    EXPECT_EQ(log(), expected);
    EXPECT_EQ(boxes.count(), GetParam().boxes);
    EXPECT_EQ(boxes.countOf(tk::BoxKind::plain), GetParam().boxes);
    ASSERT_FALSE(loggedWhenWarned.empty());
    EXPECT_EQ(loggedWhenWarned[0], 0U) << "the warning comes before its chunk is logged";
}

const BurstRow kBursts[] = {
    {"BacklogOfTwentyFullChunks", {{20 * 255}}, 1},
    {"FullChunksArrivingOneByOne", {{255}, {255}, {255}}, 1},
    // A reader faster than the link reads short at the end of every segment of a flood.
    {"ShortReadsInsideAFlood", {{600}, {600}, {100}, {20 * 255}}, 1},
    {"BigChunksHalfASecondApart", {{255, 500}, {255, 500}, {255, 500}, {255, 500}, {255}}, 1},
    {"QuietSecondEndsTheBurst", {{600, 2000}, {600}}, 2},
    {"BacklogsApart", {{20 * 255, 2000}, {1, 2000}, {20 * 255, 3000}, {255}}, 3},
};
INSTANTIATE_TEST_SUITE_P(Rows, Bursts, ::testing::ValuesIn(kBursts),
                         [](const auto& info) { return std::string(info.param.name); });
TEST_F(Receiving, WarningOpenForLongStillEndsNoBurst) {
    form->HexOutput.setChecked(false);
    boxes.whileOpen = [&](const RecordedBox&) {
        boxes.whileOpen = nullptr;
        loop.advance(std::chrono::seconds(30));  // the operator reads the box for a while
    };
    socket.inbox = std::string(20 * 255, 'w');
    socket.drain();
    EXPECT_EQ(boxes.count(), 1U);
    EXPECT_EQ(log().size(), 20U);
}

TEST_F(Receiving, NewConnectionStartsANewBurst) {
    form->HexOutput.setChecked(false);
    socket.raiseData(std::string(255, 'a'));
    socket.raiseClosed();
    form->buConnect.operatorClick();
    socket.raiseConnected();
    socket.raiseData(std::string(255, 'b'));
    EXPECT_EQ(boxes.countOf(tk::BoxKind::plain), 2U);
}

// Whatever arrives while the warning is open is read after the chunk in hand is done.
class ArrivingUnderTheWarning : public Receiving, public ::testing::WithParamInterface<int> {};

TEST_P(ArrivingUnderTheWarning, IsLoggedAfterTheChunkInHandWithoutASecondBox) {
    form->HexOutput.setChecked(false);
    const std::string second(static_cast<std::size_t>(GetParam()), 's');
    boxes.whileOpen = [&](const RecordedBox&) {
        boxes.whileOpen = nullptr;
        socket.raiseData(second);
        EXPECT_TRUE(log().empty());
    };
    socket.raiseData(std::string(255, 'f'));
    EXPECT_EQ(log(), (std::vector<std::string>{std::string(255, 'f'), second}));
    EXPECT_EQ(boxes.count(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ArrivingUnderTheWarning, ::testing::Values(6, 255),
                         [](const auto& info) { return "Size" + std::to_string(info.param); });

TEST_F(Receiving, NothingReadMeansNothingHappens) {
    for (int result : {0, -1}) {
        socket.receiveOverride = [result] { return result; };
        socket.raiseData("");
    }
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(boxes.count(), 0U);
    EXPECT_EQ(form->nvtStateForTests(), protocol::nsData);
}

// A session may end anywhere in a frame; the next one starts in plain data, so the greeting of
// the new controller is text, never a command or an input mask.
struct LeftOverRow {
    const char* name;
    std::string lastBytes;  // what the ended session sent last
    protocol::NvtState leftIn;
};

void PrintTo(const LeftOverRow& row, std::ostream* os) {
    *os << row.name;
}

class NextSession : public Receiving, public ::testing::WithParamInterface<LeftOverRow> {};

TEST_P(NextSession, StartsInPlainDataWhereverTheLastOneEnded) {
    form->HexOutput.setChecked(false);
    socket.raiseData(GetParam().lastBytes);
    ASSERT_EQ(form->nvtStateForTests(), GetParam().leftIn);
    socket.raiseClosed();  // the controller ended it; the indicators keep their colours
    const std::vector<tk::TColor> before = indicatorColours();

    form->buConnect.operatorClick();
    socket.raiseConnected();
    socket.raiseData("QM47 here\r\n");
    EXPECT_EQ(log(), std::vector<std::string>{"QM47 here\r\n"});
    EXPECT_EQ(indicatorColours(), before) << "a greeting byte was taken as an input mask";
    EXPECT_EQ(form->nvtStateForTests(), protocol::nsData);
}

const LeftOverRow kLeftOvers[] = {
    {"InsideACommand", "\xFF", protocol::nsIac},
    {"InsideASubnegotiation", "\xFF\xFA", protocol::nsSubneg},
    {"AfterTheOption", "\xFF\xFA\x2C", protocol::nsComPort},
    {"BeforeTheMask", "\xFF\xFA\x2C\x96", protocol::nsInputReport},
};
INSTANTIATE_TEST_SUITE_P(Rows, NextSession, ::testing::ValuesIn(kLeftOvers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Receiving, EchoFilterDropsBareNopsOnlyWhenTicked) {
    form->HexOutput.setChecked(false);
    socket.raiseData(
        "A\xF1"
        "B");
    form->NVTFiltr.setChecked(false);
    socket.raiseData(
        "A\xF1"
        "B");
    EXPECT_EQ(log(), (std::vector<std::string>{"AB",
                                               "A\xF1"
                                               "B"}));
}

}  // namespace
}  // namespace testsupport
