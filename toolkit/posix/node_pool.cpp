/*
 * Hands out 512-byte nodes under one lock. A freed node goes onto a free list threaded through its
 * own first bytes and is handed out again before any new memory is cut. New nodes are cut in turn
 * from the last block held: the first block is a kFirst heap block and later ones are standard
 * blocks. No block is ever released.
 */
#include "toolkit/posix/node_pool.h"

#include <mutex>
#include <vector>

#include "toolkit/posix/text_block.h"

namespace posix {

namespace {

class NodePool {
  public:
    void* take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++inUse_;
        if (free_ != nullptr) {
            FreeNode* node = free_;
            free_ = node->next;
            return node;
        }
        // With kFirst at 64 KiB, the first block yields 128 nodes, so the 129th node starts a
        // standard block of 4096 nodes.
        if (blocks_.empty() || used_ + kPoolNodeSize > blocks_.back().capacity()) {
            blocks_.push_back(blocks_.empty() ? TextBlock::onHeap(TextBlock::kFirst)
                                              : TextBlock(TextBlock::kStandard));
            used_ = 0;
        }
        void* node = blocks_.back().data() + used_;
        used_ += kPoolNodeSize;
        return node;
    }

    void give(void* at) {
        const std::lock_guard<std::mutex> lock(mutex_);
        // inUse_ counts nodes handed out minus nodes given back, so bytesInUse() leaves out the
        // free list and unused block space.
        --inUse_;
        auto* node = static_cast<FreeNode*>(at);
        node->next = free_;
        free_ = node;
    }

    std::size_t bytesInUse() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inUse_ * kPoolNodeSize;
    }

  private:
    struct FreeNode {
        FreeNode* next;
    };

    std::mutex mutex_;
    std::vector<TextBlock> blocks_;
    std::size_t used_ = 0;
    FreeNode* free_ = nullptr;
    std::size_t inUse_ = 0;
};

NodePool& pool() {
    // Never destroyed: containers with static storage may free nodes during exit.
    static NodePool* const instance = new NodePool;
    return *instance;
}

}  // namespace

void* takePoolNode() {
    return pool().take();
}

void givePoolNode(void* node) {
    pool().give(node);
}

std::size_t poolBytesInUse() {
    return pool().bytesInUse();
}

}  // namespace posix
