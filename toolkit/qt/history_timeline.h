// The History window's timeline: one trace per input and per output, high for "on", and a band
// for the session (connected, inputs stale, not connected), painted from a per-pixel summary so
// a zoomed-out million changes cost one pass. Zoom with the wheel or +/-, pan by dragging or
// with the arrow keys, Home/End for the start and the end (End follows the end again); a click
// or Shift+arrows (to the previous or next event) place the cursor, whose readout is the
// timeline's text for assistive technology.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "history/history_model.h"

namespace tkqt {

class HistoryTimeline : public QWidget {
  public:
    explicit HistoryTimeline(QWidget* parent = nullptr);

    // The history drawn; null draws nothing. Fits the whole of it in view.
    void setModel(const history::Model* model);
    // After the model changed: keeps the end in view while following it.
    void modelChanged();

    void setCursorTime(history::Micros at);
    std::optional<history::Micros> cursorTime() const { return cursor_; }
    // The readout of the cursor ("no cursor" words when none is placed).
    QString readout() const;

    history::Micros viewStart() const { return start_; }
    double microsPerPixel() const { return microsPerPixel_; }
    bool following() const { return following_; }
    // The view as [start, start + width × µs per pixel).
    history::Micros viewEnd() const;
    void zoom(double factor, int aroundX);
    void fitAll();

    std::function<void(history::Micros)> onCursorMoved;

    // Trace rows' geometry, for the painting and for tests that click on a time.
    int xOf(history::Micros at) const;
    history::Micros timeAt(int x) const;
    static constexpr int kGutter = 64;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int traceWidth() const;
    history::Micros dataStart() const;
    history::Micros dataEnd() const;
    void panBy(double pixels);
    void follow();
    void moveCursor(history::Micros at, bool tell);
    void cursorToEvent(int direction);
    void keepCursorInView();
    void announceReadout();

    const history::Model* model_ = nullptr;
    history::Micros start_ = 0;
    double microsPerPixel_ = 1000.0;
    bool following_ = true;
    std::optional<history::Micros> cursor_;
    std::optional<QPoint> pressAt_;
    history::Micros pressStart_ = 0;
    bool dragged_ = false;
};

}  // namespace tkqt
