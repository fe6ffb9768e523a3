// A capture written on a thread of its own: the caller packs its records into a batch as they
// come and hands the batch in once a turn; the thread turns it into text and appends it with a
// CaptureWriter. Making four bytes of text of each byte received and handing them to the kernel
// was a third of what a flood cost the window, and a disk can stall. The backlog is bounded:
// past it, handIn() waits for the thread, as a synchronous write would have waited for the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "toolkit/posix/capture_writer.h"

namespace posix {

class WriterThread {
  public:
    // Formats records from the start of `batch` into `text` until `text` holds about `enough`
    // bytes or the batch ends; returns how many bytes of the batch it used (at least one record).
    using Format =
        std::function<std::size_t(std::string_view batch, std::string& text, std::size_t enough)>;

    // `writer` must have opened its file. Throws std::system_error when the thread or its wake-up
    // descriptor cannot be made.
    WriterThread(std::unique_ptr<CaptureWriter> writer, Format format);
    // Writes everything handed in, then ends the thread.
    ~WriterThread();
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    const std::string& path() const { return path_; }

    // The records not yet handed in: the caller's thread only.
    std::string& batch() { return batch_; }
    // Hands the batch to the thread.
    void handIn();
    // Hands the batch in and waits until the kernel has every line (or the writer failed).
    void finish();

    // Readable once a write failed.
    int wakeFd() const { return wake_[0]; }
    // Empties wakeFd(): 0, or the errno of the write that stopped the capture (the thread
    // writes nothing after it).
    int takeNews();

  private:
    static constexpr std::size_t kBacklog = std::size_t{16} << 20;
    static constexpr std::size_t kWriteSize = std::size_t{1} << 20;

    void run();
    void wake();

    std::unique_ptr<CaptureWriter> writer_;
    Format format_;
    std::string path_;
    std::string batch_;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::string queued_;  // handed in, not yet taken by the thread
    bool writing_ = false;
    bool stopping_ = false;
    std::atomic<int> error_{0};

    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace posix
