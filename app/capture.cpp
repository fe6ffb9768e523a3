// The capture file: every event of the session on disk as it happens, one line each, handed to
// the kernel once per turn of the loop, before the loop can paint what it shows. A write that
// fails stops the capture with a box; the session goes on.
#include <cstring>
#include <string>

#include "app/qm47_form.h"

bool TQM47f1::StartCapture(const std::string& target) {
    StopCapture();
    const auto now = application().loop().wallNow();
    const std::string path = posix::captureFileFor(
        target, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(),
        IPAddress.text(), IPPort.text());
    auto writer = std::make_unique<posix::CaptureWriter>(path, protocol::kCaptureHeader);
    if (writer->error() != 0) {
        application().messageBox(tk::BoxKind::error, "Cannot capture to\r" + path + "\r" +
                                                         std::strerror(writer->error()));
        return false;
    }
    capture_ = std::move(writer);
    captureHoldsAll_ = bytesIn_ == 0 && logRowsDropped_ == 0;
    CaptureEvent("capture started");
    if (phase_ == SessionPhase::live) {
        CaptureEvent("connected to " + endpoint_);
    }
    RefreshStatusLine();
    return capturing();
}

void TQM47f1::StopCapture() {
    if (!capture_) {
        return;
    }
    CaptureEvent("capture stopped");
    FlushCapture();
    capture_.reset();
    captureHoldsAll_ = false;
    RefreshStatusLine();
}

bool TQM47f1::CaptureHoldsDroppedRows() const {
    return capture_ && captureHoldsAll_;
}

void TQM47f1::Capture(protocol::CaptureDirection direction, std::string_view bytes) {
    // The history sees what the capture file would, whether or not one is written.
    History.record(protocol::unixMicros(application().loop().wallNow()), direction, bytes);
    if (!capture_) {
        return;
    }
    protocol::appendCaptureLine(capture_->pending(),
                                protocol::unixMicros(application().loop().wallNow()), direction,
                                bytes);
    if (captureFlushPosted_) {
        return;
    }
    // One write for the whole turn (a flood's slice is hundreds of chunks). The flush is a
    // posted call and repaints wait behind posted calls, so the kernel has every line before
    // the window shows what it records.
    captureFlushPosted_ = true;
    application().loop().post([this, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired()) {
            captureFlushPosted_ = false;
            FlushCapture();
        }
    });
}

void TQM47f1::FlushCapture() {
    if (!capture_ || capture_->flush() == 0) {
        return;
    }
    const std::string text = "The capture stopped: writing\r" + capture_->path() +
                             "\rfailed: " + std::strerror(capture_->error());
    capture_.reset();
    captureHoldsAll_ = false;
    RefreshStatusLine();
    // Shown after the handler that wrote: a box inside a data handler would hold the next chunk.
    application().loop().post([this, alive = std::weak_ptr<char>(alive_), text] {
        if (!alive.expired()) {
            application().messageBox(tk::BoxKind::error, text);
        }
    });
}
