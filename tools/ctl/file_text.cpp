/*
 * Reads a named file or standard input whole through readStream and turns the result into text or
 * an error in words; takeLine splits such text into lines.
 */
#include "ctl/file_text.h"

#include <utility>

#include "ctl/stream_reader.h"

namespace ctl {

namespace {

// A read cut by the deadline reports the deadline as its error, yet any partial text it got is
// still returned; otherwise the stream's error is kept only when no text came.
std::optional<std::string> textOf(StreamText read, std::string& error) {
    if (read.late) {
        error = "the deadline passed before its end";
    } else if (!read.text) {
        error = read.error;
    }
    return std::move(read.text);
}

}  // namespace

std::optional<std::string> readFileText(const std::string& path, std::string& error,
                                        ReadBy readBy) {
    if (path.empty()) {
        error = "no file name";
        return std::nullopt;
    }
    // A FIFO opens at once and is read as a stream.
    return textOf(readStream(path, nullptr, readBy), error);
}

std::optional<std::string> readStandardInputText(std::string& error, ReadBy readBy) {
    return textOf(readStream("", nullptr, readBy), error);
}

// With no newline, find gives npos, so the whole rest is the line and text ends empty; "a\r\nb"
// yields "a" and leaves "b".
std::string_view takeLine(std::string_view& text) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace ctl
