// Everything the controller sends arrives here, one chunk of at most 255 bytes per
// notification: decoded into the log and, for input reports, into the eight indicators.
#include <cstddef>
#include <cstdint>

#include "app/qm47_form.h"

namespace {

constexpr int kChunkSize = 255;
constexpr int kLargestQuietChunk = 252;

}  // namespace

void TQM47f1::ClientSocketDataAvailable(tk::TObject* /*Sender*/, std::uint16_t /*ErrCode*/) {
    char buffer[kChunkSize];
    const int n = ClientSocket.receive(buffer, kChunkSize);
    std::int64_t arrived = 0;
    if (n > 0) {
        // Stamped on arrival: the warning below may stay open for minutes, and a capture
        // played back keeps its gaps.
        arrived = capture_.record(protocol::CaptureDirection::received,
                                  std::string_view(buffer, static_cast<std::size_t>(n)));
        // Counted before the warning: the status line ticks on while the box is open.
        session_.received(static_cast<std::size_t>(n));
    }
    if (n > kLargestQuietChunk) {
        if (!BurstTimer.enabled()) {
            // Modal: the loop runs on, but the socket offers no further chunk until this one is
            // done, so the log keeps the order of arrival.
            application().messageBox(
                tk::BoxKind::plain,
                "Program expects packets of < about 254... but could be revised.");
            // The quiet time counts from the box's closing, however long it stayed open.
            BurstTimer.setEnabled(true);
        }
        bigChunkSinceTick_ = true;
    }
    if (n <= 0) {
        return;
    }
    const auto tbs = TBs();
    protocol::decodeChunk(
        std::string_view(buffer, static_cast<std::size_t>(n)), NvtState, NVTFiltr.checked(),
        HexOutput.checked(), chunkLines_, [this, &tbs, arrived](std::uint8_t mask) {
            History.report(arrived, mask);
            for (int k = 0; k < 8; ++k) {
                LEDOnOff(*tbs[k], ((mask >> k) & 1) == 0);
            }
            session_.inputReport();
            freshness_.setMask(mask);
            const bool wasStale = freshness_.stale();
            freshness_.report(application().loop().monotonicNow(), pollingPeriod());
            ShowFreshness(wasStale);
        });
    History.text(arrived, chunkLines_.text, !NVTFiltr.checked());
    if (!chunkLines_.text.empty()) {
        Memo.append(chunkLines_.text);
    }
    if (!chunkLines_.hex.empty() && HexOutput.checked()) {
        Memo.append(chunkLines_.hex);
    }
}

// One warning per burst: a backlog of megabytes comes as thousands of full chunks, and a box
// for each would hold the operator out until the last. Reads that come short in between do not
// end the burst (a reader faster than the link catches up with every segment); a whole interval
// without a big chunk does.
void TQM47f1::BurstTimerTimer(tk::TObject* /*Sender*/) {
    if (!bigChunkSinceTick_) {
        BurstTimer.setEnabled(false);
    }
    bigChunkSinceTick_ = false;
}

void TQM47f1::LEDOnOff(tk::TShape& Shape, bool Lit) {
    Shape.setBrushColor(Lit ? tk::clLime : tk::clGreen);
}
