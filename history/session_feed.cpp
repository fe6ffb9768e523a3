/*
 * Routes each session event to the Model method for its kind; a read request is only counted, with
 * no row and no time.
 */
#include "history/session_feed.h"

namespace history {

void apply(Model& model, const protocol::SessionEvent& event) {
    using Kind = protocol::SessionEventKind;
    const Micros at = event.unixMicros;
    switch (event.kind) {
        case Kind::inputReport:
            model.report(at, event.mask);
            break;
        case Kind::writeOutputs:
            model.outputs(at, event.mask);
            break;
        case Kind::readRequest:
            model.readRequest();
            break;
        case Kind::ayt:
            model.ayt(at);
            break;
        case Kind::text:
            model.text(at, event.words);
            break;
        case Kind::sessionStart:
            model.sessionStart(at, event.words);
            break;
        case Kind::sessionEnd:
            model.sessionEnd(at, event.words);
            break;
        case Kind::note:
            model.note(at, event.words);
            break;
        case Kind::inputsStale:
        case Kind::inputsLive:
            // Both the stale and the live marks go through one method with a flag, and the model
            // drops a mark that repeats the current one.
            model.inputsStale(at, event.kind == Kind::inputsStale);
            break;
    }
}

}  // namespace history
