#include "toolkit/qt/form_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <vector>

#include "toolkit/qt/circle_widget.h"
#include "toolkit/qt/control_bindings.h"
#include "toolkit/qt/display_text.h"
#include "toolkit/qt/focus_ring.h"
#include "toolkit/qt/log_binding.h"
#include "toolkit/qt/view_style.h"
#include "toolkit/qt/window_geometry.h"

namespace tkqt {

// The top-level window. Its close control is the operator's: the form decides, and the window
// only goes away when the form closed (the loop quits). Its designed size is the smallest it
// takes; what it gains beyond that goes to its controls by their anchors.
class QtFormView::Window : public QWidget {
  public:
    explicit Window(ViewState& view) : view_(view) {}

    // The form's size is the outer one, frame included; the frame is known only once a window
    // manager has framed the window (without one, the client area holds the whole size).
    void setOuterSize(QSize size) {
        outer_ = size;
        designed_ = size;
        setMinimumSize(size);
        resize(size);
    }

    // A control of the window itself (not of a panel), to be kept by its anchors.
    void anchor(QWidget* widget, tk::TAnchors anchors) {
        if ((anchors & (tk::akRight | tk::akBottom)) != 0) {
            anchored_.push_back({widget, widget->geometry(), anchors});
        }
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        view_.enter([this] { view_.form.operatorClose(); });
        if (view_.form.application().loop().quitting()) {
            event->accept();
        } else {
            event->ignore();
        }
    }

    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        fitFrame();
    }

    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        fitFrame();
    }

    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fitFrame();
        layOut();
    }

  private:
    struct Anchored {
        QPointer<QWidget> widget;
        QRect designed;
        tk::TAnchors anchors;
    };

    void fitFrame() {
        if (fitted_ || !isVisible() || windowHandle() == nullptr) {
            return;
        }
        const QMargins frame = windowHandle()->frameMargins();
        if (frame.isNull()) {
            return;
        }
        fitted_ = true;
        designed_ = outer_.shrunkBy(frame);
        setMinimumSize(designed_);
        resize(designed_);
    }

    void layOut() {
        const QSize growth = size() - designed_;
        for (const Anchored& control : anchored_) {
            if (control.widget != nullptr) {
                control.widget->setGeometry(anchoredRect(control.designed, control.widget->size(),
                                                         control.anchors, growth));
            }
        }
    }

    ViewState& view_;
    QSize outer_;
    QSize designed_;  // of the client area
    bool fitted_ = false;
    std::vector<Anchored> anchored_;
};

QtFormView::QtFormView(tk::TForm& form)
    : form_(form),
      state_(std::make_unique<ViewState>(form)),
      window_(std::make_unique<Window>(*state_)) {
    installCircleAccessibility();
    static const bool windowAccessible = [] {
        QAccessible::installFactory(&QtFormView::accessibleWindow);
        return true;
    }();
    (void)windowAccessible;
    window_->setObjectName(QString::fromStdString(form.name()));
    window_->setWindowTitle(fromLatin1(form.caption()));
    window_->setFont(fontOf(tk::TFont{}));
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);

    for (tk::TControl* control : form.controls()) {
        QWidget* parent = window_.get();
        if (control->parent() != nullptr) {
            if (QWidget* parentWidget = widgetOf(*control->parent())) {
                parent = parentWidget;
            }
        }
        if (auto binding = bindControl(*state_, *control, parent)) {
            bindings_.push_back(std::move(binding));
        }
    }

    for (const tk::TControl* control : form.controls()) {
        if (QWidget* widget = widgetOf(*control);
            widget != nullptr && control->parent() == nullptr) {
            window_->anchor(widget, control->anchors());
        }
    }

    // The model's order, so that Tab and a disabled control's focus land where the model puts them.
    QWidget* previous = nullptr;
    for (const tk::TControl* control : form.tabChain()) {
        QWidget* widget = widgetOf(*control);
        if (previous != nullptr && widget != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget != nullptr ? widget : previous;
    }
    new FocusRing(window_.get());

    form.setViewHook([this](tk::Aspect aspect) {
        if (aspect == tk::Aspect::caption) {
            window_->setWindowTitle(fromLatin1(form_.caption()));
        }
    });
}

QAccessibleInterface* QtFormView::accessibleWindow(const QString& /*className*/, QObject* object) {
    if (auto* window = dynamic_cast<Window*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

QtFormView::~QtFormView() {
    form_.setViewHook(nullptr);
    bindings_.clear();
    window_.reset();
}

void QtFormView::show() {
    // Designed for one screen at one scale: on a smaller or more magnified screen the designed
    // place would leave the right or bottom of the window out of reach.
    const QRect designed(form_.left(), form_.top(), form_.width(), form_.height());
    const QScreen* screen = QGuiApplication::screenAt(designed.topLeft());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    window_->move(screen != nullptr ? placeOnScreen(designed, screen->availableGeometry())
                                    : designed.topLeft());
    window_->setOuterSize(designed.size());
    window_->show();
}

QWidget* QtFormView::window() const {
    return window_.get();
}

QWidget* QtFormView::widgetOf(const tk::TControl& control) const {
    for (const auto& binding : bindings_) {
        if (&binding->model() == &control) {
            return binding->widget();
        }
    }
    return nullptr;
}

void QtFormView::flushLogs() {
    state_->frames.flush();
    for (const auto& binding : bindings_) {
        if (auto* log = dynamic_cast<LogBinding*>(binding.get())) {
            log->flush();
        }
    }
}

}  // namespace tkqt
