// What the log box tells assistive technology: an editable, multi-line text whose characters
// are the log's text as shown (rows joined by '\n'), with its caret and selection, and events
// for appended lines (see LogWidget) so a screen reader can announce them. Its name is the
// widget's accessible name.
#pragma once

namespace tkqt {

// Makes Qt ask us for the log box's accessible interface; once per program, more calls do
// nothing.
void installLogAccessibility();

}  // namespace tkqt
