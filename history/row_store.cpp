/*
 * Reads and writes rows in blocks of kBlock slots, counting slots from head_ in the first block,
 * so dropping at the front and appending at the back move no data. A row's last time is stored as
 * an offset from first: in microseconds below 2^31, and in milliseconds past that, marked by the
 * top bit.
 */
#include "history/row_store.h"

namespace history {

namespace {

constexpr std::uint32_t kMillisFlag = 0x8000'0000U;

Micros lastOf(Micros first, std::uint32_t offset) {
    return (offset & kMillisFlag) != 0 ? first + Micros{offset & ~kMillisFlag} * 1000
                                       : first + Micros{offset};
}

}  // namespace

Row RowStore::operator[](std::size_t i) const {
    const std::size_t slot = slotOf(i);
    const Block& block = blockOf(slot);
    const std::size_t at = slot % kBlock;
    const Rest& rest = block.rest[at];
    Row row;
    row.first = block.first[at];
    row.last = lastOf(row.first, rest.lastOffset);
    row.value = rest.value;
    row.kind = rest.kind;
    row.after = rest.after;
    return row;
}

void RowStore::push_back(const Row& row) {
    const std::size_t slot = slotOf(size_);
    if (slot == blocks_.size() * kBlock) {
        // make_unique_for_overwrite leaves the block unset; each slot is written before size_
        // counts it.
        blocks_.push_back(std::make_unique_for_overwrite<Block>());
    }
    Block& block = blockOf(slot);
    block.first[slot % kBlock] = row.first;
    block.rest[slot % kBlock] = Rest{0, row.value, row.kind, row.after};
    ++size_;
    if (row.last != row.first) {
        setBackLast(row.last);
    }
}

void RowStore::pop_front() {
    ++head_;
    --size_;
    // The first block is used up, so it is freed and slots count from the next block.
    if (head_ == kBlock) {
        blocks_.pop_front();
        head_ = 0;
    }
}

void RowStore::clear() {
    blocks_.clear();
    head_ = 0;
    size_ = 0;
}

bool RowStore::setBackLast(Micros last) {
    const std::size_t slot = slotOf(size_ - 1);
    Block& block = blockOf(slot);
    const Micros span = last - block.first[slot % kBlock];
    std::uint32_t offset = 0;
    // A one-hour span of 3,600,000,000 µs is past 2^31 µs (about 35.8 minutes), so it is kept as
    // 3,600,000 ms with the flag and loses any sub-millisecond part; past 2^31 ms nothing is
    // written.
    if (span < Micros{kMillisFlag}) {
        offset = static_cast<std::uint32_t>(span);
    } else if (span / 1000 < Micros{kMillisFlag}) {
        offset = static_cast<std::uint32_t>(span / 1000) | kMillisFlag;
    } else {
        return false;
    }
    block.rest[slot % kBlock].lastOffset = offset;
    return true;
}

void RowStore::setBackValue(std::uint32_t value) {
    const std::size_t slot = slotOf(size_ - 1);
    blockOf(slot).rest[slot % kBlock].value = value;
}

}  // namespace history
