// Appends a capture file as a session happens: lines collect in memory and go to the kernel in
// one write() per flush, so what was flushed survives a kill of the program (not a power cut:
// nothing is synced). A write that fails part-way is cut back to the last whole line, so the
// file never ends in a torn line of ours. After any failure the writer is dead: every later
// call does nothing and error() keeps the first errno.
#pragma once

#include <string>
#include <string_view>

namespace posix {

class CaptureWriter {
  public:
    // Opens `path` for appending, creating it (mode 0644) if missing; a file that is new or
    // empty gets `header` first. A folder, or a path under a plain file, fails with its errno.
    CaptureWriter(std::string path, std::string_view header);
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    const std::string& path() const { return path_; }
    // 0 while every step worked, else the first failure's errno.
    int error() const { return error_; }

    // Whole lines for the next flush.
    void append(std::string_view lines) { pending_.append(lines); }
    // Hands the pending text to the kernel; 0 or the errno that stopped the capture.
    int flush();
    // append(lines) and flush() in one, without copying `lines` when nothing is pending: a
    // flood's capture is four bytes of text for each byte received.
    int write(std::string_view lines);

  private:
    int writeOut(std::string_view lines);
    void fail(int error);

    std::string path_;
    std::string pending_;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace posix
