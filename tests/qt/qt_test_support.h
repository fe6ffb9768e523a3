// Helpers for tests on the real Qt loop.
#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <chrono>
#include <functional>

#include "toolkit/qt/qt_event_loop.h"

namespace qttest {

// Runs the loop until `done` holds; false when `bound` of real time ran out first.
inline bool runLoopUntil(tkqt::QtEventLoop& loop, const std::function<bool()>& done,
                         std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    bool timedOut = false;
    const auto guard = loop.startTimer(bound, [&timedOut] { timedOut = true; });
    loop.runUntil([&] { return timedOut || done(); });
    loop.stopTimer(guard);
    return done();
}

// The menu a right click at `at` in `area` opens (shown without a loop of its own), or nullptr.
inline QMenu* rightClickMenu(QAbstractScrollArea& area, QPoint at) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, area.viewport()->mapToGlobal(at));
    QApplication::sendEvent(area.viewport(), &click);
    QMenu* shown = nullptr;
    for (QMenu* menu : area.findChildren<QMenu*>()) {
        shown = menu->isVisible() ? menu : shown;
    }
    return shown;
}

// The item of `menu` whose text, without its '&', starts with `name`; nullptr when none does.
inline QAction* menuItem(const QMenu& menu, const QString& name) {
    for (QAction* action : menu.actions()) {
        if (action->text().remove(u'&').startsWith(name)) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace qttest
