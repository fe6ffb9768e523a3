/*
 * Builds capture file names from a UTC time stamp, an address and a port, and when the target is
 * an existing folder, claims a fresh name by creating it exclusively. automaticCaptureName only
 * composes the string; captureFileFor calls it with copy 1, 2 and so on, and returns the first
 * name it managed to create.
 */
#include "toolkit/posix/capture_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace posix {

namespace {

// Each character outside letters, digits, '.' and '-' becomes one '_', so "::1" gives "__1", and a
// '/' in the address cannot reach another folder.
void appendSafe(std::string& out, std::string_view text) {
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        out.push_back(plain ? c : '_');
    }
}

// Bounds the search for a free name in a folder full of captures of one second.
constexpr unsigned kMostCopies = 1000;

}  // namespace

std::string automaticCaptureName(const std::string& folder, std::string_view prefix,
                                 long long unixSeconds, std::string_view address,
                                 std::string_view port, unsigned copy) {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char stamp[80];
    // tm_year counts from 1900 and tm_mon from 0, so 1 January 2026 at 00:00:00 UTC gives
    // "20260101-000000Z".
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string name = folder;
    // An empty folder leaves the name relative to the working folder; a folder already ending in
    // '/' gets no second slash.
    if (!name.empty() && name.back() != '/') {
        name.push_back('/');
    }
    name += prefix;
    name += stamp;
    name.push_back('-');
    appendSafe(name, address);
    name.push_back('-');
    appendSafe(name, port);
    if (copy > 1) {
        name += "-" + std::to_string(copy);
    }
    name += ".cap";
    return name;
}

std::string captureFileFor(const std::string& target, std::string_view prefix,
                           long long unixSeconds, std::string_view address, std::string_view port) {
    struct stat st {};
    // A missing path, or one that is not a folder, is returned unchanged as the file itself.
    if (::stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return target;
    }
    std::string name;
    for (unsigned copy = 1; copy <= kMostCopies; ++copy) {
        name = automaticCaptureName(target, prefix, unixSeconds, address, port, copy);
        // Made here, exclusively: a name merely looked up could be taken before it is opened.
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) {
            break;  // the writer's own open tells why
        }
    }
    // When all copies exist or the open fails otherwise, the last name tried is returned, not
    // created here.
    return name;
}

}  // namespace posix
