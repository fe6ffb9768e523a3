// The log's document: its text (see LogText) and the operator's edits on it, with undo and redo.
// No widgets: the box asks it for edits and hands the caret and selection it gets back to the
// cursor.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "toolkit/qt/log_text.h"

namespace tkqt {

// Where the selection runs: from the anchor to the caret (the same place: nothing selected).
struct LogSelection {
    LogPosition anchor;
    LogPosition caret;
    friend bool operator==(const LogSelection&, const LogSelection&) = default;
};

// What one edit (or its undoing) did, for the caret and for assistive technology.
struct LogEdit {
    LogPosition at;  // where the text changed
    QString removed;
    QString inserted;
    LogSelection after;
};

class LogDocument {
  public:
    explicit LogDocument(const tk::MemoLines& lines) : text_(lines) {}

    const LogText& text() const { return text_; }

    // Takes in the model's changes (see LogText). Undo steps on rows that went, and every step
    // after a restart or when the first lines come into an empty text, are forgotten.
    LogTake takeNewLines();

    enum class Kind { typing, other };
    // Replaces [from, to) with `text`. Typing right after typing joins its undo step.
    LogEdit edit(LogPosition from, LogPosition to, const QString& text, LogSelection before,
                 Kind kind);
    std::optional<LogEdit> undo();
    std::optional<LogEdit> redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The next typing starts an undo step of its own.
    void endTypingRun() { typingRun_ = false; }

  private:
    struct Step {
        LogPosition at;
        QString removed;
        QString inserted;
        LogSelection before;
    };
    LogEdit apply(const Step& step, bool backwards);
    void forgetHistory();
    bool shiftHistory(std::size_t rows);

    LogText text_;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool typingRun_ = false;
};

}  // namespace tkqt
