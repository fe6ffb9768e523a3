#include "toolkit/posix/writer_thread.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

constexpr std::string_view kNumbersHeader = "# header 1\n";

// Records of four bytes, each a number; its line is the number in hex.
std::size_t formatNumbers(std::string_view batch, std::string& text, std::size_t enough) {
    std::size_t used = 0;
    for (; used + 4 <= batch.size() && text.size() < enough; used += 4) {
        std::uint32_t number = 0;
        std::memcpy(&number, batch.data() + used, 4);
        char line[16];
        text.append(line,
                    static_cast<std::size_t>(std::snprintf(line, sizeof line, "%x\n", number)));
    }
    return used;
}

void packNumber(std::string& batch, std::uint32_t number) {
    batch.append(reinterpret_cast<const char*>(&number), 4);
}

// More than the backlog holds, in batches handed in while the thread writes: every line once,
// in order, and the file whole once finish() returns.
TEST(WriterThread, BatchesLandWholeAndInOrderPastTheBacklog) {
    TempDir dir;
    const std::string path = dir.file("numbers.cap");
    posix::WriterThread writer(std::make_unique<posix::CaptureWriter>(path, kNumbersHeader),
                               formatNumbers);
    constexpr std::uint32_t kCount = 6'000'000;  // 24 MB of records
    for (std::uint32_t n = 0; n < kCount; ++n) {
        packNumber(writer.batch(), n);
        if (n % 750'000 == 749'999) {
            writer.handIn();
        }
    }
    writer.finish();
    EXPECT_EQ(writer.takeNews(), 0);
    const std::string text = TempDir::read(path);
    ASSERT_TRUE(text.starts_with(kNumbersHeader));
    std::size_t at = kNumbersHeader.size();
    for (std::uint32_t n = 0; n < kCount; ++n) {
        char line[16];
        const int size = std::snprintf(line, sizeof line, "%x\n", n);
        ASSERT_EQ(text.compare(at, static_cast<std::size_t>(size), line), 0) << "line " << n;
        at += static_cast<std::size_t>(size);
    }
    EXPECT_EQ(at, text.size());
}

// A write the file cannot take: the descriptor wakes the caller, the errno is told, and nothing
// handed in after it is written.
TEST(WriterThread, AFailureWakesTheCallerAndWritesNothingMore) {
    TempDir dir;
    const std::string path = dir.file("full.cap");
    posix::WriterThread writer(std::make_unique<posix::CaptureWriter>(path, kNumbersHeader),
                               formatNumbers);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = kNumbersHeader.size() + 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    packNumber(writer.batch(), 0x1234567);
    writer.handIn();
    pollfd woken{writer.wakeFd(), POLLIN, 0};
    const int ready = ::poll(&woken, 1, 10'000);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_EQ(ready, 1);
    EXPECT_EQ(writer.takeNews(), EFBIG);
    packNumber(writer.batch(), 1);
    writer.finish();
    EXPECT_EQ(TempDir::read(path), kNumbersHeader) << "the torn line taken back, nothing after it";
}

}  // namespace
