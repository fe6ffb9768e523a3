// The log box under a bounded model: rows go with the model's oldest lines while the operator
// keeps their place, selection and find, and a screen reader's text stays the model's.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <string>

#include "tests/qt/log_view_fixture.h"
#include "toolkit/qt/log_find_bar.h"

namespace {

using qttest::LogViewTest;
using tkqt::LogPosition;

// Each line is "row NNN"; the limit keeps 40 of them.
constexpr std::size_t kKept = 40;

// Pads the number to three digits, so 7 gives "row 007" and 25 gives "row 025"; every line from 0
// to 999 is then seven characters long.
std::string rowLine(int n) {
    std::string digits = std::to_string(n);
    return "row " + std::string(3 - digits.size(), '0') + digits;
}

class LogBoundedTest : public LogViewTest {
  protected:
    void SetUp() override {
        LogViewTest::SetUp();
        m.memo.clear();
        // All rows have the same length, so a limit of 40 times one row's held size keeps exactly
        // 40, and each further append drops one oldest row, as the cases check through
        // droppedCount.
        m.memo.setLimit(kKept * tk::MemoLines::heldFor(rowLine(0)));
        appendRows(kKept);
        // The box takes the 40 rows, "row 000" to "row 039", before any case looks at it.
        view.flushLogs();
        log->setFocus();
    }
    void appendRows(int count) {
        for (int i = 0; i < count; ++i) {
            // next_ carries on across calls, so the first appendRows after SetUp adds "row 040"
            // onward and no number repeats.
            m.memo.append(rowLine(next_++));
        }
    }
    // The model's lines as the box shows them.
    QString modelText() const {
        QString text;
        for (const std::string_view line : m.memo.lines()) {
            // Lines are joined with a newline between them and none after the last, the form
            // toPlainText is compared in.
            text += (text.isEmpty() ? "" : "\n") +
                    QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        }
        return text;
    }
    void expectTextIsTheModels() {
        EXPECT_EQ(log->toPlainText(), modelText());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(log);
        ASSERT_NE(iface, nullptr);
        QAccessibleTextInterface* text = iface->textInterface();
        EXPECT_EQ(text->text(0, text->characterCount()), modelText());
        int start = 0;
        int end = 0;
        text->selection(0, &start, &end);
        EXPECT_EQ(text->text(start, end), log->control().selectedText());
    }

    int next_ = 0;
};

struct DropCase {
    const char* name;
    std::function<void(tkqt::LogWidget*)> operatorDoes;
    int appended;           // rows that arrive (and as many oldest that go)
    QString selectedAfter;  // empty: nothing selected
};

class LogKeepsThePlaceWhileRowsGo : public LogBoundedTest,
                                    public testing::WithParamInterface<DropCase> {};

TEST_P(LogKeepsThePlaceWhileRowsGo, AcrossTheLimit) {
    const DropCase& c = GetParam();
    c.operatorDoes(log);
    // The top row's text and following are read before the append, because afterwards every kept
    // row's index is smaller by the number dropped.
    const QString top = log->text().row(log->topRow());
    const bool following = log->following();
    appendRows(c.appended);
    view.flushLogs();

    EXPECT_EQ(m.memo.droppedCount(), static_cast<std::uint64_t>(c.appended));
    EXPECT_EQ(m.memo.lines().size(), kKept);
    expectTextIsTheModels();
    EXPECT_EQ(log->control().selectedText(), c.selectedAfter);
    if (following) {
        EXPECT_TRUE(log->showsEnd());
        EXPECT_EQ(log->control().caret(), log->text().end());
    } else if (m.memo.droppedCount() <= 20) {
        EXPECT_EQ(log->text().row(log->topRow()), top) << "the view stays on its row";
        EXPECT_FALSE(log->showsEnd());
    } else {
        EXPECT_EQ(log->topRow(), 0U) << "its row went: the view shows the oldest kept";
    }
}

// Each case pairs what the operator does with the rows appended; "ScrolledBackPastTheRowsThatGo"
// goes to "row 000" with Ctrl+Home, and its 30 dropped rows take the row at the top.
const DropCase kDropCases[] = {
    {"Following", [](tkqt::LogWidget*) {}, 15, ""},
    {"SelectionStays",
     [](tkqt::LogWidget* log) {
         log->control().select({25, 0}, {26, 7});
     },
     10, "row 025\nrow 026"},
    {"SelectionWhoseRowWent",
     [](tkqt::LogWidget* log) {
         // The selection starts on row 2, among the 10 rows that go, so no selection is left.
         log->control().select({2, 0}, {30, 3});
     },
     10, ""},
    {"ScrolledBack",
     [](tkqt::LogWidget* log) {
         // The caret goes to row 20 before the scroll bar is set half way, leaving the view on a
         // middle row the test expects to outlast the 12 dropped.
         log->control().select({20, 0}, {20, 0});
         log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum() / 2);
     },
     12, ""},
    {"ScrolledBackPastTheRowsThatGo",
     [](tkqt::LogWidget* log) { QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier); }, 30, ""},
    {"FindOpenOnAMatchThatStays",
     [](tkqt::LogWidget* log) {
         log->openFindBar();
         // "row 033" is row 33 before the append and row 13 after 20 rows go, so the match is
         // still kept and stays selected.
         QTest::keyClicks(log->findBar()->edit(), "row 033");
         QTest::keyClick(log->findBar()->edit(), Qt::Key_Return);
     },
     20, "row 033"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LogKeepsThePlaceWhileRowsGo, testing::ValuesIn(kDropCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(LogBoundedTest, FindGoesOnFromTheShiftedMatchAndUndoOfAGoneRowIsForgotten) {
    log->control().select({1, 0}, {1, 0});
    QTest::keyClicks(log, "typed ");
    log->openFindBar();
    QTest::keyClicks(log->findBar()->edit(), "row 03");
    QTest::keyClick(log->findBar()->edit(), Qt::Key_Return);
    ASSERT_EQ(log->control().selectedText(), QString("row 03"));
    // The first "row 03" after the caret on row 1 is "row 030" on row 30; after five rows go it is
    // row 25, hence matchRow - 5.
    const std::size_t matchRow = log->control().caret().row;
    appendRows(5);
    view.flushLogs();
    EXPECT_EQ(log->control().caret().row, matchRow - 5);
    QTest::keyClick(log->findBar()->edit(), Qt::Key_Return);
    EXPECT_EQ(log->text().row(log->control().caret().row), QString("row 031"));
    log->setFocus();
    // The typing was on "row 001", one of the five rows that went, so its undo step went with it
    // and Ctrl+Z leaves the text as the model has it.
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(log->toPlainText().contains("typed")) << "its row went";
    EXPECT_EQ(log->toPlainText(), modelText());
}

TEST_F(LogBoundedTest, RowsGoWithTheirLinesBeforeTheNextFrame) {
    // Rows 38 and 39 become rows 28 and 29 once ten rows go, yet their text is still "row 038" and
    // "row 039" before any frame is drawn.
    log->control().select({38, 0}, {39, 7});
    appendRows(10);  // not drawn yet: the frame has not come
    EXPECT_EQ(log->text().row(0), QString("row 010")) << "no row points at a line that went";
    EXPECT_EQ(log->control().selectedText(), QString("row 038\nrow 039"));
    log->viewport()->repaint();
    expectTextIsTheModels();
}

}  // namespace
