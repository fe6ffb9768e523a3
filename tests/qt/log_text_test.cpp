// The log's rows over the model's lines, the operator's edits on them, and where rows wrap.
#include "toolkit/qt/log_text.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/qt/display_text.h"
#include "toolkit/qt/log_wrap.h"

namespace {

using tkqt::LogPosition;
using tkqt::LogText;

tk::MemoLines memoLines(const std::vector<std::string>& lines) {
    tk::MemoLines memo;
    for (const std::string& line : lines) {
        memo.append(line);
    }
    return memo;
}

TEST(LogText, ModelLinesBecomeRowsBrokenAtEveryKindOfLineEnd) {
    const tk::MemoLines lines = memoLines({"a\r\nb", "c\rd\ne", "", "\n\r"});
    LogText text(lines);
    // Before the first take the text is one empty row.
    EXPECT_EQ(text.rowCount(), 1U) << "empty before the first take";
    EXPECT_TRUE(text.takeNewLines().added);
    // "a\r\nb" gives a, b; "c\rd\ne" gives c, d, e; "" gives one empty row; "\n\r" is two breaks
    // and gives three empty rows: 2+3+1+3 = 9.
    EXPECT_EQ(text.toPlainText(), QString("a\nb\nc\nd\ne\n\n\n\n"));
    EXPECT_EQ(text.rowCount(), 9U);
    // A second take with no new model lines reports nothing.
    EXPECT_FALSE(text.takeNewLines().any()) << "nothing new";

    // The model is const here only for the constructor; appending to it is what a new line from
    // the controller looks like.
    const_cast<tk::MemoLines&>(lines).append("\x01\x7f\xe9");
    EXPECT_TRUE(text.takeNewLines().added);
    // The two control bytes become the characters logLineToDisplay gives them, and byte 0xE9
    // becomes U+00E9 by Latin-1.
    EXPECT_EQ(text.row(9), QString::fromUtf8("\u2401\u2421\u00e9"));
}

TEST(LogText, ModelClearedBehindItsBackStartsAgain) {
    tk::MemoLines lines = memoLines({"a", "b"});
    LogText text(lines);
    text.takeNewLines();
    // The model is cleared and refilled between takes, so LogText reports a restart and keeps none
    // of the old rows.
    lines.clear();
    lines.append("c");
    EXPECT_TRUE(text.takeNewLines().restarted);
    EXPECT_EQ(text.toPlainText(), QString("c"));
}

// Edits on "first\nsecond\nthird" (rows 0..2); the model is never changed by them.
TEST(LogText, EditsKeepTheRestAndLaterLinesFollowOnANewRow) {
    struct Row {
        const char* name;
        LogPosition from;
        LogPosition to;    // removed first
        QString inserted;  // then inserted at `from`
        QString text;
        LogPosition after;
    };
    // For example, "remove across rows" deletes from {0,2} to {2,3}, leaving "fi" + "rd", then
    // inserts "-" at {0,2} and returns {0,3} just after it.
    const Row rows[] = {
        {"type inside a row", {1, 3}, {1, 3}, "XY", "first\nsecXYond\nthird", {1, 5}},
        {"break a row", {1, 3}, {1, 3}, "\n", "first\nsec\nond\nthird", {2, 0}},
        {"paste lines", {0, 5}, {0, 5}, "1\n2\n3", "first1\n2\n3\nsecond\nthird", {2, 1}},
        {"join rows", {0, 5}, {1, 0}, "", "firstsecond\nthird", {0, 5}},
        {"remove across rows", {0, 2}, {2, 3}, "-", "fi-rd", {0, 3}},
        {"remove everything", {0, 0}, {2, 5}, "", "", {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tk::MemoLines lines = memoLines({"first", "second", "third"});
        LogText text(lines);
        text.takeNewLines();
        text.remove(row.from, row.to);
        // With nothing inserted, the caret after the removal is the clamped start of the removed
        // stretch.
        const LogPosition after =
            row.inserted.isEmpty() ? text.clamp(row.from) : text.insert(row.from, row.inserted);
        EXPECT_EQ(text.toPlainText(), row.text);
        EXPECT_EQ(after, row.after);

        lines.append("next");
        text.takeNewLines();
        const QString expected = row.text.isEmpty() ? "next" : row.text + "\nnext";
        // A new model line goes on its own row after the edited text; after "remove everything" it
        // becomes the only row.
        EXPECT_EQ(text.toPlainText(), expected) << "an emptied text starts at the top";
        // The model's own lines are untouched by the edits.
        EXPECT_EQ(lines[1], "second");
    }
}

TEST(LogText, TextBetweenPositionsAndClamping) {
    const tk::MemoLines lines = memoLines({"first", "second"});
    LogText text(lines);
    text.takeNewLines();
    // From {0,3} to {1,2}: the rest of "first", a line break, then "se".
    EXPECT_EQ(text.text({0, 3}, {1, 2}), QString("st\nse"));
    EXPECT_EQ(text.text({1, 2}, {0, 3}), QString()) << "backwards is nothing";
    EXPECT_EQ(text.clamp({0, 99}), (LogPosition{0, 5}));
    // A column past the row's end clamps to the row's length, and a row past the last clamps to
    // the end, here {1,6} after "second".
    EXPECT_EQ(text.clamp({7, 0}), text.end());
    EXPECT_EQ(text.end(), (LogPosition{1, 6}));
}

// The text as plain rows beside LogText, each with the model line it belongs to, through random
// model lines (any bytes, line ends of every kind and at every place) under a limit that drops
// the oldest, and random edits: rows, lengths and positions must agree.
class PlainRows {
  public:
    // Returns the rows dropped and the characters they took.
    std::pair<std::size_t, std::size_t> take(const tk::MemoLines& lines, std::uint64_t& taken) {
        // The length is taken before dropping, so the difference is what the dropped rows took,
        // joining line breaks included.
        const auto characters = static_cast<std::size_t>(text().size());
        std::size_t dropped = 0;
        // Row lines are absolute model line numbers, so any line below lines.dropped() no longer
        // exists in the model.
        while (!rows_.empty() && rows_.front().line < lines.dropped()) {
            rows_.pop_front();
            ++dropped;
        }
        const std::size_t gone = characters - static_cast<std::size_t>(text().size());
        // taken is the absolute number of the next line to take; the max skips lines the model
        // dropped before they were ever taken. Subtracting dropped() turns it into an index into
        // the model.
        for (taken = std::max(taken, lines.dropped()); taken < lines.dropped() + lines.size();
             ++taken) {
            const QString shown = tkqt::logLineToDisplay(lines[taken - lines.dropped()]);
            // One model line can become several rows after its line ends are turned into breaks.
            for (const QString& row : shown.split(u'\n')) {
                rows_.push_back({taken, row});
            }
        }
        // Remembered so that text typed into an empty log belongs to the line still to come.
        next_ = taken;
        return {dropped, gone};
    }
    void insert(LogPosition at, const QString& text) {
        if (rows_.empty()) {
            rows_.push_back({next_, {}});  // typed into an empty log: it goes with the next line
        }
        const Row& row = rows_[at.row];
        QStringList pieces = text.split(u'\n');
        // The first piece gets the text before the column and the last piece the text after it;
        // every piece keeps the line of the row typed into. For example, "1\n2" at column 3 of
        // "second" gives "sec1" and "2ond".
        pieces.front().prepend(row.text.left(at.column));
        pieces.back().append(row.text.mid(at.column));
        const std::uint64_t line = row.line;
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at.row));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at.row) + i,
                         Row{line, pieces[i]});
        }
    }
    void remove(LogPosition from, LogPosition to) {
        // An empty or backward stretch removes nothing, as LogText does.
        if (!(from < to)) {
            return;
        }
        // The head of the first row is joined to the tail of the last row, and the rows in between
        // are erased.
        rows_[from.row].text =
            rows_[from.row].text.left(from.column) + rows_[to.row].text.mid(to.column);
        const auto first = rows_.begin() + static_cast<std::ptrdiff_t>(from.row) + 1;
        rows_.erase(first, first + static_cast<std::ptrdiff_t>(to.row - from.row));
        if (rows_.size() == 1 && rows_.front().text.isEmpty()) {
            rows_.clear();  // emptied: the next line starts at the top
        }
    }
    QString text() const {
        QStringList texts;
        for (const Row& row : rows_) {
            texts.push_back(row.text);
        }
        return texts.join(u'\n');
    }
    // Each earlier row adds its length plus one for the line break after it.
    qsizetype offsetOf(LogPosition at) const {
        qsizetype offset = 0;
        for (std::size_t row = 0; row < at.row; ++row) {
            offset += rows_[row].text.size() + 1;
        }
        return offset + at.column;
    }

  private:
    struct Row {
        // The absolute model line number the row came from.
        std::uint64_t line;
        QString text;
    };
    std::deque<Row> rows_;
    std::uint64_t next_ = 0;
};

TEST(LogText, AgreesWithPlainRowsThroughRandomLinesDropsAndEdits) {
    // A fixed seed makes any failure repeat at the same step.
    std::mt19937 random(47);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // The bytes cover both line ends, NUL, DEL and high bytes, so line ends land at the start, end
    // and middle of lines.
    const char bytes[] = {'a', 'b', ' ', '\r', '\n', '\0', '\x7f', '\xe9', '\xff'};
    tk::MemoLines lines;
    lines.setLimit(800);  // about ten lines, each with its rows' cost
    LogText text(lines);
    PlainRows plain;
    std::uint64_t taken = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        switch (pick(4)) {
            case 0: {  // the model grows by a few lines, and may drop its oldest
                for (std::size_t n = 1 + pick(3); n > 0; --n) {
                    std::string line;
                    for (std::size_t length = pick(12); length > 0; --length) {
                        line += bytes[pick(sizeof bytes)];
                    }
                    lines.append(line);
                }
                // Rows and characters dropped by the model's limit must match the plain rows'
                // count.
                const tkqt::LogTake take = text.takeNewLines();
                const auto [rows, characters] = plain.take(lines, taken);
                ASSERT_EQ(take.rowsDropped, rows);
                ASSERT_EQ(take.charactersDropped, characters);
                break;
            }
            case 1: {  // the operator types or pastes
                // The row may be one past the last; clamp pulls such a position back onto the
                // text's end.
                const LogPosition at =
                    text.clamp({pick(text.rowCount() + 1), static_cast<qsizetype>(pick(8))});
                const QString typed = pick(2) == 0 ? QString("xy") : QString("1\n2");
                text.insert(at, typed);
                plain.insert(at, typed);
                break;
            }
            default: {  // the operator removes a stretch
                LogPosition from =
                    text.clamp({pick(text.rowCount()), static_cast<qsizetype>(pick(8))});
                LogPosition to =
                    text.clamp({pick(text.rowCount()), static_cast<qsizetype>(pick(8))});
                // The positions are put in order, because a backward stretch removes nothing and
                // would leave the edit untested.
                if (to < from) {
                    std::swap(from, to);
                }
                plain.remove(from, to);
                text.remove(from, to);
                break;
            }
        }
        ASSERT_EQ(text.toPlainText(), plain.text());
        // The row count is line breaks plus one, so an empty text still has one row.
        ASSERT_EQ(text.rowCount(), static_cast<std::size_t>(plain.text().count(u'\n') + 1));
        const LogPosition end = text.end();
        // The end position sits just past the last character.
        ASSERT_EQ(plain.offsetOf(end), plain.text().size());
        ASSERT_EQ(text.rowLength(end.row), text.row(end.row).size());
        // Offsets, as a screen reader counts them, agree both ways with the plain rows'.
        ASSERT_EQ(text.characterCount(), static_cast<std::size_t>(plain.text().size()));
        // Any offset from 0 to characterCount inclusive must round-trip through positionOf and
        // offsetOf.
        const std::size_t offset = pick(text.characterCount() + 1);
        const LogPosition at = text.positionOf(offset);
        ASSERT_EQ(static_cast<std::size_t>(plain.offsetOf(at)), offset);
        ASSERT_EQ(text.offsetOf(at), offset);
    }
    EXPECT_GT(lines.dropped(), 100U) << "the limit was crossed many times";
}

TEST(LogWrap, BreaksAtTheLastBlankThatFitsOrAnywhere) {
    // Every character is 10 wide, so a width of 40 holds exactly four.
    const tkqt::CharWidths widths(10.0);  // every character 10 wide
    struct Row {
        const char* name;
        QString text;
        qreal width;
        std::vector<int> starts;
    };
    // For "at a blank", a width of 50 holds "abc d", so the row breaks after the blank at index 3
    // and the next row starts at 4. In "blanks hang at the edge", the three blanks after "abcd"
    // are allowed past the edge and "ef" starts at 7. When a row is narrower than one character,
    // one character still goes on each row.
    const Row rows[] = {
        {"fits", "abc de", 60, {0}},
        {"empty", "", 30, {0}},
        {"at a blank", "abc def", 50, {0, 4}},
        {"blanks hang at the edge", "abcd   ef", 40, {0, 7}},
        {"no blank: anywhere", "abcdefgh", 30, {0, 3, 6}},
        {"a word longer than the line", "ab cdefgh", 40, {0, 3, 7}},
        {"narrower than one character", "abc", 5, {0, 1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tkqt::wrapRow(row.text, row.width, widths), row.starts);
    }
    // A position picks the nearest boundary: 14 is before the middle (15) of the second character,
    // giving 1, and 16 is past it, giving 2. Positions outside the text clamp to 0 and 3.
    EXPECT_EQ(tkqt::columnAt(u"abc", 14, widths), 1);
    EXPECT_EQ(tkqt::columnAt(u"abc", 16, widths), 2);
    EXPECT_EQ(tkqt::columnAt(u"abc", 99, widths), 3);
    EXPECT_EQ(tkqt::columnAt(u"abc", -5, widths), 0);
}

}  // namespace
