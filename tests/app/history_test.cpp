// The window's history, fed as the session happens: what the indicators showed, the frames
// sent, the session's ends and the stale marks, in the words of the History window's list.
#include <gtest/gtest.h>

#include "history/event_words.h"
#include "protocol/frames.h"
#include "tests/app/window_fixture.h"

namespace {

class WindowHistory : public testsupport::WindowTest {
  protected:
    std::vector<std::string> words() {
        std::vector<std::string> out;
        const history::Model& model = form->History.model();
        for (std::size_t i = 0; i < model.size(); ++i) {
            // Without the time: the list's words after "HH:MM:SS.mmm ".
            const std::string line = history::rowWords(model, i);
            out.push_back(line.size() > 13 && line[2] == ':' ? line.substr(13) : line);
        }
        return out;
    }
};

TEST_F(WindowHistory, FollowsTheSessionAsTheIndicatorsShowIt) {
    TQM47f1& f = startLive();
    f.LED3.operatorClick();
    f.buReadInputs.operatorClick();
    // The report split over two chunks, as TCP may cut it.
    const std::string report = protocol::inputReportFrame(0xF7);
    socket.raiseData(report.substr(0, 3));
    socket.raiseData(report.substr(3));
    f.cbReadRepeatedly.operatorClick();
    for (int i = 0; i < 8; ++i) {
        loop.advance(tk::Millis(250));
        socket.raiseData(protocol::inputReportFrame(0xF7));
    }
    // Polling goes on, unanswered: the inputs go stale.
    loop.advance(tk::Millis(1000));
    socket.raiseClosed();
    EXPECT_EQ(words(), (std::vector<std::string>{
                           "connecting to 127.0.0.1:4000",
                           "connected to 127.0.0.1:4000",
                           "AYT sent",
                           "outputs 0x08 (3 on)",
                           "inputs 0xF7 (3 on); report 0xF7, 9 times, 14:02:11.000–14:02:13.000",
                           "inputs stale",
                           "closed by the controller",
                       }))
        << ::testing::PrintToString(words());
}

// The log keeps bare NOPs as the echo filter says; the history's text never does, as a capture
// of the same bytes read back would give it. A report inside the chunk comes before its text.
TEST_F(WindowHistory, TextLeavesBareNopsOutWhateverTheLogKeeps) {
    for (const bool filter : {true, false}) {
        SCOPED_TRACE(filter ? "filter on" : "filter off");
        TQM47f1& f = startLive();
        f.NVTFiltr.setChecked(filter);
        const std::string bareNop = "\xF1";
        socket.raiseData("a" + bareNop + "b" + protocol::inputReportFrame(0xFE) + bareNop +
                         bareNop + "\r\n");
        socket.raiseData(bareNop);
        const std::vector<std::string> all = words();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
                  (std::vector<std::string>{"inputs 0xFE (0 on)", "text: ab"}))
            << ::testing::PrintToString(all);
        closeAndDestroy();
    }
}

TEST_F(WindowHistory, TheBoundIsASettingNeverWritten) {
    start("[Settings]\nIPAddress=127.0.0.1\nPort=4000\nHistoryRows=2\n");
    EXPECT_EQ(form->History.model().limit(), 2u);
    form->buConnect.operatorClick();
    socket.raiseConnected();
    EXPECT_EQ(form->History.model().size(), 2u);
    closeAndDestroy();
    EXPECT_NE(testsupport::TempDir::read(settingsPath()).find("HistoryRows=2"), std::string::npos);

    start("[Settings]\nIPAddress=127.0.0.1\nPort=4000\n");
    EXPECT_EQ(form->History.model().limit(), history::Model::kDefaultLimit);
    closeAndDestroy();
    EXPECT_EQ(testsupport::TempDir::read(settingsPath()).find("History"), std::string::npos);
}

}  // namespace
