// Where the writers' text goes: a callback handed blocks of whole lines, so a file, a pipe or a
// string in a test take them alike, and a million rows cost a few hundred writes, not millions.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace history {

class TextSink {
  public:
    using Write = std::function<void(std::string_view)>;
    explicit TextSink(Write write) : write_(std::move(write)) { buffer_.reserve(kBlock + 256); }
    ~TextSink() { flush(); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // The buffer to append a line to; call done() after each line.
    std::string& line() { return buffer_; }
    void done() {
        if (buffer_.size() >= kBlock) {
            flush();
        }
    }
    void flush() {
        if (!buffer_.empty()) {
            write_(buffer_);
            buffer_.clear();
        }
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;
    Write write_;
    std::string buffer_;
};

}  // namespace history
