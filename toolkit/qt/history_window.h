// The History window: what the inputs, the outputs and the session did over time, beside the
// main window and without blocking it. The timeline above, the list of events in words beside
// it; it follows the live session, or shows a capture file read once ("Open Capture…"), and
// writes what it shows as VCD or CSV ("Export…"). Messages go to a line in the window, never to
// a box: a failed export must not hold the session up.
#pragma once

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "history/history_model.h"
#include "toolkit/qt/history_list_model.h"
#include "toolkit/qt/history_timeline.h"

namespace tkqt {

class HistoryWindow : public QWidget {
  public:
    // `live` must outlive the window; the window follows its changes.
    explicit HistoryWindow(history::Model& live, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // The history shown: the live one, or a capture's.
    const history::Model& shown() const;
    bool showingLive() const { return capture_ == nullptr; }
    void showLive();
    // Reads the capture at `path` and shows it; false (the message line says why) when it is
    // no capture, the live history staying in view.
    bool openCapture(const QString& path);
    // Writes the history shown to `path`: CSV when the name ends in ".csv", else VCD.
    bool exportTo(const QString& path);

    HistoryTimeline& timeline() { return *timeline_; }
    QListView& events() { return *events_; }
    QLabel& message() { return *message_; }
    QLabel& cursorReadout() { return *readout_; }
    // Runs what waits for the next frame (tests look at the drawn state).
    void syncNow() { sync(); }

  private:
    void display(const history::Model& model, const QString& source);
    void syncSoon();
    void sync();
    void chooseCapture();
    void chooseExport();
    void cursorMoved(history::Micros at);
    void selectionMoved(const QModelIndex& current);
    void say(const QString& text);

    history::Model& live_;
    std::unique_ptr<history::Model> capture_;
    QString captureName_;
    HistoryTimeline* timeline_;
    QListView* events_;
    HistoryListModel* list_;
    QLabel* source_;
    QLabel* readout_;
    QLabel* message_;
    QPushButton* liveButton_;
    QTimer syncTimer_;
    // Set while one of the pair (list, timeline) moves the other, so neither moves back.
    bool steering_ = false;
};

}  // namespace tkqt
