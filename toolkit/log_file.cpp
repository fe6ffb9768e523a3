#include "toolkit/log_file.h"

#include <cstring>

#include "toolkit/posix/file_replace.h"

namespace tk {

std::string saveLogLines(const MemoLines& lines, const std::string& path) {
    posix::FileReplacement replacement(path);
    // Written in pieces of about a megabyte: a day's log need not be copied whole first.
    std::string piece;
    for (std::size_t i = 0; replacement.error() == 0 && i < lines.size(); ++i) {
        piece.append(lines[i]).append("\r\n");
        if (piece.size() >= (std::size_t{1} << 20) || i + 1 == lines.size()) {
            replacement.write(piece);
            piece.clear();
        }
    }
    const int error = replacement.commit();
    return error == 0 ? std::string() : std::strerror(error);
}

}  // namespace tk
