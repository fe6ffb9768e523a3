// The log box's control: the caret and the selection, the operator's edits with undo and redo,
// the clipboard and find. Keys, mouse and input methods are in log_control_input.cpp, the
// menu's items in log_menu.cpp.
#include "toolkit/qt/log_control.h"

#include <QClipboard>
#include <QGuiApplication>
#include <utility>

namespace tkqt {

LogControl::LogControl(LogDocument& document, LogViewport& viewport, View& view)
    : document_(document),
      viewport_(viewport),
      view_(view),
      cursor_(document.text(), viewport),
      primary_(std::make_unique<PrimarySelection>()) {}

// ---- the caret and the selection

void LogControl::moveCaret(LogPosition to, bool select) {
    cursor_.caret = text().clamp(to);
    if (!select) {
        cursor_.anchor = cursor_.caret;
    }
    document_.endTypingRun();
    view_.caretMoved();
}

void LogControl::select(LogPosition anchor, LogPosition caret) {
    cursor_.anchor = text().clamp(anchor);
    cursor_.goalX = -1;
    moveCaret(caret, true);
}

void LogControl::selectAll() {
    cursor_.anchor = {};
    moveCaret(text().end(), true);
    offerPrimarySelection();
}

QString LogControl::selectedText() const {
    return text().text(cursor_.selectionStart(), cursor_.selectionEnd());
}

// ---- edits

void LogControl::edit(LogPosition from, LogPosition to, const QString& text,
                      LogDocument::Kind kind) {
    afterEdit(document_.edit(from, to, text, cursor_.selection(), kind));
}

void LogControl::afterEdit(const LogEdit& done) {
    // Backspace at the start and the like: the view need not lay out anything again.
    if (done.removed.isEmpty() && done.inserted.isEmpty() && done.after == cursor_.selection()) {
        return;
    }
    const LogSelection before = cursor_.selection();
    cursor_.setSelection(done.after);
    cursor_.goalX = -1;
    view_.edited(done, before != cursor_.selection());
}

void LogControl::undo() {
    if (const auto done = document_.undo()) {
        afterEdit(*done);
    }
}

void LogControl::redo() {
    if (const auto done = document_.redo()) {
        afterEdit(*done);
    }
}

void LogControl::insertText(QString text, LogDocument::Kind kind) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    edit(cursor_.selectionStart(), cursor_.selectionEnd(), text, kind);
}

bool LogControl::removeSelection() {
    if (!cursor_.hasSelection()) {
        return false;
    }
    edit(cursor_.selectionStart(), cursor_.selectionEnd(), {}, LogDocument::Kind::other);
    return true;
}

void LogControl::replace(LogPosition from, LogPosition to, const QString& text) {
    edit(from, to, text, LogDocument::Kind::other);
}

// ---- the clipboard

void LogControl::copy() const {
    // The text as shown: control bytes as their pictures, C1 bytes as the Latin-1 characters.
    if (cursor_.hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

void LogControl::cut() {
    copy();
    removeSelection();
}

void LogControl::paste() {
    insertText(QGuiApplication::clipboard()->text());
}

void LogControl::offerPrimarySelection() {
    if (cursor_.hasSelection() && primary_->supported()) {
        primary_->set(selectedText());
    }
}

void LogControl::setPrimarySelection(std::unique_ptr<PrimarySelection> selection) {
    primary_ = std::move(selection);
}

// ---- find

bool LogControl::find(const QString& term, bool forward, LogFindOptions options) {
    const LogPosition from = forward ? cursor_.selectionEnd() : cursor_.selectionStart();
    const auto match = text().find(term, from, forward, options);
    if (!match) {
        return false;
    }
    cursor_.anchor = match->from;
    cursor_.goalX = -1;
    moveCaret(match->to, true);
    return true;
}

}  // namespace tkqt
