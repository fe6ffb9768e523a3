/*
 * Reads a capture file in 256 KiB blocks through a chain: the capture reader parses records, the
 * session reader turns them into events, and each event is applied to the model. The model is
 * changed as it goes, so on an error it can already hold the events from before the failure.
 */
#include "history/capture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "history/session_feed.h"
#include "protocol/capture_reader.h"
#include "protocol/session_events.h"

namespace history {

CaptureLoad loadCapture(const std::string& path, Model& model, bool regularOnly) {
    CaptureLoad load;
    // Not blocking in open() itself; reads of a regular file ignore the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0) {
        load.error = path + ": " + std::strerror(errno);
        return load;
    }
    struct stat status {};
    // fstat runs on the open descriptor rather than the path, so the file checked is the one that
    // gets read.
    if (regularOnly && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        load.error = path + ": not a regular file";
        ::close(fd);
        return load;
    }
    protocol::SessionEventReader events(
        [&model](const protocol::SessionEvent& event) { apply(model, event); });
    protocol::CaptureReader reader(
        [&events](const protocol::CaptureRecord& record) { events.record(record); });
    std::vector<char> block(std::size_t{256} * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        // A read interrupted by a signal is retried, not reported.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            load.error = path + ": " + std::strerror(errno);
            ::close(fd);
            return load;
        }
        if (n == 0) {
            break;
        }
        ok = reader.feed(std::string_view(block.data(), static_cast<std::size_t>(n)));
        if (!ok) {
            break;
        }
    }
    ::close(fd);
    // finish runs only if every block was accepted. It lets the reader judge the last line, which
    // may end as an error or as the warning below.
    ok = ok && reader.finish();
    if (!ok) {
        load.error = path + ":" + std::to_string(reader.errorLine()) + ": " + reader.error();
        return load;
    }
    if (!reader.warning().empty()) {
        load.warning = path + ":" + std::to_string(reader.warningLine()) + ": " + reader.warning();
    }
    load.ok = true;
    return load;
}

}  // namespace history
