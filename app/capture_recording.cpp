#include "app/capture_recording.h"

#include <cerrno>
#include <cstring>

#include "toolkit/posix/capture_name.h"

namespace {

constexpr std::string_view kFilePrefix = "qm47-";

long long unixSeconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Why a file cannot take the capture, in the operator's words.
std::string reasonFor(int error) {
    switch (error) {
        case ENXIO:
            return "a FIFO with no reader: the capture would wait for one";
        case EINVAL:
            return "not a regular file";
        default:
            return std::strerror(error);
    }
}

}  // namespace

CaptureRecording::CaptureRecording(tk::EventLoop& loop) : loop_(loop) {}

CaptureRecording::~CaptureRecording() {
    stop();
}

std::string CaptureRecording::fileFor(const std::string& target, std::string_view address,
                                      std::string_view port) const {
    return posix::captureFileFor(target, kFilePrefix, unixSeconds(loop_.wallNow()), address, port);
}

std::string CaptureRecording::suggestedName(std::string_view address, std::string_view port) const {
    return posix::automaticCaptureName("", kFilePrefix, unixSeconds(loop_.wallNow()), address,
                                       port);
}

std::string CaptureRecording::start(const std::string& path, bool holdsAll) {
    stop();
    auto writer = std::make_unique<posix::CaptureWriter>(path, protocol::kCaptureHeader);
    if (writer->error() != 0) {
        return "Cannot capture to\r" + path + "\r" + reasonFor(writer->error());
    }
    writer_ = std::move(writer);
    holdsAll_ = holdsAll;
    event("capture started");
    return {};
}

void CaptureRecording::stop() {
    if (!writer_) {
        return;
    }
    event("capture stopped");
    flush();
    writer_.reset();
}

const std::string& CaptureRecording::path() const {
    static const std::string none;
    return writer_ ? writer_->path() : none;
}

std::int64_t CaptureRecording::record(protocol::CaptureDirection direction,
                                      std::string_view bytes) {
    const std::int64_t now = protocol::unixMicros(loop_.wallNow());
    if (OnRecord) {
        OnRecord(now, direction, bytes);
    }
    if (!writer_) {
        return now;
    }
    protocol::appendCaptureLine(lines_, now, direction, bytes);
    if (flushPosted_) {
        return now;
    }
    // One write for the whole turn (a flood's slice is hundreds of chunks). Repaints wait
    // behind posted calls, so the kernel has every line before the window shows what it records.
    flushPosted_ = true;
    loop_.post([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired()) {
            flushPosted_ = false;
            flush();
        }
    });
    return now;
}

void CaptureRecording::flush() {
    if (!writer_) {
        lines_.clear();
        return;
    }
    const int error = writer_->write(lines_);
    lines_.clear();
    if (error == 0) {
        return;
    }
    const std::string words = "The capture stopped: writing\r" + writer_->path() +
                              "\rfailed: " + std::strerror(writer_->error());
    writer_.reset();
    // Told after the handler that wrote: a box inside a data handler would hold the next chunk.
    loop_.post([this, alive = std::weak_ptr<char>(alive_), words] {
        if (!alive.expired() && OnFailed) {
            OnFailed(words);
        }
    });
}
