// The one rule for a word in the log, for moving the caret, double-clicking, finding whole words
// and a screen reader's words alike: letters, digits and '_'; everything else is between words.
#pragma once

#include <QChar>
#include <QStringView>
#include <utility>

namespace tkqt {

inline bool isLogWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The word, or the run of other characters, that holds `column` of `row`: [start, end). Empty
// at the row's end.
inline std::pair<qsizetype, qsizetype> logWordAt(QStringView row, qsizetype column) {
    if (column >= row.size()) {
        return {column, column};
    }
    const bool word = isLogWordCharacter(row[column]);
    qsizetype start = column;
    qsizetype end = column;
    while (start > 0 && isLogWordCharacter(row[start - 1]) == word) {
        --start;
    }
    while (end < row.size() && isLogWordCharacter(row[end]) == word) {
        ++end;
    }
    return {start, end};
}

}  // namespace tkqt
