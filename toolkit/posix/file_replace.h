// Replacing a file whole or not at all: the new contents go to a sibling that is synced and
// renamed over the file, and the folder is synced so the rename itself survives a power cut.
// A symbolic link is kept (its target is replaced, or made when it is missing) and so are the
// file's mode and, where we may, its owner. A file or folder whose mode has no write bit counts as
// read-only, for root too: the operator's "read-only" is the mode itself.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace posix {

class FileReplacement {
  public:
    // Checks the file and its folder and opens the sibling; error() tells whether that worked.
    // Siblings left by writers that were killed mid-write are removed first.
    explicit FileReplacement(const std::string& path);
    ~FileReplacement();  // an uncommitted sibling is removed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The file really replaced: the target of a symbolic link, else the path.
    const std::string& target() const { return target_; }
    // Whether there is a file to replace (its contents may be read from target()).
    bool replacesExisting() const { return exists_; }

    // Appends to the new contents; false, and nothing more is written, after any failure.
    bool write(std::string_view bytes);
    // Makes the new contents the file's. 0 on success, otherwise the errno of the first step
    // that failed, the sibling removed and the file as it was.
    int commit();
    // 0 while every step so far worked; otherwise the first failure's errno.
    int error() const { return error_; }

  private:
    void fail(int error);

    std::string target_;
    std::string folder_;
    std::string sibling_;
    int fd_ = -1;
    int error_ = 0;
    bool exists_ = false;
};

// The whole new contents of `path` at once; 0 or an errno, as commit().
int replaceFile(const std::string& path, std::string_view contents);

}  // namespace posix
