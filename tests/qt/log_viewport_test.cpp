// The log's viewport (wrapped lines, the top, the scroll bar's lines) and its line counts, each
// beside a plain reference through random operations.
#include "toolkit/qt/log_viewport.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "toolkit/qt/log_wrap.h"

namespace {

using tkqt::LogPlace;

TEST(LogLineCounts, AgreeWithAPlainListThroughAppendsDropsAndLayouts) {
    // A fixed seed replays the same 3000 operations on every run; pick(n) gives a value from 0 to
    // n - 1.
    std::mt19937 random(26);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    tkqt::LogLineCounts counts;
    std::deque<std::uint32_t> plain;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        switch (pick(4)) {
            // Appends n rows of one line each, as the plain list records; n may be zero.
            case 0: {
                const std::size_t n = pick(1200);
                counts.append(n);
                plain.insert(plain.end(), n, 1);
                break;
            }
            case 1: {
                // Drops at most as many rows as there are.
                const std::size_t n = std::min(plain.size(), pick(1100));
                counts.dropFront(n);
                plain.erase(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n));
                break;
            }
            // Cases 2 and 3 give a row a new line count from 1 to 9, as a layout would.
            default:
                if (!plain.empty()) {
                    const std::size_t row = pick(plain.size());
                    const auto lines = static_cast<std::uint32_t>(1 + pick(9));
                    counts.set(row, lines);
                    plain[row] = lines;
                }
        }
        ASSERT_EQ(counts.rows(), plain.size());
        ASSERT_EQ(counts.total(), std::accumulate(plain.begin(), plain.end(), std::size_t{0}));
        if (plain.empty()) {
            continue;
        }
        // row may equal the row count, where before must give the total.
        const std::size_t row = pick(plain.size() + 1);
        const std::size_t before = std::accumulate(
            plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(row), std::size_t{0});
        ASSERT_EQ(counts.before(row), before);
        if (row < plain.size()) {
            const int line = static_cast<int>(pick(plain[row]));
            ASSERT_EQ(counts.placeOf(before + static_cast<std::size_t>(line)),
                      (LogPlace{row, line}));
        }
    }
}

// Every wrapped line of the text, in order: what the viewport must agree with.
std::vector<LogPlace> allLines(const tkqt::LogText& text, qreal width,
                               const tkqt::CharWidths& widths) {
    // Wraps each row at width with the same character widths and lists one place per wrapped line.
    std::vector<LogPlace> lines;
    for (std::size_t row = 0; row < text.rowCount(); ++row) {
        const int count = static_cast<int>(tkqt::wrapRow(text.row(row), width, widths).size());
        for (int line = 0; line < count; ++line) {
            lines.push_back({row, line});
        }
    }
    return lines;
}

TEST(LogViewport, AgreesWithEveryLineListedThroughLinesDropsAndScrolling) {
    std::mt19937 random(47);
    const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    tk::MemoLines memo;
    memo.setLimit(1200);  // about sixteen lines, each with its row's cost
    tkqt::LogText text(memo);
    tkqt::LogViewport viewport(text);
    viewport.setWidths(std::make_unique<tkqt::CharWidths>(10.0));  // lines 20 high
    viewport.setSize(100, 100);                                    // 10 characters, 5 lines
    const tkqt::CharWidths widths(10.0);
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        if (pick(3) == 0) {
            // One to four rows of up to 44 repeated letters plus " x", so a row can take several
            // lines at ten characters each.
            for (std::size_t n = 1 + pick(4); n > 0; --n) {
                memo.append(std::string(pick(45), static_cast<char>('a' + pick(3))) + " x");
            }
            // This is checked before takeNewLines. When the text was a single empty row, the
            // viewport is told the whole text changed rather than which rows were dropped.
            const bool wasEmpty = text.rowCount() == 1 && text.rowLength(0) == 0;
            const tkqt::LogTake take = text.takeNewLines();
            if (wasEmpty) {
                viewport.textChanged();
            } else {
                viewport.rowsDroppedAndAdded(take.rowsDropped);
            }
        }
        const std::vector<LogPlace> lines = allLines(text, 100, widths);
        const auto indexOf = [&lines](LogPlace place) {
            return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), place) -
                                            lines.begin());
        };
        // bottom is the index of the top line when the last five lines fill the view. With 12
        // lines it is 7, and with five or fewer it is 0.
        const std::size_t bottom = lines.size() > 5 ? lines.size() - 5 : 0;
        ASSERT_EQ(viewport.bottom(), lines[bottom]);
        ASSERT_EQ(viewport.lastPlace(), lines.back());
        // A random top, then a step of a few lines either way, within the text.
        const LogPlace from = lines[pick(lines.size())];
        // count runs from -6 to 6. The step is clamped to the first and last line, not to bottom,
        // while setTop clamps to bottom.
        const int count = static_cast<int>(pick(13)) - 6;
        const auto expected = static_cast<std::size_t>(std::clamp<long>(
            static_cast<long>(indexOf(from)) + count, 0, static_cast<long>(lines.size()) - 1));
        ASSERT_EQ(viewport.step(from, count), lines[expected]);
        viewport.setTop(from);
        ASSERT_EQ(viewport.top(), lines[std::min(indexOf(from), bottom)]) << "never past the end";
        // The bar's lines are exact for the rows laid out: every row is, once walked through.
        viewport.step({}, static_cast<int>(lines.size()));
        ASSERT_EQ(viewport.topLine(), indexOf(viewport.top()));
        ASSERT_EQ(viewport.bottomLine(), bottom);
        const std::size_t line = pick(lines.size());
        // A top set by line number is clamped the same way, and the view shows the end exactly
        // when that line is at or past bottom.
        viewport.setTopLine(line);
        ASSERT_EQ(viewport.top(), lines[std::min(line, bottom)]);
        ASSERT_EQ(viewport.showsEnd(), line >= bottom);
    }
    // More than 50 rows dropped by the limit means the drop path was exercised.
    EXPECT_GT(memo.dropped(), 50U);
}

TEST(LogViewport, ShowScrollsTheLeastThatBringsALineIntoView) {
    tk::MemoLines memo;
    for (int i = 0; i < 20; ++i) {
        memo.append("row " + std::to_string(i));
    }
    tkqt::LogText text(memo);
    // The rows are taken before the viewport is built on the text.
    text.takeNewLines();
    tkqt::LogViewport viewport(text);
    viewport.setWidths(std::make_unique<tkqt::CharWidths>(10.0));
    viewport.setSize(100, 100);  // 5 lines
    // Rows 5 to 9 are in view; each row fits on one line of ten characters.
    viewport.setTop({5, 0});
    viewport.show({7, 0});
    EXPECT_EQ(viewport.top(), (LogPlace{5, 0})) << "in view: stays";
    viewport.show({12, 0});
    EXPECT_EQ(viewport.top(), (LogPlace{8, 0})) << "below: at the bottom";
    viewport.show({2, 0});
    EXPECT_EQ(viewport.top(), (LogPlace{2, 0})) << "above: at the top";
    // With the top now at row 2, row 4 is two lines down and row 0 two lines up.
    EXPECT_EQ(viewport.linesFromTop({4, 0}), 2);
    EXPECT_EQ(viewport.linesFromTop({0, 0}), -2);
    EXPECT_GT(viewport.linesFromTop({19, 0}), 5) << "far below: only that it is far";
}

}  // namespace
