// The window's capture against the scripted socket: the status line tells where it goes, and a
// write that fails stops it with a box while the session goes on.
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "protocol/capture_line.h"
#include "protocol/frames.h"
#include "tests/app/window_fixture.h"

namespace testsupport {
namespace {

using namespace std::chrono_literals;

class WindowCapture : public WindowTest {
  protected:
    void SetUp() override { startLive(); }
    const std::string& panel(TQM47f1::StatusPanel which) const {
        return form->StatusBar.panels()[which].text;
    }
};

TEST_F(WindowCapture, LinesInTheOrderOfEventsAndTheStatusLineSaysWhere) {
    const std::string path = dir.file("s.cap");
    ASSERT_TRUE(form->StartCapture(path));
    EXPECT_EQ(panel(TQM47f1::spCapture), "Capturing to " + path);
    form->buReadInputs.operatorClick();
    socket.raiseData(protocol::inputReportFrame(0x0F));
    socket.raiseError(10054);
    socket.raiseClosed();
    form->StopCapture();
    EXPECT_EQ(panel(TQM47f1::spCapture), "");

    // 14:02:11 on the virtual clock: the time stamps read as the status line's.
    const std::string t = "2026-12-12T14:02:11.000000Z ";
    EXPECT_EQ(TempDir::read(path), std::string(protocol::kCaptureHeader) + t +
                                       "-- 0 capture started\n" + t +
                                       "-- 0 connected to 127.0.0.1:4000\n" + t +
                                       "tx 7 ff fa 2c 32 00 ff f0  |..,2...|\n" + t +
                                       "rx 7 ff fa 2c 96 0f ff f0  |..,....|\n" + t +
                                       "-- 0 socket error 10054: Reset by the controller\n" + t +
                                       "-- 0 connection closed\n" + t + "-- 0 capture stopped\n");
}

// A big chunk's warning may stay open long; the chunk's line keeps the time it came, so a
// replay of the file does not wait for the operator's reading.
TEST_F(WindowCapture, ABigChunkIsStampedWhenItCameNotWhenItsWarningClosed) {
    const std::string path = dir.file("s.cap");
    ASSERT_TRUE(form->StartCapture(path));
    boxes.whileOpen = [&](const RecordedBox&) {
        boxes.whileOpen = nullptr;
        loop.advance(30s);
    };
    socket.raiseData(std::string(255, 'w'));
    socket.raiseData("x");
    form->StopCapture();
    ASSERT_EQ(boxes.count(), 1U);
    const std::string file = TempDir::read(path);
    EXPECT_NE(file.find("14:02:11.000000Z rx 255 "), std::string::npos) << file;
    EXPECT_NE(file.find("14:02:41.000000Z rx 1 78 "), std::string::npos) << file;
}

TEST_F(WindowCapture, AnOrderlyCloseIsTheControllersOnlyWithoutAnErrorBeforeIt) {
    const std::string path = dir.file("s.cap");
    ASSERT_TRUE(form->StartCapture(path));
    socket.raiseClosed();
    form->StopCapture();
    const std::string file = TempDir::read(path);
    EXPECT_NE(file.find("-- 0 closed by the controller\n"), std::string::npos) << file;
}

TEST_F(WindowCapture, DroppedRowsAreInTheFileOnlyWhenItRanFromTheStart) {
    ASSERT_TRUE(form->StartCapture(dir.file("a.cap")));
    form->setLogRowsDropped(3);
    EXPECT_EQ(panel(TQM47f1::spLog), "3 older rows dropped; all are in the capture file");
    form->StopCapture();
    EXPECT_EQ(panel(TQM47f1::spLog), "3 older rows dropped");
    ASSERT_TRUE(form->StartCapture(dir.file("b.cap")));
    EXPECT_EQ(panel(TQM47f1::spLog), "3 older rows dropped") << "the file lacks what went before";
}

// A disk that fills: the capture stops with a box naming the file and the reason, after the
// handler that wrote, and the session and its polling go on.
TEST_F(WindowCapture, WriteFailureStopsTheCaptureNotTheSession) {
    const std::string path = dir.file("full.cap");
    ASSERT_TRUE(form->StartCapture(path));
    form->cbReadRepeatedly.operatorClick();

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = TempDir::read(path).size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    loop.advance(250ms);
    // The limit stays until the capture's thread has met it.
    EXPECT_TRUE(loop.runUntil([&] { return !form->capturing(); }, 10s));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    loop.processPending();
    ASSERT_EQ(boxes.count(), 1U);
    EXPECT_EQ(boxes.boxes()[0].kind, tk::BoxKind::error);
    EXPECT_NE(boxes.boxes()[0].text.find(path), std::string::npos);
    EXPECT_NE(boxes.boxes()[0].text.find("File too large"), std::string::npos);
    socket.sends.clear();
    loop.advance(500ms);
    EXPECT_EQ(socket.sends.size(), 2U) << "polling goes on";
    EXPECT_EQ(form->buConnect.caption(), "&Disconnect");
    EXPECT_EQ(boxes.count(), 1U);
}

TEST_F(WindowCapture, AFolderGetsAFileNamedForTheConnectedController) {
    form->IPAddress.setText("10.0.0.1");
    form->IPPort.setText("5000");
    ASSERT_TRUE(form->StartCapture(dir.path()));
    EXPECT_EQ(form->capturePath(), dir.file("qm47-20261212-140211Z-127.0.0.1-4000.cap"))
        << "the session's controller, not the boxes' texts";
    EXPECT_EQ(form->suggestedCaptureName(), "qm47-20261212-140211Z-127.0.0.1-4000.cap");
}

TEST_F(WindowCapture, ClosingTheWindowRecordsTheSessionsEndBeforeTheCaptureStops) {
    const std::string path = dir.file("s.cap");
    ASSERT_TRUE(form->StartCapture(path));
    closeAndDestroy();
    EXPECT_TRUE(
        TempDir::read(path).ends_with("-- 0 disconnected\n2026-12-12T14:02:11.000000Z "
                                      "-- 0 capture stopped\n"))
        << TempDir::read(path);
}

}  // namespace
}  // namespace testsupport
