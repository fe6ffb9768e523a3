// The real window and its Qt view on the Qt loop, against a scripted socket, with a settings
// file of its own (controller 127.0.0.1:4000) in a private folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/qm47_form.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/scripted_socket.h"
#include "tests/support/temp_dir.h"
#include "toolkit/application.h"
#include "toolkit/qt/form_view.h"
#include "toolkit/qt/qt_event_loop.h"

namespace qtwindow {

class RealWindow : public testing::Test {
  protected:
    // Builds the window and its view, not yet shown.
    void build() {
        testsupport::TempDir::write(dir.file("qm47.ini"),
                                    "[Settings]\nIPAddress=127.0.0.1\nPort=4000\n");
        form = std::make_unique<TQM47f1>(app, socket, dir.file("qm47"));
        form->create();
        view = std::make_unique<tkqt::QtFormView>(*form);
    }

    tkqt::QtEventLoop loop;
    testsupport::RecordingBoxes boxes;
    tk::Application app{loop, boxes};
    testsupport::TempDir dir;
    testsupport::ScriptedSocket socket{loop};
    std::unique_ptr<TQM47f1> form;
    std::unique_ptr<tkqt::QtFormView> view;  // goes before the form it draws
};

}  // namespace qtwindow
