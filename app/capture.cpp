// The capture file wired to the window: started and stopped by the operator, named for the
// controller of the session, its failure told in a box while the session goes on.
#include <string>

#include "app/qm47_form.h"

bool TQM47f1::StartCapture(const std::string& target) {
    const auto [address, port] = captureEndpoint();
    const std::string refusal = capture_.start(capture_.fileFor(target, address, port),
                                               !session_.receivedEver() && logRowsDropped_ == 0);
    RefreshStatusLine();
    if (!refusal.empty()) {
        application().messageBox(tk::BoxKind::error, refusal);
        return false;
    }
    if (session_.phase() == SessionStatus::Phase::live) {
        capture_.event("connected to " + session_.endpoint());
    }
    return true;
}

void TQM47f1::StopCapture() {
    capture_.stop();
    RefreshStatusLine();
}

std::string TQM47f1::suggestedCaptureName() const {
    const auto [address, port] = captureEndpoint();
    return capture_.suggestedName(address, port);
}

std::pair<std::string, std::string> TQM47f1::captureEndpoint() const {
    if (session_.running()) {
        return {session_.address(), session_.port()};
    }
    return {IPAddress.text(), IPPort.text()};
}

void TQM47f1::CaptureFailed(const std::string& words) {
    RefreshStatusLine();
    application().messageBox(tk::BoxKind::error, words);
}
