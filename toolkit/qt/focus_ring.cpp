#include "toolkit/qt/focus_ring.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>

namespace tkqt {

namespace {

// The frame sizes itself from its style: the ring's width outside the widget, drawn above it.
class RingStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin) {
            return kFocusRingWidth;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_FocusFrame_AboveWidget) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

FocusRing::FocusRing(QWidget* window) : QFocusFrame(window), window_(window) {
    auto* style = new RingStyle;
    style->setParent(this);
    setStyle(style);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* /*old*/, QWidget* now) { follow(now); });
    follow(QApplication::focusWidget());
}

FocusRing::~FocusRing() {
    // The ring's style is its child and goes before the widget does: the widget must not
    // reach it on its way out.
    setStyle(nullptr);
}

void FocusRing::follow(QWidget* focused) {
    // Only a control of our window that Tab visits; in another window (a message box) or with
    // the window inactive there is no ring here.
    const bool ours = focused != nullptr && window_ != nullptr && focused != window_ &&
                      focused->window() == window_ &&
                      (focused->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    setWidget(ours ? focused : nullptr);
}

void FocusRing::paintEvent(QPaintEvent* /*event*/) {
    if (widget() == nullptr) {
        return;
    }
    QPainter painter(this);
    const qreal half = kFocusRingWidth / 2.0;
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kFocusRingWidth,
                        Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

}  // namespace tkqt
