/*
 * Writes each capture line through one writer and flushes it at once; the first failed flush turns
 * recording off for good and says why through the callback.
 */
#include "ctl/capture_file.h"

#include <chrono>
#include <cstring>

#include "toolkit/posix/capture_name.h"

namespace ctl {

namespace {

// Passes the current Unix time in whole seconds, the host and the port as text.
std::string fileFor(const std::string& target, const Endpoint& endpoint) {
    const auto now = std::chrono::system_clock::now();
    return posix::captureFileFor(
        target, "qm47-",
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(),
        endpoint.host.host, std::to_string(endpoint.port));
}

}  // namespace

// openError_ and running_ read writer_, which is declared, so built, before them.
CaptureFile::CaptureFile(const std::string& target, const Endpoint& endpoint, Stopped stopped)
    : writer_(fileFor(target, endpoint), protocol::kCaptureHeader),
      stopped_(std::move(stopped)),
      openError_(writer_.error()),
      running_(openError_ == 0) {
    record(protocol::CaptureDirection::event, "capture started");
}

void CaptureFile::record(protocol::CaptureDirection direction, std::string_view bytes) {
    if (!running_) {
        return;
    }
    line_.clear();
    protocol::appendCaptureLine(line_, protocol::unixMicros(std::chrono::system_clock::now()),
                                direction, bytes);
    writer_.append(line_);
    // Later calls return at once, so the callback hears at most one failure.
    if (writer_.flush() == 0) {
        return;
    }
    running_ = false;
    if (stopped_) {
        stopped_("capture stopped: writing '" + path() +
                 "' failed: " + std::strerror(writer_.error()));
    }
}

void CaptureFile::stop() {
    record(protocol::CaptureDirection::event, "capture stopped");
    running_ = false;
}

}  // namespace ctl
