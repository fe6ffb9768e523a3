/*
 * Works out where each caret move lands. Character and word moves read the rows of the text,
 * staying on the caret's row and stepping to the neighbouring row only at its ends; line, page and
 * line-end moves ask the viewport for the wrapped layout. goalX is the one piece of state a move
 * changes: vertical moves set it from the caret when it is negative and then keep it. rowsDropped
 * rebases the caret and anchor when the text's first rows are removed.
 */
#include "toolkit/qt/log_cursor.h"

#include <QString>
#include <optional>

namespace tkqt {

LogPosition LogCursor::nextCharacter() const {
    if (caret.column < text_.rowLength(caret.row)) {
        return {caret.row, caret.column + 1};
    }
    // A column equal to the row's length is the place after its last character; from there the
    // move crosses to the next row's start, and at the last row's end the caret stays.
    return caret.row + 1 < text_.rowCount() ? LogPosition{caret.row + 1, 0} : caret;
}

LogPosition LogCursor::previousCharacter() const {
    if (caret.column > 0) {
        return {caret.row, caret.column - 1};
    }
    return caret.row > 0 ? LogPosition{caret.row - 1, text_.rowLength(caret.row - 1)} : caret;
}

LogPosition LogCursor::nextWord() const {
    const QString row = text_.row(caret.row);
    qsizetype at = caret.column;
    if (at == row.size()) {
        return caret.row + 1 < text_.rowCount() ? LogPosition{caret.row + 1, 0} : caret;
    }
    // Skips the rest of the word, then the blanks after it: from column 0 of "ab  cd" the caret
    // lands at 4.
    while (at < row.size() && isLogWordCharacter(row[at])) {
        ++at;
    }
    while (at < row.size() && !isLogWordCharacter(row[at])) {
        ++at;
    }
    return {caret.row, at};
}

LogPosition LogCursor::previousWord() const {
    const QString row = text_.row(caret.row);
    qsizetype at = caret.column;
    if (at == 0) {
        return caret.row > 0 ? LogPosition{caret.row - 1, text_.rowLength(caret.row - 1)} : caret;
    }
    // Mirror of nextWord: blanks before the caret first, then the word itself, landing on the
    // word's first character.
    while (at > 0 && !isLogWordCharacter(row[at - 1])) {
        --at;
    }
    while (at > 0 && isLogWordCharacter(row[at - 1])) {
        --at;
    }
    return {caret.row, at};
}

LogPosition LogCursor::lineStart() {
    const LogPlace place = viewport_.placeOf(caret);
    return {place.row, viewport_.wrapped(place.row).lineStart(place.line)};
}

LogPosition LogCursor::lineEnd() {
    const LogPlace place = viewport_.placeOf(caret);
    const LogWrapped& row = viewport_.wrapped(place.row);
    // A wrapped line's end is the next line's start; stay before it.
    const bool wrappedLine = place.line + 1 < row.lineCount();
    return {place.row, row.lineEnd(place.line) - (wrappedLine ? 1 : 0)};
}

LogPosition LogCursor::vertical(int lines) {
    const LogPlace from = viewport_.placeOf(caret);
    // Set only when negative, so repeated up and down moves aim at the column where the first one
    // began.
    if (goalX < 0) {
        goalX = viewport_.xOf(caret);
    }
    const LogPlace to = viewport_.step(from, lines);
    if (to == from) {
        // The step could not move, so the caret goes to the text's end going down, its start going
        // up, and stays put when `lines` is 0.
        return lines > 0 ? text_.end() : (lines < 0 ? LogPosition{} : caret);
    }
    return {to.row, viewport_.columnAt(to, goalX)};
}

void LogCursor::rowsDropped(std::size_t rows) {
    const auto shift = [rows](LogPosition at) -> std::optional<LogPosition> {
        if (at.row < rows) {
            return std::nullopt;
        }
        at.row -= rows;
        return at;
    };
    const auto newCaret = shift(caret);
    const auto newAnchor = shift(anchor);
    caret = text_.clamp(newCaret.value_or(LogPosition{}));
    // The anchor survives only if both ends kept their rows; otherwise it collapses onto the
    // caret, leaving nothing selected.
    anchor = newCaret && newAnchor ? text_.clamp(*newAnchor) : caret;
    goalX = -1;
}

}  // namespace tkqt
