// The program's event loop on Qt: precise timers, socket notifiers, queued calls and nested
// runs. Every callback goes through dispatch(), so no error ever crosses Qt's event loop.
//
// Needs a QApplication (or QCoreApplication) that outlives it. The outermost run is Qt's own,
// QCoreApplication::exec(), so Qt's quit requests (the session manager's, the last window
// closed) end it as quit() does; nested runs (a modal box) are QEventLoops. A run must not be
// started inside a Qt loop that is not one of these (Qt refuses a second exec()).
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/event_loop.h"

namespace tkqt {

class QtEventLoop : public tk::EventLoop {
  public:
    QtEventLoop();
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    Handle startTimer(tk::Millis interval, std::function<void()> onTick) override;
    void stopTimer(Handle timer) override;
    Handle watchFd(int fd, unsigned events, std::function<void(unsigned ready)> onReady) override;
    void setWatchEvents(Handle watch, unsigned events) override;
    void unwatchFd(Handle watch) override;
    void post(std::function<void()> call) override;
    void runUntil(const std::function<bool()>& done) override;
    // Ends every run, the outermost included (QCoreApplication::exit()); a modal box open
    // meanwhile is closed, since its nested loop sits on top of the runs it has to end. Qt's
    // quit state ends with the outermost run, so a box shown after it still waits.
    void quit() override;
    bool quitting() const override { return quitting_; }

  private:
    class Host;
    struct Timer {
        Handle handle;
        std::shared_ptr<std::function<void()>> onTick;
    };
    // One runUntil() in progress; `loop` is nullptr for the outermost, which is Qt's exec().
    struct Run {
        const std::function<bool()>& done;
        QEventLoop* loop;
        bool ended = false;
    };
    struct Watch {
        unsigned events;
        std::shared_ptr<std::function<void(unsigned)>> onReady;
        QPointer<QSocketNotifier> read;
        QPointer<QSocketNotifier> write;
    };

    // The entry of every callback from Qt.
    void deliver(const std::function<void()>& callback);
    void timerFired(int qtTimerId);
    void notifierFired(Handle watch, unsigned which);
    // Ends the innermost run once its condition holds; the runs below it wait for it.
    void endRunIfDone();

    std::unique_ptr<Host> host_;
    Handle nextHandle_ = 1;
    std::unordered_map<int, Timer> timersByQtId_;
    std::map<Handle, int> qtIdByTimer_;
    std::map<Handle, Watch> watches_;
    std::vector<Run*> runs_;
    bool quitting_ = false;
};

}  // namespace tkqt
