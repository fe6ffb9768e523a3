/*
 * Shows each kind of message box through QtMessageBoxes and checks it from a timer of the running
 * QtEventLoop, since show() does not return until the box is closed. On the third tick the box is
 * read from Qt's active modal widget and closed as an operator would. The thousandth tick closes
 * any box still open, so a failure cannot hang the run. A second test gives the boxes a shown
 * window as owner and checks the box's parent and centre.
 */
#include "toolkit/qt/qt_message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <ostream>
#include <string>
#include <vector>

#include "tests/qt/qt_test_support.h"

namespace {

using namespace std::chrono_literals;

// Pairs a box kind with the icon Qt must show for it.
struct BoxCase {
    std::string name;
    tk::BoxKind kind;
    QMessageBox::Icon icon;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class QtMessageBox : public testing::TestWithParam<BoxCase> {};

// The loop keeps ticking while the box is open; the box is inspected and closed from a tick,
// as an operator would close it.
TEST_P(QtMessageBox, IsModalWhileTheLoopKeepsTicking) {
    const BoxCase& c = GetParam();
    tkqt::QtEventLoop loop;
    tkqt::QtMessageBoxes boxes;
    int ticks = 0;
    QMessageBox* seen = nullptr;
    const auto timer = loop.startTimer(5ms, [&] {
        // At five milliseconds a tick, this fallback fires after about five seconds.
        if (++ticks == 1000) {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->close();  // failed: do not hang
            }
        }
        if (ticks != 3) {
            return;
        }
        seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A fatal assertion here only returns from the tick, leaving the fallback to close the
        // box.
        ASSERT_NE(seen, nullptr);
        // The title bytes are read as Latin-1, so 0xe9 becomes é. In the text, "\r" becomes a line
        // break and the markup stays literal.
        EXPECT_EQ(seen->windowTitle(), QString::fromLatin1("Title \xe9"));
        EXPECT_EQ(seen->icon(), c.icon);
        EXPECT_EQ(seen->textFormat(), Qt::PlainText);
        EXPECT_EQ(seen->text(), QString::fromUtf8("first\nsecond <b>x</b> caf\u00e9"));
        EXPECT_EQ(seen->buttons().size(), 1);
        EXPECT_EQ(seen->windowModality(), Qt::ApplicationModal);
        const QRect screen = seen->screen()->availableGeometry();
        // The box is centred on the screen to within two pixels.
        EXPECT_LE((seen->frameGeometry().center() - screen.center()).manhattanLength(), 2);
        QTest::mouseClick(seen->button(QMessageBox::Ok), Qt::LeftButton);
    });
    boxes.show(c.kind, "Title \xe9", "first\rsecond <b>x</b> caf\xe9");
    // show() returned on the tick that clicked OK, so no further ticks ran in between.
    const int ticksWhenClosed = ticks;
    loop.stopTimer(timer);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(ticksWhenClosed, 3) << "the box returns when the operator closed it";
}

const std::vector<BoxCase> kBoxRows = {
    {"Plain", tk::BoxKind::plain, QMessageBox::NoIcon},
    {"Warning", tk::BoxKind::warning, QMessageBox::Warning},
    {"Error", tk::BoxKind::error, QMessageBox::Critical},
    {"ErrorReport", tk::BoxKind::errorReport, QMessageBox::Critical},
};

INSTANTIATE_TEST_SUITE_P(Kinds, QtMessageBox, testing::ValuesIn(kBoxRows),
                         [](const auto& info) { return info.param.name; });

// Once the window shows, a box is its child: centred on it and above it, never behind
// another window.
TEST(QtMessageBoxOwner, ABoxBelongsToTheShownWindowCentredOnIt) {
    tkqt::QtEventLoop loop;
    tkqt::QtMessageBoxes boxes;
    QWidget window;
    window.setGeometry(40, 30, 500, 400);
    // The owner is set before the window shows, and the test waits until the window is exposed
    // before opening a box.
    boxes.setOwner(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* seenParent = nullptr;
    QPoint seenCentre;
    int ticks = 0;
    const auto timer = loop.startTimer(5ms, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (++ticks == 1000 && box != nullptr) {
            box->close();  // failed: do not hang
        }
        if (ticks == 3 && box != nullptr) {
            // Parent and centre are read on the third tick, then the box is closed.
            seenParent = box->parentWidget();
            seenCentre = box->frameGeometry().center();
            box->close();
        }
    });
    boxes.show(tk::BoxKind::warning, "Warning", "text");
    loop.stopTimer(timer);
    EXPECT_EQ(seenParent, &window);
    EXPECT_LE((seenCentre - window.frameGeometry().center()).manhattanLength(), 2);
}

}  // namespace
