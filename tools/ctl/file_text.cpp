#include "ctl/file_text.h"

#include <utility>

#include "ctl/stream_reader.h"

namespace ctl {

std::optional<std::string> readFileText(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "no file name";
        return std::nullopt;
    }
    StreamText read = readStream(path, nullptr);
    if (!read.text) {
        error = read.error;
    }
    return std::move(read.text);
}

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
