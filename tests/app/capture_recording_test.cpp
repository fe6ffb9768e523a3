// The window's capture without a window: the lines of a turn in one write after it, the file
// named for the controller, a failure told after the handler, a FIFO refused at once.
#include "app/capture_recording.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_loop.h"

namespace testsupport {
namespace {

using protocol::CaptureDirection;
using namespace std::chrono_literals;

// Members are destroyed in reverse order, so capture stops and writes its last line before dir and
// loop go away.
class Recording : public ::testing::Test {
  protected:
    TestLoop loop;
    TempDir dir;
    CaptureRecording capture{loop};
    // Every line's stamp: none of these tests moves the loop's clock.
    const std::string t = "2026-12-12T14:02:11.000000Z ";
};

TEST_F(Recording, LinesReachTheFileAfterTheTurnThatMadeThem) {
    const std::string path = dir.file("s.cap");
    // start returns an empty string on success, else the reason shown to the operator.
    ASSERT_EQ(capture.start(path, true), "");
    // record and event only queue: the file holds just the header until the turn ends.
    capture.record(CaptureDirection::sent, "\xFF\xF6");
    capture.event("connected to h:1");
    EXPECT_EQ(TempDir::read(path), protocol::kCaptureHeader) << "nothing before the turn ends";
    // Ending the turn hands the queued lines to the capture's thread, hence runUntil rather than
    // an immediate check.
    loop.processPending();
    // Written by the capture's own thread, soon after.
    const std::string turn = std::string(protocol::kCaptureHeader) + t + "-- 0 capture started\n" +
                             t + "tx 2 ff f6  |..|\n" + t + "-- 0 connected to h:1\n";
    EXPECT_TRUE(loop.runUntil([&] { return TempDir::read(path) == turn; }, 10s))
        << TempDir::read(path);
    capture.stop();
    EXPECT_FALSE(capture.running());
    EXPECT_TRUE(TempDir::read(path).ends_with("-- 0 capture stopped\n")) << "at once, not posted";
}

TEST_F(Recording, TargetsThatCannotTakeItAreRefusedWithTheReason) {
    // No process opens the FIFO for reading.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    TempDir::write(dir.file("plain"), "x");
    struct Row {
        const char* name;
        std::string target;
        const char* reason;
    };
    const Row rows[] = {
        {"a FIFO without a reader never holds the window", dir.file("fifo"),
         "a FIFO with no reader: the capture would wait for one"},
        {"under a plain file", dir.file("plain/s.cap"), "Not a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The refusal joins its three parts with CR: the fixed words, the target, the reason.
        EXPECT_EQ(capture.start(row.target, true),
                  "Cannot capture to\r" + row.target + "\r" + row.reason);
        EXPECT_FALSE(capture.running());
    }
}

TEST_F(Recording, AFolderGetsAFileForEachCaptureNamedForTheController) {
    const std::string first = capture.fileFor(dir.path(), "127.0.0.1", "4000");
    ASSERT_EQ(capture.start(first, true), "");
    // Asked again after the first capture started, in the same second, the name gains "-2".
    const std::string second = capture.fileFor(dir.path(), "127.0.0.1", "4000");
    EXPECT_EQ(first, dir.file("qm47-20261212-140211Z-127.0.0.1-4000.cap"));
    EXPECT_EQ(second, dir.file("qm47-20261212-140211Z-127.0.0.1-4000-2.cap"))
        << "the same second, another capture";
    EXPECT_EQ(capture.suggestedName("127.0.0.1", "4000"),
              "qm47-20261212-140211Z-127.0.0.1-4000.cap");
}

TEST_F(Recording, AFailedWriteStopsItAndIsToldAfterTheHandler) {
    const std::string path = dir.file("full.cap");
    ASSERT_EQ(capture.start(path, true), "");
    loop.processPending();
    std::string told;
    // Set after the first turn, so only the failed write is told.
    capture.OnFailed = [&](const std::string& words) { told = words; };

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write past the size limit fails with EFBIG instead of ending the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // A limit at the file's present size makes any further byte fail.
    small.rlim_cur = TempDir::read(path).size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    capture.record(CaptureDirection::received, "more than fits");
    loop.processPending();
    // The limit stays until the capture's thread has met it.
    EXPECT_TRUE(loop.runUntil([&] { return !told.empty(); }, 10s));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(capture.running());
    // After a failure the file no longer holds the whole session.
    EXPECT_FALSE(capture.holdsAll());
    EXPECT_EQ(told, "The capture stopped: writing\r" + path + "\rfailed: File too large");
}

TEST_F(Recording, EndsWithCaptureStoppedWhenDestroyed) {
    const std::string path = dir.file("s.cap");
    {
        CaptureRecording recording(loop);
        // With false, the capture does not claim to hold everything from the start.
        ASSERT_EQ(recording.start(path, false), "");
        EXPECT_FALSE(recording.holdsAll());
        recording.event("disconnected");
    }
    // The destructor's "capture stopped" follows the last queued event in the file.
    loop.processPending();
    EXPECT_TRUE(
        TempDir::read(path).ends_with("-- 0 disconnected\n" + t + "-- 0 capture stopped\n"));
}

}  // namespace
}  // namespace testsupport
