#include "app/session_history.h"

#include <string>

#include "history/session_feed.h"
#include "protocol/frames.h"

SessionHistory::SessionHistory()
    : reader_([this](const protocol::SessionEvent& event) { history::apply(model_, event); }) {}

void SessionHistory::record(std::int64_t unixMicros, protocol::CaptureDirection direction,
                            std::string_view bytes) {
    switch (direction) {
        case protocol::CaptureDirection::received:
            // The receive handler tells its decode of the chunk: one decode for lamps and history.
            break;
        case protocol::CaptureDirection::sent:
            reader_.sent(unixMicros, bytes);
            break;
        case protocol::CaptureDirection::event:
            reader_.session(unixMicros, bytes);
            break;
    }
}

void SessionHistory::text(std::int64_t unixMicros, std::string_view text, bool nopsKept) {
    if (nopsKept && text.find(static_cast<char>(protocol::kNop)) != std::string_view::npos) {
        // The decoder keeps a bare NOP as data only when told to: every 0xF1 in the text is one.
        std::string words(text);
        std::erase(words, static_cast<char>(protocol::kNop));
        reader_.text(unixMicros, words);
        return;
    }
    reader_.text(unixMicros, text);
}
