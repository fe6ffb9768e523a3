// Strings kept in arrival order and forgotten oldest first, as the log keeps its lines and the
// history its words: copied into shared blocks rather than a heap allocation each, and the block
// the oldest strings leave is used again. A flood brings hundreds of thousands of short strings,
// and fresh memory, a page fault every 4 KiB, was what they cost.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>

#include "toolkit/posix/fresh_blocks.h"
#include "toolkit/posix/text_block.h"

namespace posix {

class TextQueue {
  public:
    // A copy of `text` that stays where it is until it is popped (a string longer than a
    // standard block gets a block of its own).
    std::string_view push(std::string_view text);
    // Forgets the oldest string still kept.
    void pop();
    // Forgets every string and gives the memory back.
    void clear();

    std::size_t blocks() const { return blocks_.size(); }

  private:
    struct Block {
        TextBlock memory;
        std::size_t used = 0;
        std::size_t strings = 0;
    };

    std::deque<Block> blocks_;
    // The last standard block that emptied, kept for the next one needed: a full log or history
    // frees a block for about every one it fills.
    TextBlock spare_;
    // Made when the first standard block is needed: a queue that never grows costs nothing.
    std::unique_ptr<FreshBlocks> fresh_;
};

}  // namespace posix
