// What of the log is in view: its rows wrapped at the view's width, the top as a wrapped line,
// and where the view's end is. The scroll bar counts wrapped lines, as plain text boxes do; a row
// counts as one line until it has been laid out (shown, or scrolled through), so taking in a
// flood of lines wraps only what is shown. Knows nothing of widgets: the box hands it its size
// and font, and tests a fixed character width.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "toolkit/posix/node_pool.h"
#include "toolkit/qt/char_widths.h"
#include "toolkit/qt/log_text.h"

namespace tkqt {

// A wrapped line: line `line` of row `row`.
struct LogPlace {
    std::size_t row = 0;
    int line = 0;
    friend bool operator==(const LogPlace&, const LogPlace&) = default;
    friend bool operator<(const LogPlace& a, const LogPlace& b) {
        return a.row < b.row || (a.row == b.row && a.line < b.line);
    }
};

// One row as wrapped.
struct LogWrapped {
    QString text;
    std::vector<int> starts;  // where each wrapped line starts
    int lineCount() const { return static_cast<int>(starts.size()); }
    int lineStart(int line) const { return starts[static_cast<std::size_t>(line)]; }
    int lineEnd(int line) const {
        return line + 1 < lineCount() ? lineStart(line + 1) : static_cast<int>(text.size());
    }
    QStringView lineText(int line) const {
        return QStringView(text).mid(lineStart(line), lineEnd(line) - lineStart(line));
    }
};

// Wrapped lines per row, with sums per block of rows, so that the line of a row and the row of
// a line are found without a walk through the whole log. Rows go at the front and come at the
// end, each at a constant cost.
class LogLineCounts {
  public:
    std::size_t rows() const { return counts_.size(); }
    std::size_t total() const { return total_; }
    std::uint32_t at(std::size_t row) const { return counts_[row]; }
    // `rows` rows of one line each.
    void reset(std::size_t rows);
    void append(std::size_t rows);
    void dropFront(std::size_t rows);
    void set(std::size_t row, std::uint32_t lines);
    // The lines of the rows before `row`.
    std::size_t before(std::size_t row) const;
    // The place of line `line` (the last line when past the end).
    LogPlace placeOf(std::size_t line) const;

  private:
    static constexpr std::size_t kBlock = 512;
    std::size_t blockOf(std::size_t row) const { return (row + head_) / kBlock; }
    posix::PooledDeque<std::uint32_t> counts_;
    posix::PooledDeque<std::size_t>
        sums_;  // per block of kBlock rows; the first lost head_ of its rows
    std::size_t head_ = 0;
    std::size_t total_ = 0;
};

class LogViewport {
  public:
    explicit LogViewport(const LogText& text);

    // The room for text (margins excluded) and the font's widths; both forget every layout.
    void setSize(qreal width, qreal height);
    void setWidths(std::unique_ptr<CharWidths> widths);
    const CharWidths& widths() const { return *widths_; }
    qreal width() const { return width_; }
    // Whole lines that fit in the view (at least one).
    int pageLines() const;

    // The text changed: rows dropped from its front and rows added at its end...
    void rowsDroppedAndAdded(std::size_t dropped);
    // ...or anything else (an edit, a restart): every layout goes.
    void textChanged();

    const LogWrapped& wrapped(std::size_t row);
    LogPlace step(LogPlace from, int lines);
    LogPlace placeOf(LogPosition at);
    LogPlace lastPlace();
    // The column on `place` nearest to `x`; past the end of a wrapped line is before its break.
    int columnAt(LogPlace place, qreal x);
    // How far `at` stands from the left of its wrapped line.
    qreal xOf(LogPosition at);

    LogPlace top() const { return top_; }
    void setTop(LogPlace top);
    // The top that shows the text's last line at the bottom of the view.
    LogPlace bottom();
    bool showsEnd() { return !(top_ < bottom()); }
    // Scrolls the least that brings `place` into view.
    void show(LogPlace place);
    // How many wrapped lines `place` is below the top, negative above it; past four pages
    // either way, only that it is that far.
    long linesFromTop(LogPlace place);

    // For the scroll bar, in wrapped lines: the top's line and the bottom's.
    std::size_t topLine() { return counts_.before(top_.row) + static_cast<std::size_t>(top_.line); }
    std::size_t bottomLine();
    void setTopLine(std::size_t line) { setTop(counts_.placeOf(line)); }

  private:
    std::size_t rowCount() const { return text_.rowCount(); }
    void syncCounts();

    const LogText& text_;
    std::unique_ptr<CharWidths> widths_;
    qreal width_ = 1;
    qreal height_ = 1;
    LogLineCounts counts_;
    // Layouts by row id (see LogText::firstRowId), so that they outlast rows dropped before them.
    std::unordered_map<std::uint64_t, LogWrapped> layouts_;
    LogPlace top_;
};

}  // namespace tkqt
