// What the inputs, the outputs and the session did over time, as changes only: an input report
// that repeats the last mask extends a run (first time, last time, count) instead of adding a
// row, so a week of polling a steady bench is a handful of rows. Bounded: past the limit the
// oldest rows are dropped whole.
//
// Inputs are kept as the controller sent them; a clear bit is an input that is on (lit).
// Plain data: no widgets, no clock, no file; it does not read bytes (the session reader does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>

#include "history/history_row.h"
#include "history/row_store.h"
#include "toolkit/posix/node_pool.h"
#include "toolkit/posix/text_queue.h"

namespace history {

class Model {
  public:
    static constexpr std::size_t kDefaultLimit = 1'000'000;
    // The words' own bound: a chatty controller's text would otherwise ride on the row limit,
    // a million lines of whatever length they come in.
    static constexpr std::size_t kDefaultWordsLimit = 16u << 20;

    explicit Model(std::size_t limit = kDefaultLimit, std::size_t wordsLimit = kDefaultWordsLimit)
        : limit_(limit == 0 ? 1 : limit), wordsLimit_(wordsLimit) {}

    void report(Micros at, std::uint8_t mask);
    void outputs(Micros at, std::uint8_t mask);
    void readRequest() { ++readRequests_; }
    void ayt(Micros at) { add(at, RowKind::ayt, state_, {}); }
    void text(Micros at, std::string_view words) { add(at, RowKind::text, state_, words); }
    void sessionStart(Micros at, std::string_view words);
    void sessionEnd(Micros at, std::string_view words);
    void note(Micros at, std::string_view words) { add(at, RowKind::note, state_, words); }
    void inputsStale(Micros at, bool stale);

    void setLimit(std::size_t rows);
    std::size_t limit() const { return limit_; }
    void clear();

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    std::size_t rowBytes() const { return rows_.heldBytes(); }
    // By value: the rows are stored packed.
    Row row(std::size_t i) const { return rows_[i]; }
    // The state before row i: the previous row's, or what the dropped rows left.
    State stateBefore(std::size_t i) const { return i == 0 ? base_ : rows_[i - 1].after; }
    State state() const { return state_; }
    std::string_view words(const Row& row) const;
    // visit(first, after) for the rows from `from` on while it returns true.
    template <typename Visit>
    void scan(std::size_t from, Visit&& visit) const {
        rows_.scan(from, std::forward<Visit>(visit));
    }
    // The last row that began at or before `at`; size() when none did.
    std::size_t rowAt(Micros at) const;

    // Rows dropped since the start, and reports met: for a view that keeps itself in step.
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t readRequests() const { return readRequests_; }

    // Any change: a row added, a run extended, rows dropped, cleared.
    std::function<void()> onChange;

  private:
    void add(Micros at, RowKind kind, State after, std::string_view words);
    void trim();
    void changed() const {
        if (onChange) {
            onChange();
        }
    }
    // Times run forward: a clock set back never makes a row older than the one before it.
    Micros ordered(Micros at) const {
        return rows_.empty() || at >= rows_.back().last ? at : rows_.back().last;
    }

    std::size_t limit_;
    std::size_t wordsLimit_;
    RowStore rows_;
    // The words of the rows that have them, oldest first, their text kept in `wordsText_`.
    posix::PooledDeque<std::string_view> words_;
    posix::TextQueue wordsText_;
    std::size_t wordsBytes_ = 0;   // the kept words' bytes
    std::uint32_t wordsBase_ = 0;  // the number of the oldest kept words
    State base_;
    State state_;
    std::uint64_t dropped_ = 0;
    std::uint64_t readRequests_ = 0;
};

}  // namespace history
