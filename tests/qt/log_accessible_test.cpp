// What a screen reader gets from the log box: its text as shown (control bytes, Latin-1), the
// caret and the selection, edits, and an event for every frame of appended lines.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QStringList>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tests/qt/log_view_fixture.h"

namespace {

using qttest::LogViewTest;
using tkqt::LogPosition;
using namespace std::string_literals;

// Fills the log with two appended entries holding control bytes, a Latin-1 byte and a NUL. It
// flushes them so the widget shows them, then fetches the accessible text interface that every
// test uses.
class LogAccessibleTest : public LogViewTest {
  protected:
    void SetUp() override {
        LogViewTest::SetUp();
        m.memo.clear();
        // "café " with é as the byte 0xE9, then 0x01, 0x7F and 0x85; the std::string literal keeps
        // every byte.
        m.memo.append("caf\xe9 \x01\x7f\x85"s);
        // The s suffix keeps the trailing \0, which a C string would drop. The \r\n inside splits
        // the entry into the shown rows "two" and "three words".
        m.memo.append("two\r\nthree words\0"s);
        // Appends are shown once per frame; flushLogs shows them now so the tests read the full
        // text.
        view.flushLogs();
        log->setAccessibleName("Log and received text");
        iface = QAccessible::queryAccessibleInterface(log);
        ASSERT_NE(iface, nullptr);
        text = iface->textInterface();
        ASSERT_NE(text, nullptr);
    }

    QAccessibleInterface* iface = nullptr;
    QAccessibleTextInterface* text = nullptr;
};

TEST_F(LogAccessibleTest, IsEditableMultiLineTextNamedByTheWidget) {
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
    EXPECT_EQ(iface->text(QAccessible::Name), QString("Log and received text"));
    EXPECT_TRUE(iface->state().editable);
    EXPECT_TRUE(iface->state().multiLine);
    EXPECT_TRUE(iface->state().focusable);
    EXPECT_NE(iface->editableTextInterface(), nullptr);
}

TEST_F(LogAccessibleTest, TextIsTheLogAsShown) {
    // 0x01, 0x7F and NUL are shown as U+2401, U+2421 and U+2400, 0x85 stays U+0085, and the \r\n
    // becomes one newline.
    const QString shown = QString::fromUtf8("caf\u00e9 \u2401\u2421\u0085\ntwo\nthree words\u2400");
    EXPECT_EQ(log->toPlainText(), shown);
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    // Offsets count shown characters: "caf" and é take 0 to 3, so [4,8) is the space and the three
    // control characters.
    EXPECT_EQ(text->text(4, 8), QString::fromUtf8(" \u2401\u2421\u0085"));
    EXPECT_EQ(text->text(8, 12), QString("\ntwo"));
}

struct AtOffset {
    const char* name;
    int offset;
    QAccessible::TextBoundaryType boundary;
    QString at;
    int start;
    int end;
};

TEST_F(LogAccessibleTest, TextAtBeforeAndAfterAnOffset) {
    // "café ␁␡\x85\ntwo\nthree words␀": rows start at 0, 9 and 13.
    const AtOffset rows[] = {
        {"a character", 1, QAccessible::CharBoundary, "a", 1, 2},
        {"a control byte", 5, QAccessible::CharBoundary, QString(QChar(0x2401)), 5, 6},
        {"a line with its break", 10, QAccessible::LineBoundary, "two\n", 9, 13},
        {"the last line", 20, QAccessible::LineBoundary, QString::fromUtf8("three words\u2400"), 13,
         25},
        {"a word", 15, QAccessible::WordBoundary, "three", 13, 18},
        {"everything", 3, QAccessible::NoBoundary, log->toPlainText(), 0, 25},
    };
    for (const AtOffset& row : rows) {
        SCOPED_TRACE(row.name);
        int start = -1;
        int end = -1;
        // Each boundary yields the unit containing the offset, with its [start,end). A line
        // includes its newline, so "two\n" spans 9 to 13, and the last line ends at 25, the total
        // length.
        EXPECT_EQ(text->textAtOffset(row.offset, row.boundary, &start, &end), row.at);
        EXPECT_EQ(start, row.start);
        EXPECT_EQ(end, row.end);
    }
    int start = -1;
    int end = -1;
    // The line before offset 10, which is inside "two", is the first row with its newline; the
    // line after it is the last row, at 13.
    EXPECT_EQ(text->textBeforeOffset(10, QAccessible::LineBoundary, &start, &end),
              QString::fromUtf8("caf\u00e9 \u2401\u2421\u0085\n"));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(text->textAfterOffset(10, QAccessible::LineBoundary, &start, &end),
              QString::fromUtf8("three words\u2400"));
    EXPECT_EQ(start, 13);
    // Nothing comes before the first line, so the result is empty.
    EXPECT_EQ(text->textBeforeOffset(2, QAccessible::LineBoundary, &start, &end), QString());
}

TEST_F(LogAccessibleTest, CaretAndSelectionBothWays) {
    // select takes (row, column) pairs: {1,1} is offset 9+1=10 and {2,5} is 13+5=18, and the caret
    // sits at the selection's end.
    log->control().select({1, 1}, {2, 5});
    EXPECT_EQ(text->cursorPosition(), 18);
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 18);

    // The other direction: selecting [0,4) through the interface selects "café" in the control.
    text->setSelection(0, 0, 4);
    EXPECT_EQ(log->control().selectedText(), QString::fromUtf8("caf\u00e9"));
    // Offset 12 is row 1, column 12-9=3, and placing the caret clears the selection.
    text->setCursorPosition(12);
    EXPECT_EQ(log->control().caret(), (LogPosition{1, 3}));
    EXPECT_EQ(text->selectionCount(), 0);
}

TEST_F(LogAccessibleTest, CharacterRectsAndOffsetsAtPointsAgree) {
    const QRect second = text->characterRect(1);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_GT(second.left(), text->characterRect(0).left());
    // A character rectangle's centre maps back to the same offset, and offset 10 (row 1) lies
    // lower than row 0.
    EXPECT_EQ(text->offsetAtPoint(second.center()), 1);
    EXPECT_GT(text->characterRect(10).top(), second.top()) << "the next line is lower";
}

TEST_F(LogAccessibleTest, EditsThroughTheEditableTextAreTheOperatorsAndUndo) {
    QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
    // Replaces "two" at [9,12) with "2", then inserts ">" at 0, both as edits on the widget.
    editable->replaceText(9, 12, "2");
    editable->insertText(0, ">");
    EXPECT_TRUE(log->toPlainText().startsWith(QString::fromUtf8(">caf\u00e9")));
    EXPECT_TRUE(log->toPlainText().contains("\n2\n"));
    // The two undos take back both edits, last first.
    log->control().undo();
    log->control().undo();
    EXPECT_TRUE(log->toPlainText().contains("\ntwo\n"));
    EXPECT_EQ(m.memo.lines().size(), 2U) << "the model never sees the operator's edits";
}

TEST_F(LogAccessibleTest, AppendedLinesAreAnnouncedOncePerFrame) {
    struct Inserted {
        int position;
        QString text;
    };
    std::vector<Inserted> inserted;
    std::vector<Inserted> removed;
    // Records the text events the widget raises, keeping each change's position and text.
    log->recordAccessibilityEvents([&](QAccessibleEvent& event) {
        if (event.type() == QAccessible::TextInserted) {
            const auto& insert = static_cast<QAccessibleTextInsertEvent&>(event);
            inserted.push_back({insert.changePosition(), insert.textInserted()});
        } else if (event.type() == QAccessible::TextRemoved) {
            const auto& remove = static_cast<QAccessibleTextRemoveEvent&>(event);
            removed.push_back({remove.changePosition(), remove.textRemoved()});
        }
    });
    const int before = text->characterCount();
    m.memo.append("\x07one");
    // The BEL byte shows as U+2407 and the lone \r breaks the row, so both appends form one
    // insertion that starts with a newline at the old end.
    m.memo.append("two\rthree");
    view.flushLogs();
    // Two appends flushed in one frame raise one insertion, not two.
    ASSERT_EQ(inserted.size(), 1U);
    EXPECT_EQ(inserted[0].position, before);
    EXPECT_EQ(inserted[0].text, QString::fromUtf8("\n\u2407one\ntwo\nthree"));
    EXPECT_EQ(text->text(before, text->characterCount()), inserted[0].text);

    // A clear removes as many characters as there were, though the model's lines are gone.
    const int count = text->characterCount();
    m.memo.clear();
    ASSERT_EQ(removed.size(), 1U);
    EXPECT_EQ(removed[0].position, 0);
    // The removal's length is the shown character count taken before the clear.
    EXPECT_EQ(removed[0].text.size(), count);
    m.memo.append("first");
    view.flushLogs();
    ASSERT_EQ(inserted.size(), 2U);
    EXPECT_EQ(inserted[1].position, 0) << "after a clear the text starts again";
    EXPECT_EQ(inserted[1].text, QString("first"));
}

// A 765-character hex row wraps into many lines: a reader's line is one of them, its paragraph
// the row, so Down reads one wrapped line rather than the whole row.
TEST_F(LogAccessibleTest, ALineIsAWrappedLineAndAParagraphTheRow) {
    // Cleared first, so "before" is row 0 and the hex row is row 1, starting at offset 7.
    m.memo.clear();
    std::string hex;
    // 255 groups of "4F " make 765 characters, enough to wrap at the widget's width.
    for (int i = 0; i < 255; ++i) {
        hex += "4F ";
    }
    m.memo.append("before");
    m.memo.append(hex);
    view.flushLogs();
    tkqt::LogViewport& layout = log->layout();
    const tkqt::LogWrapped& row = layout.wrapped(1);
    ASSERT_GT(row.lineCount(), 3) << "the row wraps";
    const int rowStart = 7;  // after "before\n"
    for (const int line : {0, 1, row.lineCount() - 1}) {
        SCOPED_TRACE(line);
        // One character into each sampled wrapped line (first, second, last), so the offset lies
        // inside that line and not on the boundary it shares with the line before.
        const int inside = rowStart + row.lineStart(line) + 1;
        int start = -1;
        int end = -1;
        const QString read = text->textAtOffset(inside, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(start, rowStart + row.lineStart(line));
        EXPECT_EQ(end, rowStart + row.lineEnd(line));
        EXPECT_EQ(read, row.lineText(line).toString());
        // The paragraph is the whole row: 765 characters from rowStart.
        text->textAtOffset(inside, QAccessible::ParagraphBoundary, &start, &end);
        EXPECT_EQ(start, rowStart);
        EXPECT_EQ(end, rowStart + 765);
    }
    int start = -1;
    int end = -1;
    text->textAfterOffset(rowStart + 1, QAccessible::LineBoundary, &start, &end);
    EXPECT_EQ(start, rowStart + row.lineStart(1)) << "the next line is the next wrapped line";

    // A reader's Down from the row's start: the caret lands where line 0 ends and line 1
    // starts, and the line read there is line 1 alone.
    log->setFocus();
    // Caret at row 1, column 0, with an empty selection.
    log->control().select({1, 0}, {1, 0});
    QTest::keyClick(log, Qt::Key_Down);
    ASSERT_EQ(text->cursorPosition(), rowStart + row.lineStart(1));
    EXPECT_EQ(text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end),
              row.lineText(1).toString());
    // rowStart+4 is the F of the second group, so the word is that "4F" alone, without the spaces.
    EXPECT_EQ(text->textAtOffset(rowStart + 4, QAccessible::WordBoundary, &start, &end),
              QString("4F"))
        << "a word by the box's one rule";
}

// Everything in the tree has a name; the find bar is there only while it is open.
TEST_F(LogAccessibleTest, EveryObjectNamedAndTheHiddenFindBarOutOfTheTree) {
    // Walks the accessible tree below the log depth first; it fails for any child with an empty
    // name and collects every name.
    const auto names = [this] {
        QStringList found;
        // Held in a std::function so the lambda can call itself.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface* child = node->child(i);
                EXPECT_FALSE(child->text(QAccessible::Name).isEmpty())
                    << "role " << child->role() << " of "
                    << node->text(QAccessible::Name).toStdString();
                found.push_back(child->text(QAccessible::Name));
                walk(child);
            }
        };
        walk(iface);
        return found;
    };
    const QStringList closed = names();
    EXPECT_TRUE(closed.contains("Log vertical scroll bar"));
    // While closed, the find bar is absent from the tree, not merely hidden; opening it adds the
    // bar and its close button.
    EXPECT_FALSE(closed.contains("Find in the log"));
    log->openFindBar();
    const QStringList open = names();
    EXPECT_TRUE(open.contains("Find in the log"));
    EXPECT_TRUE(open.contains("Close find bar"));
}

}  // namespace
