#include "ctl/printer.h"

#include <cerrno>
#include <cstring>

namespace ctl {

bool FilePrinter::write(std::string_view bytes) {
    if (quiet_ || bytes.empty()) {
        return true;
    }
    if (closedAtStart_) {
        error_ = "cannot write to standard output: it is closed";
        errorNumber_ = EBADF;
        return false;
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
        errorNumber_ = errno;
        error_ = std::string("cannot write to standard output: ") +
                 (errno != 0 ? std::strerror(errno) : "write failed");
        std::clearerr(file_);
        return false;
    }
    return true;
}

std::vector<std::string> CollectingPrinter::lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text_.size()) {
        const auto end = text_.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text_.substr(start));
            break;
        }
        lines.push_back(text_.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace ctl
