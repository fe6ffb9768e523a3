// The log box's edits: the operator's changes to the text, undo and redo, and what follows each
// (layout, the caret in view, the announcement).
#include "toolkit/qt/log_widget.h"

namespace tkqt {

void LogWidget::edit(LogPosition from, LogPosition to, const QString& text,
                     LogDocument::Kind kind) {
    afterEdit(document_.edit(from, to, text, cursor_.selection(), kind));
}

void LogWidget::afterEdit(const LogEdit& done) {
    const LogSelection before = cursor_.selection();
    cursor_.setSelection(done.after);
    cursor_.goalX = -1;
    // Edits are the operator's, a few a second: laying out the text again is cheap enough.
    viewport_.textChanged();
    viewport_.setTop(viewport_.top());
    ensureCaretVisible();
    followIfAtEnd();
    announceEdit(done);
    if (before != cursor_.selection()) {
        announceCaret();
    }
}

void LogWidget::undo() {
    if (const auto done = document_.undo()) {
        afterEdit(*done);
    }
}

void LogWidget::redo() {
    if (const auto done = document_.redo()) {
        afterEdit(*done);
    }
}

void LogWidget::insertText(QString text, LogDocument::Kind kind) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    edit(cursor_.selectionStart(), cursor_.selectionEnd(), text, kind);
}

bool LogWidget::removeSelection() {
    if (!cursor_.hasSelection()) {
        return false;
    }
    edit(cursor_.selectionStart(), cursor_.selectionEnd(), {}, LogDocument::Kind::other);
    return true;
}

void LogWidget::replace(LogPosition from, LogPosition to, const QString& text) {
    edit(from, to, text, LogDocument::Kind::other);
}

}  // namespace tkqt
