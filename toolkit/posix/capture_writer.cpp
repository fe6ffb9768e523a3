#include "toolkit/posix/capture_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

namespace {

// 0, or the errno of the write that fell short (ENOSPC for a full disk that took nothing);
// `written` counts what went in either way.
int writeWhole(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

CaptureWriter::CaptureWriter(std::string path, std::string_view header) : path_(std::move(path)) {
    // Non-blocking: a FIFO without a reader fails at once (ENXIO) instead of holding the caller
    // until one comes.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 0644);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        // A FIFO or a device would take the lines somewhere no reader of a file looks.
        fail(EINVAL);
        return;
    }
    if (st.st_size == 0) {
        pending_.assign(header);
        flush();
    }
}

CaptureWriter::~CaptureWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int CaptureWriter::flush() {
    const int error = writeOut(pending_);
    pending_.clear();
    return error;
}

int CaptureWriter::write(std::string_view lines) {
    if (!pending_.empty()) {
        pending_.append(lines);
        return flush();
    }
    return writeOut(lines);
}

int CaptureWriter::writeOut(std::string_view lines) {
    if (error_ != 0 || lines.empty()) {
        return error_;
    }
    const off_t before = ::lseek(fd_, 0, SEEK_END);
    std::size_t written = 0;
    const int failed = writeWhole(fd_, lines, written);
    if (failed != 0) {
        // The whole lines that went in stay; only the torn one is taken back.
        const auto lineEnd = lines.substr(0, written).rfind('\n');
        const std::size_t kept = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
        if (before >= 0 && kept < written) {
            (void)::ftruncate(fd_, before + static_cast<off_t>(kept));
        }
        fail(failed);
    }
    return error_;
}

void CaptureWriter::fail(int error) {
    error_ = error;
    pending_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace posix
