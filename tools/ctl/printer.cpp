#include "ctl/printer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ctl {

bool Printer::line(std::string_view line) {
    if (quiet_) {
        return true;
    }
    if (capture_ != nullptr) {
        capture_->append(line);
        capture_->push_back('\n');
        return true;
    }
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        error_ = std::string("cannot write to standard output: ") +
                 (errno != 0 ? std::strerror(errno) : "write failed");
        std::clearerr(stdout);
        return false;
    }
    return true;
}

}  // namespace ctl
