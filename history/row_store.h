// The history's rows, stored in two columns of blocks: the times (8 bytes) apart from the rest
// (a run's length as a 4-byte offset, its count or words number, the kind and the state, 12
// bytes). So a row costs 20 bytes, where a struct of them costs 24 for its alignment, and the
// blocks (a pointer each per few thousand rows) cost next to nothing. Appending at the end and
// dropping at the front copy nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "history/history_row.h"

namespace history {

class RowStore {
  public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // What the blocks hold, used or not: rows are allocated a block at a time.
    std::size_t heldBytes() const { return blocks_.size() * sizeof(Block); }
    Row operator[](std::size_t i) const;
    Row back() const { return (*this)[size_ - 1]; }

    // Calls visit(first, after) for the rows from `from` on, in order, while it returns true:
    // a pass over many rows without looking each one up.
    template <typename Visit>
    void scan(std::size_t from, Visit&& visit) const {
        for (std::size_t slot = slotOf(from), end = slotOf(size_); slot < end;) {
            const Block& block = blockOf(slot);
            const std::size_t stop = std::min(end, (slot / kBlock + 1) * kBlock);
            for (; slot < stop; ++slot) {
                if (!visit(block.first[slot % kBlock], block.rest[slot % kBlock].after)) {
                    return;
                }
            }
        }
    }

    void push_back(const Row& row);
    void pop_front();
    void clear();

    // The last row's run now ends at `last`; false, and nothing changed, when the run would be
    // longer than an offset can hold (24 days): the caller starts a new row then.
    bool setBackLast(Micros last);
    void setBackValue(std::uint32_t value);

  private:
    static constexpr std::size_t kBlock = 4096;
    struct Rest {
        // Microseconds after `first`; with the top bit set, milliseconds (runs over 35 minutes).
        std::uint32_t lastOffset;
        std::uint32_t value;
        RowKind kind;
        State after;
    };
    static_assert(sizeof(Rest) == 12);
    struct Block {
        Micros first[kBlock];
        Rest rest[kBlock];
    };

    std::size_t slotOf(std::size_t i) const { return head_ + i; }
    Block& blockOf(std::size_t slot) const { return *blocks_[slot / kBlock]; }

    std::deque<std::unique_ptr<Block>> blocks_;
    std::size_t head_ = 0;  // the first row's slot in the first block
    std::size_t size_ = 0;
};

}  // namespace history
