// The status line and the stale inputs, on the virtual clock against the scripted socket. The
// test loop's wall clock starts at 14:02:11 UTC; the tests run with TZ=UTC.
#include <functional>
#include <string>

#include "protocol/frames.h"
#include "tests/app/window_fixture.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

class StatusLine : public WindowTest {
  public:
    // For the scripts of the case table.
    TestLoop& vloop() { return loop; }
    TQM47f1& window() { return *form; }
    ScriptedSocket& peer() { return socket; }
    // 0x0F: inputs 0-3 off (bit set), 4-7 on.
    void report(std::uint8_t mask = 0x0F) { socket.raiseData(protocol::inputReportFrame(mask)); }

  protected:
    // startLive must run first, because the hook is set on the window it builds. Only the
    // announcement aspect is counted, and each announcement is a change told once to a reader.
    void SetUp() override {
        startLive();
        form->StatusBar.setViewHook([this](tk::Aspect aspect) {
            announcements += aspect == tk::Aspect::announcement ? 1 : 0;
        });
    }
    // The hook captures this, so it is removed before the fixture's members, the window among
    // them, are destroyed.
    void TearDown() override { form->StatusBar.setViewHook(nullptr); }

    // The panel's text, looked up by its StatusPanel enumerator.
    std::string panel(TQM47f1::StatusPanel which) const {
        return form->StatusBar.panels()[which].text;
    }
    // The inputs panel's warning mark; every stale case expects it to match the stale flag.
    bool warned() const { return form->StatusBar.panels()[TQM47f1::spInputs].warning; }
    // One flag per indicator, in the order TBs() gives them; the cases expect eight.
    std::vector<bool> staleFlags() {
        std::vector<bool> flags;
        for (tk::TShape* tb : form->TBs()) {
            flags.push_back(tb->stale());
        }
        return flags;
    }

    int announcements = 0;
};

struct StaleCase {
    const char* name;
    // Brings the window to the state under test, starting from one answered Read Once.
    std::function<void(StatusLine&)> script;
    bool stale;
    const char* inputs;       // the status line's inputs panel
    const char* description;  // TB4's accessible description (input 4 is on in 0x0F)
};

class StaleInputs : public StatusLine, public ::testing::WithParamInterface<StaleCase> {};

// Each case starts from a Read Once answered with mask 0x0F, so the reading is fresh before the
// script runs. It then checks that the window's flag, the eight indicators, the panel, the warning
// and the descriptions all agree.
TEST_P(StaleInputs, FlagTextAndDescriptionAgree) {
    form->buReadInputs.operatorClick();
    report();
    ASSERT_FALSE(form->inputsStale());
    GetParam().script(*this);
    EXPECT_EQ(form->inputsStale(), GetParam().stale);
    EXPECT_EQ(staleFlags(), std::vector<bool>(8, GetParam().stale));
    EXPECT_EQ(panel(TQM47f1::spInputs), GetParam().inputs);
    EXPECT_EQ(warned(), GetParam().stale);
    EXPECT_EQ(form->TB4.indicatorDescription(), GetParam().description);
    // TB0 is off in 0x0F. When stale, its description is "off" followed by TB4's description minus
    // its first two characters, so "on, stale 3 s" becomes "off, stale 3 s".
    EXPECT_EQ(form->TB0.indicatorDescription(),
              GetParam().stale ? std::string("off") + (GetParam().description + 2) : "off");
    // Inputs 0 to 3 (off) stay green and inputs 4 to 7 (on) stay lime in every case, stale or not.
    EXPECT_EQ(indicatorColours(),
              (std::vector<tk::TColor>{tk::clGreen, tk::clGreen, tk::clGreen, tk::clGreen,
                                       tk::clLime, tk::clLime, tk::clLime, tk::clLime}))
        << "a stale reading keeps its colours";
}

// Ages are shown in tenths of a second, so 4200 ms after the report reads 4.2 s.
const StaleCase kStaleCases[] = {
    {"answered_read_once_is_live", [](StatusLine& t) { t.vloop().advance(4200ms); }, false,
     "Inputs 0x0F: 4, 5, 6 and 7 on; last report 4.2 s ago", "on"},
    {"polling_answered_stays_live",
     [](StatusLine& t) {
         // Polling answered every 250 ms for eight ticks, then 400 ms without a report: that is
         // under two 250 ms periods, so the reading stays live.
         t.window().cbReadRepeatedly.operatorClick();
         for (int tick = 0; tick < 8; ++tick) {
             t.vloop().advance(250ms);
             t.report();
         }
         t.vloop().advance(400ms);
     },
     false, "Inputs 0x0F: 4, 5, 6 and 7 on; last report 0.4 s ago", "on"},
    {"polling_silent_for_just_under_two_periods",
     [](StatusLine& t) {
         t.window().cbReadRepeatedly.operatorClick();
         t.vloop().advance(250ms);
         t.report();
         // 499 ms is one millisecond short of two periods. It shows as 0.4 s, so the age is cut to
         // tenths, not rounded.
         t.vloop().advance(499ms);
     },
     false, "Inputs 0x0F: 4, 5, 6 and 7 on; last report 0.4 s ago", "on"},
    {"polling_silent_for_two_periods",
     [](StatusLine& t) {
         t.window().cbReadRepeatedly.operatorClick();
         t.vloop().advance(250ms);
         t.report();
         // At exactly 500 ms the reading is stale. The description counts whole seconds, so it
         // says stale 0 s.
         t.vloop().advance(500ms);
     },
     true, "Inputs stale: last report 0.5 s ago", "on, stale 0 s"},
    {"polling_silent_four_seconds",
     [](StatusLine& t) {
         t.window().cbReadRepeatedly.operatorClick();
         t.vloop().advance(250ms);
         t.report();
         // 4250 ms shows as 4.2 s in the panel and as 4 s in the description; both are cut, not
         // rounded.
         t.vloop().advance(4250ms);
     },
     true, "Inputs stale: last report 4.2 s ago", "on, stale 4 s"},
    {"read_once_unanswered_for_a_second",
     [](StatusLine& t) {
         // An unanswered Read Once goes stale 1000 ms after the click (999 ms is still live). The
         // age counts from the last report, 2 s + 1 s = 3.0 s.
         t.vloop().advance(2000ms);
         t.window().buReadInputs.operatorClick();
         t.vloop().advance(999ms);
         EXPECT_FALSE(t.window().inputsStale());
         t.vloop().advance(1ms);
     },
     true, "Inputs stale: last report 3.0 s ago", "on, stale 3 s"},
    {"closed_by_the_controller",
     [](StatusLine& t) {
         t.vloop().advance(1000ms);
         // The controller closing the session makes the reading stale at once, with the age since
         // the last report.
         t.peer().raiseClosed();
     },
     true, "Inputs stale: last report 1.0 s ago", "on, stale 1 s"},
    {"reset_by_the_controller",
     [](StatusLine& t) {
         t.vloop().advance(1000ms);
         // A reset followed by the close gives the same stale state as an orderly close.
         t.peer().raiseError(10054);
         t.peer().raiseClosed();
     },
     true, "Inputs stale: last report 1.0 s ago", "on, stale 1 s"},
    {"report_after_stale_clears_at_once",
     [](StatusLine& t) {
         // Reconnecting leaves the old reading stale. Only the first report on the new session
         // clears it, with an age of 0.0 s.
         t.peer().raiseClosed();
         t.window().buConnect.operatorClick();
         t.peer().raiseConnected();
         EXPECT_TRUE(t.window().inputsStale()) << "a new session does not make an old reading new";
         t.report();
     },
     false, "Inputs 0x0F: 4, 5, 6 and 7 on; last report 0.0 s ago", "on"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StaleInputs, ::testing::ValuesIn(kStaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Polling goes stale at 500 ms of silence. The announcement is counted once, though the age keeps
// growing for the whole 5 s, and it keeps the 0.5 s text from that moment. The next report is a
// second change: "Inputs live".
TEST_F(StatusLine, AReaderHearsEachChangeOnce) {
    form->cbReadRepeatedly.operatorClick();
    loop.advance(250ms);
    report();
    EXPECT_EQ(announcements, 0);
    loop.advance(5s);
    EXPECT_EQ(announcements, 1) << "the age goes on, the news was said once";
    EXPECT_EQ(form->StatusBar.announcement(), "Inputs stale: last report 0.5 s ago");
    report();
    EXPECT_EQ(announcements, 2);
    EXPECT_EQ(form->StatusBar.announcement(), "Inputs live");
}

// With no report yet, 2 s of waiting is not stale. After a disconnect (buConnect toggles the
// session), the indicators are grey with the description "unknown", nothing is marked stale, and
// no timer is left running.
TEST_F(StatusLine, GreyIndicatorsAreNeverStale) {
    form->buReadInputs.operatorClick();
    loop.advance(2s);
    EXPECT_FALSE(form->inputsStale()) << "no reading shown, nothing to mark";
    EXPECT_EQ(panel(TQM47f1::spInputs), "No input report");
    report();
    loop.advance(1s);
    form->buConnect.operatorClick();
    EXPECT_FALSE(form->inputsStale());
    EXPECT_EQ(indicatorColours(), allIndicators(tk::clGray));
    EXPECT_EQ(form->TB4.indicatorDescription(), "unknown");
    EXPECT_EQ(panel(TQM47f1::spInputs), "No input report");
    EXPECT_EQ(loop.runningTimers(), 0U) << "an idle window keeps no timer";
}

// The session panel gives the address, the port and the start time from the loop's wall clock,
// with the length in whole units: 3 min 10 s shows as "3 min". Every ending falls at 14:02:11 +
// 3:10 = 14:05:21.
TEST_F(StatusLine, SessionInWordsAndSinceWhen) {
    EXPECT_EQ(panel(TQM47f1::spSession), "Connected to 127.0.0.1:4000 since 14:02:11 (0 s)");
    loop.advance(3min + 10s);
    EXPECT_EQ(panel(TQM47f1::spSession), "Connected to 127.0.0.1:4000 since 14:02:11 (3 min)");

    struct Ending {
        const char* name;
        std::function<void()> end;
        const char* words;
        // nullptr means the ending must add no line to the log.
        const char* logLine;  // the log keeps its own text, number only
    };
    const Ending endings[] = {
        {"orderly close", [&] { socket.raiseClosed(); }, "Closed by the controller at 14:05:21",
         nullptr},
        {"reset",
         [&] {
             socket.raiseError(10054);
             socket.raiseClosed();
         },
         "Reset by the controller (10054) at 14:05:21", "Socket error: 10054"},
        {"aborted: the disconnect steps keep the cause",
         [&] {
             // No close event follows 10053; the window's own disconnect steps still leave the
             // abort as the shown cause.
             socket.raiseError(10053);
             boxes.clear();
         },
         "Connection aborted (10053) at 14:05:21", "Socket error: 10053"},
        {"operator", [&] { form->buConnect.operatorClick(); }, "Disconnected at 14:05:21", nullptr},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // After the first ending the socket is no longer connected, so each later ending
        // reconnects first through the operator's click and the socket's answer.
        if (socket.state() != tk::net::wsConnected) {
            form->buConnect.operatorClick();
            socket.raiseConnected();
        }
        // The log size before the ending, so a nullptr logLine can prove nothing was logged.
        const std::size_t logged = form->Memo.lines().size();
        ending.end();
        EXPECT_EQ(panel(TQM47f1::spSession), ending.words);
        if (ending.logLine != nullptr) {
            EXPECT_EQ(form->Memo.lines().back(), ending.logLine);
        } else {
            EXPECT_EQ(form->Memo.lines().size(), logged);
        }
    }
}

// The first click ends the live session and the second starts an attempt. A refusal arriving with
// the socket already closed shows its words and number at the attempt's time, and the log gets the
// number alone.
TEST_F(StatusLine, AttemptThatFailsSaysWhy) {
    form->buConnect.operatorClick();
    EXPECT_EQ(panel(TQM47f1::spSession), "Disconnected at 14:02:11");
    form->buConnect.operatorClick();
    EXPECT_EQ(panel(TQM47f1::spSession), "Connecting to 127.0.0.1:4000 since 14:02:11");
    socket.setState(tk::net::wsClosed);
    socket.raiseError(10061);
    EXPECT_EQ(panel(TQM47f1::spSession), "Refused (10061) at 14:02:11");
    EXPECT_EQ(form->Memo.lines().back(), "Socket error: 10061");
}

// After the controller closes, two poll ticks in 500 ms each log 10057. The session panel keeps
// the close, and the reads counter stays at 0. logTail skips the log's first five lines.
TEST_F(StatusLine, PollingAClosedConnectionKeepsTheEndAndItsLogLines) {
    form->cbReadRepeatedly.operatorClick();
    socket.raiseClosed();
    loop.advance(500ms);
    EXPECT_EQ(logTail(), (std::vector<std::string>{"Socket error: 10057", "Socket error: 10057"}));
    EXPECT_EQ(panel(TQM47f1::spSession), "Closed by the controller at 14:02:11");
    EXPECT_EQ(panel(TQM47f1::spReads), "0 reads, 0 reports") << "refused sends are no requests";
}

// Of the 14 bytes received, 7 are "hello\r\n" and the rest is the report frame. The panel is
// checked after a 100 ms tick.
TEST_F(StatusLine, CountsBytesRequestsAndReports) {
    form->buReadInputs.operatorClick();
    report();
    socket.raiseData("hello\r\n");
    loop.advance(100ms);
    EXPECT_EQ(panel(TQM47f1::spTraffic), "14 bytes received, 9 sent");
    EXPECT_EQ(panel(TQM47f1::spReads), "1 read, 1 report");
}

// A 255-byte chunk opens the one warning box. While that box is open, 100 ms on the loop already
// shows the 255 bytes in the traffic panel.
TEST_F(StatusLine, TheChunkUnderTheBigChunkWarningIsCountedWhileTheBoxIsOpen) {
    std::string trafficWhileOpen;
    boxes.whileOpen = [&](const RecordedBox&) {
        loop.advance(100ms);
        trafficWhileOpen = panel(TQM47f1::spTraffic);
    };
    socket.raiseData(std::string(255, 'x'));
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(trafficWhileOpen.rfind("255 bytes received", 0), 0U) << trafficWhileOpen;
}

// The count is grouped in threes with commas, and the panel stays empty while nothing has been
// dropped.
TEST_F(StatusLine, DroppedLogRowsAreCounted) {
    EXPECT_EQ(panel(TQM47f1::spLog), "");
    form->setLogRowsDropped(12345);
    EXPECT_EQ(panel(TQM47f1::spLog), "12,345 older rows dropped");
    form->setLogRowsDropped(1234567);
    EXPECT_EQ(panel(TQM47f1::spLog), "1,234,567 older rows dropped");
}

// With a 64-byte limit, ten 20-byte lines force older rows out. The panel shows the log's own
// count after a tick, and Clear empties it again.
TEST_F(StatusLine, TheLogsDroppedLinesAreCountedUntilItIsCleared) {
    form->Memo.setLimit(64);
    for (int i = 0; i < 10; ++i) {
        form->Memo.append(std::string(20, 'x'));
    }
    ASSERT_GT(form->Memo.droppedCount(), 0u);
    // Counted at once when idle, at the next tick while the line ticks (a flood drops a line
    // with nearly every chunk).
    vloop().advance(100ms);
    EXPECT_EQ(panel(TQM47f1::spLog),
              std::to_string(form->Memo.droppedCount()) + " older rows dropped");
    form->ClearBtn.operatorClick();
    EXPECT_EQ(panel(TQM47f1::spLog), "");
}

// The answered read is forgotten after a disconnect and a reconnect. The new session shows only
// the 2 bytes it has already sent.
TEST_F(StatusLine, CountersAreThisSessions) {
    form->buReadInputs.operatorClick();
    report();
    form->buConnect.operatorClick();
    form->buConnect.operatorClick();
    socket.raiseConnected();
    loop.advance(100ms);
    EXPECT_EQ(panel(TQM47f1::spTraffic), "0 bytes received, 2 sent") << "the new session's probe";
    EXPECT_EQ(panel(TQM47f1::spReads), "0 reads, 0 reports");
}

// A controller that stopped reading: what the kernel took is sent, the rest waits in the
// program, and was never sent once the session is over.
TEST_F(StatusLine, SentIsWhatTheKernelTook) {
    // 1000 bytes are queued and the scripted kernel holds back 600. The panel counts as sent only
    // what the socket took (402), and shows the rest as waiting until the session ends, when it
    // becomes never sent.
    form->SendTxt.setText(std::string(1000, 'x'));
    form->SendBtn.operatorClick();
    socket.kernelHoldsBack = 600;
    loop.advance(100ms);
    EXPECT_EQ(panel(TQM47f1::spTraffic), "0 bytes received, 402 sent, 600 waiting");
    socket.raiseError(10054);
    socket.raiseClosed();
    EXPECT_EQ(panel(TQM47f1::spTraffic), "0 bytes received, 402 sent, 600 never sent");
}

// The note explains polling without a session and disappears once a session is live again. With no
// session, an edited address or port that fails its check is named.
TEST_F(StatusLine, NoteSaysWhyConnectIsOffAndWhenPollingRunsWithoutASession) {
    EXPECT_EQ(panel(TQM47f1::spNote), "");
    form->cbReadRepeatedly.operatorClick();
    socket.raiseClosed();
    EXPECT_EQ(panel(TQM47f1::spNote),
              "Polling without a session: each read fails until you connect again");
    loop.advance(250ms);
    // One 250 ms poll tick without a session logs one 10057.
    EXPECT_EQ(logTail(), std::vector<std::string>{"Socket error: 10057"}) << "as designed";
    form->buConnect.operatorClick();
    socket.raiseConnected();
    EXPECT_EQ(panel(TQM47f1::spNote), "") << "the polling reads again";
    // This disconnects again, so the edits below are judged with no live session.
    form->buConnect.operatorClick();

    form->IPAddress.setText("controller");
    EXPECT_EQ(panel(TQM47f1::spNote), "Connect needs a dotted IPv4 address");
    form->IPAddress.setText("127.0.0.1");
    form->IPPort.setText("telnet");
    EXPECT_EQ(panel(TQM47f1::spNote), "Connect needs a port number of digits only");
    form->IPPort.setText("4000");
    EXPECT_EQ(panel(TQM47f1::spNote), "");
}

// 70000 passes the digits-only check, so Connect is tried. The socket's 10049 is then shown as the
// port being out of range, instead of the usual words for that number.
TEST_F(StatusLine, APortTheSocketCannotTakeIsNamed) {
    form->buConnect.operatorClick();
    form->IPPort.setText("70000");
    form->buConnect.operatorClick();
    socket.setState(tk::net::wsClosed);
    socket.raiseError(10049);
    EXPECT_EQ(panel(TQM47f1::spSession), "Port 70000 is outside 1 to 65535 (10049) at 14:02:11");
}

}  // namespace
}  // namespace testsupport
