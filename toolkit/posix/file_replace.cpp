#include "toolkit/posix/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace posix {

namespace {

std::string folderOf(const std::string& path);

// The file a path names through its symbolic links, so a link survives the rename. A link whose
// target is missing names the file to create there, so it stays a link too.
std::string followLink(const std::string& path) {
    std::string current = path;
    // The kernel's own bound on a chain of links (ELOOP).
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        if (char* resolved = ::realpath(current.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0) {
            break;
        }
        const std::string to(link, static_cast<std::size_t>(n));
        if (to.front() == '/') {
            current = to;
        } else {
            current = folderOf(current).append("/").append(to);
        }
    }
    return current;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool hasWriteBit(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string siblingPrefix(std::string_view base) {
    std::string prefix = ".";
    prefix.append(base).append(".tmp");
    return prefix;
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Each killed writer would leave one more sibling behind. A live writer's (ours, or another
// process's writing the same file) is left alone.
void removeOrphanedSiblings(const std::string& folder, std::string_view base) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = siblingPrefix(base);
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) {
            continue;
        }
        name.remove_prefix(prefix.size());
        const auto underscore = name.find('_');
        if (underscore == std::string_view::npos || underscore > 9 ||
            !allDigits(name.substr(0, underscore)) || !allDigits(name.substr(underscore + 1))) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(std::string(name.substr(0, underscore))));
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path)
    : target_(followLink(path)), folder_(folderOf(target_)) {
    // The sibling is made in the folder, so a read-only folder refuses as a read-only file does.
    struct stat folder {};
    if (::stat(folder_.c_str(), &folder) != 0) {
        fail(errno);
        return;
    }
    if (!S_ISDIR(folder.st_mode)) {
        fail(ENOTDIR);
        return;
    }
    if (!hasWriteBit(folder)) {
        fail(EACCES);
        return;
    }
    struct stat file {};
    exists_ = ::stat(target_.c_str(), &file) == 0;
    if (!exists_ && errno != ENOENT) {
        fail(errno);
        return;
    }
    if (exists_ && !S_ISREG(file.st_mode)) {
        fail(S_ISDIR(file.st_mode) ? EISDIR : EINVAL);
        return;
    }
    if (exists_ && !hasWriteBit(file)) {
        fail(EACCES);
        return;
    }

    const std::string base = baseOf(target_);
    removeOrphanedSiblings(folder_, base);
    const mode_t mode = exists_ ? (file.st_mode & 07777) : 0666;
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        sibling_ = folder_ + "/" + siblingPrefix(base) + std::to_string(::getpid()) + "_" +
                   std::to_string(attempt);
        fd_ = ::open(sibling_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        sibling_.clear();
        fail(errno);
        return;
    }
    if (exists_) {
        // Owner first: changing it may clear set-id bits that the mode then restores. Where the
        // owner is not ours to give, the file becomes ours, as any new file would.
        [[maybe_unused]] const int owned = ::fchown(fd_, file.st_uid, file.st_gid);
        // Exact, which the umask applied to open() need not have left it.
        if (::fchmod(fd_, mode) != 0) {
            fail(errno);
        }
    }
}

FileReplacement::~FileReplacement() {
    fail(ECANCELED);
}

void FileReplacement::fail(int error) {
    if (error_ == 0) {
        error_ = error;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!sibling_.empty()) {
        ::unlink(sibling_.c_str());
        sibling_.clear();
    }
}

bool FileReplacement::write(std::string_view bytes) {
    while (error_ == 0 && !bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno != EINTR) {
                fail(errno);
            }
            continue;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return error_ == 0;
}

int FileReplacement::commit() {
    if (error_ != 0) {
        return error_;
    }
    if (::fsync(fd_) != 0) {
        fail(errno);
        return error_;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(sibling_.c_str(), target_.c_str()) != 0) {
        fail(errno);
        return error_;
    }
    sibling_.clear();
    // Makes the rename durable; the file is complete either way.
    const int folderFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return 0;
}

int replaceFile(const std::string& path, std::string_view contents) {
    FileReplacement replacement(path);
    replacement.write(contents);
    return replacement.commit();
}

}  // namespace posix
