/*
 * Presents the memo's stored lines as editable rows of display text. takeNewLines catches up with
 * the memo: after a clear it starts over, then it drops rows whose lines the memo dropped and
 * appends rows for lines not yet taken. A row points into the memo's bytes until it is edited,
 * after which its text lives in edits_. characters_ counts characters without line breaks, and
 * rowStarts_ caches each row's start offset, filled in lazily. Offsets are taken relative to
 * rowStarts_[0], so dropping rows from the front needs no renumbering.
 */
#include "toolkit/qt/log_text.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/qt/display_text.h"
#include "toolkit/qt/log_words.h"

namespace tkqt {

// Starting from the memo's current clear count means that a clear made before construction causes
// no restart.
LogText::LogText(const tk::MemoLines& lines) : lines_(lines), clearsSeen_(lines.clears()) {}

LogTake LogText::takeNewLines() {
    LogTake take;
    // The clear count moved, so everything taken so far is discarded, and lines are taken again
    // from the memo's first remaining one.
    if (lines_.clears() != clearsSeen_) {
        restart();
        take.restarted = true;
    }
    // Lines are numbered for the whole run: line n is at memo index n - dropped().
    const std::uint64_t first = lines_.dropped();
    dropRowsBefore(first, take);
    const std::uint64_t end = first + lines_.size();
    take.added = std::max(taken_, first) < end;
    for (std::uint64_t line = std::max(taken_, first); line < end; ++line) {
        addRowsOf(line);
    }
    taken_ = end;
    return take;
}

void LogText::restart() {
    rows_.clear();
    firstRowId_ = 0;
    edits_.clear();
    characters_ = 0;
    rowStarts_.clear();
    startsKnown_ = 0;
    taken_ = 0;
    clearsSeen_ = lines_.clears();
}

void LogText::dropRowsBefore(std::uint64_t line, LogTake& take) {
    const std::size_t charactersBefore = characterCount();
    std::size_t count = 0;
    // Rows keep their line's number, so a dropped line takes all its rows, including rows added by
    // edits inside it.
    while (!rows_.empty() && rows_.front().line < line) {
        characters_ -= static_cast<std::size_t>(rowLength(0));
        forgetEdit(rows_.front());
        rows_.pop_front();
        ++count;
    }
    if (count == 0) {
        return;
    }
    take.rowsDropped = count;
    firstRowId_ += count;
    // A dropped row takes its line break with it, unless it was the last.
    take.charactersDropped = rows_.empty() ? charactersBefore : charactersBefore - characterCount();
    // The cached starts of kept rows are not rebased; offsetOf subtracts rowStarts_[0] instead.
    if (startsKnown_ > count) {
        rowStarts_.erase(rowStarts_.begin(),
                         rowStarts_.begin() + static_cast<std::ptrdiff_t>(count));
        startsKnown_ -= count;
    } else {
        rowStarts_.clear();
        startsKnown_ = 0;
    }
}

void LogText::addRowsOf(std::uint64_t line) {
    const auto index = static_cast<std::size_t>(line - lines_.dropped());
    const std::string_view bytes = lines_[index];
    // A line that is a single row needs no split; otherwise forEachRow gives each row's byte
    // range.
    if (lines_.rows(index) == 1) {
        rows_.push_back({line, 0, static_cast<std::uint32_t>(bytes.size())});
        characters_ += bytes.size();
        return;
    }
    forEachRow(bytes, [this, line](std::size_t begin, std::size_t end) {
        rows_.push_back({line, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)});
        characters_ += end - begin;
    });
}

QString LogText::row(std::size_t index) const {
    if (rows_.empty()) {
        return {};
    }
    const Row& r = rows_[index];
    // kEdited in end marks an edited row, whose begin holds its key in edits_.
    if (r.end == kEdited) {
        return edits_.at(r.begin);
    }
    QString shown;
    const std::string_view line = lines_[static_cast<std::size_t>(r.line - lines_.dropped())];
    // An unedited row is converted from the memo's bytes on every call.
    appendLogLineToDisplay(shown, line.substr(r.begin, r.end - r.begin));
    return shown;
}

qsizetype LogText::rowLength(std::size_t index) const {
    if (rows_.empty()) {
        return 0;
    }
    const Row& r = rows_[index];
    // Within a row every byte is one character.
    return r.end == kEdited ? edits_.at(r.begin).size() : static_cast<qsizetype>(r.end - r.begin);
}

LogPosition LogText::end() const {
    const std::size_t last = rowCount() - 1;
    return {last, rowLength(last)};
}

LogPosition LogText::clamp(LogPosition at) const {
    // A row past the end clamps to end(); otherwise only the column is clamped to the row's
    // length.
    if (at.row >= rowCount()) {
        return end();
    }
    at.column = std::clamp<qsizetype>(at.column, 0, rowLength(at.row));
    return at;
}

LogText::Row LogText::editedRow(std::uint64_t line, QString text) {
    // Every edit gets the next number from nextEdit_.
    const std::uint32_t key = nextEdit_++;
    edits_.insert_or_assign(key, std::move(text));
    return {line, key, kEdited};
}

void LogText::forgetEdit(const Row& row) {
    if (row.end == kEdited) {
        edits_.erase(row.begin);
    }
}

void LogText::setRow(std::size_t index, QString text) {
    // The old length is read before the row is replaced, so characters_ moves by the difference.
    characters_ = characters_ - static_cast<std::size_t>(rowLength(index)) +
                  static_cast<std::size_t>(text.size());
    forgetStartsFrom(index);
    Row& r = rows_[index];
    if (r.end == kEdited) {
        edits_.at(r.begin) = std::move(text);
    } else {
        // The first edit turns a byte-range row into an edited one that keeps its line.
        r = editedRow(r.line, std::move(text));
    }
}

LogPosition LogText::insert(LogPosition at, QStringView text) {
    if (rows_.empty()) {
        // In an empty log the new row takes the number of the next line to come, so it is dropped
        // along with the lines after it.
        rows_.push_back(editedRow(taken_, {}));
    }
    const QString current = row(at.row);
    const QString right = current.mid(at.column);
    QString first = current.left(at.column);
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak < 0) {
        first += text;
        const LogPosition after{at.row, first.size()};
        setRow(at.row, first + right);
        return after;
    }
    first += text.left(firstBreak);
    setRow(at.row, std::move(first));
    // New rows belong to the line of the row they break, so they go with it.
    const std::uint64_t line = rows_[at.row].line;
    std::vector<Row> added;
    qsizetype from = firstBreak + 1;
    for (qsizetype next = text.indexOf(u'\n', from); next >= 0; next = text.indexOf(u'\n', from)) {
        added.push_back(editedRow(line, text.mid(from, next - from).toString()));
        from = next + 1;
    }
    const QString last = text.mid(from).toString();
    // The split row's tail ends the last new row: inserting "X\nY" at column 2 of "abcd" gives
    // "abX" and "Ycd", and the result is {row + 1, 1}.
    added.push_back(editedRow(line, last + right));
    for (const Row& r : added) {
        // setRow counted the first row's change; the new rows are counted here.
        characters_ += static_cast<std::size_t>(edits_.at(r.begin).size());
    }
    const auto rowAt = static_cast<std::ptrdiff_t>(at.row) + 1;
    rows_.insert(rows_.begin() + rowAt, added.begin(), added.end());
    return {at.row + added.size(), last.size()};
}

void LogText::remove(LogPosition from, LogPosition to) {
    if (from >= to || rows_.empty()) {
        return;
    }
    // The first row's head is joined to the last row's tail; the rows after the first, up to the
    // last, are then removed.
    QString joined = row(from.row).left(from.column) + row(to.row).mid(to.column);
    setRow(from.row, std::move(joined));
    for (std::size_t r = from.row + 1; r <= to.row; ++r) {
        // Lengths are taken before the rows are erased.
        characters_ -= static_cast<std::size_t>(rowLength(r));
        forgetEdit(rows_[r]);
    }
    const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(from.row) + 1;
    rows_.erase(first, first + static_cast<std::ptrdiff_t>(to.row - from.row));
    // Emptied by the operator: the next line begins at the top, as after a clear.
    if (rows_.size() == 1 && rowLength(0) == 0) {
        rows_.clear();
        edits_.clear();
        characters_ = 0;
        rowStarts_.clear();
        startsKnown_ = 0;
    }
}

// Rows are joined with '\n', with none after the last.
QString LogText::text(LogPosition from, LogPosition to) const {
    if (from >= to) {
        return {};
    }
    if (from.row == to.row) {
        return row(from.row).mid(from.column, to.column - from.column);
    }
    QString result = row(from.row).mid(from.column);
    for (std::size_t r = from.row + 1; r < to.row; ++r) {
        result += QChar(u'\n');
        result += row(r);
    }
    result += QChar(u'\n');
    result += row(to.row).left(to.column);
    return result;
}

// Gives where insert would leave the caret, without inserting: at {3, 5}, "ab\ncde" gives {4, 3}.
LogPosition LogText::endOfInserted(LogPosition at, QStringView text) {
    const qsizetype lastBreak = text.lastIndexOf(u'\n');
    if (lastBreak < 0) {
        return {at.row, at.column + text.size()};
    }
    return {at.row + static_cast<std::size_t>(text.count(u'\n')), text.size() - lastBreak - 1};
}

std::size_t LogText::characterCount() const {
    // One break between each pair of rows.
    return characters_ + rowCount() - 1;
}

void LogText::learnStartsUpTo(std::size_t row) const {
    if (rowStarts_.size() < rowCount()) {
        rowStarts_.resize(rowCount());
    }
    // The cache is extended row by row from startsKnown_: each start is the previous start plus
    // that row's length plus one break.
    for (; startsKnown_ <= row; ++startsKnown_) {
        const std::size_t r = startsKnown_;
        rowStarts_[r] =
            r == 0 ? 0 : rowStarts_[r - 1] + static_cast<std::size_t>(rowLength(r - 1)) + 1;
    }
}

std::size_t LogText::offsetOf(LogPosition at) const {
    at = clamp(at);
    learnStartsUpTo(at.row);
    return rowStarts_[at.row] - rowStarts_[0] + static_cast<std::size_t>(at.column);
}

LogPosition LogText::positionOf(std::size_t offset) const {
    if (offset >= characterCount()) {
        return end();
    }
    learnStartsUpTo(rowCount() - 1);
    const auto first = rowStarts_.begin();
    // upper_bound finds the first start past the offset, and the row before it holds the offset:
    // with starts 0 and 3, offset 2 is column 2 of row 0, at its end.
    const auto after = std::upper_bound(first, first + static_cast<std::ptrdiff_t>(rowCount()),
                                        offset + rowStarts_[0]);
    const auto row = static_cast<std::size_t>(after - first) - 1;
    return clamp({row, static_cast<qsizetype>(offset + rowStarts_[0] - rowStarts_[row])});
}

std::vector<std::pair<qsizetype, qsizetype>> findAllInRow(QStringView row, const QString& term,
                                                          LogFindOptions options) {
    std::vector<std::pair<qsizetype, qsizetype>> found;
    if (term.isEmpty()) {
        return found;
    }
    const Qt::CaseSensitivity cs = options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The search steps one character at a time, so overlapping candidates are seen, and only those
    // clear of the last kept match are kept: "aa" in "aaa" keeps 0 and drops 1.
    for (qsizetype at = row.indexOf(term, 0, cs); at >= 0; at = row.indexOf(term, at + 1, cs)) {
        const qsizetype end = at + term.size();
        // A side is a word edge when the neighbour or the term's own character there is not a word
        // character, so a term that starts with punctuation matches anywhere on that side.
        const bool startsWord =
            at == 0 || !isLogWordCharacter(row[at - 1]) || !isLogWordCharacter(row[at]);
        const bool endsWord =
            end == row.size() || !isLogWordCharacter(row[end]) || !isLogWordCharacter(row[end - 1]);
        if (options.wholeWords && !(startsWord && endsWord)) {
            continue;
        }
        if (found.empty() || at >= found.back().second) {
            found.emplace_back(at, end);
        }
    }
    return found;
}

std::optional<LogText::Match> LogText::find(const QString& term, LogPosition from, bool forward,
                                            LogFindOptions options) const {
    if (term.isEmpty()) {
        return std::nullopt;
    }
    from = clamp(from);
    const std::size_t rows = rowCount();
    // Every row once from `from` on, round the end, and `from`'s own row again as a whole.
    for (std::size_t i = 0; i <= rows; ++i) {
        // Backward from row 1 of 5 visits rows 1, 0, 4, 3, 2, then 1 again, because i equal to
        // rows makes i % rows zero.
        const std::size_t r = forward ? (from.row + i) % rows : (from.row + rows - i % rows) % rows;
        const QString text = row(r);
        // A row's matches are few; the first after `from` (the last before it) is the one.
        const auto all = findAllInRow(text, term, options);
        // Only the first visit is limited by the column, so a match on `from`'s row before `from`
        // is found on the last visit, after the wrap.
        const bool whole = i > 0;
        if (forward) {
            for (const auto& [start, end] : all) {
                // The caller passes the selection's end, so the match now selected is passed over.
                if (whole || start >= from.column) {
                    return Match{{r, start}, {r, end}};
                }
            }
        } else {
            for (auto m = all.rbegin(); m != all.rend(); ++m) {
                // Backward, a match must end at or before `from`, which is the selection's start.
                if (whole || m->second <= from.column) {
                    return Match{{r, m->first}, {r, m->second}};
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace tkqt
