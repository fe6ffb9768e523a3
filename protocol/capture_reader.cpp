/*
 * Splits incoming text into lines, checks the first against the capture header, and passes each
 * later line, once parsed, to the record callback. feed keeps an unfinished line in partial_
 * across calls, and finish must be called once at the end to judge that leftover. The first
 * failure is recorded with its line number in error_. From then on, feed and finish return false
 * without reading.
 */
#include "protocol/capture_reader.h"

namespace protocol {

bool CaptureReader::fail(std::string message) {
    error_ = std::move(message);
    errorLine_ = lineNumber_;
    return false;
}

bool CaptureReader::line(std::string_view text) {
    ++lineNumber_;
    if (lineNumber_ == 1) {
        // The header is compared without its newline, since feed strips the '\n' before calling
        // line.
        const std::string_view header = kCaptureHeader.substr(0, kCaptureHeader.size() - 1);
        return text == header || fail("not a qm47 capture file (its first line is not \"" +
                                      std::string(header) + "\")");
    }
    const auto record = parseCaptureLine(text);
    if (!record) {
        return fail("not a capture line");
    }
    onRecord_(*record);
    return true;
}

bool CaptureReader::feed(std::string_view block) {
    if (!error_.empty()) {
        return false;
    }
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(block);
            // A line has a bounded length (a chunk of at most a few kilobytes); a file without
            // line ends is not a capture and must not fill the memory.
            if (partial_.size() > kLongestLine) {
                // Counted here because this line never reaches line(), so errorLine names the line
                // being assembled.
                ++lineNumber_;
                return fail("not a capture line (too long)");
            }
            return true;
        }
        bool ok = false;
        if (partial_.empty()) {
            ok = line(block.substr(0, end));
        } else {
            partial_.append(block.substr(0, end));
            ok = line(partial_);
            partial_.clear();
        }
        if (!ok) {
            return false;
        }
        block.remove_prefix(end + 1);
    }
    return true;
}

bool CaptureReader::finish() {
    if (!error_.empty()) {
        return false;
    }
    // No line and no leftover means the text was empty.
    if (lineNumber_ == 0 && partial_.empty()) {
        ++lineNumber_;
        return fail("empty, not a qm47 capture file");
    }
    if (!partial_.empty()) {
        ++lineNumber_;
        if (lineNumber_ == 1) {
            return fail("not a qm47 capture file (cut off in its first line)");
        }
        warning_ = "the last line is cut off, skipped";
        warningLine_ = lineNumber_;
        partial_.clear();
    }
    return true;
}

}  // namespace protocol
