// The real window as the operator gets it: at its designed size every control where it was
// designed, the log taking what the window gains, never smaller than designed, and fully on
// the screen it opens on.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <ostream>
#include <string>

#include "tests/qtwindow/window_fixture.h"

// Places read as places in a failure.
inline void PrintTo(const QPoint& point, std::ostream* os) {
    *os << "(" << point.x() << ", " << point.y() << ")";
}

namespace {

class WindowView : public qtwindow::RealWindow {
  protected:
    void SetUp() override {
        build();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        // The designed size is the outer one: the client area is what the frame leaves.
        const QSize outer(form->width(), form->height());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window()->frameGeometry().size() == outer; }, 5000));
        designed = window()->size();
    }

    QWidget* window() const { return view->window(); }
    QWidget* widget(const tk::TControl& control) const { return view->widgetOf(control); }

    bool resizedTo(QSize size) {
        window()->resize(size);
        return QTest::qWaitFor([&] { return window()->size() == size; }, 5000);
    }

    // The place a control was designed at; a label may be wider, sized to its text.
    void expectDesignedPlace(const tk::TControl& control) const {
        SCOPED_TRACE(control.name());
        const QRect shown = widget(control)->geometry();
        if (&control == &form->StatusBar) {
            expectDocked(shown);
            return;
        }
        EXPECT_EQ(shown.topLeft(), QPoint(control.left(), control.top()));
        EXPECT_EQ(shown.height(), control.height());
        if (control.kind() == tk::ControlKind::label) {
            EXPECT_GE(shown.width(), control.width());
        } else {
            EXPECT_EQ(shown.width(), control.width());
        }
    }

    // The status line lies under the designed layout, across the whole client width.
    void expectDocked(const QRect& shown) const {
        const QSize client = window()->size();
        EXPECT_EQ(shown, QRect(0, client.height() - form->StatusBar.height(), client.width(),
                               form->StatusBar.height()));
    }

    QSize designed;  // of the client area
};

TEST_F(WindowView, OpensFullyOnItsScreenAtItsDesignedSize) {
    const QRect available = window()->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window()->frameGeometry()))
        << "window " << window()->frameGeometry().x() << "," << window()->frameGeometry().y()
        << " on a screen of " << available.width() << " x " << available.height();
    if (available.contains(QRect(form->left(), form->top(), form->width(), form->height()))) {
        EXPECT_EQ(window()->frameGeometry().topLeft(), QPoint(form->left(), form->top()))
            << "where it was designed, where that is on screen";
    }
    for (const tk::TControl* control : form->controls()) {
        expectDesignedPlace(*control);
    }
}

struct GrowthCase {
    std::string name;
    QSize growth;
};

void PrintTo(const GrowthCase& row, std::ostream* os) {
    *os << row.name;
}

class WindowGrowth : public WindowView, public testing::WithParamInterface<GrowthCase> {};

// The log takes every pixel; what lies below it or to its right keeps its distance to the
// bottom or right edge; what lies above and to the left does not move.
TEST_P(WindowGrowth, TheLogTakesWhatTheWindowGains) {
    const QSize growth = GetParam().growth;
    ASSERT_TRUE(resizedTo(designed + growth));

    const QRect log = widget(form->Memo)->geometry();
    EXPECT_EQ(log, QRect(form->Memo.left(), form->Memo.top(), form->Memo.width() + growth.width(),
                         form->Memo.height() + growth.height()));
    for (const tk::TControl* control : form->controls()) {
        SCOPED_TRACE(control->name());
        if (control == &form->Memo) {
            continue;
        }
        const QRect shown = widget(*control)->geometry();
        if (control == &form->StatusBar) {
            expectDocked(shown);
            EXPECT_FALSE(shown.intersects(log)) << "clear of the log";
            continue;
        }
        const QWidget* parent = widget(*control)->parentWidget();
        EXPECT_TRUE(parent->rect().contains(shown)) << "inside its window or panel";
        const int logRight = form->Memo.left() + form->Memo.width();
        const int logBottom = form->Memo.top() + form->Memo.height();
        QPoint designed(control->left(), control->top());
        if (control->parent() == nullptr &&
            (control->left() >= logRight || control->left() + control->width() == logRight)) {
            designed.rx() += growth.width();  // right of the log, or under its right end
        }
        if (control->parent() == nullptr && control->top() >= logBottom) {
            designed.ry() += growth.height();  // below the log
        }
        EXPECT_EQ(shown.topLeft(), designed);
        EXPECT_FALSE(shown.intersects(log)) << "clear of the log";
    }

    // Back to the designed size: everything where it was.
    ASSERT_TRUE(resizedTo(designed));
    for (const tk::TControl* control : form->controls()) {
        expectDesignedPlace(*control);
    }
}

const GrowthCase kGrowthCases[] = {
    {"Wider", QSize(300, 0)},
    {"Taller", QSize(0, 200)},
    {"Both", QSize(1, 333)},
};

INSTANTIATE_TEST_SUITE_P(Sizes, WindowGrowth, testing::ValuesIn(kGrowthCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(WindowView, NeverSmallerThanDesigned) {
    window()->resize(320, 200);
    QTest::qWait(0);
    EXPECT_EQ(window()->minimumSize(), designed);
    EXPECT_EQ(window()->size(), designed) << "no control clipped";
}

TEST_F(WindowView, AMaximisedWindowShowsATallLog) {
    window()->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window()->isMaximized(); }, 5000));
    const QSize gained = window()->size() - designed;
    EXPECT_EQ(widget(form->Memo)->size(), QSize(form->Memo.width(), form->Memo.height()) + gained);
    EXPECT_TRUE(window()->screen()->availableGeometry().contains(window()->frameGeometry()));
}

}  // namespace
