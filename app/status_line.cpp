// The status line and the stale inputs wired to the window: the parts say what is known, this
// puts it on the status line, the indicators and the timers. Counters and ages are refreshed
// by StatusTimer, not by every byte, so a flood costs the line nothing.
#include <algorithm>
#include <string>

#include "app/address_check.h"
#include "app/qm47_form.h"
#include "app/status_notes.h"

namespace {

constexpr tk::Millis kStatusRefresh{100};

// The checks' verdicts without their failure: a text too long for them fails them.
bool addressPasses(const std::string& text) {
    return text.size() <= 255 && isValidIPAddressText(text);
}

bool portPasses(const std::string& text) {
    return !text.empty() && text.size() <= 255 &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void TQM47f1::StaleTimerTimer(tk::TObject* /*Sender*/) {
    StaleTimer.setEnabled(false);
    const bool wasStale = freshness_.stale();
    freshness_.duePassed();
    ShowFreshness(wasStale);
}

void TQM47f1::StatusTimerTimer(tk::TObject* /*Sender*/) {
    RefreshStatusLine();
    RefreshIndicatorAges();
}

void TQM47f1::setLogRowsDropped(std::uint64_t rows) {
    logRowsDropped_ = rows;
    RefreshStatusLine();
}

std::optional<tk::Millis> TQM47f1::pollingPeriod() const {
    return Timer1.enabled() ? std::optional<tk::Millis>(Timer1.interval()) : std::nullopt;
}

void TQM47f1::ShowFreshness(bool wasStale) {
    ArmStaleTimer();
    if (freshness_.stale() != wasStale) {
        History.inputsStale(protocol::unixMicros(application().loop().wallNow()),
                            freshness_.stale());
        RefreshIndicatorAges();
        RefreshStatusLine();
        // Grey indicators claim nothing: their going live is no news.
        if (freshness_.stale() || freshness_.hasReading()) {
            StatusBar.announce(freshness_.stale() ? StatusBar.panels()[spInputs].text
                                                  : "Inputs live");
        }
    }
    UpdateStatusTimer();
}

void TQM47f1::ArmStaleTimer() {
    StaleTimer.setEnabled(false);
    if (const auto due = freshness_.due()) {
        const auto wait = std::chrono::ceil<tk::Millis>(*due - application().loop().monotonicNow());
        StaleTimer.setInterval(std::max(wait, tk::Millis(1)));
        StaleTimer.setEnabled(true);
    }
}

void TQM47f1::RefreshIndicatorAges() {
    const auto staleSeconds = freshness_.staleSeconds(application().loop().monotonicNow());
    for (tk::TShape* indicator : TBs()) {
        indicator->setStale(staleSeconds);
    }
}

void TQM47f1::RefreshStatusLine() {
    const auto now = application().loop().monotonicNow();
    StatusBar.setPanel(spSession, session_.sessionText(now));
    StatusBar.setPanel(spTraffic, session_.trafficText(ClientSocket.bytesSent()));
    StatusBar.setPanel(spReads, session_.readsText());
    StatusBar.setPanel(spInputs, freshness_.text(now), freshness_.stale());
    StatusBar.setPanel(spCapture,
                       capture_.running() ? "Capturing to " + capture_.path() : std::string());
    StatusBar.setPanel(spLog, droppedRowsNote(logRowsDropped_, capture_.holdsAll()));
    ConnectFacts facts;
    facts.live = buConnect.caption() == "&Disconnect";
    facts.enabled = buConnect.enabled();
    facts.patternRunning = Timer2.enabled();
    facts.addressValid = addressPasses(IPAddress.text());
    facts.portValid = portPasses(IPPort.text());
    facts.polling = Timer1.enabled();
    StatusBar.setPanel(spNote, statusNote(facts));
}

// Ticks only while something on the line can change by itself, so an idle window keeps no timer.
void TQM47f1::UpdateStatusTimer() {
    const bool ageing = session_.running() || Timer1.enabled() || freshness_.stale();
    if (ageing && !StatusTimer.enabled()) {
        StatusTimer.setInterval(kStatusRefresh);
    }
    StatusTimer.setEnabled(ageing);
}
