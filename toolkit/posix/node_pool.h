// Memory for the nodes of the long queues a flood fills (the log's lines and rows, the
// history's words): std::deque takes its elements 512 bytes at a time, and on the heap a
// flood's first hundreds of thousands of lines took fresh memory 4 KiB at a time, a page fault
// each, a third of the drain. Here nodes are cut from 2 MiB blocks that the kernel backs with
// huge pages, and a node freed is kept for the next. The pool never gives memory back: what a
// bounded log held once it holds again. Under AddressSanitizer nodes come from the heap, so
// that every access stays checked.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>

namespace posix {

inline constexpr std::size_t kPoolNodeSize = 512;

// Thread-safe.
void* takePoolNode();
void givePoolNode(void* node);

// The bytes of the nodes in use now, as a heap's statistics count them.
std::size_t poolBytesInUse();

// An allocator for std::deque: its 512-byte pieces from the pool, anything else (the deque's
// index of pieces when it outgrows one node) from the heap.
template <typename T>
struct PoolAllocator {
    using value_type = T;

    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t count) {
        if (pooled(count)) {
            return static_cast<T*>(takePoolNode());
        }
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* at, std::size_t count) noexcept {
        if (pooled(count)) {
            givePoolNode(at);
        } else {
            std::allocator<T>().deallocate(at, count);
        }
    }

    friend bool operator==(const PoolAllocator& /*a*/, const PoolAllocator& /*b*/) { return true; }

  private:
    static bool pooled(std::size_t count) {
#if defined(__SANITIZE_ADDRESS__)
        (void)count;
        return false;
#else
        // T is a pointer for the deque's index: its size is meant.
        // NOLINTNEXTLINE(bugprone-sizeof-expression)
        return count * sizeof(T) <= kPoolNodeSize && alignof(T) <= alignof(std::max_align_t);
#endif
    }
};

// A queue whose pieces come from the pool.
template <typename T>
using PooledDeque = std::deque<T, PoolAllocator<T>>;

}  // namespace posix
