/*
 * Builds the History window and keeps its two views of one history, the timeline and the event
 * list, in step. The constructor lays out the widgets, wires the buttons and the cursor and
 * selection callbacks, and hooks the live model's onChange so that, while the live history is
 * shown, a burst of changes arms one single-shot timer and is taken in by one sync(). display()
 * points the list, the timeline and the readout at either the live model or a loaded capture,
 * which capture_ owns; shown() picks between them. cursorMoved and selectionMoved mirror each
 * other, and steering_ stops each from echoing the other back.
 */
#include "toolkit/qt/history_window.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "history/capture_file.h"
#include "history/csv_writer.h"
#include "history/vcd_writer.h"
#include "toolkit/posix/file_replace.h"
#include "toolkit/qt/save_file_dialog.h"

namespace tkqt {

namespace {

// The sync timer's delay: changes arriving within 16 ms of the first one are taken in together, so
// refreshes run at roughly sixty a second at most.
constexpr int kFrameMs = 16;

}  // namespace

HistoryWindow::HistoryWindow(history::Model& live, QWidget* parent)
    : QWidget(parent, Qt::Window), live_(live) {
    setWindowTitle(QStringLiteral("History"));
    setObjectName(QStringLiteral("History"));
    setAccessibleName(QStringLiteral("History"));
    resize(1100, 560);

    auto* open = new QPushButton(QStringLiteral("&Open Capture…"), this);
    open->setObjectName(QStringLiteral("openCapture"));
    liveButton_ = new QPushButton(QStringLiteral("&Live Session"), this);
    liveButton_->setObjectName(QStringLiteral("liveSession"));
    liveButton_->setEnabled(false);
    auto* exportButton = new QPushButton(QStringLiteral("&Export…"), this);
    exportButton->setObjectName(QStringLiteral("export"));
    source_ = new QLabel(this);
    source_->setAccessibleName(QStringLiteral("Shown"));
    source_->setTextFormat(Qt::PlainText);

    timeline_ = new HistoryTimeline(this);
    timeline_->setObjectName(QStringLiteral("timeline"));
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("cursorReadout"));
    readout_->setAccessibleName(QStringLiteral("Cursor"));
    readout_->setTextFormat(Qt::PlainText);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    list_ = new HistoryListModel(this);
    events_ = new QListView(this);
    events_->setObjectName(QStringLiteral("events"));
    events_->setAccessibleName(QStringLiteral("Events"));
    events_->setModel(list_);
    events_->setUniformItemSizes(true);
    events_->setSelectionMode(QAbstractItemView::SingleSelection);
    events_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    events_->setTextElideMode(Qt::ElideRight);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setAccessibleName(QStringLiteral("Message"));
    message_->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(liveButton_);
    buttons->addWidget(exportButton);
    buttons->addWidget(source_, 1);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(timeline_, 1);
    leftLayout->addWidget(readout_);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(events_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    layout->addWidget(message_);
    // Keyboard order runs through the buttons, then the timeline, then the list, matching the
    // layout left to right.
    setTabOrder(open, liveButton_);
    setTabOrder(liveButton_, exportButton);
    setTabOrder(exportButton, timeline_);
    setTabOrder(timeline_, events_);

    QObject::connect(open, &QPushButton::clicked, this, [this] { chooseCapture(); });
    QObject::connect(liveButton_, &QPushButton::clicked, this, [this] { showLive(); });
    QObject::connect(exportButton, &QPushButton::clicked, this, [this] { chooseExport(); });
    auto* close = new QShortcut(QKeySequence::Close, this);
    QObject::connect(close, &QShortcut::activated, this, [this] { this->close(); });
    // A plain callback rather than a signal: the timeline reports every cursor move here, whether
    // it came from a click, a key or setCursorTime.
    timeline_->onCursorMoved = [this](history::Micros at) { cursorMoved(at); };
    QObject::connect(events_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex& current) { selectionMoved(current); });

    syncTimer_.setSingleShot(true);
    syncTimer_.setInterval(kFrameMs);
    QObject::connect(&syncTimer_, &QTimer::timeout, this, [this] { sync(); });
    // The callback fires for every change to the live model, but only triggers a refresh while no
    // capture is shown; a capture's views never change.
    live_.onChange = [this] {
        if (showingLive()) {
            syncSoon();
        }
    };
    // The live model is shown first, so the Live Session button stays disabled until a capture
    // replaces it.
    display(live_, QStringLiteral("Live session"));
}

HistoryWindow::~HistoryWindow() {
    // The live model outlives the window, so its callback must not keep calling into a destroyed
    // window.
    live_.onChange = nullptr;
}

const history::Model& HistoryWindow::shown() const {
    // A non-null capture_ means a capture is on screen; otherwise the live model is.
    return capture_ ? *capture_ : live_;
}

void HistoryWindow::display(const history::Model& model, const QString& source) {
    source_->setText(source);
    // Models are compared by address: the button is enabled only when something other than the
    // live model is shown.
    liveButton_->setEnabled(&model != &live_);
    list_->setModel(&model);
    timeline_->setModel(&model);
    // The readout is read back after the timeline has taken the new model, so it describes the
    // history now shown.
    readout_->setText(timeline_->readout());
    events_->scrollToBottom();
}

void HistoryWindow::showLive() {
    capture_.reset();
    display(live_, QStringLiteral("Live session"));
    say({});
}

bool HistoryWindow::openCapture(const QString& path) {
    // The capture loads into a fresh model with the live model's limit, so a failed load leaves
    // whatever is shown, live or an earlier capture, untouched.
    auto model = std::make_unique<history::Model>(live_.limit());
    const history::CaptureLoad load = history::loadCapture(path.toStdString(), *model, true);
    if (!load.ok) {
        say(QString::fromStdString(load.error));
        return false;
    }
    capture_ = std::move(model);
    captureName_ = QFileInfo(path).fileName();
    display(*capture_, QStringLiteral("Capture: ") + captureName_);
    // An empty warning clears any earlier message, so a stale error does not linger beside a good
    // load.
    say(load.warning.empty() ? QString() : QString::fromStdString(load.warning));
    return true;
}

bool HistoryWindow::exportTo(const QString& path) {
    const std::string file = path.toStdString();
    // The export is written through a replacement of the target, which is committed only if no
    // write reported an error.
    posix::FileReplacement replacement(file);
    {
        history::TextSink sink(
            [&replacement](std::string_view block) { replacement.write(block); });
        // The match ignores case, so "DATA.CSV" gives CSV; any other name, with or without an
        // extension, gives VCD.
        if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
            history::writeCsv(shown(), sink);
        } else {
            const std::string source =
                showingLive() ? std::string("the live session") : captureName_.toStdString();
            history::writeVcd(shown(), source, QCoreApplication::applicationName().toStdString(),
                              sink);
        }
    }
    // A write error takes precedence over commit's result, and commit is then not attempted; zero
    // from both means success.
    const int error = replacement.error() != 0 ? replacement.error() : replacement.commit();
    if (error != 0) {
        say(QStringLiteral("Cannot export to %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // The row count is that of the model just written, live or capture.
    say(QStringLiteral("Exported %1 rows to %2").arg(shown().size()).arg(path));
    return true;
}

void HistoryWindow::chooseCapture() {
    const QString path =
        askWhichToOpen(this, QStringLiteral("Open Capture"),
                       QStringLiteral("Captures (*.txt *.cap *.log);;All files (*)"));
    // An empty path means the operator cancelled the dialog.
    if (!path.isEmpty()) {
        openCapture(path);
    }
}

void HistoryWindow::chooseExport() {
    SaveFileQuestion question;
    question.title = QStringLiteral("Export History");
    question.name = QStringLiteral("history.vcd");
    question.filter = QStringLiteral("Value Change Dump (*.vcd);;CSV (*.csv);;All files (*)");
    const QString path = askWhereToSave(this, question);
    if (!path.isEmpty()) {
        exportTo(path);
    }
}

void HistoryWindow::syncSoon() {
    // An armed timer is not restarted, so a steady stream of changes cannot keep pushing the sync
    // back; it runs 16 ms after the first change of a burst.
    if (!syncTimer_.isActive()) {
        syncTimer_.start();
    }
}

void HistoryWindow::sync() {
    // Stopping the timer matters when syncNow() calls this directly: a pending timeout would
    // otherwise sync a second time.
    syncTimer_.stop();
    // Follows the end only while the operator has not scrolled back.
    const QScrollBar* bar = events_->verticalScrollBar();
    // Read before the list grows: new rows raise the maximum, and afterwards a list that was at
    // the end would no longer look so.
    const bool atEnd = bar->value() >= bar->maximum();
    list_->sync();
    timeline_->modelChanged();
    readout_->setText(timeline_->readout());
    if (atEnd) {
        events_->scrollToBottom();
    }
}

void HistoryWindow::cursorMoved(history::Micros at) {
    // The readout is refreshed even when the list moved the cursor.
    readout_->setText(timeline_->readout());
    if (steering_) {
        return;
    }
    const history::Model& model = shown();
    const std::size_t row = model.rowAt(at);
    // rowAt returns size() when no row matches the time, and then the list shows no selection
    // instead of a wrong one.
    if (row == model.size()) {
        events_->clearSelection();
        return;
    }
    // Without the flag, setCurrentIndex would emit currentChanged and selectionMoved would move
    // the cursor back to the row's own time.
    steering_ = true;
    const QModelIndex index = list_->index(static_cast<int>(row));
    events_->setCurrentIndex(index);
    events_->scrollTo(index);
    steering_ = false;
}

void HistoryWindow::selectionMoved(const QModelIndex& current) {
    if (steering_ || !current.isValid()) {
        return;
    }
    const history::Model& model = shown();
    const auto row = static_cast<std::size_t>(current.row());
    // A row the model does not hold is ignored, as is an invalid index.
    if (row >= model.size()) {
        return;
    }
    steering_ = true;
    // The cursor jumps to the selected row's time; the flag keeps the resulting cursorMoved from
    // reselecting in the list.
    timeline_->setCursorTime(model.row(row).first);
    readout_->setText(timeline_->readout());
    steering_ = false;
}

void HistoryWindow::say(const QString& text) {
    message_->setText(text);
    // Only a non-empty message is announced, and only while assistive technology is listening;
    // clearing the line stays silent.
    if (!text.isEmpty() && QAccessible::isActive()) {
        QAccessibleEvent event(message_, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace tkqt
