/*
 * Copies each string into the last block until one does not fit, then opens another. The new block
 * is the kept spare, a heap first block, a FreshBlocks block, or one sized to the string. Each
 * block counts its strings, so pop() drops a block once its last string goes.
 */
#include "toolkit/posix/text_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace posix {

std::string_view TextQueue::push(std::string_view text) {
    // A string that does not fit leaves the rest of the current block unused for good.
    if (blocks_.empty() || blocks_.back().memory.capacity() - blocks_.back().used < text.size()) {
        Block block;
        if (spare_.data() != nullptr && spare_.capacity() >= text.size()) {
            block.memory = std::move(spare_);
        } else if (blocks_.empty() && !fresh_) {
            block.memory = TextBlock::onHeap(std::max(text.size(), TextBlock::kFirst));
        } else if (text.size() <= TextBlock::kStandard) {
            if (!fresh_) {
                fresh_ = std::make_unique<FreshBlocks>();
            }
            block.memory = fresh_->take();
        } else {
            block.memory = TextBlock(text.size());
        }
        // A spare too small for this string is dropped here rather than kept.
        spare_ = TextBlock();
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    char* const at = block.memory.data() + block.used;
    if (!text.empty()) {
        std::memcpy(at, text.data(), text.size());
    }
    block.used += text.size();
    ++block.strings;
    return {at, text.size()};
}

void TextQueue::pop() {
    // Strings go oldest first, so the front block holds the oldest.
    if (blocks_.empty() || --blocks_.front().strings != 0) {
        return;
    }
    // A standard block is kept for the next; a long string's own block is not.
    if (blocks_.front().memory.standard()) {
        spare_ = std::move(blocks_.front().memory);
    }
    blocks_.pop_front();
}

void TextQueue::clear() {
    std::deque<Block>().swap(blocks_);
    spare_ = TextBlock();
}

}  // namespace posix
