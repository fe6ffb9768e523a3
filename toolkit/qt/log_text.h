// The log's text as the operator sees it: rows (the text between line breaks) that point into the
// memo model's byte lines, so a long session costs a few bytes a row beyond the model's own copy
// and taking in a new line costs no text conversion. A row the operator has edited holds its own
// text from then on; the model never sees it. When the model drops its oldest lines, their rows
// go too (edited or not), at a cost of the rows that go.
#pragma once

#include <QString>
#include <QStringView>
#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/posix/node_pool.h"

namespace tkqt {

struct LogPosition {
    std::size_t row = 0;
    qsizetype column = 0;  // characters from the start of the row
    friend bool operator==(const LogPosition&, const LogPosition&) = default;
    // Spelt out: a defaulted one trips the linter's nullptr check on the 0 it compares with.
    friend std::strong_ordering operator<=>(const LogPosition& a, const LogPosition& b) {
        return std::tie(a.row, a.column) <=> std::tie(b.row, b.column);
    }
};

// What taking in the model's lines changed.
struct LogTake {
    bool restarted = false;             // the model was cleared: the text starts again
    std::size_t rowsDropped = 0;        // from the front, with the model's oldest lines
    std::size_t charactersDropped = 0;  // as a screen reader counts them, line breaks included
    bool added = false;
    bool any() const { return restarted || rowsDropped > 0 || added; }
};

struct LogFindOptions {
    bool caseSensitive = false;
    bool wholeWords = false;  // a match neither starts nor ends inside a word
};

// Every place of `term` in `row`, [start, end), left to right and not overlapping.
std::vector<std::pair<qsizetype, qsizetype>> findAllInRow(QStringView row, const QString& term,
                                                          LogFindOptions options);

class LogText {
  public:
    // `lines` is the model's list; it must outlive this.
    explicit LogText(const tk::MemoLines& lines);

    // Drops the rows of the lines the model dropped and takes in the lines appended since the
    // last call. Each line starts a row of its own unless the text is empty; CR LF, LF and a lone
    // CR break it into more rows. After a clear of the model it starts again from its lines, and
    // the operator's edits are dropped.
    LogTake takeNewLines();

    // Rows dropped from the front since the model was last cleared: row `i` is the text's row
    // `firstRowId() + i`, an id that stays while rows before it go (edits renumber the rest).
    std::uint64_t firstRowId() const { return firstRowId_; }

    // An empty text still has one (empty) row.
    std::size_t rowCount() const { return rows_.empty() ? 1 : rows_.size(); }
    QString row(std::size_t index) const;
    qsizetype rowLength(std::size_t index) const;
    LogPosition end() const;
    // `at` moved to the nearest place that exists.
    LogPosition clamp(LogPosition at) const;

    // The operator's edits. Positions must exist (see clamp); `from` <= `to`.
    // Returns where the inserted text ends. A '\n' in `text` breaks the row.
    LogPosition insert(LogPosition at, QStringView text);
    void remove(LogPosition from, LogPosition to);
    // Rows joined by '\n'.
    QString text(LogPosition from, LogPosition to) const;
    QString toPlainText() const { return text({}, end()); }
    // Where `text` would end if inserted at `at`.
    static LogPosition endOfInserted(LogPosition at, QStringView text);

    // The text as one string of characters (rows joined by one '\n'), as a screen reader
    // counts it. Offsets are worked out only when asked for, then kept until an edit.
    std::size_t characterCount() const;
    std::size_t offsetOf(LogPosition at) const;
    LogPosition positionOf(std::size_t offset) const;

    // The next place of `term` (not across a line break) after `from`, or before it when
    // backwards; the search goes round the end of the text. Nothing when it is nowhere.
    struct Match {
        LogPosition from;
        LogPosition to;
    };
    std::optional<Match> find(const QString& term, LogPosition from, bool forward,
                              LogFindOptions options = {}) const;

  private:
    // Bytes [begin, end) of model line `line`, or edits_[begin] when end is kEdited; an edited
    // row keeps the line it came from, so it goes when that line goes.
    struct Row {
        std::uint64_t line;
        std::uint32_t begin;
        std::uint32_t end;
    };
    static constexpr std::uint32_t kEdited = UINT32_MAX;

    void restart();
    void dropRowsBefore(std::uint64_t line, LogTake& take);
    void addRowsOf(std::uint64_t line);
    void setRow(std::size_t index, QString text);
    Row editedRow(std::uint64_t line, QString text);
    void forgetEdit(const Row& row);
    // Row starts from `row` on are no longer known.
    void forgetStartsFrom(std::size_t row) { startsKnown_ = std::min(startsKnown_, row + 1); }
    void learnStartsUpTo(std::size_t row) const;

    const tk::MemoLines& lines_;
    std::uint64_t clearsSeen_ = 0;
    std::uint64_t taken_ = 0;  // the model's next line to take, counted from its last clear
    posix::PooledDeque<Row> rows_;
    std::uint64_t firstRowId_ = 0;
    std::unordered_map<std::uint32_t, QString> edits_;
    std::uint32_t nextEdit_ = 0;
    std::size_t characters_ = 0;  // in all rows, line breaks not counted
    // Where each of the first startsKnown_ rows starts, from an origin of their own: the first
    // row's start is subtracted, so dropping rows keeps the rest.
    mutable posix::PooledDeque<std::size_t> rowStarts_;
    mutable std::size_t startsKnown_ = 0;
};

}  // namespace tkqt
