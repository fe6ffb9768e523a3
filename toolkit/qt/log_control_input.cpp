// The log box's operator input: keys, mouse and input methods, each turned into a cursor move,
// an edit or a command.
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <algorithm>
#include <functional>

#include "toolkit/qt/log_control.h"

namespace tkqt {

// Moves are tried before commands, so a key both could claim is taken as a move; either way the
// event is accepted and the view does not pass it on.
bool LogControl::keyPress(QKeyEvent* event) {
    if (handleMove(event) || handleCommand(event)) {
        event->accept();
        return true;
    }
    return false;
}

bool LogControl::handleMove(QKeyEvent* event) {
    // Read once and captured by value in the page lambdas, so the caret and the view move the same
    // number of wrapped lines.
    const int page = viewport_.pageLines();
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        std::function<LogPosition()> to;
        bool keepsGoal = false;
    };
    // Each entry pairs a plain move with its selecting twin and says where the caret goes; the
    // first entry whose keys match wins.
    const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar,
         [this] { return cursor_.nextCharacter(); }},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar,
         [this] { return cursor_.previousCharacter(); }},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord,
         [this] { return cursor_.nextWord(); }},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord,
         [this] { return cursor_.previousWord(); }},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine,
         [this] { return cursor_.vertical(1); }, true},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine,
         [this] { return cursor_.vertical(-1); }, true},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage,
         [this, page] { return cursor_.vertical(page); }, true},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage,
         [this, page] { return cursor_.vertical(-page); }, true},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine,
         [this] { return cursor_.lineStart(); }},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine,
         [this] { return cursor_.lineEnd(); }},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         [] { return LogPosition{}; }},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument,
         [this] { return text().end(); }},
    };
    for (const Move& move : moves) {
        // The selecting sequence is checked first: with it the anchor stays, with the plain one
        // moveCaret collapses the selection onto the new caret.
        const bool select = event->matches(move.select);
        if (select || event->matches(move.move)) {
            // Only up, down and the page moves keep goalX, so a run of them holds one column
            // across shorter lines; any other move resets it and the next vertical move takes it
            // from the caret again.
            if (!move.keepsGoal) {
                cursor_.goalX = -1;
            }
            // The target is taken before the view scrolls, from where the caret was.
            const LogPosition to = move.to();
            // A page moves the view with the caret, as far, so the caret keeps its line in view.
            if (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp) {
                // Tested by key code, so Shift+PageDown scrolls too; with pageLines() at 30,
                // PageDown steps the top 30 wrapped lines and the caret 30 lines down.
                const int lines = event->key() == Qt::Key_PageDown ? page : -page;
                viewport_.setTop(viewport_.step(viewport_.top(), lines));
            }
            // moveCaret clamps the target, ends the typing run and tells the view the caret moved.
            moveCaret(to, select);
            if (select) {
                // Only a move that selects offers the primary selection; a plain move leaves the
                // offered text as it was.
                offerPrimarySelection();
            }
            return true;
        }
    }
    return false;
}

bool LogControl::handleCommand(QKeyEvent* event) {
    // Escape closes the find bar; otherwise it is not the log's (a dialog may want it).
    if (event->key() == Qt::Key_Escape) {
        // An Escape with no find bar open returns false, so the event goes on to whoever holds the
        // box.
        return view_.closeFindBar();
    }
    // Ctrl+Y with no other modifier redoes as well, besides the platform's own redo sequence.
    const bool ctrlY = event->key() == Qt::Key_Y &&
                       event->modifiers() == Qt::KeyboardModifiers(Qt::ControlModifier);
    // The Menu key, or Shift+F10 with no other modifier, opens the menu at the caret.
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 &&
                          event->modifiers() == Qt::KeyboardModifiers(Qt::ShiftModifier));
    // Removes the selection if there is one, else the span between the caret and `other`, ordered
    // by min and max. At the text's start Backspace gives `other` equal to the caret, the edit is
    // empty and afterEdit returns without any layout.
    const auto removeOr = [this](LogPosition other) {
        if (!removeSelection()) {
            edit(std::min(cursor_.caret, other), std::max(cursor_.caret, other), {},
                 LogDocument::Kind::other);
        }
    };
    // The order matters: the word deletions come before Backspace, since Ctrl+Backspace also
    // carries Key_Backspace, and Backspace is tested by key code so any combination not matched
    // earlier, such as Shift+Backspace, deletes one character.
    if (menuKey) {
        view_.showMenuAtCaret();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) || ctrlY) {
        redo();
    } else if (event->matches(QKeySequence::Find)) {
        view_.openFindBar();
    } else if (event->matches(QKeySequence::FindNext) ||
               event->matches(QKeySequence::FindPrevious)) {
        // The same call serves both keys; only the direction differs.
        view_.findAgain(event->matches(QKeySequence::FindNext));
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        removeOr(cursor_.previousWord());
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        removeOr(cursor_.nextWord());
    } else if (event->key() == Qt::Key_Backspace) {
        removeOr(cursor_.previousCharacter());
    } else if (event->matches(QKeySequence::Delete)) {
        removeOr(cursor_.nextCharacter());
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Inserted as Kind::other, so it ends the typing run: the characters typed after it start
        // a new undo step.
        insertText(QStringLiteral("\n"));
    } else if (const QString typed = event->text();
               !typed.isEmpty() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
               std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c.isPrint(); })) {
        // Typing joins the previous typing's undo step; Shift and Alt do not stop a key from being
        // typed, Ctrl and Meta do, and a non-printable character keeps the key from being inserted
        // at all.
        insertText(typed, LogDocument::Kind::typing);
    } else {
        // Unclaimed keys return false so the view passes them on.
        return false;
    }
    return true;
}

bool LogControl::mousePress(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && primary_->supported()) {
        // Pastes the primary selection where the click is, as X11 text boxes do.
        const QString text = primary_->text();
        // Moving without selecting first collapses any selection, so the pasted text goes in at
        // the click rather than replacing the old selection; with an empty primary selection only
        // the caret moves.
        moveCaret(view_.positionAt(event->position()), false);
        if (!text.isEmpty()) {
            insertText(text);
        }
        return true;
    }
    // Without a primary selection the middle button is not claimed either, as it is neither the
    // middle-paste case nor the left button.
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    cursor_.goalX = -1;
    // Marks a drag begun with the left button; mouseMove extends the selection only while it is
    // set.
    selecting_ = true;
    // Shift extends from the existing anchor; a plain click collapses the selection at the click.
    moveCaret(view_.positionAt(event->position()), event->modifiers().testFlag(Qt::ShiftModifier));
    return true;
}

void LogControl::mouseMove(QMouseEvent* event) {
    if (!selecting_) {
        return;
    }
    // Dragged past an edge: the view follows a line at a time.
    if (event->position().y() < 0) {
        // Each move event beyond the edge steps one wrapped line, so the selection grows as fast
        // as the events come; goalX was reset at the press, so the first step takes its column
        // from the caret.
        moveCaret(cursor_.vertical(-1), true);
    } else if (event->position().y() > view_.viewHeight()) {
        moveCaret(cursor_.vertical(1), true);
    } else {
        moveCaret(view_.positionAt(event->position()), true);
    }
}

void LogControl::mouseRelease(QMouseEvent* /*event*/) {
    if (selecting_) {
        // The primary selection is offered once, when a left-button drag ends, not on every move.
        offerPrimarySelection();
    }
    selecting_ = false;
}

void LogControl::mouseDoubleClick(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const LogPosition at = view_.positionAt(event->position());
    const QString row = text().row(at.row);
    qsizetype start = at.column;
    qsizetype end = at.column;
    // Widens over word characters on both sides of the clicked column. With the row "ab cd" and a
    // click at column 4, start goes back to 3 and end forward to 5, selecting "cd"; a click
    // between two non-word characters selects nothing.
    while (start > 0 && isLogWordCharacter(row[start - 1])) {
        --start;
    }
    while (end < row.size() && isLogWordCharacter(row[end])) {
        ++end;
    }
    cursor_.anchor = {at.row, start};
    moveCaret({at.row, end}, true);
    offerPrimarySelection();
}

// ---- input methods

void LogControl::inputMethod(QInputMethodEvent* event) {
    // The replacement range is measured from the caret's column on the caret's row, clamped to the
    // text, and made the selection so the commit below replaces it.
    if (event->replacementLength() > 0) {
        const LogPosition from =
            text().clamp({cursor_.caret.row, cursor_.caret.column + event->replacementStart()});
        cursor_.anchor = from;
        cursor_.caret = text().clamp({from.row, from.column + event->replacementLength()});
    }
    // An empty commit with a selection still runs, which deletes the selected text; the commit is
    // typing, so it can join the keys' undo step.
    if (!event->commitString().isEmpty() || cursor_.hasSelection()) {
        insertText(event->commitString(), LogDocument::Kind::typing);
    }
    event->accept();
}

QVariant LogControl::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Only the caret's row is offered as surrounding text: a day's log is far too much.
    const LogPosition caret = cursor_.caret;
    // Positions are columns of the caret's row alone, matching the surrounding text offered below.
    const LogPosition anchor = cursor_.anchor;
    const QString row = text().row(caret.row);
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
        case Qt::ImCursorRectangle:
            return view_.caretRect();
        case Qt::ImFont:
            return view_.textFont();
        case Qt::ImCursorPosition:
            return static_cast<int>(caret.column);
        case Qt::ImAnchorPosition:
            // An anchor on another row is reported at the caret's column, so the input method sees
            // no selection: anchor {2,5} with caret {3,1} reports 1.
            return static_cast<int>(anchor.row == caret.row ? anchor.column : caret.column);
        case Qt::ImSurroundingText:
            return row;
        case Qt::ImCurrentSelection:
            // A selection across rows is likewise not offered.
            return anchor.row == caret.row ? selectedText() : QString();
        case Qt::ImTextBeforeCursor:
            // Text before and after the caret, split at the caret's column of its row.
            return row.left(caret.column);
        case Qt::ImTextAfterCursor:
            return row.mid(caret.column);
        default:
            return {};
    }
}

}  // namespace tkqt
