// The README's picture of the History window: a capture file shown as the operator sees it
// after "Open Capture…", the cursor on an input's change, saved as PNG. Run by
// scripts/history-screenshot.sh, which makes the capture against the simulator.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "history/history_model.h"
#include "toolkit/qt/history_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: qm47_history_screenshot CAPTURE PNG\n", stderr);
        return 2;
    }
    history::Model live;
    tkqt::HistoryWindow window(live);
    window.resize(1200, 560);
    window.show();
    if (!window.openCapture(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s\n", window.message().text().toLocal8Bit().constData());
        return 1;
    }
    // The cursor on the second input change.
    const history::Model& shown = window.shown();
    int changes = 0;
    for (int i = 0; i < window.events().model()->rowCount(); ++i) {
        const history::Row row = shown.row(static_cast<std::size_t>(i));
        if (row.kind == history::RowKind::report && ++changes == 3) {
            window.events().setCurrentIndex(window.events().model()->index(i, 0));
            break;
        }
    }
    window.timeline().fitAll();
    QApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
