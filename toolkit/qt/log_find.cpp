// The log box's find: the search from the selection, and the find bar's room below the text.
#include "toolkit/qt/log_find_bar.h"
#include "toolkit/qt/log_widget.h"

namespace tkqt {

bool LogWidget::find(const QString& term, bool forward) {
    const LogPosition from = forward ? cursor_.selectionEnd() : cursor_.selectionStart();
    const auto match = text().find(term, from, forward, findBar_->options());
    if (!match) {
        return false;
    }
    cursor_.anchor = match->from;
    cursor_.goalX = -1;
    moveCaret(match->to, true);
    return true;
}

void LogWidget::openFindBar() {
    setFindBarShown(true);
    findBar_->open();
}

void LogWidget::setFindBarShown(bool shown) {
    // The bar takes its own room below the text, so nothing it covers is out of sight.
    const int room = shown ? findBar_->sizeHint().height() : 0;
    findBar_->setVisible(shown);
    setViewportMargins(0, 0, 0, room);
    findBar_->place(viewport()->geometry());
    takeSize();
    if (shown || cursor_.hasSelection()) {
        ensureCaretVisible();
    }
}

}  // namespace tkqt
