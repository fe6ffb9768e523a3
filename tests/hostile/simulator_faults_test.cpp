// The window against the simulator's network faults: resets and closes inside a frame,
// silence, a one-byte trickle, keep-alive NOPs and a flood.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/nvt_decoder.h"
#include "tests/hostile/hostile_fixture.h"
#include "tests/support/scripted_socket.h"

namespace testsupport {
namespace {

using std::chrono_literals::operator""ms;

TEST_F(HostileTest, ResetInsideAReportEndsTheSessionAndLightsNothing) {
    // Frame 2 (the read request) is answered by the first four bytes of a report, then a reset.
    connectToSim({"--reset-after", "2", "--cut-last", "4", "--inputs", "0x00"}, "HexOut=0\n");
    ASSERT_TRUE(waitFor([&] { return joinedFrom(kDesignedLogLines) == kSimAytAnswer; }));
    form->buReadInputs.operatorClick();
    ASSERT_TRUE(waitFor([&] { return sessionIdle(); }));
    EXPECT_TRUE(logHas("Socket error: 10054"));
    // The mask byte never came: a mask of 0 would have lit all eight.
    EXPECT_EQ(indicatorColours(), std::vector<tk::TColor>(8, tk::clGray));
    EXPECT_EQ(boxes.count(), 0U);
}

// A session that ends inside a frame leaves nothing for the next one: its greeting is text and
// no byte of it is taken as an input mask.
struct CutRow {
    const char* name;
    const char* cutLast;  // bytes of the report sent before the close
    protocol::NvtState leftIn;
};

void PrintTo(const CutRow& row, std::ostream* os) {
    *os << row.name;
}

class CloseInsideAReport : public HostileTest, public ::testing::WithParamInterface<CutRow> {};

TEST_P(CloseInsideAReport, NextSessionStartsInPlainData) {
    // The fourth frame (the third read request) is answered by the first bytes of a report,
    // then an orderly close.
    connectToSim({"--close-after", "4", "--cut-last", GetParam().cutLast, "--inputs", "0x00"},
                 "HexOut=0\n");
    ASSERT_TRUE(waitFor([&] { return joinedFrom(kDesignedLogLines) == kSimAytAnswer; }));
    for (int read = 0; read < 3; ++read) {
        form->buReadInputs.operatorClick();
    }
    ASSERT_TRUE(waitFor([&] { return sessionIdle(); }));
    EXPECT_EQ(form->nvtStateForTests(), GetParam().leftIn);
    EXPECT_EQ(indicatorColours(), coloursFor(0x00)) << "a closed session keeps the indicators";
    EXPECT_FALSE(logContains("Socket error"));

    // The next session's first bytes are the AYT answer, "QM47 ...": whole text, and its 'Q'
    // (0x51) is no input mask.
    const std::size_t second = logSize();
    form->buConnect.operatorClick();
    ASSERT_TRUE(waitLive());
    ASSERT_TRUE(waitFor([&] { return joinedFrom(second) == kSimAytAnswer; }));
    EXPECT_EQ(form->nvtStateForTests(), protocol::nsData);
    EXPECT_EQ(indicatorColours(), coloursFor(0x00));

    ASSERT_TRUE(sim.setInputs(0xF0));
    form->buReadInputs.operatorClick();
    ASSERT_TRUE(waitFor([&] { return indicatorColours() == coloursFor(0xF0); }));
    EXPECT_EQ(joinedFrom(second), kSimAytAnswer);
    EXPECT_EQ(boxes.count(), 0U);
}

const CutRow kCuts[] = {
    {"InsideACommand", "1", protocol::nsIac},
    {"InsideASubnegotiation", "2", protocol::nsSubneg},
    {"AfterTheOption", "3", protocol::nsComPort},
    {"BeforeTheMask", "4", protocol::nsInputReport},
};
INSTANTIATE_TEST_SUITE_P(Rows, CloseInsideAReport, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileTest, SilentControllerLeavesPollingRunningAndIndicatorsAsTheyWere) {
    connectToSim({"--silent-after", "2", "--inputs", "0x3C"}, "HexOut=0\n");
    form->buReadInputs.operatorClick();
    ASSERT_TRUE(waitFor([&] { return indicatorColours() == coloursFor(0x3C); }));
    ASSERT_TRUE(sim.waitForLine("silent after 2 frames", kBound));
    const std::size_t logged = logSize();

    form->cbReadRepeatedly.operatorClick();
    for (int tick = 0; tick < 10; ++tick) {
        loop.advance(250ms);
    }
    ASSERT_TRUE(sim.waitForCount("read-inputs", 1 + 10, kBound));
    loop.processPending();
    EXPECT_EQ(logSize(), logged);
    EXPECT_EQ(indicatorColours(), coloursFor(0x3C));
    EXPECT_EQ(form->buConnect.caption(), "&Disconnect");
    EXPECT_TRUE(form->cbReadRepeatedly.checked());

    // Nothing waits on the missing answers: Disconnect ends it at once.
    const std::size_t simMark = sim.mark();
    form->buConnect.operatorClick();
    EXPECT_TRUE(sessionIdle());
    EXPECT_TRUE(sim.waitForLine("connection", kBound, simMark));
    EXPECT_EQ(boxes.count(), 0U);
}

TEST_F(HostileTest, OneByteTrickleStillLightsIndicatorsAndLogsTheWholeAnswer) {
    connectToSim({"--split-writes", "--inputs", "0x5A"}, "HexOut=0\n");
    // Possibly one entry per byte; joined they are the answer.
    ASSERT_TRUE(waitFor([&] { return joinedFrom(kDesignedLogLines) == kSimAytAnswer; }));
    form->buReadInputs.operatorClick();
    ASSERT_TRUE(waitFor([&] { return indicatorColours() == coloursFor(0x5A); }));

    ASSERT_TRUE(sim.setInputs(0xA5));
    form->cbReadRepeatedly.operatorClick();
    loop.advance(250ms);
    ASSERT_TRUE(waitFor([&] { return indicatorColours() == coloursFor(0xA5); }));
    ASSERT_TRUE(waitFor([&] { return form->nvtStateForTests() == protocol::nsData; }));
    EXPECT_EQ(joinedFrom(kDesignedLogLines), kSimAytAnswer) << "report bytes leaked into the text";
    EXPECT_EQ(boxes.count(), 0U);
}

struct NopRow {
    const char* name;
    bool bare;         // a lone F1 instead of IAC NOP
    bool filter;       // "NVT echo filter"
    bool shownAsText;  // the F1 bytes reach the log
};

void PrintTo(const NopRow& row, std::ostream* os) {
    *os << row.name;
}

class KeepAliveNops : public HostileTest, public ::testing::WithParamInterface<NopRow> {};

TEST_P(KeepAliveNops, OnlyABareNopWithTheFilterOffReachesTheLog) {
    const NopRow& row = GetParam();
    std::vector<std::string> args = {"--nop-every", "0.05", "--inputs", "0x0F"};
    if (row.bare) {
        args.emplace_back("--bare-nop");
    }
    connectToSim(args, std::string("HexOut=0\nFilterEcho=") + (row.filter ? "1" : "0") + "\n");
    ASSERT_TRUE(sim.waitForCount("nop", 3, kBound));
    // Once the report lights the indicators, every NOP sent before it has been decoded.
    form->buReadInputs.operatorClick();
    ASSERT_TRUE(waitFor([&] { return indicatorColours() == coloursFor(0x0F); }));
    form->buConnect.operatorClick();

    std::size_t nopsBeforeReport = 0;
    for (const std::string& line : sim.lines()) {
        if (line.find("input-report") != std::string::npos) {
            break;
        }
        nopsBeforeReport += line.find("nop") != std::string::npos ? 1 : 0;
    }
    ASSERT_GE(nopsBeforeReport, 3U);

    std::string text = joinedFrom(kDesignedLogLines);
    const std::size_t answer = text.find(kSimAytAnswer);
    ASSERT_NE(answer, std::string::npos) << "the answer came whole, between NOPs";
    text.erase(answer, kSimAytAnswer.size());
    if (row.shownAsText) {
        EXPECT_GE(text.size(), nopsBeforeReport);
        EXPECT_EQ(text.find_first_not_of('\xF1'), std::string::npos) << toHex(text);
    } else {
        EXPECT_EQ(text, "") << toHex(text);
    }
}

const NopRow kNops[] = {
    {"IacNopFilterOn", false, true, false},
    {"IacNopFilterOff", false, false, false},
    {"BareNopFilterOn", true, true, false},
    {"BareNopFilterOff", true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Rows, KeepAliveNops, ::testing::ValuesIn(kNops),
                         [](const auto& info) { return std::string(info.param.name); });

// The simulator's flood: its text line over and over, cut at `size` bytes.
std::string floodText(std::size_t size) {
    const std::string line = "The quick brown fox jumps over the lazy dog 0123456789\r\n";
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        text += line[i % line.size()];
    }
    return text;
}

TEST_F(HostileTest, FloodBringsOneWarningThenEveryByteInOrder) {
    // However the reads come (short ones too, whenever the window catches up with the
    // simulator), the flood is one burst: the virtual clock stands still meanwhile.
    constexpr std::size_t kFlood = 300000;
    const std::size_t total = kFlood + kSimAytAnswer.size();
    std::size_t loggedWhenWarned = 0;
    boxes.whileOpen = [&](const RecordedBox&) { loggedWhenWarned = logSize(); };
    connectToSim({"--flood", std::to_string(kFlood)}, "HexOut=0\n");
    ASSERT_TRUE(waitFor([&] { return joinedFrom(kDesignedLogLines).size() >= total; }));

    EXPECT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.countOf(tk::BoxKind::plain), 1U);
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.boxes()[0].text, kChunkWarning);
    EXPECT_LT(loggedWhenWarned, kDesignedLogLines + 2) << "the box comes with the first big chunk";
    std::string text = joinedFrom(kDesignedLogLines);
    const std::size_t answer = text.find(kSimAytAnswer);
    ASSERT_NE(answer, std::string::npos);
    text.erase(answer, kSimAytAnswer.size());
    EXPECT_TRUE(text == floodText(kFlood)) << "the flood's text came changed or out of order";
}

TEST_F(HostileTest, DisconnectInTheMiddleOfAFloodEndsItBeforeTheNextChunk) {
    constexpr std::size_t kFlood = std::size_t{4} << 20;
    connectToSim({"--flood", std::to_string(kFlood)}, "HexOut=0\n");
    ASSERT_TRUE(waitFor([&] { return joinedFrom(kDesignedLogLines).size() >= 64 * 1024; }));

    std::size_t entriesWhenPosted = 0;
    std::size_t entriesWhenClicked = 0;
    const std::size_t simMark = sim.mark();
    loop.post([&] {
        entriesWhenClicked = logSize();
        form->buConnect.operatorClick();
    });
    entriesWhenPosted = logSize();
    ASSERT_TRUE(waitFor([&] { return entriesWhenClicked > 0; }));
    EXPECT_LE(entriesWhenClicked - entriesWhenPosted, 1U);
    EXPECT_TRUE(sessionIdle());
    EXPECT_TRUE(sim.waitForLine("connection reset by peer", kBound, simMark));

    // Nothing more of that session is read or logged.
    const std::size_t entries = logSize();
    loop.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(logSize(), entries);
    std::string text = joinedFrom(kDesignedLogLines);
    ASSERT_LT(text.size(), kFlood);
    if (const std::size_t answer = text.find(kSimAytAnswer); answer != std::string::npos) {
        text.erase(answer, kSimAytAnswer.size());
    }
    EXPECT_TRUE(text == floodText(text.size())) << "the flood's text came changed or out of order";
    EXPECT_EQ(boxes.count(), 1U);
}

}  // namespace
}  // namespace testsupport
