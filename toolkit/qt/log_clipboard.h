// The log box's clipboard: copy and cut take the text as shown; a selection is also offered as
// the X11 primary selection.
#pragma once

#include <QString>

namespace tkqt {

// The X11 primary selection (select to copy, middle-click to paste), behind a seam: platforms
// without one, and tests, put their own.
class PrimarySelection {
  public:
    virtual ~PrimarySelection() = default;
    virtual bool supported() const;
    virtual void set(const QString& text);
    virtual QString text() const;
};

}  // namespace tkqt
