#include "app/session_history.h"

#include "history/session_feed.h"

SessionHistory::SessionHistory()
    : reader_([this](const protocol::SessionEvent& event) { history::apply(model_, event); }) {}

void SessionHistory::record(std::int64_t unixMicros, protocol::CaptureDirection direction,
                            std::string_view bytes) {
    switch (direction) {
        case protocol::CaptureDirection::received:
            reader_.received(unixMicros, bytes);
            break;
        case protocol::CaptureDirection::sent:
            reader_.sent(unixMicros, bytes);
            break;
        case protocol::CaptureDirection::event:
            reader_.session(unixMicros, bytes);
            break;
    }
}
