/*
 * Builds the program's form and its Qt view offscreen, writing the settings file first, and can
 * put a baseline text box in place of the log view. The baseline box is fed either per line or per
 * frame of its own frame clock. A paint-counting event filter on the window and its children lets
 * callers wait for the first paint. The destructor detaches the memo's view hook before freeing
 * the clock, view and form, because the hook reaches the box and clock.
 */
#include "bench/support/shown_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextCursor>
#include <memory>

#include "tests/support/temp_dir.h"
#include "toolkit/qt/display_text.h"

namespace bench {

OffscreenApp::OffscreenApp() {
    // Figures are taken offscreen, the same on every machine whatever its display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps argc and argv for its whole life, so the string must have static storage.
    static char name[] = "qm47_bench";
    argv_[0] = name;
    app_ = std::make_unique<QApplication>(argc_, argv_);
}

OffscreenApp::~OffscreenApp() = default;

const char* logKindName(LogKind kind) {
    switch (kind) {
        case LogKind::program:
            return "program";
        case LogKind::baseline:
            return "baseline";
        case LogKind::frameBaseline:
            return "frame baseline";
    }
    // Reached only for a value outside the enum's three names.
    return "";
}

void useBaselineLog(tk::TMemo& memo, QPlainTextEdit* box) {
    // A plain text box as it comes: the program's log view tunes its font, the baseline does not.
    QFont font = box->font();
    font.setStyleStrategy(QFont::PreferDefault);
    box->setFont(font);
    box->clear();
    for (const std::string_view line : memo.lines()) {
        box->appendPlainText(tkqt::logLineToDisplay(line));
    }
    // shown starts at the number of lines the loop above already drew. If the memo shrank, the box
    // is redrawn from empty: with 10 shown and 3 now, the box is cleared and all 3 are appended.
    memo.setViewHook([&memo, box, shown = memo.lines().size()](tk::Aspect aspect) mutable {
        if (aspect != tk::Aspect::lines) {
            return;
        }
        if (memo.lines().size() < shown) {
            box->clear();
            shown = 0;
        }
        for (; shown < memo.lines().size(); ++shown) {
            box->appendPlainText(tkqt::logLineToDisplay(memo.lines()[shown]));
        }
    });
}

void useFrameBaselineLog(tk::TMemo& memo, QPlainTextEdit* box, tkqt::FrameClock& frames,
                         const bool& follow) {
    QFont font = box->font();
    font.setStyleStrategy(QFont::PreferDefault);
    box->setFont(font);
    box->clear();
    // A shared pointer, so the copy of takeNewLines held by the frame clock and the call below
    // count the same lines.
    auto shown = std::make_shared<std::size_t>(0);
    const auto takeNewLines = [&memo, box, &follow, shown] {
        if (memo.lines().size() < *shown) {
            box->clear();
            *shown = 0;
        }
        if (*shown == memo.lines().size()) {
            return;
        }
        QString frame;
        for (; *shown < memo.lines().size(); ++*shown) {
            if (*shown > 0) {
                frame += QChar(u'\n');
            }
            frame += tkqt::logLineToDisplay(memo.lines()[*shown]);
        }
        // Following moves the caret to the end so the insert scrolls with it. Otherwise a separate
        // cursor appends and the widget's caret and view stay put.
        if (follow) {
            box->moveCursor(QTextCursor::End);
            box->insertPlainText(frame);
        } else {
            QTextCursor end(box->document());
            end.movePosition(QTextCursor::End);
            end.insertText(frame);
        }
    };
    takeNewLines();
    const tkqt::FrameClock::Client client = frames.subscribe(takeNewLines);
    // The hook only asks the clock for this client's next frame; the lines are drawn when the
    // clock runs takeNewLines.
    memo.setViewHook([&frames, client](tk::Aspect aspect) {
        if (aspect == tk::Aspect::lines) {
            frames.request(client);
        }
    });
}

class ShownWindow::PaintCounter : public QObject {
  public:
    long paints = 0;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning false passes every event, paints included, on to the widget.
        return false;
    }
};

ShownWindow::ShownWindow(tk::EventLoop& loop, tk::net::TWSocket& socket,
                         const std::string& settings, LogKind log)
    : app_(loop, boxes_), paintCounter_(std::make_unique<PaintCounter>()), log_(log) {
    testsupport::TempDir::write(dir_.file("qm47.ini"), "[Settings]\n" + settings + "\n");
    form_ = std::make_unique<TQM47f1>(app_, socket, dir_.file("qm47"));
    form_->create();
    view_ = std::make_unique<tkqt::QtFormView>(*form_);
    if (log != LogKind::program) {
        // In the program's log's place, which is hidden.
        QWidget* programLog = view_->widgetOf(form_->Memo);
        // Same parent and geometry as the hidden log, so the box sits where the log was.
        baselineBox_ = new QPlainTextEdit(programLog->parentWidget());
        baselineBox_->setGeometry(programLog->geometry());
        baselineBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        programLog->hide();
        if (log == LogKind::baseline) {
            useBaselineLog(form_->Memo, baselineBox_);
        } else {
            baselineFrames_ = std::make_unique<tkqt::FrameClock>(loop, tkqt::screenFrame());
            useFrameBaselineLog(form_->Memo, baselineBox_, *baselineFrames_, baselineFollows);
        }
    }
    QWidget* window = view_->window();
    window->installEventFilter(paintCounter_.get());
    // Filters go only on widgets that exist now; widgets added later are not counted.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        child->installEventFilter(paintCounter_.get());
    }
    view_->show();
}

ShownWindow::~ShownWindow() {
    // The form is never destroyed as the program would (no settings written), only freed.
    form_->Memo.setViewHook(nullptr);
    // The clock goes first because it holds takeNewLines, which refers to the memo in the form and
    // to the box.
    baselineFrames_.reset();
    view_.reset();
    form_.reset();
}

void ShownWindow::drawLog() {
    if (log_ == LogKind::program) {
        view_->flushLogs();
    } else if (baselineFrames_) {
        baselineFrames_->flush();
    }
}

long ShownWindow::paints() const {
    return paintCounter_->paints;
}

void ShownWindow::waitPainted() {
    QElapsedTimer waited;
    waited.start();
    // Polls in 10 ms slices and gives up quietly after 5 s, so paints() may still be 0 afterwards.
    while (paints() == 0 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

}  // namespace bench
