// A shape model drawn as a filled circle with an outline. An indicator (a shape whose fill
// colours have states) also tells assistive technology what its colour means, since colour
// alone says nothing to a reader: the state's word as its value and description and one
// event when the state changes. One whose states say lit or not (an input) reads as a
// read-only check box, lit as checked and unknown as partly checked; one whose states are
// words only (the poll light) reads as a picture with a value.
#pragma once

#include <QAccessibleEvent>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <utility>

#include "toolkit/controls.h"

namespace tkqt {

class CircleWidget : public QWidget {
  public:
    CircleWidget(const tk::TShape& model, QWidget* parent);

    const tk::TShape& model() const { return model_; }
    // Tells a reader once when the state the fill shows differs from the one it last told
    // (a flip there and back in between says nothing); true when it told. Repainting is the
    // caller's to schedule.
    bool announceState();
    // Tests hear the events here instead of Qt (which passes them on only while a reader
    // listens).
    void recordAccessibilityEvents(std::function<void(QAccessibleEvent&)> recorder) {
        recorder_ = std::move(recorder);
    }

    // The share of the radius, from the centre, that the stale cue leaves untouched.
    static constexpr qreal kStaleCentre = 0.5;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static void paintStaleCue(QPainter& painter, const QRectF& circle, qreal pen);
    void announce(QAccessibleEvent& event);

    const tk::TShape& model_;
    const tk::TIndicatorState* toldState_;
    std::function<void(QAccessibleEvent&)> recorder_;
};

// Lets Qt's accessibility find the interface of every CircleWidget; once is enough.
void installCircleAccessibility();

}  // namespace tkqt
