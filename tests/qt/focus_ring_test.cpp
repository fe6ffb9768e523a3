// The focus ring: around whichever control has the focus, 2 px wide, in the palette's
// highlight colour, and only there.
#include "toolkit/qt/focus_ring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <vector>

#include "tests/qt/test_form.h"

namespace {

using qttest::FormViewTest;

class FocusRingTest : public FormViewTest {
  protected:
    // The colours of the band `distance` px outside `control`, at the middle of each side.
    std::vector<QColor> around(const tk::TControl& control, int distance) const {
        QWidget* widget = view.widgetOf(control);
        const QRect box(widget->mapTo(view.window(), QPoint(0, 0)), widget->size());
        const QImage shot = view.window()->grab().toImage();
        const QPoint middle = box.center();
        return {shot.pixelColor(box.left() - distance, middle.y()),
                shot.pixelColor(box.right() + distance, middle.y()),
                shot.pixelColor(middle.x(), box.top() - distance),
                shot.pixelColor(middle.x(), box.bottom() + distance)};
    }

    QColor highlight() const {
        return view.window()->palette().color(QPalette::Active, QPalette::Highlight);
    }
};

TEST_F(FocusRingTest, SurroundsTheFocusedControlOfEveryKind) {
    const std::vector<tk::TControl*> focusable = m.form.tabChain();
    ASSERT_FALSE(focusable.empty());
    const tk::TControl* previous = nullptr;
    for (tk::TControl* control : focusable) {
        SCOPED_TRACE(control->name());
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), view.widgetOf(*control));
        for (int distance = 1; distance <= tkqt::kFocusRingWidth; ++distance) {
            for (const QColor& colour : around(*control, distance)) {
                EXPECT_EQ(colour, highlight()) << distance << " px outside";
            }
        }
        if (previous != nullptr) {
            for (const QColor& colour : around(*previous, 1)) {
                EXPECT_NE(colour, highlight()) << "the ring left " << previous->name();
            }
        }
        previous = control;
    }
}

TEST_F(FocusRingTest, TakesNoClickFromTheControlsUnderIt) {
    m.check.setFocus();
    // The small check box in the panel sits next to the ring of the one with the focus.
    m.inPanel.setFocus();
    QTest::mouseClick(view.widgetOf(m.inPanel), Qt::LeftButton);
    EXPECT_TRUE(m.inPanel.checked());
}

}  // namespace
