/*
 * Owns one block of bytes: either a kStandard anonymous mapping aligned to its own size, or a heap
 * array. mapped_ records which kind it is, so release() frees it the matching way. A move hands
 * the block over and leaves the source empty, with a null data pointer.
 */
#include "toolkit/posix/text_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace posix {

namespace {

char* mapAligned(std::size_t size) {
    // Twice the size, then the ends cut off, leaves a block that starts on a multiple of it.
    void* mapped =
        ::mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    // Worked example: with size at 2 MiB and a mapping that starts 0x1000 past a 2 MiB boundary,
    // head is 2 MiB minus 0x1000. The block then starts at the next boundary, and the last 0x1000
    // bytes of the mapping are unmapped as the tail.
    const std::size_t head = (size - start % size) % size;
    char* const block = static_cast<char*>(mapped) + head;
    if (head > 0) {
        ::munmap(mapped, head);
    }
    ::munmap(block + size, size - head);
#ifdef MADV_HUGEPAGE
    ::madvise(block, size, MADV_HUGEPAGE);  // only advice: without huge pages it works as well
#endif
    return block;
}

}  // namespace

TextBlock::TextBlock(std::size_t capacity) {
    // A request for 0 bytes, or for any size up to kStandard, gets a full standard mapped block.
    if (capacity <= kStandard) {
        data_ = mapAligned(kStandard);
        capacity_ = kStandard;
        mapped_ = true;
    } else {
        *this = onHeap(capacity);
    }
}

TextBlock TextBlock::onHeap(std::size_t capacity) {
    TextBlock block;
    block.data_ = new char[capacity];
    block.capacity_ = capacity;
    return block;
}

TextBlock::~TextBlock() {
    release();
}

TextBlock::TextBlock(TextBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

TextBlock& TextBlock::operator=(TextBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void TextBlock::release() {
    if (data_ == nullptr) {
        return;
    }
    if (mapped_) {
        ::munmap(data_, kStandard);
    } else {
        delete[] data_;
    }
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

}  // namespace posix
