// How the view draws what the window knows of its inputs: a stale indicator keeps the model's
// colour at its centre under a cue that a live one lacks, and says its age in words; the status
// line lies along the bottom edge and shows its panels as plain text, a warning in its colour.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <optional>

#include "tests/qt/test_form.h"
#include "toolkit/qt/form_view.h"
#include "toolkit/qt/status_bar_widget.h"

namespace {

struct Models : qttest::TestModels {
    // The tests below use panels 0 and 1 of this status bar.
    tk::TStatusBar status{form, nullptr, "Status", 2};
    Models() {
        led.setAccessibleName("Input 0");
        led.setHint("Input 0");
        // The third state claims nothing, since its on value is nullopt, and the age test below
        // shows such a state is never described as stale.
        led.setIndicatorStates({{tk::clLime, "on", true},
                                {tk::clGreen, "off", false},
                                {tk::clGray, "unknown", std::nullopt}});
        // These bounds are only a starting place: the view docks the bar along the window's
        // bottom, as the status-line test checks at two window sizes.
        status.setBounds(0, 280, 420, 20);
    }
};

class StatusAndStaleView : public testing::Test {
  protected:
    // Grabs and accessibility queries below need the view shown and its window active, so the test
    // stops here if activation never comes.
    void SetUp() override {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.window()));
    }
    // Each call renders the widget afresh, so images taken before and after setStale show the same
    // widget in its two states.
    QImage led() const { return view.widgetOf(m.led)->grab().toImage(); }

    // Members are built in declaration order, so the view is made from a form that already exists,
    // and it is destroyed before that form.
    Models m;
    tkqt::QtFormView view{m.form};
};

TEST_F(StatusAndStaleView, StaleCueLeavesTheCentreColourAndChangesTheRing) {
    for (const tk::TColor colour : {tk::clLime, tk::clGreen}) {
        // Failures inside the loop name the colour being checked.
        SCOPED_TRACE(colour);
        m.led.setBrushColor(colour);
        // A nullopt age means the indicator is live, so this grab has no cue.
        m.led.setStale(std::nullopt);
        const QImage live = led();
        m.led.setStale(4);
        const QImage stale = led();
        // The centre is the image's middle pixel; a 20 x 20 grab gives (10, 10).
        const QPoint centre(live.width() / 2, live.height() / 2);
        const QColor model = QColor::fromRgb(colour);
        EXPECT_EQ(live.pixelColor(centre), model);
        EXPECT_EQ(stale.pixelColor(centre), model) << "the centre shows the model's colour";
        // Between the centre and the outline, and on the outline itself, the cue shows.
        int changed = 0;
        // Counts the pixels along the centre row that differ between the live and stale images;
        // the centre itself must match, so the differences lie elsewhere on the row.
        for (int x = 0; x < live.width(); ++x) {
            changed += live.pixelColor(x, centre.y()) != stale.pixelColor(x, centre.y()) ? 1 : 0;
        }
        EXPECT_GE(changed, 4);
    }
}

TEST_F(StatusAndStaleView, StaleIndicatorSaysItsAge) {
    QWidget* widget = view.widgetOf(m.led);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(reader, nullptr);
    m.led.setStale(4);
    // The description adds the age in words to the state's text, while the value stays the bare
    // state text.
    EXPECT_EQ(reader->text(QAccessible::Description), QString("on, stale 4 s"));
    EXPECT_EQ(reader->text(QAccessible::Value), QString("on"));
    // The tooltip puts the hint "Input 0: " before the same description.
    EXPECT_EQ(widget->toolTip(), QString("Input 0: on, stale 4 s"));
    // A new age must replace the old one in the tooltip, not leave the earlier text in place.
    m.led.setStale(5);
    EXPECT_EQ(widget->toolTip(), QString("Input 0: on, stale 5 s"));
    m.led.setStale(std::nullopt);
    EXPECT_EQ(reader->text(QAccessible::Description), QString("on"));
    // Grey maps to the "unknown" state, so the age set next must not appear.
    m.led.setBrushColor(tk::clGray);
    m.led.setStale(4);
    EXPECT_EQ(reader->text(QAccessible::Description), QString("unknown"))
        << "grey claims nothing, so nothing of it is old";
}

TEST_F(StatusAndStaleView, StatusLineAlongTheBottomInPlainTextWithItsWarning) {
    auto* bar = static_cast<tkqt::StatusBarWidget*>(view.widgetOf(m.status));
    ASSERT_NE(bar, nullptr);
    QWidget* window = view.window();
    for (const QSize size : {QSize(420, 300), QSize(700, 420)}) {
        window->resize(size);
        // Lets the layout act on the resize before the bar's geometry is read; at 700 x 420 the
        // bar must be QRect(0, 400, 700, 20).
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->geometry(), QRect(0, window->height() - 20, window->width(), 20));
    }
    // The markup must stay literal, because the panel shows plain text.
    m.status.setPanel(0, "Connected to <b>1.2.3.4</b>:80");
    // The third argument marks a warning: the panel gets its own Window colour and fills its
    // background with it.
    m.status.setPanel(1, "Inputs stale: last report 4.2 s ago", true);
    EXPECT_EQ(bar->panel(0)->text(), QString("Connected to <b>1.2.3.4</b>:80"));
    EXPECT_EQ(bar->panel(0)->textFormat(), Qt::PlainText);
    EXPECT_NE(bar->panel(1)->palette().color(QPalette::Window),
              bar->panel(0)->palette().color(QPalette::Window));
    EXPECT_TRUE(bar->panel(1)->autoFillBackground());
    // Setting the text without the flag clears the warning's filled background.
    m.status.setPanel(1, "Last report 0.1 s ago");
    EXPECT_FALSE(bar->panel(1)->autoFillBackground());
}

// Whichever panels have words share the two rows: one alone takes the first.
TEST_F(StatusAndStaleView, ThePanelsWithWordsShareTheRows) {
    // rowOf settles pending layout first, then calls a panel row 0 when its centre lies in the
    // bar's upper half; in a bar 40 high, a centre at y 10 is row 0 and one at y 30 is row 1.
    auto* bar = static_cast<tkqt::StatusBarWidget*>(view.widgetOf(m.status));
    const auto rowOf = [bar](std::size_t panel) {
        QCoreApplication::processEvents();
        return bar->panel(panel)->geometry().center().y() < bar->height() / 2 ? 0 : 1;
    };
    m.status.setPanel(0, "Connected to 127.0.0.1:4000");
    m.status.setPanel(1, "Last report 0.1 s ago");
    EXPECT_EQ(rowOf(0), 0);
    EXPECT_EQ(rowOf(1), 1);
    // An empty text hides the panel, and the one left moves up to the first row.
    m.status.setPanel(0, "");
    EXPECT_TRUE(bar->panel(0)->isHidden());
    EXPECT_EQ(rowOf(1), 0);
}

// A screen reader walks the status line's words, not the empty panels between them.
TEST_F(StatusAndStaleView, AnEmptyPanelIsNotInTheReadersTree) {
    // The status line's accessible children are read by name to see which panels a screen reader
    // reaches.
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(view.widgetOf(m.status));
    ASSERT_NE(line, nullptr);
    const auto names = [line] {
        QStringList shown;
        for (int i = 0; i < line->childCount(); ++i) {
            shown << line->child(i)->text(QAccessible::Name);
        }
        return shown;
    };
    m.status.setPanel(0, "");
    m.status.setPanel(1, "Last report 0.1 s ago");
    // With panel 0 empty, only panel 1 is a child.
    EXPECT_EQ(names(), QStringList{"Last report 0.1 s ago"});
    m.status.setPanel(0, "Connected to 127.0.0.1:4000");
    // Once both have words, both are listed in panel order.
    EXPECT_EQ(names(), (QStringList{"Connected to 127.0.0.1:4000", "Last report 0.1 s ago"}));
}

}  // namespace
