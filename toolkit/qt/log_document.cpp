/*
 * Keeps the log's text and the operator's edit history. Each edit is recorded as a Step (where,
 * what went, what came, the selection before) on the undo stack; apply replays a Step forwards or
 * backwards, and undo and redo move Steps between the two stacks. Consecutive typing is merged
 * into one Step while the typing run lasts. When the model drops rows from the top, every Step is
 * rebased onto the new row numbers, and the whole history is forgotten when that is impossible or
 * the text restarted.
 */
#include "toolkit/qt/log_document.h"

#include <algorithm>
#include <utility>

namespace tkqt {

namespace {

// Text beyond this is not kept for undoing its removal: a day's log selected and deleted would
// hold it twice.
constexpr std::size_t kMostUndoCharacters = std::size_t{1} << 24;

// Empty when the position's row was among those dropped.
std::optional<LogPosition> shifted(LogPosition at, std::size_t rows) {
    if (at.row < rows) {
        return std::nullopt;
    }
    at.row -= rows;
    return at;
}

}  // namespace

LogTake LogDocument::takeNewLines() {
    // Taken before the new lines arrive, since the take changes the row count.
    const bool wasEmpty = text_.rowCount() == 1 && text_.rowLength(0) == 0;
    const LogTake take = text_.takeNewLines();
    // Undoing into an emptied text would put old text before the new lines.
    if (take.restarted || (wasEmpty && take.added) || !shiftHistory(take.rowsDropped)) {
        forgetHistory();
    }
    return take;
}

void LogDocument::forgetHistory() {
    undo_.clear();
    redo_.clear();
    typingRun_ = false;
}

bool LogDocument::shiftHistory(std::size_t rows) {
    if (rows == 0) {
        return true;
    }
    // Both stacks are rebased, since a redo step can name dropped rows as well.
    for (std::vector<Step>* steps : {&undo_, &redo_}) {
        for (Step& step : *steps) {
            const auto at = shifted(step.at, rows);
            const auto anchor = shifted(step.before.anchor, rows);
            const auto caret = shifted(step.before.caret, rows);
            if (!at || !anchor || !caret) {
                return false;  // a step on a row that went can no longer be undone
            }
            step.at = *at;
            step.before = {*anchor, *caret};
        }
    }
    return true;
}

LogEdit LogDocument::edit(LogPosition from, LogPosition to, const QString& text,
                          LogSelection before, Kind kind) {
    // Ends are clamped and ordered, so callers may pass them either way round.
    from = text_.clamp(from);
    to = text_.clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
    // Nothing to remove or insert: the history and the typing run stay as they were, and the
    // selection handed in comes back unchanged.
    if (from == to && text.isEmpty()) {
        return {from, {}, {}, before};
    }
    // Only the removed span is measured, in characters by offset: removing twenty million
    // characters goes past the limit of 2^24, about 16.7 million.
    const bool undoable = text_.offsetOf(to) - text_.offsetOf(from) <= kMostUndoCharacters;
    if (!undoable) {
        // Too big to keep: this and what came before cannot be undone.
        const QString removed = text_.text(from, to);
        text_.remove(from, to);
        // With no inserted text the caret sits at the clamped start; otherwise insert gives the
        // position after the new text.
        const LogPosition after = text.isEmpty() ? text_.clamp(from) : text_.insert(from, text);
        forgetHistory();
        return {from, removed, text, {after, after}};
    }
    // The removed text is read before apply changes the text, so the Step can put it back.
    const Step step{from, text_.text(from, to), text, before};
    LogEdit done = apply(step, false);
    // A new edit always drops what could have been redone.
    redo_.clear();
    Step* last = undo_.empty() ? nullptr : &undo_.back();
    // Joins only typing that follows typing in an unbroken run, removes nothing, and starts where
    // the last Step's inserted text ends: "c" typed right after a Step that inserted "ab" makes
    // that Step's insert "abc".
    const bool joins = kind == Kind::typing && typingRun_ && last != nullptr &&
                       step.removed.isEmpty() &&
                       from == LogText::endOfInserted(last->at, last->inserted);
    if (joins) {
        // The joined Step keeps its first selection, so undoing the run restores the selection
        // from before the run began.
        last->inserted += text;
    } else {
        undo_.push_back(step);
    }
    // Any other kind of edit ends the run, so the next typing starts a Step of its own.
    typingRun_ = kind == Kind::typing;
    return done;
}

LogEdit LogDocument::apply(const Step& step, bool backwards) {
    // Backwards swaps the roles: what the Step inserted is removed and what it removed is put
    // back.
    const QString& gone = backwards ? step.inserted : step.removed;
    const QString& put = backwards ? step.removed : step.inserted;
    text_.remove(step.at, LogText::endOfInserted(step.at, gone));
    const LogPosition at = text_.clamp(step.at);
    const LogPosition end = put.isEmpty() ? at : text_.insert(at, put);
    // Undoing restores the selection from before the edit, clamped to the current text; going
    // forward leaves the caret, with nothing selected, after the text put in.
    const LogSelection after =
        backwards ? LogSelection{text_.clamp(step.before.anchor), text_.clamp(step.before.caret)}
                  : LogSelection{end, end};
    return {at, gone, put, after};
}

std::optional<LogEdit> LogDocument::undo() {
    if (undo_.empty()) {
        return std::nullopt;
    }
    Step step = std::move(undo_.back());
    undo_.pop_back();
    const LogEdit done = apply(step, true);
    // The same Step object moves between the stacks, so redo replays exactly what was undone.
    redo_.push_back(std::move(step));
    // Ends the run, so typing after an undo never joins onto a Step that is back on the undo
    // stack.
    typingRun_ = false;
    return done;
}

std::optional<LogEdit> LogDocument::redo() {
    if (redo_.empty()) {
        return std::nullopt;
    }
    Step step = std::move(redo_.back());
    redo_.pop_back();
    const LogEdit done = apply(step, false);
    undo_.push_back(std::move(step));
    typingRun_ = false;
    return done;
}

}  // namespace tkqt
