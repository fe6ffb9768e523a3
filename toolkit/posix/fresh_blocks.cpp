#include "toolkit/posix/fresh_blocks.h"

#include <system_error>
#include <utility>

namespace posix {

namespace {

TextBlock touchedBlock() {
    TextBlock block(TextBlock::kStandard);
    // One write a page makes the kernel back all of it now (a huge page at the first write
    // where it offers them).
    volatile char* const bytes = block.data();
    for (std::size_t at = 0; at < block.capacity(); at += 4096) {
        bytes[at] = 0;
    }
    return block;
}

}  // namespace

FreshBlocks::~FreshBlocks() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wanted_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

TextBlock FreshBlocks::take() {
    TextBlock block;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        block = std::move(ready_);
        want_ = true;
    }
    if (!taken_) {
        taken_ = true;
    } else if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: blocks are made here, as they were before it.
        }
    }
    wanted_.notify_one();
    return block.data() != nullptr ? std::move(block) : TextBlock(TextBlock::kStandard);
}

void FreshBlocks::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [this] { return want_ || stopping_; });
        if (stopping_) {
            return;
        }
        want_ = false;
        lock.unlock();
        TextBlock block = touchedBlock();
        lock.lock();
        if (ready_.data() == nullptr) {
            ready_ = std::move(block);
        }
    }
}

}  // namespace posix
