// A shape model drawn as a filled circle with an outline. An indicator (a shape whose fill
// colours have states) also tells assistive technology what its colour means: a read-only
// check box, lit as checked and unknown as partly checked, the state's word as its value and
// description, and an event when the state changes; colour alone says nothing to a reader.
#pragma once

#include <QPainter>
#include <QWidget>

#include "toolkit/controls.h"

namespace tkqt {

class CircleWidget : public QWidget {
  public:
    CircleWidget(const tk::TShape& model, QWidget* parent);

    const tk::TShape& model() const { return model_; }
    // The model's fill changed: raises the accessibility events when the state it shows
    // changed with it, and says whether it did. Repainting is the caller's to schedule.
    bool fillChanged();

    // The share of the radius, from the centre, that the stale cue leaves untouched.
    static constexpr qreal kStaleCentre = 0.5;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static void paintStaleCue(QPainter& painter, const QRectF& circle, qreal pen);
    const tk::TShape& model_;
    const tk::TIndicatorState* shownState_;
};

// Lets Qt's accessibility find the interface of every CircleWidget; once is enough.
void installCircleAccessibility();

}  // namespace tkqt
