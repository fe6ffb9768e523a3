#include "toolkit/qt/circle_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "toolkit/qt/display_text.h"
#include "toolkit/qt/view_style.h"

namespace tkqt {

namespace {

// An indicator reads as a check box the operator cannot change: the role every screen reader
// speaks a state for (Qt's own indicator role reaches AT-SPI as "unknown"). A circle without
// states is a picture.
class CircleAccessible : public QAccessibleWidget {
  public:
    explicit CircleAccessible(CircleWidget* circle)
        : QAccessibleWidget(circle, QAccessible::Indicator), circle_(circle) {}

    QAccessible::Role role() const override {
        return circle_->model().indicatorStates().empty() ? QAccessible::Graphic
                                                          : QAccessible::CheckBox;
    }

    QString text(QAccessible::Text t) const override {
        const tk::TShape& model = circle_->model();
        const tk::TIndicatorState* shown = model.indicatorState();
        if (shown != nullptr && t == QAccessible::Value) {
            return fromLatin1(shown->word);
        }
        if (shown != nullptr && t == QAccessible::Description) {
            return fromLatin1(model.indicatorDescription());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        if (!circle_->model().indicatorStates().empty()) {
            state.checkable = true;
        }
        if (const tk::TIndicatorState* shown = circle_->model().indicatorState()) {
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
    : QWidget(parent), model_(model), shownState_(model.indicatorState()) {}

bool CircleWidget::fillChanged() {
    const tk::TIndicatorState* now = model_.indicatorState();
    if (now == shownState_) {
        return false;
    }
    shownState_ = now;
    QAccessible::State changes;
    changes.checked = true;
    changes.checkStateMixed = true;
    QAccessibleStateChangeEvent stateChange(this, changes);
    QAccessible::updateAccessibility(&stateChange);
    QAccessibleValueChangeEvent valueChange(this,
                                            now != nullptr ? fromLatin1(now->word) : QString());
    QAccessible::updateAccessibility(&valueChange);
    QAccessibleEvent descriptionChange(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&descriptionChange);
    return true;
}

void CircleWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = model_.penWidth();
    const qreal diameter = std::min(width(), height());
    QRectF circle((width() - diameter) / 2, (height() - diameter) / 2, diameter, diameter);
    // The outline lies inside the circle's area, as the layout measures it.
    circle.adjust(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.setPen(pen > 0 ? QPen(colorOf(model_.penColor()), pen) : QPen(Qt::NoPen));
    painter.setBrush(colorOf(model_.brushColor()));
    painter.drawEllipse(circle);
    if (model_.stale()) {
        paintStaleCue(painter, circle, pen);
    }
}

// An old reading keeps its colour in the middle, where the eye looks for it; around it a
// hatched ring and a dashed black-and-white outline say "not live" on any fill and background.
void CircleWidget::paintStaleCue(QPainter& painter, const QRectF& circle, qreal pen) {
    const QPointF centre = circle.center();
    const qreal outer = circle.width() / 2 - pen / 2;
    const qreal inner = outer * kStaleCentre;
    QPainterPath ring;
    ring.addEllipse(centre, outer, outer);
    ring.addEllipse(centre, inner, inner);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
    painter.drawPath(ring);
    const qreal width = std::max<qreal>(pen, 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, width));
    painter.drawEllipse(circle);
    QPen dashes(Qt::black, width, Qt::CustomDashLine, Qt::FlatCap);
    dashes.setDashPattern({1.5, 1.5});
    painter.setPen(dashes);
    painter.drawEllipse(circle);
}

void installCircleAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(circleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tkqt
