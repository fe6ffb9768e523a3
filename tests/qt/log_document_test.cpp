// The log's document (edits, undo, redo) and cursor (moves), each beside a plain reference.
#include "toolkit/qt/log_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "toolkit/qt/log_cursor.h"
#include "toolkit/qt/log_words.h"

namespace {

using tkqt::LogDocument;
using tkqt::LogPosition;
using tkqt::LogText;

// Builds a model with the lines appended in order and no limit set here; each test calls
// takeNewLines before reading the text.
tk::MemoLines memoOf(const std::vector<std::string>& lines) {
    tk::MemoLines memo;
    for (const std::string& line : lines) {
        memo.append(line);
    }
    return memo;
}

// Undo walks back through every text the edits made, redo forward again: the reference is the
// list of those texts.
TEST(LogDocument, UndoAndRedoWalkThroughEveryTextTheEditsMade) {
    // A fixed seed makes the 1500 steps the same on every run, so a failing step can be replayed.
    std::mt19937 random(25);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const tk::MemoLines memo = memoOf({"first line", "second", "third one here"});
    LogDocument document(memo);
    document.takeNewLines();
    std::vector<QString> texts{document.text().toPlainText()};
    std::size_t at = 0;  // the text shown is texts[at]; those after it can be redone
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        const tkqt::LogText& text = document.text();
        // Cases 0 and 1 undo and redo; 2 and 3 fall to the edit, so about half the steps are
        // edits.
        switch (pick(4)) {
            case 0:
                // undo yields a value exactly when the document is past texts[0]; redo below
                // likewise exactly when a later text exists.
                ASSERT_EQ(document.undo().has_value(), at > 0);
                at -= at > 0 ? 1 : 0;
                break;
            case 1:
                ASSERT_EQ(document.redo().has_value(), at + 1 < texts.size());
                at += at + 1 < texts.size() ? 1 : 0;
                break;
            default: {
                // Columns up to 8 are picked and clamped into the text, and the pair is ordered so
                // each edit runs forward from from to to.
                LogPosition from =
                    text.clamp({pick(text.rowCount()), static_cast<qsizetype>(pick(9))});
                LogPosition to =
                    text.clamp({pick(text.rowCount()), static_cast<qsizetype>(pick(9))});
                if (to < from) {
                    std::swap(from, to);
                }
                // A third of the edits only delete; the rest insert "ab" or "1\n2", the latter
                // splitting a row in two.
                const QString put = pick(3) == 0 ? QString() : (pick(2) == 0 ? "ab" : "1\n2");
                // Inserting nothing over an empty range changes nothing, so it is not recorded as
                // a text.
                if (from == to && put.isEmpty()) {
                    break;
                }
                const tkqt::LogEdit done =
                    document.edit(from, to, put, {from, from}, LogDocument::Kind::other);
                // The caret after an edit is where the inserted text ends, as
                // LogText::endOfInserted computes it.
                EXPECT_EQ(done.after.caret, LogText::endOfInserted(from, put));
                // A new edit drops every text that could have been redone, and the document must
                // drop its redo steps to match.
                texts.resize(at + 1);
                texts.push_back(text.toPlainText());
                ++at;
            }
        }
        ASSERT_EQ(document.text().toPlainText(), texts[at]);
        ASSERT_EQ(document.canUndo(), at > 0);
        ASSERT_EQ(document.canRedo(), at + 1 < texts.size());
    }
}

TEST(LogDocument, TypingJoinsOneUndoStepAndDroppedRowsTakeTheirSteps) {
    tk::MemoLines memo = memoOf({"a", "b", "c"});
    // Room for three one-character lines, so each later append drops the oldest.
    memo.setLimit(3 * tk::MemoLines::heldFor("a"));
    LogDocument document(memo);
    document.takeNewLines();
    for (const char* typed : {"x", "y", "z"}) {
        const LogPosition caret{2, document.text().rowLength(2)};
        // Three typing edits at the end of row 2 run on from each other and make one step, as the
        // second undo below shows.
        document.edit(caret, caret, typed, {caret, caret}, LogDocument::Kind::typing);
    }
    // A Kind::other edit makes a step of its own, so "B" is undone before the typing.
    document.edit({1, 0}, {1, 0}, "B", {{1, 0}, {1, 0}}, LogDocument::Kind::other);
    memo.append("d");  // row "a" goes; the steps on "Bb" and "cxyz" stay, a row up
    document.takeNewLines();
    EXPECT_EQ(document.text().toPlainText(), QString("Bb\ncxyz\nd"));
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(document.text().toPlainText(), QString("b\ncxyz\nd"));
    ASSERT_TRUE(document.undo());
    EXPECT_EQ(document.text().toPlainText(), QString("b\nc\nd")) << "the typing was one step";
    ASSERT_TRUE(document.redo());
    memo.append("e");  // row "b" goes, and with it the undo step on it
    document.takeNewLines();
    // Once "b" goes, neither undo nor redo is left, not even the typing on the kept row "cxyz".
    EXPECT_FALSE(document.canUndo());
    EXPECT_FALSE(document.canRedo());
}

// A row as characters, and where the word moves take the caret, by the one rule.
TEST(LogCursor, WordAndCharacterMovesAgreeWithAPlainScan) {
    std::mt19937 random(23);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    // The last entry is a single byte at or above 0x80, so the row as shown can differ from its
    // bytes; the scan below works on the shown text.
    const char characters[] = {'a', 'Z', '7', '_', ' ', '.', '-', '\xe9'};
    for (int round = 0; round < 300; ++round) {
        std::string row;
        for (std::size_t n = pick(14); n > 0; --n) {
            row += characters[pick(sizeof characters)];
        }
        const tk::MemoLines memo = memoOf({row, "next"});
        tkqt::LogText text(memo);
        text.takeNewLines();
        tkqt::LogViewport viewport(text);
        tkqt::LogCursor cursor(text, viewport);
        const QString shown = text.row(0);
        const auto word = [&shown](qsizetype i) { return tkqt::isLogWordCharacter(shown[i]); };
        const auto size = shown.size();
        for (qsizetype column = 0; column <= size; ++column) {
            SCOPED_TRACE(row + " at " + std::to_string(column));
            cursor.caret = {0, column};
            // The reference next-word move skips the rest of a word, then the gap after it: in "ab
            // cd" from column 0 it stops at 2, then at 4.
            qsizetype next = column;
            while (next < size && word(next)) {
                ++next;
            }
            while (next < size && !word(next)) {
                ++next;
            }
            ASSERT_EQ(cursor.nextWord(),
                      (column == size ? LogPosition{1, 0} : LogPosition{0, next}));
            qsizetype previous = column;
            // Previous word mirrors it, back over a gap and then over a word: from column 4 of "ab
            // cd" it goes to 2, then 0.
            while (previous > 0 && !word(previous - 1)) {
                --previous;
            }
            while (previous > 0 && word(previous - 1)) {
                --previous;
            }
            ASSERT_EQ(cursor.previousWord(), (LogPosition{0, previous}));
            ASSERT_EQ(cursor.nextCharacter(),
                      (column == size ? LogPosition{1, 0} : LogPosition{0, column + 1}));
            // The span from logWordAt must hold the column and contain only characters of the
            // column's kind, word or not.
            const auto [start, end] = tkqt::logWordAt(shown, column);
            if (column < size) {
                ASSERT_TRUE(start <= column && column < end);
                for (qsizetype i = start; i < end; ++i) {
                    ASSERT_EQ(word(i), word(column)) << "one kind of character in a word";
                }
            }
        }
    }
}

TEST(LogCursor, UpAndDownKeepTheirColumnAcrossWrappedAndShortLines) {
    const tk::MemoLines memo = memoOf({"abcdefghijklmnopqrstuvwxy", "ab", "abcdefghij"});
    tkqt::LogText text(memo);
    text.takeNewLines();
    tkqt::LogViewport viewport(text);
    viewport.setWidths(std::make_unique<tkqt::CharWidths>(10.0));
    viewport.setSize(100, 100);  // row 0 wraps into three lines of 10, 10 and 5
    tkqt::LogCursor cursor(text, viewport);
    // Column 7 at 10 pixels a character puts the goal at x 70, which each move below keeps where
    // the line allows.
    cursor.caret = {0, 7};
    struct Move {
        int lines;
        LogPosition to;
    };
    // Trace: column 7 on the first wrapped line is 17 on the second; the third is 5 long, so its
    // end 25; "ab" ends at 2; row 2 is back at 7; below the last line the caret goes to the text's
    // end, {2, 10}.
    const Move moves[] = {
        {1, {0, 17}}, {1, {0, 25}},  // the short last line: its end
        {1, {1, 2}},  {1, {2, 7}},   // the goal column again
        {1, {2, 10}},                // past the last line: the text's end
    };
    for (const Move& move : moves) {
        cursor.caret = cursor.vertical(move.lines);
        EXPECT_EQ(cursor.caret, move.to);
    }
    cursor.goalX = -1;
    cursor.caret = {0, 13};
    // Column 13 lies on the second wrapped line, which covers columns 10 to 19.
    EXPECT_EQ(cursor.lineStart(), (LogPosition{0, 10})) << "of the wrapped line";
    EXPECT_EQ(cursor.lineEnd(), (LogPosition{0, 19})) << "before the next line's start";
}

}  // namespace
