/*
 * Turns SIGTERM and SIGINT into a call of onSignal made from the event loop, which reads them from
 * a watched signal pipe.
 */
#include "toolkit/termination_signals.h"

#include <csignal>

namespace tk {

TerminationSignals::TerminationSignals(EventLoop& loop, std::function<void()> onSignal)
    : loop_(loop), onSignal_(std::move(onSignal)), signals_({SIGTERM, SIGINT}, true) {
    watch_ = loop_.watchFd(signals_.fd(), EventLoop::ioRead, [this](unsigned) {
        // Signals that came together close once.
        if (signals_.take() != 0) {
            onSignal_();
        }
    });
}

TerminationSignals::~TerminationSignals() {
    // The watch's callback uses this object, so it must leave the loop first.
    loop_.unwatchFd(watch_);
}

}  // namespace tk
