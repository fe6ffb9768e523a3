// Standard text blocks made ready ahead of need, on a thread of their own. The first touch of
// a block costs the kernel 2 MiB of zeroing, on a virtual machine several times a copy's cost:
// a log or history that grows block after block (a flood) paid it on the window's thread, a
// third of the first drain. Only a queue that grows past its first block starts the thread,
// so a small log costs no thread and no memory ahead.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "toolkit/posix/text_block.h"

namespace posix {

class FreshBlocks {
  public:
    FreshBlocks() = default;
    // Stops the thread; a block made ready and never taken is given back.
    ~FreshBlocks();
    FreshBlocks(const FreshBlocks&) = delete;
    FreshBlocks& operator=(const FreshBlocks&) = delete;

    // A standard block: the one made ready, or a new one made here when none is. From the second
    // call on, the next one is made ready meanwhile.
    TextBlock take();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable wanted_;
    TextBlock ready_;
    bool want_ = false;
    bool stopping_ = false;
    bool taken_ = false;  // the first block went: the queue grows
    std::thread thread_;
};

}  // namespace posix
