// The log's vertical scroll bar, in wrapped lines. Redrawn only when what it shows changes:
// following a flood of lines moves the range every frame, but a handle already at the end of a
// long log stays where it is.
#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <climits>
#include <cstddef>

namespace tkqt {

class LogScrollBar : public QScrollBar {
  public:
    LogScrollBar() : QScrollBar(Qt::Vertical) {
        setObjectName(QStringLiteral("LogVerticalScrollBar"));
        setAccessibleName(QStringLiteral("Log vertical scroll bar"));
    }

    void set(std::size_t maximum, std::size_t value, int pageStep) {
        holding_ = true;
        setRange(0, clamped(maximum));
        setPageStep(pageStep);
        setValue(clamped(value));
        holding_ = false;
        if (shown() != drawn_) {
            update();
        }
    }

  protected:
    void sliderChange(SliderChange change) override {
        if (holding_ || (change != SliderOrientationChange && shown() == drawn_)) {
            return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override {
        drawn_ = shown();
        QScrollBar::paintEvent(event);
    }

  private:
    static int clamped(std::size_t n) {
        return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
    }
    struct Shown {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown shown() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }
    bool holding_ = false;
    Shown drawn_;
};

}  // namespace tkqt
