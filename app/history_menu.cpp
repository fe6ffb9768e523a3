#include "app/history_menu.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QShortcut>

#include "app/qm47_form.h"
#include "toolkit/qt/form_view.h"
#include "toolkit/qt/history_window.h"
#include "toolkit/qt/log_widget.h"
#include "toolkit/qt/window_geometry.h"

namespace {

const QKeySequence kShowHistory(Qt::CTRL | Qt::Key_H);

// Claims Ctrl+H for the send text box before the window's shortcut can take it: the box passes
// its keys on as they are.
class KeepKeyInBox : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride &&
            QKeySequence(static_cast<QKeyEvent*>(event)->keyCombination()) == kShowHistory) {
            event->accept();
        }
        return false;
    }
};

// Without a window manager it would open at the screen's corner, over the main window.
void placeBeside(QWidget& window, const QWidget& main) {
    // Half its height at least: a sliver of a timeline is of no use.
    const QSize minimum = window.minimumSizeHint().expandedTo(QSize(0, window.height() / 2));
    const QRect place = tkqt::placeBeside(main.frameGeometry(), window.size(), minimum,
                                          main.screen()->availableGeometry());
    window.resize(place.size());
    window.move(place.topLeft());
}

}  // namespace

tkqt::HistoryWindow& showHistory(TQM47f1& form, tkqt::QtFormView& view) {
    QWidget* main = view.window();
    // By name: without a meta-object of its own, a search by type would match any widget.
    auto* window = dynamic_cast<tkqt::HistoryWindow*>(
        main->findChild<QWidget*>(QStringLiteral("History"), Qt::FindDirectChildrenOnly));
    if (window == nullptr) {
        // A child of the main window: it closes with it, and stays a window of its own.
        window = new tkqt::HistoryWindow(form.History.model(), main);
        placeBeside(*window, *main);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

void addHistoryToMainWindow(TQM47f1& form, tkqt::QtFormView& view) {
    auto* shortcut = new QShortcut(kShowHistory, view.window());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, view.window(),
                     [&form, &view] { showHistory(form, view); });
    if (QWidget* box = view.widgetOf(form.SendTxt)) {
        box->installEventFilter(new KeepKeyInBox(box));
    }
    if (auto* log = dynamic_cast<tkqt::LogWidget*>(view.widgetOf(form.Memo))) {
        // After whatever the menu offers already.
        log->addMenuItems([&form, &view](QMenu& menu) {
            QAction* item = menu.addAction(QStringLiteral("Show &History\u2026"),
                                           [&form, &view] { showHistory(form, view); });
            item->setShortcut(kShowHistory);
        });
    }
}
