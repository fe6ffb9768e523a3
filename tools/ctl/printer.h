// Where qm47ctl's results go: standard output for the program, a collecting sink for a runner
// that wants a command's output as values. Every write is flushed at once, so a script reading
// a watch sees each report when it comes.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/posix/signal_pipe.h"

namespace ctl {

class Printer {
  public:
    virtual ~Printer() = default;

    // Writes `bytes` as they are; false (with the reason in error()) when the output failed.
    virtual bool write(std::string_view bytes) = 0;
    // `text` and a line end.
    bool line(std::string_view text) { return write(std::string(text) + '\n'); }

    const std::string& error() const { return error_; }
    // The errno of the failed write (EPIPE: the reader went away; EINTR: a stop signal came and
    // ETIMEDOUT: the deadline passed while the reader took nothing), or 0.
    int errorNumber() const { return errorNumber_; }

  protected:
    std::string error_;
    int errorNumber_ = 0;
};

// A FILE's descriptor, standard output as a rule, written past the FILE's buffer so nothing is
// left behind to block an exit. `closedAtStart`: the descriptor was closed when the program
// started (and /dev/null parked there), so every write fails rather than vanishing.
class FilePrinter : public Printer {
  public:
    FilePrinter(std::FILE* file, bool quiet, bool closedAtStart = false)
        : fd_(fileno(file)), quiet_(quiet), closedAtStart_(closedAtStart) {}
    bool write(std::string_view bytes) override;
    // A reader that takes nothing holds a write no longer than until a stop signal comes or
    // `deadline` passes.
    void bound(posix::SignalPipe* stop, std::chrono::steady_clock::time_point deadline) {
        stop_ = stop;
        deadline_ = deadline;
    }

  private:
    bool failed(int err, std::string words);

    int fd_;
    bool quiet_;
    bool closedAtStart_;
    posix::SignalPipe* stop_ = nullptr;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

// Keeps what was written, for a caller that checks a command's output itself.
class CollectingPrinter : public Printer {
  public:
    bool write(std::string_view bytes) override {
        text_.append(bytes);
        return true;
    }
    const std::string& text() const { return text_; }
    // The text cut at its line ends (a last line without one included).
    std::vector<std::string> lines() const;
    void clear() { text_.clear(); }

  private:
    std::string text_;
};

}  // namespace ctl
