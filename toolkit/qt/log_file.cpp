#include "toolkit/qt/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace tkqt {

namespace {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string saveLogLines(const tk::MemoLines& lines, const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "/." + base + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::strerror(errno);
    }
    // mkostemp makes the file private; a saved log gets the mode any new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    // Written in pieces of about a megabyte: a day's log need not be copied whole first.
    std::string piece;
    for (std::size_t i = 0; ok && i < lines.size(); ++i) {
        piece.append(lines[i]).append("\r\n");
        if (piece.size() >= (std::size_t{1} << 20) || i + 1 == lines.size()) {
            ok = writeAll(fd, piece);
            piece.clear();
        }
    }
    ok = ok && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        error = error != 0 ? error : errno;
        ::unlink(temp.c_str());
        return std::strerror(error);
    }
    return {};
}

}  // namespace tkqt
