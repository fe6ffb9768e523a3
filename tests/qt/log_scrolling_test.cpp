// Scrolling the log by wrapped line through a tall hex row, and the find bar that takes its own
// room: its match is in view, its options find what they say, and Shift+F10 opens the menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <string>

#include "tests/qt/log_view_fixture.h"
#include "toolkit/qt/log_find_bar.h"

namespace {

using qttest::LogViewTest;
using tkqt::LogPlace;
using tkqt::LogPosition;

class LogScrollingTest : public LogViewTest {
  protected:
    // The log ends up with 20 short rows, the hex row at index 20, then 20 more rows. The tall row
    // has rows on both sides, and the view starts with its first wrapped line at the top.
    void SetUp() override {
        LogViewTest::SetUp();
        m.memo.clear();
        for (int i = 0; i < 20; ++i) {
            m.memo.append("line " + std::to_string(i));
        }
        // 255 repetitions of "A5 " make a 765-character row that wraps to many lines.
        std::string hex;  // a 255-byte chunk as Show Output in Hex shows it
        for (int i = 0; i < 255; ++i) {
            hex += "A5 ";
        }
        m.memo.append(hex);
        for (int i = 0; i < 20; ++i) {
            m.memo.append("after " + std::to_string(i));
        }
        view.flushLogs();
        log->setFocus();
        // An assert in SetUp stops the test, because the wrapped-line walks below only mean
        // something while the row is taller than a page.
        ASSERT_GT(log->layout().wrapped(kHexRow).lineCount(), log->layout().pageLines())
            << "the hex row is taller than the view";
        log->scrollTo({kHexRow, 0});
    }
    void wheel(int notches) {
        const QPoint at = log->viewport()->rect().center();
        // One wheel notch is 120 in Qt's angle-delta units. A negative vertical delta scrolls
        // down, so wheel(1) moves toward later rows and wheel(-1) back.
        QWheelEvent event(at, log->viewport()->mapToGlobal(at), {}, {0, -120 * notches},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(log->viewport(), &event);
    }
    // The top as a row plus the wrapped line within that row.
    LogPlace top() { return log->layout().top(); }

    static constexpr std::size_t kHexRow = 20;
};

TEST_F(LogScrollingTest, WheelAndPageDownWalkThroughATallRowByWrappedLine) {
    const int page = log->layout().pageLines();
    const int notch = QApplication::wheelScrollLines();
    wheel(1);
    // The top moves by wheelScrollLines wrapped lines but stays in row 20.
    EXPECT_EQ(top(), (LogPlace{kHexRow, notch})) << "a notch moves its lines, inside the row";
    wheel(-1);
    EXPECT_EQ(top(), (LogPlace{kHexRow, 0}));

    // The selection is collapsed to the row's start and that start is scrolled to the top, so
    // PageDown starts from {20, 0}.
    log->control().select({kHexRow, 0}, {kHexRow, 0});
    log->scrollTo({kHexRow, 0});
    QTest::keyClick(log, Qt::Key_PageDown);
    EXPECT_EQ(top(), (LogPlace{kHexRow, page})) << "a page of wrapped lines";
    // The caret moves along with the page, to the same wrapped line.
    EXPECT_EQ(log->layout().placeOf(log->control().caret()), (LogPlace{kHexRow, page}));

    // The bar counts wrapped lines: a step of it is one line, inside the row too.
    const int value = log->verticalScrollBar()->value();
    log->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(top(), (LogPlace{kHexRow, page + 1}));
    EXPECT_EQ(log->verticalScrollBar()->value(), value + 1);
    // The bar's value counts wrapped lines above the top. For example, with a page of 30 lines,
    // the 20 one-line rows plus 30 lines of the hex row give 50.
    EXPECT_EQ(static_cast<std::size_t>(value), kHexRow + static_cast<std::size_t>(page))
        << "the rows above, one line each, and the row's lines above the top";
}

TEST_F(LogScrollingTest, FindBarTakesItsOwnRoomAndItsMatchIsInView) {
    // The height is taken before the bar opens, so the shrink can be measured.
    const int height = log->viewport()->height();
    m.memo.append("needle at the very end");
    view.flushLogs();
    // Ctrl+Home puts the caret at the start, so the search runs forward to the last row.
    QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
    log->openFindBar();
    EXPECT_LT(log->viewport()->height(), height) << "the text gives the bar its room";
    // The bar sits below the viewport, not over the text.
    EXPECT_GE(log->findBar()->geometry().top(), log->viewport()->geometry().bottom());
    QTest::keyClicks(log->findBar()->edit(), "needle");
    QTest::keyClick(log->findBar()->edit(), Qt::Key_Return);
    ASSERT_EQ(log->control().selectedText(), QString("needle"));
    // The anchor is the match's first character; its rectangle must lie inside the shrunken
    // viewport.
    const QRect match = log->characterRect(log->control().anchor());
    ASSERT_FALSE(match.isNull());
    EXPECT_TRUE(log->viewport()->rect().contains(match)) << "not behind the bar";

    // Escape in the bar's edit closes the bar and gives its room back.
    QTest::keyClick(log->findBar()->edit(), Qt::Key_Escape);
    EXPECT_FALSE(log->findBar()->isVisible());
    EXPECT_EQ(log->viewport()->height(), height) << "closed, the room is the text's again";
}

TEST_F(LogScrollingTest, FindOptionsMatchCaseAndWholeWords) {
    m.memo.clear();
    m.memo.append("Reset resets RESET");
    view.flushLogs();
    log->openFindBar();
    struct Case {
        bool matchCase;
        bool wholeWords;
        std::vector<qsizetype> starts;  // every match, in order round the end
    };
    // In "Reset resets RESET" the words start at 0, 6 and 13. Ignoring case, all three match.
    // Matching case, only "resets" begins with "reset". Whole words drops "resets". Both options
    // together match nothing.
    const Case cases[] = {
        {false, false, {0, 6, 13}},
        {true, false, {6}},
        {false, true, {0, 13}},
        {true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.matchCase) + std::to_string(c.wholeWords));
        log->findBar()->matchCaseBox()->setChecked(c.matchCase);
        log->findBar()->wholeWordsBox()->setChecked(c.wholeWords);
        // An empty selection at {0,0} starts each case from the top; each find then goes on from
        // the last match.
        log->control().select({}, {});
        for (const qsizetype start : c.starts) {
            EXPECT_TRUE(log->control().find("reset", true, log->findBar()->options()));
            EXPECT_EQ(log->control().anchor(), (LogPosition{0, start}));
        }
        // With nothing to find, find returns false.
        if (c.starts.empty()) {
            EXPECT_FALSE(log->control().find("reset", true, log->findBar()->options()));
        }
    }
}

TEST_F(LogScrollingTest, ShiftF10OpensTheLogsMenu) {
    QTest::keyClick(log, Qt::Key_F10, Qt::ShiftModifier);
    // The menu is looked up by object name among the log's children.
    QMenu* menu = log->findChild<QMenu*>("LogMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // Closing the popup keeps it from lingering into the next test.
    menu->close();
}

}  // namespace
