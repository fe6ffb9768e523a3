#include "toolkit/qt/frame_clock.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <utility>
#include <vector>

namespace tkqt {

FrameClock::FrameClock(tk::EventLoop& loop, tk::Millis frame)
    : loop_(loop),
      frame_(std::max(frame, tk::Millis(1))),
      self_(std::make_shared<FrameClock*>(this)) {}

FrameClock::~FrameClock() {
    *self_ = nullptr;
    loop_.stopTimer(timer_);
}

FrameClock::Client FrameClock::subscribe(std::function<void()> paint) {
    const Client client = nextClient_++;
    clients_.emplace(client, std::move(paint));
    return client;
}

void FrameClock::unsubscribe(Client client) {
    clients_.erase(client);
    pending_.erase(client);
}

void FrameClock::request(Client client) {
    if (clients_.count(client) == 0) {
        return;
    }
    pending_.insert(client);
    if (ticking()) {
        return;  // served at the next frame, or by the call already posted
    }
    posted_ = true;
    loop_.post([self = std::weak_ptr<FrameClock*>(self_)] {
        if (const auto clock = self.lock(); clock && *clock != nullptr) {
            FrameClock& me = **clock;
            me.posted_ = false;
            // Ticking before painting: what the paint calls ask for waits for the frame.
            if (me.timer_ == 0) {
                me.timer_ = me.loop_.startTimer(me.frame_, [&me] { me.tick(); });
            }
            me.serve();
        }
    });
}

void FrameClock::tick() {
    if (pending_.empty()) {
        loop_.stopTimer(std::exchange(timer_, 0));
        return;
    }
    serve();
}

void FrameClock::flush() {
    serve();
}

void FrameClock::serve() {
    // A paint call may request again (or drop a client): that waits for the next frame.
    const std::vector<Client> due(pending_.begin(), pending_.end());
    pending_.clear();
    for (const Client client : due) {
        if (const auto found = clients_.find(client); found != clients_.end()) {
            const std::function<void()> paint = found->second;
            paint();
        }
    }
}

tk::Millis screenFrame() {
    if (const QScreen* screen = QGuiApplication::primaryScreen();
        screen != nullptr && screen->refreshRate() > 1) {
        return tk::Millis(std::max(1, static_cast<int>(1000 / screen->refreshRate())));
    }
    return tk::Millis(16);
}

}  // namespace tkqt
