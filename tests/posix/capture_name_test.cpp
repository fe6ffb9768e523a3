/*
 * Checks how automatic capture file names are built and how captureFileFor turns a folder into a
 * fresh file that already exists on disk. A name joins the folder, a prefix, the UTC start time,
 * the address and the port. Characters that could break a path are replaced.
 */
#include "toolkit/posix/capture_name.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

// 2026-12-12 14:02:11 UTC.
constexpr long long kNoon = 1797084131;

TEST(CaptureName, HoldsUtcTimeAddressAndPortSafely) {
    struct Row {
        const char* address;
        const char* port;
        const char* name;
    };
    // In the second row the space and both slashes of "a b/../c" become underscores, giving
    // "a_b_.._c". The newline in "80\n" gives "80_", and dots stay as they are.
    const Row rows[] = {
        {"127.0.0.1", "5000", "/tmp/caps/app-20261212-140211Z-127.0.0.1-5000.cap"},
        {"a b/../c", "80\n", "/tmp/caps/app-20261212-140211Z-a_b_.._c-80_.cap"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(posix::automaticCaptureName("/tmp/caps", "app-", kNoon, row.address, row.port),
                  row.name);
    }
    // A folder given with a trailing slash must not produce a doubled separator.
    EXPECT_EQ(posix::automaticCaptureName("/tmp/caps/", "app-", 0, "h", "1").find("//"),
              std::string::npos);
}

TEST(CaptureName, CapturesStartedWithinOneSecondGetAFileEach) {
    TempDir dir;
    const std::string first = posix::captureFileFor(dir.path(), "app-", kNoon, "h", "1");
    // Same second, address and port as the first call, whose file now exists, so "-2" goes in
    // before ".cap".
    const std::string second = posix::captureFileFor(dir.path(), "app-", kNoon, "h", "1");
    EXPECT_EQ(first, dir.file("app-20261212-140211Z-h-1.cap"));
    EXPECT_EQ(second, dir.file("app-20261212-140211Z-h-1-2.cap"));
    EXPECT_EQ(TempDir::read(first), "") << "made, empty, for the writer's header";
    // Given a file path instead of a folder, captureFileFor returns it unchanged, even though the
    // file does not exist yet.
    EXPECT_EQ(posix::captureFileFor(dir.file("named.cap"), "app-", kNoon, "h", "1"),
              dir.file("named.cap"))
        << "a file is itself";
}

}  // namespace
