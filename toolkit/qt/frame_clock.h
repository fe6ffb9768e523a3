// Paces the view's repaints to the screen: the first request after a quiet time is served at
// once (after the handler that made it returns, so the changes of one event show together),
// later ones at most once a frame. A frame with no request ends the ticking, so an idle window
// does not wake up sixty times a second.
//
// Each client (the log, an indicator) subscribes a paint call and requests it whenever its
// model changed; however often it asks within a frame, the call runs once. Runs on the
// toolkit's event loop, so tests drive it on the virtual clock.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "toolkit/event_loop.h"

namespace tkqt {

class FrameClock {
  public:
    using Client = std::size_t;  // 0 is never a client

    FrameClock(tk::EventLoop& loop, tk::Millis frame);
    ~FrameClock();
    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    Client subscribe(std::function<void()> paint);
    // A pending request of the client is dropped with it.
    void unsubscribe(Client client);
    // Asks for one run of the client's paint call: at once when the clock is quiet, else at
    // the next frame. Unknown clients are ignored.
    void request(Client client);
    // Runs every pending paint call now (tests and benchmarks look at the drawn state).
    void flush();

    bool pending() const { return !pending_.empty(); }
    bool ticking() const { return timer_ != 0 || posted_; }

  private:
    void serve();
    void tick();

    tk::EventLoop& loop_;
    tk::Millis frame_;
    Client nextClient_ = 1;
    std::map<Client, std::function<void()>> clients_;
    std::set<Client> pending_;  // in subscription order
    tk::EventLoop::Handle timer_ = 0;
    bool posted_ = false;
    // Lets a posted call that outlives the clock find it gone.
    std::shared_ptr<FrameClock*> self_;
};

// The frame of the primary screen's refresh rate; 16 ms where it is unknown.
tk::Millis screenFrame();

}  // namespace tkqt
