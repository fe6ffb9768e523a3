/*
 * Exercises CaptureWriter, which opens a capture file, writes its header once, holds lines from
 * append() and writes them out on flush() or write(). An open failure is kept as an errno in
 * error() and returned again by every later flush. A write cut short by a file-size limit is taken
 * back to the last whole line. The limit is forced with RLIMIT_FSIZE while SIGXFSZ is ignored, so
 * the write fails with EFBIG instead of ending the process.
 */
#include "toolkit/posix/capture_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

// Eleven bytes long; the size limits below count from that.
constexpr std::string_view kHeader = "# header 1\n";

TEST(CaptureWriter, HeaderOnceThenLinesAppendedAcrossRuns) {
    TempDir dir;
    const std::string path = dir.file("session.cap");
    for (const char* line : {"first\n", "second\n"}) {
        // Each pass opens the same path anew, yet the expected file shows the header only once, so
        // reopening a file that has contents appends after them.
        posix::CaptureWriter writer(path, kHeader);
        ASSERT_EQ(writer.error(), 0);
        writer.append(line);
        EXPECT_EQ(writer.flush(), 0);
        EXPECT_EQ(writer.flush(), 0) << "nothing pending writes nothing";
    }
    {
        // write() goes after what is pending, not before it.
        posix::CaptureWriter writer(path, kHeader);
        writer.append("third\n");
        // write() sends what append() left pending first and its own text after, as the order
        // third, fourth in the file shows.
        EXPECT_EQ(writer.write("fourth\n"), 0);
    }
    EXPECT_EQ(TempDir::read(path), "# header 1\nfirst\nsecond\nthird\nfourth\n");
}

TEST(CaptureWriter, TargetsThatCannotHoldAFileFailWithTheirReason) {
    TempDir dir;
    TempDir::write(dir.file("plain"), "x");
    // Opening a FIFO that has no reader would block a plain open for writing; the writer must fail
    // with ENXIO instead.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    struct Row {
        const char* name;
        std::string path;
        int error;
    };
    const Row rows[] = {
        {"under a plain file", dir.file("plain/session.cap"), ENOTDIR},
        {"a folder", dir.path(), EISDIR},
        {"in a missing folder", dir.file("missing/session.cap"), ENOENT},
        {"a FIFO without a reader, which would hold the caller until one came", dir.file("fifo"),
         ENXIO},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        posix::CaptureWriter writer(row.path, kHeader);
        EXPECT_EQ(writer.error(), row.error);
        writer.append("line\n");
        // After a failed open, appended lines are dropped and flush keeps returning the open's
        // errno.
        EXPECT_EQ(writer.flush(), row.error) << "a dead writer stays dead and quiet";
    }
    // The plain file the first row tried to reach through is left untouched.
    EXPECT_EQ(TempDir::read(dir.file("plain")), "x");
}

// A disk that fills in the middle of a line: the part that went in is taken back, so a reader
// never meets a torn line the writer left.
TEST(CaptureWriter, WriteCutShortLeavesOnlyWholeLines) {
    TempDir dir;
    const std::string path = dir.file("full.cap");
    posix::CaptureWriter writer(path, kHeader);
    writer.append("whole\n");
    ASSERT_EQ(writer.flush(), 0);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // The header's 11 bytes plus "whole\n" give 17 bytes on disk, so the limit of 27 lets 10 bytes
    // of the 101-byte line in before EFBIG, and those 10 must be cut away again.
    small.rlim_cur = kHeader.size() + 6 + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    writer.append(std::string(100, 'x') + "\n");
    const int error = writer.flush();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(TempDir::read(path), "# header 1\nwhole\n");
}

// A limit that falls inside a batch: the lines of the batch that fit stay, the torn one goes.
TEST(CaptureWriter, WriteCutInsideABatchKeepsItsWholeLines) {
    TempDir dir;
    const std::string path = dir.file("limit.cap");
    posix::CaptureWriter writer(path, kHeader);
    ASSERT_EQ(writer.error(), 0);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // 11 + 12 + 3 = 26, so line1 and line2 fit whole and three bytes of line3 go in before the
    // limit stops the write.
    small.rlim_cur = kHeader.size() + 2 * 6 + 3;  // two lines and a half
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int error = writer.write("line1\nline2\nline3\n");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(error, EFBIG);
    // The three bytes of line3 are removed, while the two whole lines from the same write() stay.
    EXPECT_EQ(TempDir::read(path), "# header 1\nline1\nline2\n");
}

}  // namespace
