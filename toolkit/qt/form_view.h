// The window on screen: one widget per control model of a form, at its designed place and
// size, kept in step with the model; the operator's clicks, keys and edits go to the models'
// operator*() calls, never into the models directly.
//
// The view must not outlive the form and its controls. Build it after the form's controls.
#pragma once

#include <QAccessibleInterface>
#include <QWidget>
#include <memory>
#include <vector>

#include "toolkit/controls.h"

namespace tkqt {

class ControlBinding;
class ViewState;

class QtFormView {
  public:
    explicit QtFormView(tk::TForm& form);
    ~QtFormView();
    QtFormView(const QtFormView&) = delete;
    QtFormView& operator=(const QtFormView&) = delete;

    // Places the window as designed (left, top, outer width and height), moved as little as
    // needed to lie fully on its screen, and shows it. The designed size is its smallest; what
    // it gains, the window's own controls share by their anchors.
    void show();

    QWidget* window() const;
    QWidget* widgetOf(const tk::TControl& control) const;

    // Draws at once what is held back for the next frame, the log's lines and the indicators
    // (tests and benchmarks look at the drawn state without waiting for a frame).
    void flushLogs();

  private:
    class Window;
    // Makes the window a window to assistive technology (a plain widget reads as a filler).
    static QAccessibleInterface* accessibleWindow(const QString& className, QObject* object);

    tk::TForm& form_;
    std::unique_ptr<ViewState> state_;
    std::unique_ptr<Window> window_;
    std::vector<std::unique_ptr<ControlBinding>> bindings_;
};

}  // namespace tkqt
