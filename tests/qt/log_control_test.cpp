// The log's control without a widget: what each input does to the text and the caret, and what
// it tells its view, counted exactly (a move the view is not told of leaves the caret out of
// sight and unannounced; one told twice announces it twice).
#include "toolkit/qt/log_control.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tkqt::LogPosition;

constexpr qreal kWidth = 10;  // every character; a line is 20 high (CharWidths for tests)

// Records what the control asks and tells; points map to positions at the fixed width.
class RecordingView : public tkqt::LogControl::View {
  public:
    explicit RecordingView(tkqt::LogViewport& viewport) : viewport_(viewport) {}
    // One letter a call: c caret moved, e edited, E edited and the selection moved, f find bar
    // opened, x asked to close, n and p found again, m menu.
    std::string calls;

    void caretMoved() override { calls += 'c'; }
    void edited(const tkqt::LogEdit& /*done*/, bool selectionMoved) override {
        calls += selectionMoved ? 'E' : 'e';
    }
    LogPosition positionAt(QPointF point) override {
        const auto lines =
            static_cast<int>(std::floor(point.y() / viewport_.widths().lineHeight()));
        const tkqt::LogPlace place = viewport_.step(viewport_.top(), lines);
        return {place.row, viewport_.columnAt(place, point.x())};
    }
    int viewHeight() override { return 100; }
    QRect caretRect() override { return {1, 2, 1, 20}; }
    QFont textFont() override { return {}; }
    void openFindBar() override { calls += 'f'; }
    bool closeFindBar() override {
        calls += 'x';
        return findBarOpen;
    }
    void findAgain(bool forward) override { calls += forward ? 'n' : 'p'; }
    void showMenuAtCaret() override { calls += 'm'; }

    bool findBarOpen = false;

  private:
    tkqt::LogViewport& viewport_;
};

class LogControlTest : public testing::Test {
  public:
    LogControlTest() {
        for (const char* line : {"first line", "second"}) {
            memo.append(line);
        }
        document.takeNewLines();
        viewport.setWidths(std::make_unique<tkqt::CharWidths>(kWidth));
        viewport.setSize(200, 100);
        viewport.textChanged();
        control.select(document.text().end(), document.text().end());
        view.calls.clear();
    }
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return control.keyPress(&event);
    }
    void mouse(QEvent::Type type, Qt::MouseButton button, QPointF at,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, at, at, button, button, modifiers);
        if (type == QEvent::MouseButtonPress) {
            control.mousePress(&event);
        } else if (type == QEvent::MouseMove) {
            control.mouseMove(&event);
        } else if (type == QEvent::MouseButtonDblClick) {
            control.mouseDoubleClick(&event);
        } else {
            control.mouseRelease(&event);
        }
    }
    QString text() const { return document.text().toPlainText(); }

    tk::MemoLines memo;
    tkqt::LogDocument document{memo};
    tkqt::LogViewport viewport{document.text()};
    RecordingView view{viewport};
    tkqt::LogControl control{document, viewport, view};
};

// ---- each input from a caret at the end of "first line\nsecond": the text, the selection and
// what the view heard

struct InputCase {
    std::string name;
    std::function<void(LogControlTest&)> input;
    QString text;
    QString selected;
    LogPosition caret;
    std::string calls;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

class LogControlInput : public LogControlTest, public testing::WithParamInterface<InputCase> {};

TEST_P(LogControlInput, EditsMovesAndTellsTheView) {
    const InputCase& c = GetParam();
    c.input(*this);
    EXPECT_EQ(text(), c.text);
    EXPECT_EQ(control.selectedText(), c.selected);
    EXPECT_EQ(control.caret(), c.caret);
    EXPECT_EQ(view.calls, c.calls);
}

const QString kText = QStringLiteral("first line\nsecond");

const std::vector<InputCase> kInputCases = {
    {"TypingEditsOnce",
     [](LogControlTest& t) { t.key(Qt::Key_X, {}, "x"); },
     kText + "x",
     "",
     {1, 7},
     "E"},
    {"ShiftUpSelectsAndMovesOnce",
     [](LogControlTest& t) { t.key(Qt::Key_Up, Qt::ShiftModifier); },
     kText,
     "line\nsecond",
     {0, 6},
     "c"},
    {"TypingOverASelectionMovesItToo",
     [](LogControlTest& t) {
         t.key(Qt::Key_Up, Qt::ShiftModifier);
         t.key(Qt::Key_Z, {}, "Z");
     },
     "first Z",
     "",
     {0, 7},
     "cE"},
    {"UndoOfATypedRunIsOneStep",
     [](LogControlTest& t) {
         t.key(Qt::Key_A, {}, "a");
         t.key(Qt::Key_B, {}, "b");
         t.key(Qt::Key_Z, Qt::ControlModifier);
     },
     kText,
     "",
     {1, 6},
     "EEE"},
    {"UndoWithNothingToUndoTellsNothing",
     [](LogControlTest& t) { t.key(Qt::Key_Z, Qt::ControlModifier); },
     kText,
     "",
     {1, 6},
     ""},
    {"CtrlYRedoes",
     [](LogControlTest& t) {
         t.key(Qt::Key_Backspace);
         t.key(Qt::Key_Z, Qt::ControlModifier);
         t.key(Qt::Key_Y, Qt::ControlModifier);
     },
     "first line\nsecon",
     "",
     {1, 5},
     "EEE"},
    {"BackspaceAtTheStartOfTheTextEditsNothing",
     [](LogControlTest& t) {
         t.key(Qt::Key_Home, Qt::ControlModifier);
         t.key(Qt::Key_Backspace);
     },
     kText,
     "",
     {0, 0},
     "c"},
    {"SelectAll",
     [](LogControlTest& t) { t.key(Qt::Key_A, Qt::ControlModifier); },
     kText,
     kText,
     {1, 6},
     "c"},
    {"CtrlFOpensTheFindBar",
     [](LogControlTest& t) { t.key(Qt::Key_F, Qt::ControlModifier); },
     kText,
     "",
     {1, 6},
     "f"},
    {"F3AndShiftF3FindAgain",
     [](LogControlTest& t) {
         t.key(Qt::Key_F3);
         t.key(Qt::Key_F3, Qt::ShiftModifier);
     },
     kText,
     "",
     {1, 6},
     "np"},
    {"TheMenuKeyOpensTheMenuAtTheCaret",
     [](LogControlTest& t) { t.key(Qt::Key_Menu); },
     kText,
     "",
     {1, 6},
     "m"},
    {"ADragSelectsAndFollowsPastTheBottom",
     [](LogControlTest& t) {
         t.mouse(QEvent::MouseButtonPress, Qt::LeftButton, {20, 5});
         t.mouse(QEvent::MouseMove, Qt::LeftButton, {40, 5});
         t.mouse(QEvent::MouseMove, Qt::LeftButton, {40, 150});
         t.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {40, 150});
     },
     kText,
     "rst line\nseco",
     {1, 4},
     "ccc"},
    {"ShiftClickExtendsTheSelection",
     [](LogControlTest& t) {
         t.mouse(QEvent::MouseButtonPress, Qt::LeftButton, {60, 5}, Qt::ShiftModifier);
     },
     kText,
     "line\nsecond",
     {0, 6},
     "c"},
    {"ADoubleClickSelectsTheWord",
     [](LogControlTest& t) {
         t.mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {75, 5});
     },
     kText,
     "line",
     {0, 10},
     "c"},
    {"ARightClickIsTheViews",
     [](LogControlTest& t) {
         t.mouse(QEvent::MouseButtonPress, Qt::RightButton, {20, 5});
     },
     kText,
     "",
     {1, 6},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, LogControlInput, testing::ValuesIn(kInputCases),
                         [](const auto& info) { return info.param.name; });

// Keys the control has no use for go back to the view (so a dialog's Escape or Tab still works).
TEST_F(LogControlTest, LeavesKeysItHasNoUseForToTheView) {
    EXPECT_FALSE(key(Qt::Key_Escape)) << "with the find bar closed";
    view.findBarOpen = true;
    EXPECT_TRUE(key(Qt::Key_Escape)) << "with the find bar open";
    EXPECT_FALSE(key(Qt::Key_Tab, {}, "\t"));
    EXPECT_FALSE(key(Qt::Key_Q, Qt::ControlModifier, "\x11"));
    EXPECT_FALSE(key(Qt::Key_Shift, Qt::ShiftModifier));
    EXPECT_EQ(text(), kText);
}

// An input method's replacement is clamped to the caret's row, and it may only replace: text
// past the row's end is never reached.
TEST_F(LogControlTest, AnInputMethodReplacesWithinTheCaretsRow) {
    QInputMethodEvent replaced({}, {});
    replaced.setCommitString(QStringLiteral("SECOND!"), -6, 40);
    control.inputMethod(&replaced);
    EXPECT_EQ(text(), QStringLiteral("first line\nSECOND!"));
    EXPECT_EQ(control.caret(), (LogPosition{1, 7}));

    control.select({0, 2}, {1, 3});
    EXPECT_EQ(control.inputMethodQuery(Qt::ImSurroundingText).toString(), "SECOND!")
        << "the caret's row only";
    EXPECT_EQ(control.inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    EXPECT_EQ(control.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 3)
        << "an anchor on another row is not offered";
    EXPECT_EQ(control.inputMethodQuery(Qt::ImCurrentSelection).toString(), "");
    EXPECT_FALSE(control.inputMethodQuery(Qt::ImMaximumTextLength).isValid())
        << "the view answers what the control does not";
}

}  // namespace
