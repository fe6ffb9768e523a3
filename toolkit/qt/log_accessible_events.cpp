// The log box's accessibility events: what assistive technology hears of the caret, the
// selection, the operator's edits and the model's new and dropped lines.
#include <QAccessible>
#include <algorithm>
#include <climits>
#include <utility>

#include "toolkit/qt/log_widget.h"

namespace tkqt {

namespace {

int clampedInt(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

}  // namespace

void LogWidget::recordAccessibilityEvents(std::function<void(QAccessibleEvent&)> recorder) {
    accessibilityRecorder_ = std::move(recorder);
}

bool LogWidget::announcing() const {
    return accessibilityRecorder_ || QAccessible::isActive();
}

void LogWidget::announce(QAccessibleEvent& event) {
    if (accessibilityRecorder_) {
        accessibilityRecorder_(event);
    } else {
        QAccessible::updateAccessibility(&event);
    }
}

void LogWidget::announceCaret() {
    if (!announcing()) {
        return;
    }
    QAccessibleTextCursorEvent moved(this, clampedInt(text().offsetOf(cursor_.caret)));
    announce(moved);
    const std::size_t from = text().offsetOf(cursor_.selectionStart());
    const std::size_t to = text().offsetOf(cursor_.selectionEnd());
    QAccessibleTextSelectionEvent selected(this, clampedInt(from), clampedInt(to));
    announce(selected);
}

void LogWidget::announceEdit(const LogEdit& done) {
    if (announcing() && (!done.removed.isEmpty() || !done.inserted.isEmpty())) {
        QAccessibleTextUpdateEvent updated(this, clampedInt(text().offsetOf(done.at)), done.removed,
                                           done.inserted);
        announce(updated);
    }
}

void LogWidget::announceTake(const LogTake& take, std::size_t oldCount, std::size_t at,
                             const QString& inserted) {
    if (!announcing()) {
        return;
    }
    // The model's lines are gone already, so the removed text cannot be read; its length can.
    // Spaces stand for it, as Qt's own text boxes send when they lack it.
    const std::size_t removed = take.restarted ? oldCount : take.charactersDropped;
    if (removed > 0) {
        QAccessibleTextRemoveEvent gone(this, 0, QString(clampedInt(removed), u' '));
        announce(gone);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent added(this, clampedInt(at), inserted);
        announce(added);
    }
    if (take.rowsDropped > 0) {
        announceCaret();
    }
}

}  // namespace tkqt
