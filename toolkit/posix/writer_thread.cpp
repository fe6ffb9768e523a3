/*
 * The caller fills batch_, and handIn() moves it into queued_ under the mutex. run() takes
 * queued_, formats it in pieces of about kWriteSize and writes each piece with the CaptureWriter,
 * notifying idle_ as it takes work and again when done. A failure is stored in error_, stops all
 * later writing and is signalled through the wake pipe, which takeNews() drains.
 */
#include "toolkit/posix/writer_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace posix {

WriterThread::WriterThread(std::unique_ptr<CaptureWriter> writer, Format format)
    : writer_(std::move(writer)), format_(std::move(format)), path_(writer_->path()) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "capture wake-up pipe");
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        ::close(wake_[0]);
        ::close(wake_[1]);
        throw;
    }
}

WriterThread::~WriterThread() {
    handIn();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void WriterThread::handIn() {
    if (batch_.empty()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A disk slower than the controller: wait here rather than hold the flood in memory.
    idle_.wait(lock, [this] { return queued_.size() < kBacklog; });
    if (queued_.empty()) {
        // Swapped, not copied: the two buffers keep their memory from turn to turn.
        queued_.swap(batch_);
    } else {
        queued_.append(batch_);
    }
    batch_.clear();
    lock.unlock();
    work_.notify_one();
}

void WriterThread::finish() {
    handIn();
    std::unique_lock<std::mutex> lock(mutex_);
    // writing_ must be waited on too: the thread empties queued_ as soon as it takes the work,
    // before writing it.
    idle_.wait(lock, [this] { return queued_.empty() && !writing_; });
}

int WriterThread::takeNews() {
    char drained[64];
    while (::read(wake_[0], drained, sizeof drained) > 0) {
    }
    return error_.load();
}

void WriterThread::wake() {
    const char one = 1;
    // A full pipe already says it.
    (void)!::write(wake_[1], &one, 1);
}

void WriterThread::run() {
    std::string work;
    std::string text;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this] { return !queued_.empty() || stopping_; });
            // After stopping_ is set, the thread still writes whatever is queued and returns only
            // once the queue is empty.
            if (queued_.empty()) {
                return;
            }
            work.swap(queued_);
            writing_ = true;
        }
        idle_.notify_all();
        std::string_view rest = work;
        // Once error_ is set, the rest of this turn and every later turn is skipped unwritten.
        while (!rest.empty() && error_.load() == 0) {
            text.clear();
            rest.remove_prefix(format_(rest, text, kWriteSize));
            const int error = writer_->write(text);
            if (error != 0) {
                error_.store(error);
            }
        }
        // A backlog's buffer goes back; a turn's size is kept for the next turn.
        if (work.capacity() > 4 * kWriteSize) {
            std::string().swap(work);
        }
        work.clear();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            writing_ = false;
        }
        idle_.notify_all();
        if (error_.load() != 0) {
            wake();
        }
    }
}

}  // namespace posix
