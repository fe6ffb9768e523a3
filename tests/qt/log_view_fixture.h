// The test form's log box ("first", "second"), found by name in the shown view.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "tests/qt/test_form.h"
#include "toolkit/qt/log_widget.h"

namespace qttest {

class LogViewTest : public FormViewTest {
  protected:
    void SetUp() override {
        FormViewTest::SetUp();
        log = find<tkqt::LogWidget>("Memo");
        ASSERT_NE(log, nullptr);
    }
    QString shown() const { return log->toPlainText(); }
    void appendLines(int count) {
        for (int i = 0; i < count; ++i) {
            m.memo.append("line " + std::to_string(i));
        }
    }
    void type(const QString& keys) {
        log->setFocus();
        QTest::keyClicks(log, keys);
    }

    tkqt::LogWidget* log = nullptr;
};

}  // namespace qttest
