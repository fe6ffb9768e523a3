/*
 * Keeps the rows in a RowStore and the words of text, note and session rows in a separate queue
 * numbered from wordsBase_, so dropping old rows never renumbers newer words. Each event method
 * that makes a row builds its after-state from state_ and goes through add, which orders the time,
 * stores the words, trims and fires onChange once. report may instead lengthen the last row.
 */
#include "history/history_model.h"

#include <algorithm>

namespace history {

bool hasWords(RowKind kind) {
    switch (kind) {
        case RowKind::text:
        case RowKind::sessionStart:
        case RowKind::sessionEnd:
        case RowKind::note:
            return true;
        case RowKind::report:
        case RowKind::outputs:
        case RowKind::ayt:
        case RowKind::inputsStale:
        case RowKind::inputsLive:
            return false;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

void Model::trim() {
    // The newest row stays, whatever its words cost.
    while (rows_.size() > limit_ || (wordsBytes_ > wordsLimit_ && rows_.size() > 1)) {
        const Row oldest = rows_[0];
        // Words are stored in row order, so the oldest worded row owns the front entry; advancing
        // wordsBase_ keeps the later rows' numbers pointing at their own words.
        if (hasWords(oldest.kind)) {
            wordsBytes_ -= words_.front().size();
            words_.pop_front();
            wordsText_.pop();
            ++wordsBase_;
        }
        // base_ takes the dropped row's state so that stateBefore(0) still answers correctly.
        base_ = oldest.after;
        rows_.pop_front();
        ++dropped_;
    }
}

void Model::add(Micros at, RowKind kind, State after, std::string_view words) {
    Row row;
    row.first = ordered(at);
    row.last = row.first;
    row.kind = kind;
    row.after = after;
    if (hasWords(kind)) {
        row.value = wordsBase_ + static_cast<std::uint32_t>(words_.size());
        words_.push_back(wordsText_.push(words));
        wordsBytes_ += words.size();
    }
    state_ = after;
    rows_.push_back(row);
    trim();
    changed();
}

void Model::report(Micros at, std::uint8_t mask) {
    if (!rows_.empty()) {
        const Row last = rows_.back();
        // A run is extended only for the same mask and while its count can still grow. setBackLast
        // is checked last, so a row is never stretched unless it will also be counted. When the
        // span no longer fits, setBackLast changes nothing and a new row starts.
        if (last.kind == RowKind::report && last.after.inputs == mask && last.value < UINT32_MAX &&
            rows_.setBackLast(ordered(at))) {
            rows_.setBackValue(last.value + 1);
            changed();
            return;
        }
    }
    State after = state_;
    after.inputs = mask;
    after.flags |= kInputsKnown;
    // A report is the news the stale mark waited for.
    after.flags &= ~kStale;
    add(at, RowKind::report, after, {});
}

void Model::outputs(Micros at, std::uint8_t mask) {
    State after = state_;
    after.outputs = mask;
    after.flags |= kOutputsKnown;
    add(at, RowKind::outputs, after, {});
}

void Model::sessionStart(Micros at, std::string_view words) {
    // A fresh State has only kConnected set, so the masks carry over but are not claimed known
    // until a report or a write in this session.
    State after;
    after.inputs = state_.inputs;
    after.outputs = state_.outputs;
    after.flags = kConnected;
    add(at, RowKind::sessionStart, after, words);
}

void Model::sessionEnd(Micros at, std::string_view words) {
    // The lamps keep the last reading, which is stale from now on.
    State after = state_;
    after.flags &= static_cast<std::uint8_t>(~kConnected);
    if (after.has(kInputsKnown)) {
        after.flags |= kStale;
    }
    add(at, RowKind::sessionEnd, after, words);
}

void Model::inputsStale(Micros at, bool stale) {
    // Repeating the current mark adds no row.
    if (state_.has(kStale) == stale) {
        return;
    }
    State after = state_;
    after.flags = static_cast<std::uint8_t>(stale ? after.flags | kStale : after.flags & ~kStale);
    add(at, stale ? RowKind::inputsStale : RowKind::inputsLive, after, {});
}

void Model::setLimit(std::size_t rows) {
    limit_ = rows == 0 ? 1 : rows;
    if (rows_.size() > limit_) {
        trim();
        changed();
    }
}

void Model::clear() {
    dropped_ += rows_.size();
    rows_.clear();
    // Moving wordsBase_ past the cleared words puts any older number outside words_, so words()
    // gives empty for it.
    wordsBase_ += static_cast<std::uint32_t>(words_.size());
    words_.clear();
    wordsText_.clear();
    wordsBytes_ = 0;
    base_ = state_;
    changed();
}

std::string_view Model::words(const Row& row) const {
    if (!hasWords(row.kind)) {
        return {};
    }
    const std::size_t at = row.value - wordsBase_;
    return at < words_.size() ? words_[at] : std::string_view();
}

std::size_t Model::rowAt(Micros at) const {
    // The first row that began after `at`, by halves.
    std::size_t low = 0;
    std::size_t high = rows_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (rows_[middle].first <= at) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // An upper bound by halves: low ends as the count of rows that began at or before `at`. With
    // rows beginning at 10, 20 and 30, at = 25 gives low 2 and returns row 1, while at = 5 returns
    // size(). This relies on ordered() keeping first non-decreasing.
    return low == 0 ? rows_.size() : low - 1;
}

}  // namespace history
