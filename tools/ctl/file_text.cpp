#include "ctl/file_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ctl {

namespace {

// Everything up to the end; closes `fd` when `own`.
std::optional<std::string> readAll(int fd, bool own, std::string& error) {
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);  // a folder: "Is a directory"
            if (own) {
                ::close(fd);
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (own) {
        ::close(fd);
    }
    return text;
}

}  // namespace

std::optional<std::string> readFileText(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return readAll(fd, true, error);
}

std::optional<std::string> readStandardInputText(std::string& error) {
    return readAll(STDIN_FILENO, false, error);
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
