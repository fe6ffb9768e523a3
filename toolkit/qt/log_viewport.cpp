/*
 * Keeps two views of the wrapped log in step. LogLineCounts stores each row's wrapped-line count
 * with a sum per block of rows, so it can turn a scroll bar line into a place and back.
 * LogViewport wraps rows only when asked, caches the layouts by row id and writes each row's real
 * count back into the counts. It also keeps the top place within the text and holds it no lower
 * than the top that shows the last line at the bottom.
 */
#include "toolkit/qt/log_viewport.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "toolkit/qt/log_wrap.h"

namespace tkqt {

namespace {

// Wrapped rows kept; far more than a view shows, so scrolling a little wraps nothing again.
constexpr std::size_t kMostLayouts = 256;

}  // namespace

// ---- LogLineCounts

void LogLineCounts::reset(std::size_t rows) {
    // Every row starts at one line, so each block sum is its row count and only the last block is
    // short: 1100 rows give sums 512, 512 and 76.
    counts_.assign(rows, 1);
    sums_.clear();
    head_ = 0;
    total_ = 0;
    for (std::size_t row = 0; row < rows; row += kBlock) {
        sums_.push_back(std::min(kBlock, rows - row));
    }
    total_ = rows;
}

void LogLineCounts::append(std::size_t rows) {
    for (; rows > 0; --rows) {
        // The first block has already lost head_ of its rows, so a row's place among the blocks is
        // its index plus head_; a new block opens when that place is a multiple of kBlock.
        if ((counts_.size() + head_) % kBlock == 0) {
            sums_.push_back(0);
        }
        counts_.push_back(1);
        ++sums_.back();
        ++total_;
    }
}

void LogLineCounts::dropFront(std::size_t rows) {
    for (rows = std::min(rows, counts_.size()); rows > 0; --rows) {
        sums_.front() -= counts_.front();
        total_ -= counts_.front();
        counts_.pop_front();
        // The front block goes once all kBlock of its rows are gone, or when no rows are left, so
        // sums_ never keeps an empty block at its front.
        if (++head_ == kBlock || counts_.empty()) {
            sums_.pop_front();
            head_ = 0;
        }
    }
}

void LogLineCounts::set(std::size_t row, std::uint32_t lines) {
    std::size_t& sum = sums_[blockOf(row)];
    sum = sum - counts_[row] + lines;
    total_ = total_ - counts_[row] + lines;
    counts_[row] = lines;
}

std::size_t LogLineCounts::before(std::size_t row) const {
    row = std::min(row, counts_.size());
    std::size_t lines = 0;
    const std::size_t block = blockOf(row);
    for (std::size_t b = 0; b < block; ++b) {
        lines += sums_[b];
    }
    // With head_ = 10 and row 600, the block is (600 + 10) / 512 = 1, and that block starts at
    // index 512 - 10 = 502 in counts_.
    const std::size_t blockStart = block == 0 ? 0 : block * kBlock - head_;
    for (std::size_t r = blockStart; r < row; ++r) {
        lines += counts_[r];
    }
    return lines;
}

LogPlace LogLineCounts::placeOf(std::size_t line) const {
    if (counts_.empty()) {
        return {};
    }
    // A line past the total clamps to the last wrapped line of the last row.
    if (line >= total_) {
        return {counts_.size() - 1, static_cast<int>(counts_.back()) - 1};
    }
    std::size_t block = 0;
    // Whole blocks are skipped first, then the rows of the block that holds the line, as in
    // before.
    for (; line >= sums_[block]; ++block) {
        line -= sums_[block];
    }
    std::size_t row = block == 0 ? 0 : block * kBlock - head_;
    for (; line >= counts_[row]; ++row) {
        line -= counts_[row];
    }
    return {row, static_cast<int>(line)};
}

// ---- LogViewport

LogViewport::LogViewport(const LogText& text)
    : text_(text), widths_(std::make_unique<CharWidths>(1.0)) {
    counts_.reset(rowCount());
}

void LogViewport::setSize(qreal width, qreal height) {
    width_ = std::max<qreal>(1, width);
    height_ = std::max<qreal>(1, height);
    textChanged();
}

void LogViewport::setWidths(std::unique_ptr<CharWidths> widths) {
    widths_ = std::move(widths);
    textChanged();
}

int LogViewport::pageLines() const {
    return std::max(1, static_cast<int>(height_ / widths_->lineHeight()));
}

void LogViewport::rowsDroppedAndAdded(std::size_t dropped) {
    counts_.dropFront(dropped);
    // The top keeps its row as the rows before it go; if its own row was dropped, the view starts
    // at the text's first line.
    top_ = top_.row < dropped ? LogPlace{} : LogPlace{top_.row - dropped, top_.line};
    syncCounts();
}

void LogViewport::syncCounts() {
    // More counted rows than text rows cannot be shifted into place, so the counts start again;
    // otherwise each new row is added as one line.
    if (counts_.rows() > rowCount()) {
        counts_.reset(rowCount());
    } else {
        counts_.append(rowCount() - counts_.rows());
    }
    if (top_.row >= rowCount()) {
        top_ = {};
    }
}

void LogViewport::textChanged() {
    layouts_.clear();
    counts_.reset(rowCount());
    // rowCount is at least one, so the top row stays valid; its line goes back to 0 because every
    // layout is gone.
    top_ = {std::min(top_.row, rowCount() - 1), 0};
}

const LogWrapped& LogViewport::wrapped(std::size_t row) {
    const std::uint64_t id = text_.firstRowId() + row;
    if (const auto found = layouts_.find(id); found != layouts_.end()) {
        return found->second;
    }
    // A full cache is emptied all at once rather than row by row.
    if (layouts_.size() >= kMostLayouts) {
        layouts_.clear();
    }
    LogWrapped wrapped;
    wrapped.text = text_.row(row);
    wrapped.starts = wrapRow(wrapped.text, width_, *widths_);
    // Once a row is laid out, its count becomes exact, so the scroll bar's numbers grow more exact
    // as rows are shown.
    if (row < counts_.rows()) {
        counts_.set(row, static_cast<std::uint32_t>(wrapped.lineCount()));
    }
    return layouts_.emplace(id, std::move(wrapped)).first->second;
}

LogPlace LogViewport::step(LogPlace from, int lines) {
    // Each step may lay out the row it enters. At the first or last line of the text, the walk
    // stops early.
    for (; lines > 0; --lines) {
        if (from.line + 1 < wrapped(from.row).lineCount()) {
            ++from.line;
        } else if (from.row + 1 < rowCount()) {
            from = {from.row + 1, 0};
        } else {
            break;
        }
    }
    for (; lines < 0; ++lines) {
        if (from.line > 0) {
            --from.line;
        } else if (from.row > 0) {
            from = {from.row - 1, wrapped(from.row - 1).lineCount() - 1};
        } else {
            break;
        }
    }
    return from;
}

LogPlace LogViewport::placeOf(LogPosition at) {
    at = text_.clamp(at);
    const std::vector<int>& starts = wrapped(at.row).starts;
    const auto line = std::upper_bound(starts.begin(), starts.end(), at.column) - starts.begin();
    return {at.row, static_cast<int>(line) - 1};
}

LogPlace LogViewport::lastPlace() {
    const std::size_t row = rowCount() - 1;
    return {row, wrapped(row).lineCount() - 1};
}

int LogViewport::columnAt(LogPlace place, qreal x) {
    const LogWrapped& row = wrapped(place.row);
    const int column =
        row.lineStart(place.line) + tkqt::columnAt(row.lineText(place.line), x, *widths_);
    const bool wrappedLine = place.line + 1 < row.lineCount();
    return wrappedLine && column == row.lineEnd(place.line)
               ? std::max(row.lineStart(place.line), column - 1)
               : column;
}

qreal LogViewport::xOf(LogPosition at) {
    const LogPlace place = placeOf(at);
    const LogWrapped& row = wrapped(place.row);
    return widths_->of(
        row.lineText(place.line).left(static_cast<int>(at.column) - row.lineStart(place.line)));
}

void LogViewport::setTop(LogPlace top) {
    top.row = std::min(top.row, rowCount() - 1);
    top.line = std::clamp(top.line, 0, wrapped(top.row).lineCount() - 1);
    // The top is held at bottom() or above, so no empty room shows below the last line.
    const LogPlace lowest = bottom();
    top_ = lowest < top ? lowest : top;
}

LogPlace LogViewport::bottom() {
    return step(lastPlace(), 1 - pageLines());
}

std::size_t LogViewport::bottomLine() {
    const LogPlace place = bottom();
    return counts_.before(place.row) + static_cast<std::size_t>(place.line);
}

void LogViewport::show(LogPlace place) {
    if (place < top_) {
        setTop(place);
    } else if (const LogPlace lowest = step(place, 1 - pageLines()); top_ < lowest) {
        setTop(lowest);
    }
}

long LogViewport::linesFromTop(LogPlace place) {
    // Near the view, a walk; far from it, the counts (exact for rows laid out).
    const int near = 4 * pageLines();
    long lines = 0;
    if (place < top_) {
        for (LogPlace at = top_; place < at && lines < near; ++lines) {
            at = step(at, -1);
        }
        // The walk stops after `near` steps; beyond that, only `near` + 1 (negative above the top)
        // is returned.
        return lines < near ? -lines : -near - 1;
    }
    for (LogPlace at = top_; at < place && lines < near; ++lines) {
        at = step(at, 1);
    }
    return lines < near ? lines : near + 1;
}

}  // namespace tkqt
