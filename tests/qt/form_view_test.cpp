/*
 * Builds the test form's models into Qt widgets and checks that the two sides stay in step. Each
 * test drives one side, either the model (captions, checked state, enabled state, focus, text) or
 * the widget (synthetic mouse, key and clipboard input). It then checks that the other side agrees
 * and that the model's click counters, change count and key log moved by exactly the expected
 * amount. Widgets are looked up by the control's name. Text crosses the boundary as Latin-1 bytes,
 * so input beyond Latin-1 is expected to be refused. Parameterised tables cover edit-box input,
 * disabling the focused control, and both kinds of close request.
 */
#include "toolkit/qt/form_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/qt/test_form.h"

namespace {

using qttest::FormViewTest;

// Key presses that carry any text, as a keyboard layout or an input method would send them.
void typeText(QWidget* widget, const QString& text) {
    // Each character is sent with key code 0 and the character as the event text, so the widget
    // has only the text to act on, as with a character that has no key of its own.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Covers every control of the form: object name, position within its parent widget, height, width,
// and which widget is its parent. The title's \xe9 is a single Latin-1 byte, so it is read with
// fromLatin1.
TEST_F(FormViewTest, BuildsOneWidgetPerControlAtItsDesignedPlace) {
    EXPECT_EQ(view.window()->windowTitle(), QString::fromLatin1("Test \xe9"));
    // The frame geometry may still change after the window is shown, so it is polled for up to
    // 5000 ms rather than read once.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return view.window()->frameGeometry().size() == QSize(420, 300); }, 5000))
        << "the designed size is the outer one, frame included";
    for (const tk::TControl* control : m.form.controls()) {
        SCOPED_TRACE(control->name());
        QWidget* widget = find<QWidget>(control->name().c_str());
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget, view.widgetOf(*control));
        EXPECT_EQ(widget->pos(), QPoint(control->left(), control->top()));
        EXPECT_EQ(widget->height(), control->height());
        // Labels are the only kind allowed to be wider than designed; every other kind must match
        // the designed width exactly.
        if (control->kind() == tk::ControlKind::label) {
            EXPECT_GE(widget->width(), control->width()) << "a label grows to its text only";
        } else {
            EXPECT_EQ(widget->width(), control->width());
        }
        // A control with no model parent must sit directly in the window; any other must sit in
        // its parent control's widget, as the check box in the panel does.
        const QWidget* expectedParent =
            control->parent() != nullptr ? view.widgetOf(*control->parent()) : view.window();
        EXPECT_EQ(widget->parentWidget(), expectedParent);
    }
}

TEST_F(FormViewTest, LabelShowsItsCaptionAsPlainTextInItsOwnFont) {
    auto* title = find<QLabel>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString("Big <b>title</b>"));
    // PlainText keeps the <b> in the caption as literal characters instead of rendering it as bold
    // markup.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->font().pixelSize(), 16);
    EXPECT_TRUE(title->font().bold());
    EXPECT_TRUE(title->font().underline());
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // A label without a font of its own comes out at 11 px, unlike Title's 16.
    EXPECT_EQ(find<QLabel>("Label")->font().pixelSize(), 11);

    // A caption changed in the model must reach the widget with no flush or other call in between.
    m.label.setCaption("Changed");
    EXPECT_EQ(find<QLabel>("Label")->text(), QString("Changed"));
}

TEST_F(FormViewTest, CircleShowsItsFillAsTheModelSetsIt) {
    QWidget* led = find<QWidget>("Led");
    ASSERT_NE(led, nullptr);
    // The sample is taken at the centre, so the circle's edge and the area outside it play no
    // part.
    const QPoint centre(led->width() / 2, led->height() / 2);
    // The initial fill reads (0,255,0) and clGreen reads (0,128,0), so the model's change shows as
    // a different pixel.
    EXPECT_EQ(led->grab().toImage().pixelColor(centre), QColor(0, 255, 0));
    m.led.setBrushColor(tk::clGreen);
    EXPECT_EQ(led->grab().toImage().pixelColor(centre), QColor(0, 128, 0));
}

TEST_F(FormViewTest, PictureIsDrawnUnscaledAtTheTopLeft) {
    auto* picture = find<QLabel>("Picture");
    ASSERT_NE(picture, nullptr);
    const QImage shown = picture->grab().toImage();
    // The colour must cover x 0 to 2 and y 0 to 1 and stop at x 3 and y 2: a 3 by 2 image drawn at
    // (0,0) with no stretching.
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(shown.pixelColor(2, 1), QColor(0x12, 0x34, 0x56));
    EXPECT_NE(shown.pixelColor(3, 0), QColor(0x12, 0x34, 0x56));
    EXPECT_NE(shown.pixelColor(0, 2), QColor(0x12, 0x34, 0x56));
}

TEST_F(FormViewTest, CheckBoxRaisesItsClickOncePerChangeAndFollowsTheModel) {
    auto* box = find<QCheckBox>("Check");
    ASSERT_NE(box, nullptr);

    // The mouse changes the widget first; the model must follow, and OnClick must run once.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(m.checkClicks, 1);
    EXPECT_TRUE(m.check.checked());
    EXPECT_TRUE(box->isChecked());

    // Set by program: the model raises it once; the widget follows without raising again.
    m.check.setChecked(false);
    EXPECT_EQ(m.checkClicks, 2);
    EXPECT_FALSE(box->isChecked());

    // Space on the focused box is the keyboard path, and it takes the count from 2 to 3.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(m.checkClicks, 3);
    EXPECT_TRUE(m.check.checked());
    EXPECT_TRUE(box->isChecked());

    // A handler that puts the box back: the widget shows what the model holds.
    m.check.OnClick = [this](tk::TObject*) {
        ++m.checkClicks;
        // The click takes the box from checked to unchecked, and the handler sets it back to
        // checked, so both sides must end checked.
        m.check.setChecked(true);
    };
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(m.check.checked());
    EXPECT_TRUE(box->isChecked());
}

TEST_F(FormViewTest, DisabledWidgetTakesNoClick) {
    // Binds each widget name to its model and to that model's click counter by reference, so one
    // loop covers three kinds of control.
    struct Row {
        const char* name;
        tk::TControl& model;
        int& clicks;
    };
    for (const Row& row :
         {Row{"Check", m.check, m.checkClicks}, Row{"Button", m.button, m.buttonClicks},
          Row{"Label", m.label, m.labelClicks}}) {
        SCOPED_TRACE(row.name);
        QWidget* widget = find<QWidget>(row.name);
        ASSERT_NE(widget, nullptr);
        // Disabling through the model must disable the widget, and a click on the disabled widget
        // must raise nothing.
        row.model.setEnabled(false);
        EXPECT_FALSE(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton);
        EXPECT_EQ(row.clicks, 0);

        row.model.setEnabled(true);
        EXPECT_TRUE(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton);
        // Each row has its own counter, so the one enabled click must show as exactly 1.
        EXPECT_EQ(row.clicks, 1);
    }
    EXPECT_TRUE(m.check.checked()) << "toggled once, by the enabled click only";
}

TEST_F(FormViewTest, SpaceAndEnterClickTheFocusedButton) {
    auto* button = find<QPushButton>("Button");
    ASSERT_NE(button, nullptr);
    // Focus is set through the model so the keys reach the button as the operator's would.
    m.button.setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_Return);
    // Keypad Enter arrives as Key_Enter with KeypadModifier, apart from Return; Space, Return and
    // keypad Enter each count, giving 3.
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(m.buttonClicks, 3);
}

TEST_F(FormViewTest, AccessKeyClicksTheButton) {
    // The & marks G as the button's access key, so Alt+G is sent to the window, not to the button.
    EXPECT_EQ(find<QPushButton>("Button")->text(), QString("&Go"));
    QTest::keyClick(view.window(), Qt::Key_G, Qt::AltModifier);
    // The button shows itself pressed for a moment before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m.buttonClicks == 1; }));
}

// One row of the edit table: the model's starting text, the widget actions, the model text
// expected afterwards, and the number of change events those actions raise.
struct EditCase {
    std::string name;
    std::string initial;
    std::function<void(QLineEdit*)> act;
    std::string expected;
    int changes;
};

// Makes gtest print a row by its name instead of dumping the bytes of a struct that holds a
// std::function.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class EditInput : public FormViewTest, public testing::WithParamInterface<EditCase> {};

// Every edit reaches the model through its operator calls, with one change per step, and the
// widget shows exactly the bytes the model holds.
TEST_P(EditInput, ReachesTheModelAsTheOperatorsEdit) {
    const EditCase& c = GetParam();
    auto* edit = find<QLineEdit>("Edit");
    ASSERT_NE(edit, nullptr);
    // The starting text is set through the model, as the program would set it.
    m.edit.setText(c.initial);
    // Focus comes from another control first, so the edit box's focus-in selects all, and rows
    // that type then replace the whole text.
    m.button.setFocus();
    m.edit.setFocus();  // from another control: selects all
    ASSERT_TRUE(edit->hasFocus());
    // Reset after setText and the focus moves, so only the changes made by the row's actions are
    // counted.
    m.changes = 0;

    c.act(edit);

    EXPECT_EQ(m.edit.text(), c.expected);
    EXPECT_EQ(m.changes, c.changes);
    // The widget must show the model's bytes read as Latin-1, so the byte 0xE9 shows as é.
    EXPECT_EQ(edit->text(), QString::fromLatin1(c.expected.c_str()));
}

void paste(QLineEdit* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    edit->paste();
}

// The counts are one change per typed character, one per deleting key, one for each paste or cut,
// and zero when the input is refused.
const std::vector<EditCase> kEditRows = {
    {"TypingRaisesChangePerCharacter", "", [](QLineEdit* e) { QTest::keyClicks(e, "abc"); }, "abc",
     3},
    {"TypingReplacesTheSelectionTheFocusMade", "old",
     [](QLineEdit* e) { QTest::keyClicks(e, "x"); }, "x", 1},
    {"BackspaceDeletesBeforeTheCaret", "abc",
     [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_End);
         QTest::keyClick(e, Qt::Key_Backspace);
     },
     "ab", 1},
    {"TypingInTheMiddle", "ac",
     [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_Home);
         QTest::keyClick(e, Qt::Key_Right);
         QTest::keyClicks(e, "b");
     },
     "abc", 1},
    {"Latin1CharacterIsOneByte", "", [](QLineEdit* e) { typeText(e, QString::fromUtf8("\u00e9")); },
     "\xe9", 1},
    {"CharacterBeyondLatin1TypedIsRefused", "ab",
     [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_End);
         // A character beyond Latin-1 has no byte in the model, so the text stays "ab" and no
         // change is raised.
         typeText(e, QString::fromUtf8("\u20ac"));
     },
     "ab", 0},
    {"PasteIsOneChange", "ab",
     [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_End);
         // Pasting "c" and é together is a single change; the model receives the bytes c and 0xE9.
         paste(e, QString::fromUtf8("c\u00e9"));
     },
     "abc\xe9", 1},
    {"PasteBeyondLatin1IsRefusedWhole", "ab",
     [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_End);
         // One character beyond Latin-1 refuses the whole paste, so even the "c" does not arrive.
         paste(e, QString::fromUtf8("c\u20ac"));
     },
     "ab", 0},
    {"DeleteKeyIsAnEdit", "abc",
     [](QLineEdit* e) {
         QTest::keyClick(e, Qt::Key_Home);
         // Delete at the start removes the character after the caret, "a", as one change.
         QTest::keyClick(e, Qt::Key_Delete);
     },
     "bc", 1},
    {"CutIsAnEdit", "abc", [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_X, Qt::ControlModifier); },
     "", 1},
};

// Each row becomes a test named by EditCase::name, so the names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, EditInput, testing::ValuesIn(kEditRows),
                         [](const auto& info) { return info.param.name; });

TEST_F(FormViewTest, KeyPressHandlerSeesEveryTypedKeyAndEnterCanBeConsumed) {
    auto* edit = find<QLineEdit>("Edit");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_M, Qt::ControlModifier);
    // Backspace is logged as \b; Return, keypad Enter and Ctrl+M all arrive as \r.
    EXPECT_EQ(m.keys, "ab\b\r\r\r");
    // Three changes come from the two letters and the backspace; none of the three \r keys changes
    // the text.
    EXPECT_EQ(m.edit.text(), "a");
    EXPECT_EQ(m.changes, 3);
}

TEST_F(FormViewTest, FocusFollowsTheModelAndTheOperator) {
    auto* edit = find<QLineEdit>("Edit");
    auto* button = find<QPushButton>("Button");
    ASSERT_TRUE(edit != nullptr && button != nullptr);
    // Gives the box some text, so the check at the end can see select-all on re-entering it.
    m.edit.setText("abc");

    m.button.setFocus();
    EXPECT_TRUE(button->hasFocus());

    // The operator clicks into the edit box: the model's focus moves with it.
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(m.form.activeControl(), &m.edit);

    // Tab visits the controls in their designed order, into and out of the panel.
    for (const tk::TControl* next : std::vector<const tk::TControl*>{
             &m.button, &m.check, &m.inPanel, &m.memo, &m.clear, &m.edit}) {
        SCOPED_TRACE(next->name());
        // Each Tab goes to whichever widget holds the focus now, as a real key press would; the
        // order enters the panel at inPanel, leaves it, and wraps from clear back to edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(m.form.activeControl(), next);
        EXPECT_EQ(QApplication::focusWidget(), view.widgetOf(*next))
            << QApplication::focusWidget()->objectName().toStdString();
    }
    EXPECT_EQ(edit->selectedText(), QString("abc")) << "an edit box selects all on focus";
}

// The model passes the focus on when the focused control is disabled; the view must show it
// where the model has it, or typing goes into a box the operator is not looking at.
struct DisableFocusedCase {
    std::string name;
    // These are accessors, not references, because the rows exist before any fixture; each one
    // picks its control from the running test's models.
    tk::TControl& (*focused)(qttest::TestModels&);
    tk::TControl& (*next)(qttest::TestModels&);
};

void PrintTo(const DisableFocusedCase& c, std::ostream* os) {
    *os << c.name;
}

// Each row pairs a control with the one the model should pass the focus to, in tab order; the last
// row wraps round to the edit box.
const std::vector<DisableFocusedCase> kDisableFocusedRows = {
    {"EditBox", [](qttest::TestModels& m) -> tk::TControl& { return m.edit; },
     [](qttest::TestModels& m) -> tk::TControl& { return m.button; }},
    {"Button", [](qttest::TestModels& m) -> tk::TControl& { return m.button; },
     [](qttest::TestModels& m) -> tk::TControl& { return m.check; }},
    {"CheckBox", [](qttest::TestModels& m) -> tk::TControl& { return m.check; },
     [](qttest::TestModels& m) -> tk::TControl& { return m.inPanel; }},
    {"CheckBoxInAPanel", [](qttest::TestModels& m) -> tk::TControl& { return m.inPanel; },
     [](qttest::TestModels& m) -> tk::TControl& { return m.memo; }},
    {"Log", [](qttest::TestModels& m) -> tk::TControl& { return m.memo; },
     [](qttest::TestModels& m) -> tk::TControl& { return m.clear; }},
    {"PictureButtonWrapsToTheEditBox",
     [](qttest::TestModels& m) -> tk::TControl& { return m.clear; },
     [](qttest::TestModels& m) -> tk::TControl& { return m.edit; }},
};

class DisablingTheFocusedControl : public FormViewTest,
                                   public testing::WithParamInterface<DisableFocusedCase> {};

TEST_P(DisablingTheFocusedControl, LeavesModelAndViewAgreeingOnWhereTypingGoes) {
    tk::TControl& focused = GetParam().focused(m);
    tk::TControl& next = GetParam().next(m);
    m.edit.setText("abc");
    focused.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view.widgetOf(focused));

    // Disabling must move the focus on both sides at once, before any further input.
    focused.setEnabled(false);

    ASSERT_EQ(m.form.activeControl(), &next);
    ASSERT_EQ(QApplication::focusWidget(), view.widgetOf(next));
    QTest::keyClicks(QApplication::focusWidget(), "xy");
    // Typing reaches the edit box only when the focus lands there; its focus-in selected all, so
    // "xy" replaces "abc". Anywhere else the text stays "abc".
    const std::string expected = &next == &m.edit ? "xy" : "abc";
    EXPECT_EQ(m.edit.text(), expected) << "a box showing its text all selected replaces it";
    EXPECT_EQ(find<QLineEdit>("Edit")->text().toStdString(), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisablingTheFocusedControl, testing::ValuesIn(kDisableFocusedRows),
                         [](const auto& info) { return info.param.name; });

TEST_F(FormViewTest, ButtonThatDisablesItselfLeavesTheFocusWhereTypingGoes) {
    m.edit.setText("127.0.0.1");
    // The box had the focus once and lost it to a handler (as the address box does to Connect):
    // the line edit dropped its selection then.
    m.edit.setFocus();
    // Moving the focus to Clear takes it from the edit box, which drops the box's selection.
    m.clear.setFocus();
    m.clear.OnClick = [this](tk::TObject*) { m.clear.setEnabled(false); };
    // Return clicks Clear, and its handler disables it, so the model passes the focus on, wrapping
    // to the edit box.
    QTest::keyClick(find<QPushButton>("Clear"), Qt::Key_Return);

    auto* edit = find<QLineEdit>("Edit");
    ASSERT_TRUE(edit->hasFocus());
    // The whole text must be selected again, or "XY" would be inserted into the old text instead
    // of replacing it.
    EXPECT_EQ(edit->selectedText(), QString("127.0.0.1"));
    QTest::keyClicks(edit, "XY");
    EXPECT_EQ(m.edit.text(), "XY");
    EXPECT_EQ(edit->text(), QString("XY"));
}

struct CloseCase {
    std::string name;
    tk::TCloseAction action;
    bool closes;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowCloseControl : public FormViewTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(WindowCloseControl, AsksTheFormAndGoesOnlyWhenItClosed) {
    int closes = 0;
    // Counts OnClose calls; the row's action decides whether the form goes.
    m.form.OnClose = [&](tk::TObject*, tk::TCloseAction& action) {
        ++closes;
        action = GetParam().action;
    };
    // close() takes the same close-event path as the window's close control.
    view.window()->close();
    EXPECT_EQ(closes, 1);
    // caHide must end the loop and hide the window; caNone must leave both as they were.
    EXPECT_EQ(m.loop.quitting(), GetParam().closes);
    EXPECT_EQ(view.window()->isVisible(), !GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowCloseControl,
                         testing::Values(CloseCase{"Closes", tk::caHide, true},
                                         CloseCase{"Refused", tk::caNone, false}),
                         [](const auto& info) { return info.param.name; });

// Qt's own quit request (a desktop session ending) closes the window as its close control
// does: the form decides, and a refusal keeps the program running.
class QtQuitRequest : public FormViewTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(QtQuitRequest, AsksTheFormAndEndsTheRunOnlyWhenItClosed) {
    int closes = 0;
    m.form.OnClose = [&](tk::TObject*, tk::TCloseAction& action) {
        ++closes;
        action = GetParam().action;
    };
    // Set only if the fallback timer fires, meaning the quit request did not end the run.
    bool stillRunning = false;
    // Posted so the quit request arrives while run() is running the loop.
    m.loop.post([] { QCoreApplication::quit(); });
    // The 300 ms timer bounds the wait: if the form refused, the loop is still running then and
    // the timer ends it.
    const auto later = m.loop.startTimer(std::chrono::milliseconds(300), [&] {
        stillRunning = true;
        m.loop.quit();
    });
    m.loop.run();
    // Stopped after the run so the timer cannot fire later with references to this test's locals.
    m.loop.stopTimer(later);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(stillRunning, !GetParam().closes);
    EXPECT_EQ(view.window()->isVisible(), !GetParam().closes);
}

INSTANTIATE_TEST_SUITE_P(Rows, QtQuitRequest,
                         testing::Values(CloseCase{"Closes", tk::caHide, true},
                                         CloseCase{"Refused", tk::caNone, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
