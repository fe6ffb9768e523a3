#include "toolkit/qt/log_binding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/qt/log_view_fixture.h"
#include "tests/qt/qt_test_support.h"
#include "toolkit/qt/display_text.h"
#include "toolkit/qt/log_widget.h"

namespace {

using qttest::LogViewTest;

TEST_F(LogViewTest, ShowsTheInitialLinesAtOnce) {
    // The fixture's two lines show before any flush.
    EXPECT_EQ(shown(), QString("first\nsecond"));
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << "it wraps instead";
}

// A flood of lines is taken in once per frame, and the newest line is what the box shows.
TEST_F(LogViewTest, LinesOfAFrameShowTogetherWithTheNewestInView) {
    QString expected = "first\nsecond";
    // A thousand lines arrive in one go before any flush, and expected mirrors the box's rows
    // joined by newlines.
    for (int i = 0; i < 1000; ++i) {
        m.memo.append("line " + std::to_string(i));
        expected += QString("\nline %1").arg(i);
    }
    EXPECT_EQ(shown(), QString("first\nsecond")) << "held back until the frame";
    view.flushLogs();
    EXPECT_EQ(shown(), expected);
    // After the flush the caret sits at the very end of the text, and its rectangle lies inside
    // the viewport, so the newest line really is on screen.
    EXPECT_EQ(log->control().caret(), log->text().end());
    EXPECT_TRUE(log->showsEnd());
    EXPECT_TRUE(log->viewport()->rect().contains(log->caretRect()));
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}

// New lines follow the view down only while the operator leaves it at the end; otherwise the
// view, the caret and the selection stay exactly where the operator put them.
struct PlaceCase {
    // One way the operator leaves the box before more lines arrive; follows says whether the view
    // must then stay at the end.
    std::string name;
    std::function<void(tkqt::LogWidget*)> operatorDoes;  // on 200 lines, caret at the end
    bool follows;
};

// Lets gtest print a case by its name alone instead of its raw bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class LogKeepsThePlace : public LogViewTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(LogKeepsThePlace, WhenLinesArrive) {
    // 200 lines and a flush put the view and the caret at the end before the operator acts.
    appendLines(200);
    view.flushLogs();
    log->setFocus();
    GetParam().operatorDoes(log);
    const std::size_t top = log->topRow();
    const tkqt::LogPosition caret = log->control().caret();
    const tkqt::LogPosition anchor = log->control().anchor();
    const QString selected = log->control().selectedText();
    // A caret counts as at the end only with no selection. In SelectionAtTheEnd the anchor stays
    // at the end but the caret moves one row up, so there caret and anchor must both stay put.
    const bool caretAtEnd = caret == anchor && caret == log->text().end();
    const int range = log->verticalScrollBar()->maximum();

    // This one row wraps to more lines than the view holds and is followed by 50 short ones, so a
    // following view must still land on the very last wrapped line.
    m.memo.append(std::string(3000, 'x'));  // taller than the view
    appendLines(50);
    view.flushLogs();

    EXPECT_GT(log->verticalScrollBar()->maximum(), range) << "the scroll bar grows";
    EXPECT_EQ(log->control().selectedText(), selected);
    if (caretAtEnd) {
        EXPECT_EQ(log->control().caret(), log->text().end())
            << "a caret at the end stays at the end";
    } else {
        EXPECT_EQ(log->control().caret(), caret);
        EXPECT_EQ(log->control().anchor(), anchor);
    }
    // Following is judged by the view, not the caret. ScrolledBackToTheEndFollowsAgain keeps the
    // caret at the start yet follows, while CaretAtTheStart does not, because Ctrl+Home also
    // scrolled to the top.
    if (GetParam().follows) {
        EXPECT_TRUE(log->showsEnd());
        EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    } else {
        EXPECT_EQ(log->topRow(), top);
        EXPECT_FALSE(log->showsEnd());
    }
}

const std::vector<PlaceCase> kPlaceCases = {
    {"LeftAtTheEnd", [](tkqt::LogWidget*) {}, true},
    {"ScrolledUp",
     [](tkqt::LogWidget* log) {
         // Thirty steps of the bar above its end take the view off the end without touching the
         // caret.
         log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum() - 30);
     },
     false},
    {"CaretAtTheStart",
     [](tkqt::LogWidget* log) { QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier); }, false},
    {"SelectionAtTheEnd",
     [](tkqt::LogWidget* log) { QTest::keyClick(log, Qt::Key_Up, Qt::ShiftModifier); }, false},
    {"CaretClickedOnALineInView",
     [](tkqt::LogWidget* log) {
         // A click near the viewport's top-left corner moves the caret onto a visible row, off the
         // end.
         QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, {8, 8});
     },
     false},
    {"CtrlEndFollowsAgain",
     [](tkqt::LogWidget* log) {
         // Ctrl+Home leaves the end, and Ctrl+End returns both caret and view to it.
         QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
         QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
     },
     true},
    {"ScrolledBackToTheEndFollowsAgain",
     [](tkqt::LogWidget* log) {
         QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
         // The caret stays at the start; only the bar goes back to its maximum.
         log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
     },
     true},
};

// Each instance is named by its name field, so a failure names the operator action.
INSTANTIATE_TEST_SUITE_P(Cases, LogKeepsThePlace, testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return info.param.name; });

// What issue reports called "the selection is gone a moment later": Copy still gives it.
TEST_F(LogViewTest, ASelectionSurvivesArrivingLinesAndCopies) {
    appendLines(100);
    view.flushLogs();
    log->setFocus();
    log->control().select({5, 0}, {5, 6});
    ASSERT_EQ(log->control().selectedText(), QString("line 3"));
    // Five frames of 20 lines each arrive while the selection is held.
    for (int frame = 0; frame < 5; ++frame) {
        appendLines(20);
        view.flushLogs();
    }
    // Ctrl+C after the frames must copy the same text, which shows the selection's positions kept
    // pointing at that line.
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("line 3"));
}

// The box's rows point into the model's lines; a clear must not leave one pointing past them.
TEST_F(LogViewTest, ClearLeavesNoRowPointingPastTheModel) {
    appendLines(300);
    view.flushLogs();
    // The box sees the clear at once, without a flush: every row reads empty right away, and the
    // text shrinks to a single empty row.
    m.memo.clear();
    const tkqt::LogText& text = log->text();
    for (std::size_t row = 0; row < text.rowCount(); ++row) {
        EXPECT_EQ(text.row(row), QString()) << row;
    }
    EXPECT_EQ(text.rowCount(), 1U);
    m.memo.append("after");
    EXPECT_EQ(text.row(0), QString()) << "the next line waits for its frame";
    view.flushLogs();
    EXPECT_EQ(shown(), QString("after"));
}

TEST_F(LogViewTest, HeldBackLinesShowByThemselvesWithinAFrame) {
    m.memo.append("third");
    // There is no flushLogs here. The view takes held-back lines on its own, and qWaitFor runs the
    // loop for up to five seconds until it does.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shown().endsWith("third"); }, 5000));
    EXPECT_EQ(shown(), QString("first\nsecond\nthird"));
}

TEST_F(LogViewTest, ClearEmptiesAndLaterLinesBeginAtTheTop) {
    // A line appended and cleared before any flush never shows. The empty line that follows still
    // makes a row of its own.
    m.memo.append("dropped");
    m.memo.clear();
    m.memo.append("");
    m.memo.append("after");
    view.flushLogs();
    EXPECT_EQ(shown(), QString("\nafter")) << "an empty first line is still a line";

    // Clearing everything and flushing leaves the box with no text at all.
    m.memo.clear();
    view.flushLogs();
    EXPECT_EQ(shown(), QString());
}

TEST_F(LogViewTest, LinesShowAsPlainTextWithControlBytesVisible) {
    m.memo.clear();
    // Markup stays literal. The byte 0x01 shows as the control picture U+2401 and the byte 0xe9 as
    // the single character é. Both "\r\n" and a lone "\r" break the row, and the trailing "\n"
    // leaves an empty last row.
    m.memo.append("<b>x</b>\x01\xe9\r\nnext\rlast\n");
    view.flushLogs();
    EXPECT_EQ(shown(), QString::fromUtf8("<b>x</b>\u2401\u00e9\nnext\nlast\n"));
}

TEST_F(LogViewTest, EveryByteIsOneCharacterAndTheModelKeepsTheBytes) {
    std::string all;
    // Every byte value except the two line breaks, 254 bytes in one line.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n') {
            all += static_cast<char>(byte);
        }
    }
    m.memo.clear();
    m.memo.append(all);
    view.flushLogs();
    // The model keeps the raw bytes, while the box shows one character per byte, as
    // logLineToDisplay maps them.
    EXPECT_EQ(m.memo.lines().back(), all);
    ASSERT_EQ(shown().size(), static_cast<qsizetype>(all.size()));
    EXPECT_EQ(shown(), tkqt::logLineToDisplay(all));
}

TEST_F(LogViewTest, OperatorTypingStaysAndLinesFollowOnANewLine) {
    log->setFocus();
    // Ctrl+End puts the caret after "second", so the typed text joins that row.
    QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(log, " typed");
    m.memo.append("third");
    view.flushLogs();
    // The arriving line starts a row of its own after the typed text instead of continuing it.
    EXPECT_EQ(shown(), QString("first\nsecond typed\nthird"));
    EXPECT_EQ(m.memo.lines().back(), "third") << "typing never reaches the model";
}

// The operator edits the log as any text box: keys from a caret at the start of "second".
TEST_F(LogViewTest, TheOperatorEditsLikeInAnyTextBox) {
    // One editing case: the keys, then the expected text and selection.
    struct Row {
        const char* name;
        std::function<void(QWidget*)> keys;
        QString text;
        QString selected;
    };
    const Row rows[] = {
        {"type", [](QWidget* w) { QTest::keyClicks(w, "ab"); }, "first\nabsecond", ""},
        {"backspace joins the rows", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); },
         "firstsecond", ""},
        {"delete", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }, "first\necond", ""},
        {"ctrl+delete takes the word",
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete, Qt::ControlModifier); }, "first\n",
         ""},
        {"ctrl+backspace at a row's start joins the rows",
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace, Qt::ControlModifier); },
         "firstsecond", ""},
        {"enter breaks the row", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); },
         "first\n\nsecond", ""},
        {"select to the end of the line",
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_End, Qt::ShiftModifier); }, "first\nsecond",
         "second"},
        {"select up and replace",
         [](QWidget* w) {
             // The selection runs from the start of "second" up to the start of "first", covering
             // "first\n", which the X replaces.
             QTest::keyClick(w, Qt::Key_Up, Qt::ShiftModifier);
             QTest::keyClicks(w, "X");
         },
         "Xsecond", ""},
        {"word right then shift-left",
         [](QWidget* w) {
             // "second" is the row's only word, so Ctrl+Right lands at its end and Shift+Left
             // selects its last character.
             QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
             QTest::keyClick(w, Qt::Key_Left, Qt::ShiftModifier);
         },
         "first\nsecond", "d"},
        {"select all and cut",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(w, Qt::Key_X, Qt::ControlModifier);
         },
         "", ""},
        {"copy the row above and paste",
         [](QWidget* w) {
             // Copies "first\n", then pastes it after the end of "second".
             QTest::keyClick(w, Qt::Key_Up, Qt::ShiftModifier);
             QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
             QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
         },
         "first\nsecondfirst\n", ""},
    };
    // Each case resets the model and flushes, and Home moves the caret from the end of "second" to
    // its start.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m.memo.clear();
        m.memo.append("first");
        m.memo.append("second");
        view.flushLogs();
        log->setFocus();
        QTest::keyClick(log, Qt::Key_Home);
        row.keys(log);
        EXPECT_EQ(shown(), row.text);
        EXPECT_EQ(log->control().selectedText(), row.selected);
    }
    // The clipboard holds what the last case copied; the earlier cut's text was replaced.
    EXPECT_EQ(QApplication::clipboard()->text(), QString("first\n"));
}

// The right-click menu offers what the selection and the clipboard allow, and acts on the box.
TEST_F(LogViewTest, TheRightClickMenuCutsCopiesPastesAndSelects) {
    // A point near the start of the first row.
    const auto menuOf = [this] { return qttest::rightClickMenu(*log, QPoint(5, 8)); };
    const auto item = [](QMenu* menu, const QString& name) {
        return qttest::menuItem(*menu, name);
    };
    // With an empty clipboard Paste has nothing to offer, so all four items start disabled.
    QApplication::clipboard()->clear();
    QMenu* menu = menuOf();
    ASSERT_NE(menu, nullptr);
    for (const char* name : {"Cut", "Copy", "Paste", "Delete"}) {
        ASSERT_NE(item(menu, name), nullptr) << name;
        EXPECT_FALSE(item(menu, name)->isEnabled()) << name << ": no selection, empty clipboard";
    }
    item(menu, "Select All")->trigger();
    // The menu stays visible until it is closed; closing it leaves only the next menu for
    // rightClickMenu to find.
    menu->close();
    EXPECT_EQ(log->control().selectedText(), QString("first\nsecond"));

    menu = menuOf();
    // Cut takes the whole selection, leaving an empty box and the two rows on the clipboard.
    item(menu, "Cut")->trigger();
    menu->close();
    EXPECT_EQ(shown(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QString("first\nsecond"));

    menu = menuOf();
    // The cut text now on the clipboard enables Paste, which restores the two rows.
    ASSERT_TRUE(item(menu, "Paste")->isEnabled());
    item(menu, "Paste")->trigger();
    menu->close();
    EXPECT_EQ(shown(), QString("first\nsecond"));
}

TEST_F(LogViewTest, AnEmptiedBoxTakesTheNextLineAtTheTop) {
    log->setFocus();
    // Select All and Delete empty the box, so the next line must start at the top with no empty
    // row before it.
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_Delete);
    m.memo.append("third");
    view.flushLogs();
    EXPECT_EQ(shown(), QString("third"));
}

TEST_F(LogViewTest, AClickPlacesTheCaretAndADragSelects) {
    const QPoint startOfFirst(5, 8);
    // A press at the start of the first row places the caret at row 0, column 0.
    QTest::mousePress(log->viewport(), Qt::LeftButton, {}, startOfFirst);
    EXPECT_EQ(log->control().caret(), (tkqt::LogPosition{0, 0}));
    // The move is built by hand so it carries the held left button. x 200 lies past the end of
    // "second", one line height down, so the drag selects both rows in full.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 8 + log->fontMetrics().height()),
                     log->viewport()->mapToGlobal(QPointF(200, 8 + log->fontMetrics().height())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(log->viewport(), &move);
    QTest::mouseRelease(log->viewport(), Qt::LeftButton, {}, QPoint(200, 8));
    EXPECT_EQ(log->control().selectedText(), QString("first\nsecond"));
}

TEST_F(LogViewTest, TheScrollBarMovesTheViewAndItsEndFollowsAgain) {
    appendLines(500);
    view.flushLogs();
    QScrollBar* bar = log->verticalScrollBar();
    // Value 0 puts row 0 at the top and leaves the end.
    bar->setValue(0);
    EXPECT_EQ(log->topRow(), 0U);
    EXPECT_FALSE(log->showsEnd());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(log->showsEnd());
}

// The text is drawn a few lines a loop turn; once the loop has run, the picture shows it.
TEST_F(LogViewTest, TheTextIsDrawnOnceTheLoopRuns) {
    m.memo.clear();
    m.memo.append(std::string(40, '#'));
    view.flushLogs();
    // True once any pixel of the grabbed viewport differs from the palette's Base colour, that is,
    // once some text has been drawn.
    const auto hasInk = [this] {
        const QImage picture = log->viewport()->grab().toImage();
        const QRgb base = log->palette().color(QPalette::Base).rgb();
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != base) {
                    return true;
                }
            }
        }
        return false;
    };
    // qWaitFor runs the loop for up to five seconds, giving the drawing its loop turns.
    EXPECT_TRUE(QTest::qWaitFor(hasInk, 5000));
}

}  // namespace
