// The log's cursor: the caret and the anchor of the selection, the column that up and down keep
// across shorter lines, and where each move takes the caret: by character, by word (one rule for
// the whole box, the screen reader's words included), by wrapped line and page, to the ends of a
// wrapped line and of the text.
#pragma once

#include <algorithm>
#include <cstddef>

#include "toolkit/qt/log_document.h"
#include "toolkit/qt/log_viewport.h"
#include "toolkit/qt/log_words.h"

namespace tkqt {

class LogCursor {
  public:
    LogCursor(const LogText& text, LogViewport& viewport) : text_(text), viewport_(viewport) {}

    LogPosition caret;
    LogPosition anchor;
    qreal goalX = -1;  // negative: taken from the caret at the next vertical move

    bool hasSelection() const { return caret != anchor; }
    LogSelection selection() const { return {anchor, caret}; }
    void setSelection(LogSelection s) {
        anchor = text_.clamp(s.anchor);
        caret = text_.clamp(s.caret);
    }
    LogPosition selectionStart() const { return std::min(anchor, caret); }
    LogPosition selectionEnd() const { return std::max(anchor, caret); }

    LogPosition nextCharacter() const;
    LogPosition previousCharacter() const;
    // After the word and the blanks that follow it; before the word (and the blanks before the
    // caret); across a line break when at a row's end.
    LogPosition nextWord() const;
    LogPosition previousWord() const;
    LogPosition lineStart();
    LogPosition lineEnd();
    // `lines` wrapped lines down (up when negative), at the goal column; past the text's first
    // or last line, its start or its end.
    LogPosition vertical(int lines);

    // The text's first `rows` rows went: the caret and anchor move up with their rows; a caret
    // whose row went starts the text, and a selection with an end that went is gone.
    void rowsDropped(std::size_t rows);

  private:
    const LogText& text_;
    LogViewport& viewport_;
};

}  // namespace tkqt
