// Where the focus goes: the Tab order across panels, and what happens when the control that has
// the focus is disabled (it passes the focus on as Tab would; the view relies on that).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit_fixture.h"

namespace toolkit_test {
namespace {

// Built in one order, visited in another: Tab follows the places, a panel's controls at the
// panel's place.
struct TabForm : Window {
    // Places are set out of construction order. Panel at 3, with inPanel at 0 inside it, puts
    // InPanel between Button and Memo, giving the chain Edit, Check, Button, InPanel, Memo,
    // BitBtn.
    TabForm() {
        edit.setTabOrder(0);
        button.setTabOrder(2);
        check.setTabOrder(1);
        panel.setTabOrder(3);
        inPanel.setTabOrder(0);
        memo.setTabOrder(4);
        bitBtn.setTabOrder(5);
        // Three characters, so a full selection has length 3, as the selection tests expect.
        edit.setText("old");
    }

    // at throws std::out_of_range for a name not in controls, such as Label, so a misspelt row
    // fails at once.
    tk::TControl& byName(const std::string& name) { return *controls.at(name); }

    tk::TEdit edit{form, nullptr, "Edit"};
    tk::TButton button{form, nullptr, "Button"};
    tk::TCheckBox check{form, nullptr, "Check"};
    tk::TLabel label{form, nullptr, "Label"};
    tk::TPanel panel{form, nullptr, "Panel"};
    tk::TCheckBox inPanel{form, &panel, "InPanel"};
    tk::TMemo memo{form, nullptr, "Memo"};
    tk::TBitBtn bitBtn{form, nullptr, "BitBtn"};
    std::map<std::string, tk::TControl*> controls{
        {"Edit", &edit},       {"Button", &button}, {"Check", &check},  {"Panel", &panel},
        {"InPanel", &inPanel}, {"Memo", &memo},     {"BitBtn", &bitBtn}};
};

struct FocusTest : TabForm, testing::Test {};

TEST_F(FocusTest, TabChainFollowsThePlacesIntoAndOutOfPanels) {
    std::vector<std::string> names;
    for (const tk::TControl* control : form.tabChain()) {
        names.push_back(control->name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Edit", "Check", "Button", "InPanel", "Memo", "BitBtn"}));
}

struct DisableCase {
    const char* name;
    // Controls disabled before the focused one, to check that disabled controls are skipped.
    std::vector<std::string> disabledFirst;
    const char* focused;
    const char* disabled;  // the focused control, or a panel around it
    const char* expected;  // nullptr: no control can take the focus
};

void PrintTo(const DisableCase& row, std::ostream* os) {
    *os << row.name;
}

// Expected values follow the chain. In DisabledOnesAreSkipped, the controls after Button are
// InPanel and Memo, both disabled, so BitBtn takes the focus. In AnotherControlDisabledLeavesIt,
// Memo does not hold the focus, so Check keeps it.
const DisableCase kDisableCases[] = {
    {"EditPassesToTheNext", {}, "Edit", "Edit", "Check"},
    {"CheckBoxPassesToTheNext", {}, "Check", "Check", "Button"},
    {"ButtonPassesIntoThePanel", {}, "Button", "Button", "InPanel"},
    {"DisabledOnesAreSkipped", {"InPanel", "Memo"}, "Button", "Button", "BitBtn"},
    {"MemoPassesToTheNext", {}, "Memo", "Memo", "BitBtn"},
    {"LastWrapsToTheFirst", {}, "BitBtn", "BitBtn", "Edit"},
    {"PanelAroundTheFocusPassesItOut", {}, "InPanel", "Panel", "Memo"},
    {"ControlsInADisabledPanelAreSkipped", {"Panel"}, "Button", "Button", "Memo"},
    {"NothingLeftTakesItNowhere",
     {"Edit", "Check", "InPanel", "Memo", "BitBtn"},
     "Button",
     "Button",
     nullptr},
    {"AnotherControlDisabledLeavesIt", {}, "Check", "Memo", "Check"},
};

class DisablingTheFocusedControl : public TabForm, public testing::TestWithParam<DisableCase> {};

TEST_P(DisablingTheFocusedControl, PassesTheFocusAsTabWould) {
    const DisableCase& row = GetParam();
    byName(row.focused).setFocus();
    // Guards that the starting focus was really taken, or the check below would prove nothing.
    ASSERT_TRUE(byName(row.focused).focused());
    for (const std::string& name : row.disabledFirst) {
        byName(name).setEnabled(false);
    }

    byName(row.disabled).setEnabled(false);

    // Null is expected when every other candidate is disabled, as in NothingLeftTakesItNowhere.
    EXPECT_EQ(form.activeControl(), row.expected != nullptr ? &byName(row.expected) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DisablingTheFocusedControl, testing::ValuesIn(kDisableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FocusTest, EditThatTakesThePassedFocusReplacesItsTextWhenTypedInto) {
    bitBtn.setFocus();
    // BitBtn is last in the chain, so disabling it wraps the focus round to Edit.
    bitBtn.setEnabled(false);
    ASSERT_TRUE(edit.focused());
    EXPECT_EQ(edit.selStart(), 0);
    EXPECT_EQ(edit.selLength(), 3) << "it shows its text all selected";

    // With all three characters selected, typing replaces them rather than adding to them.
    edit.operatorType("xy");
    EXPECT_EQ(edit.text(), "xy");
}

TEST_F(FocusTest, EditThatLosesTheFocusDropsItsSelectionAndSelectsAllAgainOnReturn) {
    edit.setFocus();
    ASSERT_EQ(edit.selLength(), 3);
    ViewSpy view;
    view.attach(edit);

    button.setFocus();
    // Losing the focus moves the caret to the end, position 3, with nothing selected.
    EXPECT_EQ(edit.selStart(), 3);
    EXPECT_EQ(edit.selLength(), 0);

    bitBtn.setFocus();
    bitBtn.setEnabled(false);  // passes the focus on to the box, by program
    ASSERT_TRUE(edit.focused());
    EXPECT_EQ(edit.selLength(), 3);
    // One selection notice comes on losing the focus and one on getting it back.
    EXPECT_EQ(view.count(tk::Aspect::selection), 2) << "the view hears of both";
}

TEST_F(FocusTest, ViewHearsOfTheFocusBeforeTheDisabling) {
    check.setFocus();
    ViewSpy leaving;
    ViewSpy taking;
    leaving.attach(check);
    taking.attach(button);

    check.setEnabled(false);

    // Order matters here: the leaving control reports focus before enabled, so the view hears of
    // the focus moving before the disabling.
    EXPECT_EQ(leaving.aspects, (std::vector<tk::Aspect>{tk::Aspect::focus, tk::Aspect::enabled}));
    EXPECT_EQ(taking.aspects, std::vector<tk::Aspect>{tk::Aspect::focus});
}

TEST_F(FocusTest, DisabledControlOrOneInADisabledPanelTakesNoFocus) {
    edit.setFocus();
    panel.setEnabled(false);
    // inPanel is itself enabled, but its disabled panel keeps the focus on edit.
    inPanel.setFocus();
    EXPECT_TRUE(edit.focused());
    panel.setEnabled(true);
    inPanel.setFocus();
    EXPECT_TRUE(inPanel.focused());
}

}  // namespace
}  // namespace toolkit_test
