// Standard output, a line at a time and flushed at once, so a script reading a watch sees each
// report when it comes. --quiet swallows everything.
#pragma once

#include <string>
#include <string_view>

namespace ctl {

class Printer {
  public:
    explicit Printer(bool quiet) : quiet_(quiet) {}
    // Lines go to `capture` instead, each with its line end: a check run's step output.
    explicit Printer(std::string* capture) : quiet_(false), capture_(capture) {}

    // Writes `line` and a line end; false (with the reason in error()) when the output failed,
    // say because the reader of a pipe went away.
    bool line(std::string_view line);
    const std::string& error() const { return error_; }

  private:
    bool quiet_;
    std::string* capture_ = nullptr;
    std::string error_;
};

}  // namespace ctl
