// The window's history: everything the session does, fed as it happens (each received chunk as
// the receive handler got it, each send, each session event, the stale marks) through the one
// reader of events into a bounded history. The History window draws it; nothing here draws.
#pragma once

#include <cstdint>
#include <string_view>

#include "history/history_model.h"
#include "protocol/capture_line.h"
#include "protocol/session_events.h"

class SessionHistory {
  public:
    SessionHistory();

    // The same call the capture file gets, at the same moment; a received chunk is left to
    // report() and text() below.
    void record(std::int64_t unixMicros, protocol::CaptureDirection direction,
                std::string_view bytes);
    // A received chunk the window decoded for its lamps and log, told instead of recorded: the
    // history takes the reports the lamps showed, and the chunk is decoded once.
    void report(std::int64_t unixMicros, std::uint8_t mask) { reader_.report(unixMicros, mask); }
    // The chunk's text as the log got it; `nopsKept`: the log keeps bare NOPs, the history not.
    void text(std::int64_t unixMicros, std::string_view text, bool nopsKept);
    void inputsStale(std::int64_t unixMicros, bool stale) {
        reader_.inputsStale(unixMicros, stale);
    }

    history::Model& model() { return model_; }
    const history::Model& model() const { return model_; }

  private:
    history::Model model_;
    protocol::SessionEventReader reader_;
};
