// What a screen reader finds in the view: every control's name, role and states from its model,
// the indicators' state in words, and what they tell a reader when it changes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/qt/test_form.h"
#include "toolkit/qt/circle_widget.h"
#include "toolkit/qt/form_view.h"

namespace {

// The test form with the words a window gives its controls where it lays them out.
struct NamedModels : qttest::TestModels {
    // Names, descriptions and hints are set on the models before the view is built. The led's
    // states map colours to words and check states: lime is on and checked, green is off, and grey
    // is unknown with no check state, which the reader hears as mixed. The poll light's states
    // have no check state at all.
    NamedModels() {
        edit.setAccessibleName("Controller IPv4 address");
        panel.setAccessibleName("Group");
        edit.setAccessibleDescription("Four numbers from 0 to 255");
        inPanel.setAccessibleName("Output 0");
        inPanel.setHint("Output 0");
        memo.setAccessibleName("Log and received text");
        clear.setAccessibleName("Clear log");
        clear.setHint("Clear log");
        led.setAccessibleName("Input 0");
        led.setHint("Input 0");
        led.setIndicatorStates({{tk::clLime, "on", true},
                                {tk::clGreen, "off", false},
                                {tk::clGray, "unknown", std::nullopt}});
        poll.setBounds(60, 8, 12, 12);
        poll.setBrushColor(tk::clBlue);
        poll.setAccessibleName("Poll indicator");
        poll.setAccessibleDescription("Changes colour at every read request");
        poll.setIndicatorStates(
            {{tk::clBlue, "blue", std::nullopt}, {tk::clRed, "red", std::nullopt}});
    }
    // Built before the constructor body runs, from the form and panel the base already made.
    tk::TShape poll{form, &panel, "Poll"};
};

class AccessibilityTest : public testing::Test {
  protected:
    // The window must be active before focus can be set and read as focused.
    void SetUp() override {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    }

    // Gives null when the view made no widget for the control.
    QAccessibleInterface* accessibleOf(const tk::TControl& control) const {
        QWidget* widget = view.widgetOf(control);
        return widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    }

    // Declared before view, so the models exist when view is built from m.form.
    NamedModels m;
    tkqt::QtFormView view{m.form};
};

// control picks the member from the test's own models, since the table is static and the models
// are made anew for each test.
struct ControlCase {
    const char* name;
    tk::TControl& (*control)(NamedModels&);
    const char* accessibleName;
    std::optional<QAccessible::Role> role;  // none: the log's own interface decides
    // Focusable rows also get focus and must then report focused.
    bool focusable;
};

void PrintTo(const ControlCase& row, std::ostream* os) {
    *os << row.name;
}

// Every kind of control: a name from the model's words, or from its caption when it has none.
const ControlCase kControlCases[] = {
    {"EditBox", [](NamedModels& m) -> tk::TControl& { return m.edit; }, "Controller IPv4 address",
     QAccessible::EditableText, true},
    {"CheckBoxWithCaption", [](NamedModels& m) -> tk::TControl& { return m.check; }, "Check",
     QAccessible::CheckBox, true},
    {"CheckBoxWithoutRoomForItsCaption", [](NamedModels& m) -> tk::TControl& { return m.inPanel; },
     "Output 0", QAccessible::CheckBox, true},
    {"ButtonWithAccessKey", [](NamedModels& m) -> tk::TControl& { return m.button; }, "Go",
     QAccessible::Button, true},
    {"PictureButton", [](NamedModels& m) -> tk::TControl& { return m.clear; }, "Clear log",
     QAccessible::Button, true},
    {"Panel", [](NamedModels& m) -> tk::TControl& { return m.panel; }, "Group",
     QAccessible::Grouping, false},
    {"Label", [](NamedModels& m) -> tk::TControl& { return m.label; }, "Click me",
     QAccessible::StaticText, false},
    {"Indicator", [](NamedModels& m) -> tk::TControl& { return m.led; }, "Input 0",
     QAccessible::CheckBox, false},
    {"Log", [](NamedModels& m) -> tk::TControl& { return m.memo; }, "Log and received text",
     std::nullopt, true},
};

class ControlAccessible : public AccessibilityTest,
                          public testing::WithParamInterface<ControlCase> {};

TEST_P(ControlAccessible, HasItsNameRoleAndStates) {
    const ControlCase& row = GetParam();
    tk::TControl& control = row.control(m);
    QAccessibleInterface* accessible = accessibleOf(control);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), row.accessibleName);
    if (row.role) {
        EXPECT_EQ(accessible->role(), *row.role);
    }
    EXPECT_EQ(accessible->state().focusable, row.focusable);
    EXPECT_FALSE(accessible->state().disabled);

    // Disabling the model must reach the accessible state both ways, after the view was built.
    control.setEnabled(false);
    EXPECT_TRUE(accessible->state().disabled);
    control.setEnabled(true);
    EXPECT_FALSE(accessible->state().disabled);

    if (row.focusable) {
        control.setFocus();
        EXPECT_TRUE(accessible->state().focused);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ControlAccessible, testing::ValuesIn(kControlCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccessibilityTest, WindowIsAWindowNamedByItsCaption) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view.window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    // The caption holds é, given here as its Latin-1 byte.
    EXPECT_EQ(window->text(QAccessible::Name), QString::fromLatin1("Test \xe9"));
}

TEST_F(AccessibilityTest, CheckBoxStateFollowsTheModel) {
    QAccessibleInterface* accessible = accessibleOf(m.inPanel);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->state().checked);
    // Checking the model after the view was built must reach the reader.
    m.inPanel.setChecked(true);
    EXPECT_TRUE(accessible->state().checked);
}

TEST_F(AccessibilityTest, DescriptionAndTooltipComeFromTheModel) {
    QAccessibleInterface* edit = accessibleOf(m.edit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(QAccessible::Description), QString("Four numbers from 0 to 255"));
    EXPECT_EQ(view.widgetOf(m.clear)->toolTip(), QString("Clear log"));

    // Words changed after the view was built reach it too; a hint is never markup.
    m.clear.setHint("<b>Clear</b> log");
    // The tags come out as entities, so the tooltip shows them as text.
    EXPECT_EQ(view.widgetOf(m.clear)->toolTip(), QString("&lt;b&gt;Clear&lt;/b&gt; log"));
}

// word is the expected Value text; checked and mixed are the expected check states, and toolTip is
// the widget's expected tooltip.
struct IndicatorCase {
    const char* name;
    tk::TColor fill;
    const char* word;  // "": a colour without a state
    bool checked;
    bool mixed;
    const char* toolTip;
};

void PrintTo(const IndicatorCase& row, std::ostream* os) {
    *os << row.name;
}

// A colour in the led's states gives its word and check state; red is not among them, so it gives
// no word and the tooltip is the name alone.
const IndicatorCase kIndicatorCases[] = {
    {"Grey", tk::clGray, "unknown", false, true, "Input 0: unknown"},
    {"Lime", tk::clLime, "on", true, false, "Input 0: on"},
    {"Green", tk::clGreen, "off", false, false, "Input 0: off"},
    {"ColourWithoutAState", tk::clRed, "", false, false, "Input 0"},
};

class IndicatorAccessible : public AccessibilityTest,
                            public testing::WithParamInterface<IndicatorCase> {};

TEST_P(IndicatorAccessible, SaysItsStateInWordsAndStates) {
    const IndicatorCase& row = GetParam();
    m.led.setBrushColor(row.fill);
    // Runs the view's frame pass, which the last test shows is when changes reach a reader, before
    // the states are read.
    view.flushLogs();
    QAccessibleInterface* accessible = accessibleOf(m.led);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value).toStdString(), row.word);
    // Description is checked only for a colour that has a word.
    if (*row.word != '\0') {
        EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), row.word);
    }
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox) << "whatever its colour";
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().focusable);
    EXPECT_EQ(accessible->state().checked, row.checked);
    EXPECT_EQ(accessible->state().checkStateMixed, row.mixed);
    EXPECT_TRUE(accessible->state().readOnly);
    // The tooltip is "name: word", or the name alone when the colour has no word.
    EXPECT_EQ(view.widgetOf(m.led)->toolTip().toStdString(), row.toolTip);
}

INSTANTIATE_TEST_SUITE_P(Fills, IndicatorAccessible, testing::ValuesIn(kIndicatorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A flood of reports changes an indicator with every chunk; a reader hears one event per
// frame, and only for a state that differs from the one it last heard.
TEST_F(AccessibilityTest, IndicatorsTellAReaderOnceAFrameWhatChanged) {
    std::vector<QAccessible::Event> led;
    std::vector<QAccessible::Event> poll;
    // Flushes first, so changes made while the test set up are not recorded.
    view.flushLogs();
    // The cast holds only because the view shows both indicators as CircleWidget.
    static_cast<tkqt::CircleWidget*>(view.widgetOf(m.led))
        ->recordAccessibilityEvents([&](QAccessibleEvent& event) { led.push_back(event.type()); });
    static_cast<tkqt::CircleWidget*>(view.widgetOf(m.poll))
        ->recordAccessibilityEvents([&](QAccessibleEvent& event) { poll.push_back(event.type()); });
    // Returns the events recorded so far and leaves the list empty for the next check.
    const auto take = [](std::vector<QAccessible::Event>& events) {
        return std::exchange(events, {});
    };

    // Ten changes alternating green and grey; the last one (chunk 9) is grey.
    for (int chunk = 0; chunk < 10; ++chunk) {
        m.led.setBrushColor(chunk % 2 == 0 ? tk::clGreen : tk::clGray);
    }
    EXPECT_TRUE(take(led).empty()) << "nothing before the frame";
    view.flushLogs();
    EXPECT_EQ(take(led), std::vector{QAccessible::StateChanged}) << "lime to grey, once";

    m.led.setBrushColor(tk::clLime);
    m.led.setBrushColor(tk::clGray);
    view.flushLogs();
    // Lime then grey ends at the grey already heard, so the flush sends nothing.
    EXPECT_TRUE(take(led).empty()) << "there and back within a frame says nothing";

    // The poll light is no check box: its colour's word is its value, next to its description.
    QAccessibleInterface* light = QAccessible::queryAccessibleInterface(view.widgetOf(m.poll));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->role(), QAccessible::Graphic);
    EXPECT_FALSE(light->state().checkable);
    EXPECT_EQ(light->text(QAccessible::Value), QString("blue"));
    EXPECT_EQ(light->text(QAccessible::Description),
              QString("Changes colour at every read request"));
    m.poll.setBrushColor(tk::clRed);
    view.flushLogs();
    // The light's change is a value change, not a state change, since it has no check state.
    EXPECT_EQ(take(poll), std::vector{QAccessible::ValueChanged});
    EXPECT_EQ(light->text(QAccessible::Value), QString("red"));
}

}  // namespace
