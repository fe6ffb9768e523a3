// The log box as a text box beyond moving and typing: undo and redo, input methods, the
// primary selection, find, and saving the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/qt/log_view_fixture.h"
#include "tests/support/temp_dir.h"
#include "toolkit/qt/log_find_bar.h"

namespace {

using qttest::LogViewTest;
using tkqt::LogPosition;
using namespace std::string_literals;

// ---- undo and redo: keys from a caret at the end of "first\nsecond"

struct UndoCase {
    std::string name;
    std::function<void(QWidget*)> edit;
    QString edited;
    QString undone;  // after one undo; one redo gives `edited` again
};

// Prints a case by its name alone; the std::function member has no readable form.
void PrintTo(const UndoCase& c, std::ostream* os) {
    *os << c.name;
}

class LogUndo : public LogViewTest, public testing::WithParamInterface<UndoCase> {};

TEST_P(LogUndo, UndoesTheOperatorsEditAndRedoesIt) {
    const UndoCase& c = GetParam();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
    c.edit(log);
    EXPECT_EQ(shown(), c.edited);
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), c.undone);
    // Redo is tried both ways: Ctrl+Shift+Z here, and Ctrl+Y after undoing once more.
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), c.edited) << "Ctrl+Shift+Z";
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(shown(), c.edited) << "Ctrl+Y";
}

const std::vector<UndoCase> kUndoCases = {
    {"TypedWordIsOneStep", [](QWidget* w) { QTest::keyClicks(w, " abc"); }, "first\nsecond abc",
     "first\nsecond"},
    {"TypingAfterACaretMoveIsAStepOfItsOwn",
     [](QWidget* w) {
         QTest::keyClicks(w, "X");
         // The caret move ends the typed run, so undo takes back only "Y" and leaves "X".
         QTest::keyClick(w, Qt::Key_Home, Qt::ControlModifier);
         QTest::keyClicks(w, "Y");
     },
     "Yfirst\nsecondX", "first\nsecondX"},
    {"BackspaceAcrossALineBreak",
     [](QWidget* w) {
         // Home goes to the start of "second" and Backspace removes the line break before it,
         // joining the rows.
         QTest::keyClick(w, Qt::Key_Home);
         QTest::keyClick(w, Qt::Key_Backspace);
     },
     "firstsecond", "first\nsecond"},
    {"TypingOverASelection",
     [](QWidget* w) {
         // Shift+Up from column 6 of row 1 selects back to column 5 of row 0, the end of "first",
         // so "Z" replaces the break and "second".
         QTest::keyClick(w, Qt::Key_Up, Qt::ShiftModifier);
         QTest::keyClicks(w, "Z");
     },
     "firstZ", "first\nsecond"},
    {"EnterBreaksTheRow", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, "first\nsecond\n",
     "first\nsecond"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LogUndo, testing::ValuesIn(kUndoCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(LogViewTest, UndoRestoresTheSelectionAndANewEditEndsRedo) {
    log->setFocus();
    // Deleting the selected "first" is one step, and its undo brings back the selection as well as
    // the text.
    log->control().select({0, 0}, {0, 5});
    QTest::keyClick(log, Qt::Key_Delete);
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log->control().selectedText(), QString("first"));
    // Typing "F" replaces the restored selection and empties redo, so Ctrl+Y leaves "F\nsecond".
    QTest::keyClicks(log, "F");
    QTest::keyClick(log, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(shown(), QString("F\nsecond")) << "nothing left to redo";
}

TEST_F(LogViewTest, UndoStepsStayRightWhileLinesArriveAndAClearEndsThem) {
    type("!");
    appendLines(3);
    view.flushLogs();
    // Three lines arrived after the "!" was typed, yet undo still takes back just the "!".
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), QString("first\nsecond\nline 0\nline 1\nline 2"));
    QTest::keyClicks(log, "?");
    // Clearing the model and appending "new" ends the undo steps, so Ctrl+Z after it changes
    // nothing.
    m.memo.clear();
    m.memo.append("new");
    view.flushLogs();
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), QString("new"));
}

// ---- input methods

TEST_F(LogViewTest, TakesInputMethodText) {
    EXPECT_TRUE(log->testAttribute(Qt::WA_InputMethodEnabled));
    log->setFocus();
    QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
    const QWidget* box = log;  // as the input method asks
    // Only the caret's row is offered as surrounding text, with the caret 6 characters into it.
    EXPECT_EQ(box->inputMethodQuery(Qt::ImSurroundingText).toString(), QString("second"));
    EXPECT_EQ(box->inputMethodQuery(Qt::ImCursorPosition).toInt(), 6);

    // The composing text is not kept; only the commit string below is inserted after "second".
    QInputMethodEvent composing(QString::fromUtf8("\u304B"), {});
    QApplication::sendEvent(log, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(QString::fromUtf8(" \u6F22\u5B57"));
    QApplication::sendEvent(log, &committed);
    EXPECT_EQ(shown(), QString::fromUtf8("first\nsecond \u6F22\u5B57"));

    QInputMethodEvent replaced;
    replaced.setCommitString("X", -2, 2);  // the two characters before the caret
    QApplication::sendEvent(log, &replaced);
    // The two characters before the caret go and "X" takes their place, leaving "second X".
    EXPECT_EQ(shown(), QString::fromUtf8("first\nsecond X"));
    EXPECT_EQ(m.memo.lines().back(), "second") << "typing never reaches the model";
}

// ---- the primary selection

class FakePrimarySelection : public tkqt::PrimarySelection {
  public:
    // Holds a pointer to a string the test owns, so the test reads what was set and chooses what a
    // paste gets.
    explicit FakePrimarySelection(QString* held) : held_(held) {}
    bool supported() const override { return true; }
    void set(const QString& text) override { *held_ = text; }
    QString text() const override { return *held_; }

  private:
    QString* held_;
};

TEST_F(LogViewTest, ASelectionBecomesThePrimarySelectionAndMiddleClickPastesIt) {
    QString primary;
    log->control().setPrimarySelection(std::make_unique<FakePrimarySelection>(&primary));
    const int lineHeight = log->fontMetrics().height();
    QTest::mousePress(log->viewport(), Qt::LeftButton, {}, QPoint(5, 8));
    // Built by hand so the move carries the left button as held while naming no button of its own.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 8),
                     log->viewport()->mapToGlobal(QPointF(200, 8)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(log->viewport(), &move);
    QTest::mouseRelease(log->viewport(), Qt::LeftButton, {}, QPoint(200, 8));
    // The press at x 5 and the drag to x 200, past the end of "first", select that row's text,
    // which becomes the primary selection.
    EXPECT_EQ(primary, QString("first")) << "a drag";

    log->setFocus();
    QTest::keyClick(log, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+Shift+Left from the text's end selects the word "second", and a keyboard selection is
    // handed on too.
    QTest::keyClick(log, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(primary, QString("second")) << "the keyboard";

    primary = "pasted ";
    // One line's height below y 8 puts the middle click on row 1 at x 5, so the primary text goes
    // in front of "second".
    QTest::mouseClick(log->viewport(), Qt::MiddleButton, {}, QPoint(5, 8 + lineHeight));
    EXPECT_EQ(shown(), QString("first\npasted second"));
}

// ---- find: "alpha beta\nBETA gamma\nbeta", the selection before each search

struct FindCase {
    std::string name;
    QString term;
    LogPosition anchor;
    LogPosition caret;
    bool forward;
    LogPosition from;  // the match selected
    LogPosition to;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class LogFind : public LogViewTest, public testing::WithParamInterface<FindCase> {
  protected:
    // Replaces the fixture's lines with the three rows the find cases are written against.
    void SetUp() override {
        LogViewTest::SetUp();
        m.memo.clear();
        for (const char* line : {"alpha beta", "BETA gamma", "beta"}) {
            m.memo.append(line);
        }
        view.flushLogs();
    }
};

TEST_P(LogFind, SelectsTheNextMatchAndGoesRound) {
    const FindCase& c = GetParam();
    // The selection set first is where the search starts from; the match found becomes anchor to
    // caret.
    log->control().select(c.anchor, c.caret);
    EXPECT_TRUE(log->control().find(c.term, c.forward));
    EXPECT_EQ(log->control().anchor(), c.from);
    EXPECT_EQ(log->control().caret(), c.to);
}

// Forward from {0, 0} finds "beta" at 6 to 10; past it comes "BETA" on row 1, case ignored;
// forward from the last row goes round to "alpha"; backward from row 2 reaches row 1; backward
// from row 0 goes round to row 2; an already selected only "gamma" is found again.
const std::vector<FindCase> kFindCases = {
    {"FromTheStart", "beta", {0, 0}, {0, 0}, true, {0, 6}, {0, 10}},
    {"AfterTheLastMatchIgnoringCase", "beta", {0, 6}, {0, 10}, true, {1, 0}, {1, 4}},
    {"RoundTheEnd", "alpha", {2, 0}, {2, 4}, true, {0, 0}, {0, 5}},
    {"Backwards", "beta", {2, 0}, {2, 4}, false, {1, 0}, {1, 4}},
    {"BackwardsRoundTheStart", "beta", {0, 6}, {0, 10}, false, {2, 0}, {2, 4}},
    {"TheOnlyMatchAgain", "gamma", {1, 5}, {1, 10}, true, {1, 5}, {1, 10}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LogFind, testing::ValuesIn(kFindCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(LogViewTest, TheFindBarFindsWithEnterAndClosesWithEscape) {
    log->setFocus();
    // Ctrl+F shows the bar and moves focus into its edit, so the typing below goes to the search
    // term.
    QTest::keyClick(log, Qt::Key_F, Qt::ControlModifier);
    tkqt::LogFindBar* bar = log->findBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->edit()->hasFocus());
    QTest::keyClicks(bar->edit(), "SEC");
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    // "SEC" finds the "sec" of "second", so matching ignores case and the selection holds the
    // box's own text.
    EXPECT_EQ(log->control().selectedText(), QString("sec"));
    // With "SECx" nothing matches, and a failed search keeps the old selection.
    QTest::keyClicks(bar->edit(), "x");
    QTest::keyClick(bar->edit(), Qt::Key_Return);
    EXPECT_EQ(log->control().selectedText(), QString("sec")) << "not found: the selection stays";
    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(log->hasFocus());
}

// ---- Save Log As

class LogSave : public LogViewTest {
  protected:
    void SetUp() override {
        LogViewTest::SetUp();
        m.memo.clear();
        // The first line holds a NUL, a CR, an LF and two bytes at or above 0x80, then comes an
        // empty line; the s suffix keeps the NUL in the string.
        m.memo.append("nul\0cr\rlf\n\xe9\xff"s);
        m.memo.append("");
        m.memo.append("last");
        view.flushLogs();
    }
    // Through the right-click menu, with `path` as the operator's choice.
    void saveAs(const std::string& path) {
        // chooseSaveFile answers with path, so no dialog is shown; the empty path in
        // CancellingSavesNothing is the cancelled choice.
        log->chooseSaveFile = [path] { return QString::fromStdString(path); };
        std::unique_ptr<QMenu> menu(log->createContextMenu());
        for (QAction* action : menu->actions()) {
            // Accelerator marks are removed before comparing, so "&Save" and "Save" match alike.
            if (action->text().remove(u'&') == QString::fromUtf8("Save Log As\u2026")) {
                ASSERT_TRUE(action->isEnabled());
                action->trigger();
                return;
            }
        }
        // Reached only when no action matched; FAIL returns from this helper.
        FAIL() << "no Save Log As in the menu";
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        // Lists the folder so tests can check that nothing, not even a temporary file, is left
        // behind.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    testsupport::TempDir dir;
};

TEST_F(LogSave, WritesTheBytesAsReceivedWithCrLfAfterEachLine) {
    const std::string path = dir.file("session.log");
    // An older file is already there, and the save must replace it whole.
    testsupport::TempDir::write(path, "an older file");
    saveAs(path);
    // Each line is written byte for byte and followed by CR LF, so the LF inside the first line
    // stays bare and the empty line is a lone CR LF.
    EXPECT_EQ(testsupport::TempDir::read(path), "nul\0cr\rlf\n\xe9\xff\r\n\r\nlast\r\n"s);
    EXPECT_EQ(m.boxes.count(), 0U);
}

TEST_F(LogSave, AFailureShowsTheReasonAndLeavesNoFile) {
    const std::string notAFolder = dir.file("plain-file");
    testsupport::TempDir::write(notAFolder, "x");
    // The chosen path runs through a plain file as if it were a folder, so the save fails.
    saveAs(notAFolder + "/session.log");
    ASSERT_EQ(m.boxes.count(), 1U);
    EXPECT_EQ(m.boxes.countOf(tk::BoxKind::error), 1U);
    // The error box's text carries the system's reason for the failure.
    EXPECT_NE(m.boxes.boxes().back().text.find("Not a directory"), std::string::npos)
        << m.boxes.boxes().back().text;
    struct stat st {};
    EXPECT_NE(::stat((notAFolder + "/session.log").c_str(), &st), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"plain-file"}) << "no temporary left";
}

TEST_F(LogSave, CancellingSavesNothing) {
    // An empty choice is a cancel: no box, and the folder stays empty.
    saveAs("");
    EXPECT_EQ(m.boxes.count(), 0U);
    EXPECT_TRUE(entries().empty());
}

}  // namespace
