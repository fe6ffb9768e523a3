/*
 * Draws a shape model as a circle centred in the widget and gives Qt's accessibility a custom
 * interface for it. Once installCircleAccessibility has installed circleFactory, Qt asks it for
 * each CircleWidget's interface, and CircleAccessible reads role, text and state from the model at
 * every query, so they never go stale. announceState compares the model's current indicator state
 * with the one last told and sends one event: to the test recorder when one is set, otherwise to
 * Qt.
 */
#include "toolkit/qt/circle_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>

#include "toolkit/qt/display_text.h"
#include "toolkit/qt/view_style.h"

namespace tkqt {

namespace {

// True when any of the shape's indicator states carries a lit value; an empty state list gives
// false, so such a circle reads as a picture.
bool saysLit(const tk::TShape& shape) {
    const auto& states = shape.indicatorStates();
    return std::any_of(states.begin(), states.end(),
                       [](const tk::TIndicatorState& state) { return state.lit.has_value(); });
}

// An indicator reads as a check box the operator cannot change: the role every screen reader
// speaks a state for (Qt's own indicator role reaches AT-SPI as "unknown"). A circle without
// lit states is a picture.
class CircleAccessible : public QAccessibleWidget {
  public:
    explicit CircleAccessible(CircleWidget* circle)
        : QAccessibleWidget(circle, QAccessible::Indicator), circle_(circle) {}

    QAccessible::Role role() const override {
        return saysLit(circle_->model()) ? QAccessible::CheckBox : QAccessible::Graphic;
    }

    // The shown state's word answers Value, and answers Description only when the model has no
    // description of its own; every other text, and every text when no state is shown, comes from
    // the widget.
    QString text(QAccessible::Text t) const override {
        const tk::TIndicatorState* shown = circle_->model().indicatorState();
        const bool described = !circle_->model().accessibleDescription().empty();
        if (shown != nullptr &&
            (t == QAccessible::Value || (t == QAccessible::Description && !described))) {
            return fromLatin1(shown->word);
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        if (!saysLit(circle_->model())) {
            return state;
        }
        state.checkable = true;
        if (const tk::TIndicatorState* shown = circle_->model().indicatorState()) {
            // Example: lit true gives checked; lit absent gives unchecked and mixed, which is how
            // an unknown state reads.
            state.checked = shown->lit.value_or(false);
            state.checkStateMixed = !shown->lit.has_value();
        }
        return state;
    }

  private:
    CircleWidget* circle_;
};

QAccessibleInterface* circleFactory(const QString& /*className*/, QObject* object) {
    if (auto* circle = dynamic_cast<CircleWidget*>(object)) {
        return new CircleAccessible(circle);
    }
    return nullptr;
}

}  // namespace

CircleWidget::CircleWidget(const tk::TShape& model, QWidget* parent)
    : QWidget(parent), model_(model), toldState_(model.indicatorState()) {}

bool CircleWidget::announceState() {
    const tk::TIndicatorState* now = model_.indicatorState();
    // States are compared by pointer, not by word: the same object again is no change, however its
    // word reads.
    if (now == toldState_) {
        return false;
    }
    toldState_ = now;
    // One event each: a reader speaks a check box's state change, a picture's new value.
    if (saysLit(model_)) {
        // These flags say which state fields changed; both are set because a change may flip
        // either checked or mixed.
        QAccessible::State changes;
        changes.checked = true;
        changes.checkStateMixed = true;
        QAccessibleStateChangeEvent stateChange(this, changes);
        announce(stateChange);
    } else {
        QAccessibleValueChangeEvent valueChange(this,
                                                now != nullptr ? fromLatin1(now->word) : QString());
        announce(valueChange);
    }
    return true;
}

void CircleWidget::announce(QAccessibleEvent& event) {
    if (recorder_) {
        recorder_(event);
    } else {
        QAccessible::updateAccessibility(&event);
    }
}

void CircleWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = model_.penWidth();
    // Example: a 40×20 widget gives diameter 20 at (10, 0); a pen of 2 shrinks the rectangle to
    // 18×18 at (11, 1).
    const qreal diameter = std::min(width(), height());
    QRectF circle((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    // The outline lies inside the circle's area, as the layout measures it.
    circle.adjust(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.setPen(pen > 0 ? QPen(colorOf(model_.penColor()), pen) : QPen(Qt::NoPen));
    painter.setBrush(colorOf(model_.brushColor()));
    painter.drawEllipse(circle);
}

void installCircleAccessibility() {
    // A static local is initialised once, and thread-safely, so the factory is installed once
    // however often this is called.
    static const bool installed = [] {
        QAccessible::installFactory(circleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tkqt
