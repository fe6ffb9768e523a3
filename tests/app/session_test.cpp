// The connection session against the scripted socket, so notification orders are exact.
#include <string>
#include <vector>

#include "tests/app/window_fixture.h"

namespace testsupport {
namespace {

// The two-byte probe that is sent once when a session goes live and again on each AYT click.
const std::string kAyt("\xFF\xF6", 2);

TEST_F(WindowTest, ConnectHandsTheTextsToTheSocketAndWaitsForTheOutcome) {
    TQM47f1& f = start("[Settings]\nIPAddress= 127.0.0.1\nPort=4000\n");
    f.IPAddress.setText(" 127.0.0.1");
    f.buConnect.operatorClick();
    EXPECT_EQ(socket.calls, std::vector<std::string>{"connect 127.0.0.1:4000 TCP"});
    EXPECT_NE(socket.state(), tk::net::wsClosed);
    // Until the socket reports the outcome, the button keeps its Connect caption and no session
    // control is enabled.
    EXPECT_EQ(f.buConnect.caption(), "&Connect");
    EXPECT_EQ(sessionControlsEnabled(), allSession(false));
    EXPECT_TRUE(f.SendTxt.focused());
    EXPECT_EQ(f.SendTxt.selStart(), 0);
    EXPECT_EQ(f.SendTxt.selLength(), static_cast<int>(f.SendTxt.text().size()));
}

TEST_F(WindowTest, ConnectedNotificationShowsTheSessionLiveAndProbes) {
    TQM47f1& f = start("[Settings]\nIPAddress=127.0.0.1\n");
    f.buConnect.operatorClick();
    socket.raiseConnected(12345);  // whatever the code
    EXPECT_EQ(f.buConnect.caption(), "&Disconnect");
    EXPECT_EQ(sessionControlsEnabled(), allSession(true));
    // Going live sends exactly one probe and logs nothing; the AYT click adds a second, identical
    // probe.
    EXPECT_EQ(socket.sends, std::vector<std::string>{kAyt});
    f.AYTBtn.operatorClick();
    EXPECT_EQ(socket.wire(), kAyt + kAyt);
    EXPECT_EQ(logTail(), std::vector<std::string>{});
}

TEST_F(WindowTest, SecondClickAbandonsAPendingAttempt) {
    TQM47f1& f = start("[Settings]\nIPAddress=127.0.0.1\n");
    f.buConnect.operatorClick();
    // A second click during the pending attempt closes the socket and returns the window to idle,
    // with grey indicators.
    f.buConnect.operatorClick();
    EXPECT_EQ(socket.calls.back(), "close");
    EXPECT_EQ(socket.state(), tk::net::wsClosed);
    EXPECT_EQ(f.buConnect.caption(), "&Connect");
    EXPECT_TRUE(f.buConnect.enabled());
    EXPECT_EQ(sessionControlsEnabled(), allSession(false));
    EXPECT_EQ(indicatorColours(), allIndicators(tk::clGray));
}

// address is typed during the session; connectEnabledAfter is whether Connect can be clicked once
// the session is over, which follows that address's validity.
struct DisconnectRow {
    const char* name;
    std::string address;
    bool connectEnabledAfter;
};

class Disconnect : public WindowTest, public ::testing::WithParamInterface<DisconnectRow> {};

TEST_P(Disconnect, WhilePollingStopsEverythingAndGreysTheIndicators) {
    TQM47f1& f = startLive();
    f.LED3.operatorClick();
    socket.raiseData(std::string("\xFF\xFA\x2C\x96\x0F\xFF\xF0", 7));
    f.cbReadRepeatedly.operatorClick();
    loop.advance(tk::Millis(250));
    ASSERT_TRUE(f.Timer1.enabled());
    // Editing the address during a session changes nothing.
    f.IPAddress.setText(GetParam().address);
    ASSERT_TRUE(f.buConnect.enabled());

    f.buConnect.operatorClick();
    EXPECT_EQ(socket.calls.back(), "close");
    EXPECT_EQ(f.buConnect.caption(), "&Connect");
    EXPECT_EQ(f.buConnect.enabled(), GetParam().connectEnabledAfter);
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_FALSE(f.cbReadRepeatedly.checked());
    EXPECT_EQ(sessionControlsEnabled(), allSession(false));
    EXPECT_EQ(indicatorColours(), allIndicators(tk::clGray));
    EXPECT_TRUE(f.LED3.checked());  // the switches keep their ticks
    // Polling stays stopped: a further second of the loop sends nothing.
    const std::size_t sent = socket.sends.size();
    loop.advance(tk::Millis(1000));
    EXPECT_EQ(socket.sends.size(), sent);
}

const DisconnectRow kDisconnects[] = {
    {"ValidAddressKeepsConnectEnabled", "127.0.0.1", true},
    {"InvalidAddressDisablesConnect", "bad", false},
};
INSTANTIATE_TEST_SUITE_P(Rows, Disconnect, ::testing::ValuesIn(kDisconnects),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, PeerCloseEndsTheSessionButPollingGoesOnAndResumesOnReconnect) {
    TQM47f1& f = startLive();
    socket.raiseData(std::string("\xFF\xFA\x2C\x96\x0F\xFF\xF0", 7));
    const auto lit = indicatorColours();
    f.ClearBtn.operatorClick();
    f.cbReadRepeatedly.operatorClick();
    // A close from the controller ends the session but keeps the indicator colours and leaves Read
    // repeatedly ticked.
    socket.raiseClosed();
    EXPECT_EQ(f.buConnect.caption(), "&Connect");
    EXPECT_EQ(sessionControlsEnabled(), allSession(false));
    EXPECT_EQ(indicatorColours(), lit);
    EXPECT_TRUE(f.cbReadRepeatedly.checked());

    loop.advance(tk::Millis(500));
    // The 250 ms polling beats keep running, and each one logs the 10057 line instead of sending.
    EXPECT_EQ(linesOf(f.Memo.lines()), std::vector<std::string>(2, "Socket error: 10057"));
    EXPECT_EQ(f.shTickTock.brushColor(), tk::clBlue);  // flipped twice

    f.buConnect.operatorClick();
    socket.raiseConnected();
    EXPECT_TRUE(f.buReadInputs.enabled());
    socket.sends.clear();
    loop.advance(tk::Millis(250));
    EXPECT_EQ(socket.sends.size(), 1U);
    // After reconnecting, one beat sends one frame and logs nothing, so the log still holds only
    // the two earlier lines.
    EXPECT_EQ(f.Memo.lines().size(), 2U);
}

TEST_F(WindowTest, AbortedConnectionLogsDisconnectsThenWarns) {
    TQM47f1& f = startLive();
    f.cbReadRepeatedly.operatorClick();
    std::vector<bool> controlsWhileWarning;
    // Captures the session controls while the warning is open, showing that the session was wound
    // down before the box appeared.
    boxes.whileOpen = [&](const RecordedBox&) { controlsWhileWarning = sessionControlsEnabled(); };
    socket.raiseError(10053);
    EXPECT_EQ(logTail(), std::vector<std::string>{"Socket error: 10053"});
    EXPECT_EQ(socket.calls.back(), "close");
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.boxes()[0].kind, tk::BoxKind::warning);
    EXPECT_EQ(boxes.boxes()[0].title, "Warning");
    EXPECT_EQ(boxes.boxes()[0].text, kAbortWarningText);
    EXPECT_EQ(controlsWhileWarning, allSession(false));
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_EQ(f.buConnect.caption(), "&Connect");
}

TEST_F(WindowTest, AbortRaisedInsideASendEndsTheSessionInsideThatHandler) {
    TQM47f1& f = startLive();
    socket.onSend = [&](std::string_view) {
        socket.onSend = nullptr;
        socket.failInside(10053);
    };
    // The send inside LED0's handler fails; the session ends, logs and warns before the click
    // returns, and the switch keeps its tick.
    f.LED0.operatorClick();
    EXPECT_EQ(logTail(), std::vector<std::string>{"Socket error: 10053"});
    EXPECT_EQ(sessionControlsEnabled(), allSession(false));
    EXPECT_EQ(boxes.countOf(tk::BoxKind::warning), 1U);
    EXPECT_TRUE(f.LED0.checked());
}

TEST_F(WindowTest, OtherErrorNumbersOnlyLog) {
    TQM47f1& f = startLive();
    // None of these numbers ends the session or opens a box; each only adds its own log line.
    for (int number : {10054, 10061, 10060, 11001}) {
        socket.raiseError(number);
    }
    EXPECT_EQ(logTail(), (std::vector<std::string>{"Socket error: 10054", "Socket error: 10061",
                                                   "Socket error: 10060", "Socket error: 11001"}));
    EXPECT_EQ(f.buConnect.caption(), "&Disconnect");
    EXPECT_EQ(sessionControlsEnabled(), allSession(true));
    EXPECT_EQ(boxes.count(), 0U);
}

TEST_F(WindowTest, PortEditsMoveTheDisconnectButtonDuringASession) {
    TQM47f1& f = startLive();
    // While the session is live, an empty port disables the Disconnect button and a valid port
    // enables it again.
    f.IPPort.setText("");
    EXPECT_FALSE(f.buConnect.enabled());
    f.IPPort.setText("7");
    EXPECT_TRUE(f.buConnect.enabled());
}

TEST_F(WindowTest, ProbeWithoutASessionLogsNotConnected) {
    TQM47f1& f = start("[Settings]\nIPAddress=127.0.0.1\n");
    // The attempt failed (reported as closed by the socket); AYT is not reachable by the
    // operator then, so run its handler as the connected path would.
    f.AYTBtnClick(nullptr);
    EXPECT_EQ(logTail(), std::vector<std::string>{"Socket error: 10057"});
    EXPECT_TRUE(socket.sends.empty());
}

TEST_F(WindowTest, OverlongAddressAtDisconnectIsReportedAfterTheSessionWoundDown) {
    TQM47f1& f = startLive();
    // The address is checked only once the session is over, so the range error box comes after
    // polling, controls and indicators are already shut down.
    f.IPAddress.setText(std::string(300, '1'));  // live: no check runs now
    ASSERT_EQ(boxes.count(), 0U);
    f.cbReadRepeatedly.operatorClick();
    f.buConnect.operatorClick();
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.boxes()[0].text, "Range check error.");
    EXPECT_FALSE(f.Timer1.enabled());
    EXPECT_EQ(sessionControlsEnabled(), allSession(false));
    EXPECT_EQ(indicatorColours(), allIndicators(tk::clGray));
}

TEST_F(WindowTest, WindowHandlersClearTheLogAndAnswerTheCredits) {
    TQM47f1& f = start();
    // A fresh window starts with five log lines.
    EXPECT_EQ(f.Memo.lines().size(), 5U);
    f.ClearBtn.operatorClick();
    EXPECT_TRUE(f.Memo.lines().empty());
    f.laOrvaneTxt.operatorClick();
    f.laBeliskTxt.operatorClick();
    f.laIOContTxt.operatorClick();
    ASSERT_EQ(boxes.count(), 3U);
    for (const RecordedBox& box : boxes.boxes()) {
        EXPECT_EQ(box.kind, tk::BoxKind::plain);
        EXPECT_EQ(box.title, "QM47");
        EXPECT_EQ(box.text, "Not implemented. Skeleton in place.");
    }
    // Appending after a clear leaves a log of exactly that one line.
    f.Memo.append("next");
    EXPECT_EQ(linesOf(f.Memo.lines()), std::vector<std::string>{"next"});
}

}  // namespace
}  // namespace testsupport
