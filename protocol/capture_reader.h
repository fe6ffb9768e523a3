// Reads a capture file's text back into records, block by block as it comes from the disk, so
// a file of any size reads in a bounded buffer. A file that is not a capture, or a line that is
// not a capture line, stops the reading with its line number. A last line without its newline
// was cut off when the writer died: it is skipped with a warning, not taken as an error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/capture_line.h"

namespace protocol {

class CaptureReader {
  public:
    using OnRecord = std::function<void(const CaptureRecord&)>;
    explicit CaptureReader(OnRecord onRecord) : onRecord_(std::move(onRecord)) {}

    // False once the text is not a capture; error() and errorLine() then say why and where.
    bool feed(std::string_view block);
    // The end of the text.
    bool finish();

    const std::string& error() const { return error_; }
    std::size_t errorLine() const { return errorLine_; }
    // Set by finish() when the last line was cut off; it is warningLine().
    const std::string& warning() const { return warning_; }
    std::size_t warningLine() const { return warningLine_; }

  private:
    // Far beyond any chunk a reader takes from a socket at once.
    static constexpr std::size_t kLongestLine = std::size_t{1} << 20;

    bool line(std::string_view text);
    bool fail(std::string message);

    OnRecord onRecord_;
    std::string partial_;
    std::size_t lineNumber_ = 0;
    std::string error_;
    std::size_t errorLine_ = 0;
    std::string warning_;
    std::size_t warningLine_ = 0;
};

}  // namespace protocol
