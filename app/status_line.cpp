// The status line and the stale inputs: what the window knows of the session, said in words,
// and a mark on readings that may no longer be true. Counters and ages are refreshed by
// StatusTimer, not by every byte, so a flood costs the line nothing.
#include <string>

#include "app/qm47_form.h"
#include "app/status_text.h"
#include "history/event_words.h"

namespace {

// Read Repeatedly: two polling periods without a report; Read Once: one second.
constexpr int kPollPeriodsBeforeStale = 2;
constexpr tk::Millis kReadOnceAnswerTime{1000};
constexpr tk::Millis kStatusRefresh{100};

}  // namespace

int TQM47f1::Send(std::string_view bytes) {
    const int sent = ClientSocket.sendStr(bytes);
    if (sent > 0) {
        bytesOut_ += static_cast<std::uint64_t>(sent);
        Capture(protocol::CaptureDirection::sent, bytes);
    }
    return sent;
}

void TQM47f1::NoteConnecting() {
    phase_ = SessionPhase::connecting;
    endpoint_ = ClientSocket.addr() + ":" + ClientSocket.port();
    CaptureEvent("connecting to " + endpoint_);
    phaseWall_ = application().loop().wallNow();
    phaseMono_ = application().loop().monotonicNow();
    RefreshStatusLine();
    UpdateStatusTimer();
}

void TQM47f1::NoteConnected() {
    CaptureEvent("connected to " + endpoint_);
    phase_ = SessionPhase::live;
    phaseWall_ = application().loop().wallNow();
    phaseMono_ = application().loop().monotonicNow();
    RefreshStatusLine();
    UpdateStatusTimer();
}

void TQM47f1::NoteSessionEnded(const std::string& words) {
    if (phase_ != SessionPhase::connecting && phase_ != SessionPhase::live) {
        return;
    }
    phase_ = SessionPhase::ended;
    endWords_ = words;
    phaseWall_ = application().loop().wallNow();
    MarkInputsStale(true);
    RefreshStatusLine();
    UpdateStatusTimer();
}

void TQM47f1::NoteReceived(std::size_t bytes) {
    bytesIn_ += bytes;
}

void TQM47f1::NoteReadRequest() {
    ++requests_;
}

void TQM47f1::NoteInputReport(std::uint8_t mask) {
    ++reports_;
    lastMask_ = mask;
    lastReport_ = application().loop().monotonicNow();
    StaleTimer.setEnabled(false);
    if (Timer1.enabled()) {
        StaleTimer.setInterval(Timer1.interval() * kPollPeriodsBeforeStale);
        StaleTimer.setEnabled(true);
    }
    MarkInputsStale(false);
    UpdateStatusTimer();
}

// The indicators went grey: they claim nothing, so nothing of theirs is stale.
void TQM47f1::NoteIndicatorsCleared() {
    lastReport_.reset();
    StaleTimer.setEnabled(false);
    MarkInputsStale(false);
    RefreshStatusLine();
    UpdateStatusTimer();
}

void TQM47f1::NotePollingChanged() {
    StaleTimer.setEnabled(false);
    if (cbReadRepeatedly.checked()) {
        StaleTimer.setInterval(Timer1.interval() * kPollPeriodsBeforeStale);
        StaleTimer.setEnabled(true);
    }
    UpdateStatusTimer();
}

void TQM47f1::NoteReadOnce() {
    if (!StaleTimer.enabled()) {
        StaleTimer.setInterval(kReadOnceAnswerTime);
        StaleTimer.setEnabled(true);
    }
}

void TQM47f1::StaleTimerTimer(tk::TObject* /*Sender*/) {
    StaleTimer.setEnabled(false);
    MarkInputsStale(true);
    UpdateStatusTimer();
}

void TQM47f1::StatusTimerTimer(tk::TObject* /*Sender*/) {
    RefreshStatusLine();
}

void TQM47f1::setLogRowsDropped(std::uint64_t rows) {
    logRowsDropped_ = rows;
    RefreshStatusLine();
}

void TQM47f1::MarkInputsStale(bool stale) {
    stale = stale && lastReport_.has_value();
    if (stale == inputsStale_) {
        return;
    }
    inputsStale_ = stale;
    History.inputsStale(protocol::unixMicros(application().loop().wallNow()), stale);
    RefreshStatusLine();
    // Grey indicators claim nothing: their going live is no news.
    if (stale || lastReport_) {
        StatusBar.announce(stale ? StatusBar.panels()[spInputs].text : "Inputs live");
    }
}

void TQM47f1::RefreshStatusLine() {
    using status_text::grouped;
    const tk::EventLoop& loop = application().loop();
    const auto now = loop.monotonicNow();
    const auto since = [&](MonoTime then) {
        return std::chrono::duration_cast<tk::Millis>(now - then);
    };

    std::string session;
    switch (phase_) {
        case SessionPhase::none:
            session = "Not connected";
            break;
        case SessionPhase::connecting:
            session = "Connecting to " + endpoint_ + " since " + status_text::clock(phaseWall_);
            break;
        case SessionPhase::live:
            session = "Connected to " + endpoint_ + " since " + status_text::clock(phaseWall_) +
                      " (" + status_text::duration(since(phaseMono_)) + ")";
            break;
        case SessionPhase::ended:
            session = endWords_ + " at " + status_text::clock(phaseWall_);
            break;
    }
    StatusBar.setPanel(spSession, session);
    StatusBar.setPanel(spTraffic,
                       grouped(bytesIn_) + " bytes received, " + grouped(bytesOut_) + " sent");
    StatusBar.setPanel(spReads, grouped(requests_) + (requests_ == 1 ? " read, " : " reads, ") +
                                    grouped(reports_) + (reports_ == 1 ? " report" : " reports"));

    std::optional<std::int64_t> staleSeconds;
    if (!lastReport_) {
        StatusBar.setPanel(spInputs, "No input report");
    } else if (inputsStale_) {
        const tk::Millis age = since(*lastReport_);
        StatusBar.setPanel(spInputs, "Inputs stale: last report " + status_text::age(age) + " ago",
                           true);
        staleSeconds = age.count() / 1000;
    } else {
        // The polarity in words: a clear bit is an input that is on.
        StatusBar.setPanel(spInputs, "Inputs " + history::maskText(lastMask_) + ": " +
                                         history::inputsOn(lastMask_) + " on; last report " +
                                         status_text::age(since(*lastReport_)) + " ago");
    }
    for (tk::TShape* indicator : TBs()) {
        indicator->setStale(staleSeconds);
    }

    std::string log;
    if (logRowsDropped_ > 0) {
        log = grouped(logRowsDropped_) + " older rows dropped";
        if (CaptureHoldsDroppedRows()) {
            log += "; all are in the capture file";
        }
    }
    StatusBar.setPanel(spLog, log);
    StatusBar.setPanel(spCapture, capture_ ? "Capturing to " + capture_->path() : std::string());
}

// Ticks only while something on the line can change by itself, so an idle window keeps no timer.
void TQM47f1::UpdateStatusTimer() {
    const bool ageing = phase_ == SessionPhase::connecting || phase_ == SessionPhase::live ||
                        Timer1.enabled() || inputsStale_;
    if (ageing && !StatusTimer.enabled()) {
        StatusTimer.setInterval(kStatusRefresh);
    }
    StatusTimer.setEnabled(ageing);
}
