// Memory for text kept in bulk (the log's lines, the history's words): a block of bytes filled
// string after string. Blocks of the standard size are mapped on their own, aligned so that the
// kernel can back each with one huge page where it offers them: a busy log fills tens of blocks a
// second, and taking fresh memory 4 KiB at a time (a page fault each) was most of what a flood
// cost.
#pragma once

#include <cstddef>

namespace posix {

class TextBlock {
  public:
    static constexpr std::size_t kStandard = std::size_t{2} << 20;
    // The size of a first block, from the heap: a queue that stays small never holds a
    // standard one.
    static constexpr std::size_t kFirst = std::size_t{64} << 10;

    TextBlock() = default;
    // At least `capacity` bytes, uninitialised; kStandard when less is asked for.
    explicit TextBlock(std::size_t capacity);
    // Exactly `capacity` bytes from the heap: a first block (see kFirst), or a long string's.
    static TextBlock onHeap(std::size_t capacity);
    ~TextBlock();
    TextBlock(TextBlock&& other) noexcept;
    TextBlock& operator=(TextBlock&& other) noexcept;
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    char* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }
    bool standard() const { return mapped_; }

  private:
    void release();

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

}  // namespace posix
