#include "app/capture_menu.h"

#include <QFile>
#include <QMenu>

#include "app/qm47_form.h"
#include "toolkit/qt/form_view.h"
#include "toolkit/qt/log_widget.h"
#include "toolkit/qt/save_file_dialog.h"

void addCaptureToLogMenu(TQM47f1& form, tkqt::QtFormView& view) {
    auto* log = dynamic_cast<tkqt::LogWidget*>(view.widgetOf(form.Memo));
    if (log == nullptr) {
        return;
    }
    log->addMenuItems([&form, log](QMenu& menu) {
        if (form.capturing()) {
            menu.addAction(QStringLiteral("Stop &Capture"), [&form] {
                form.application().loop().dispatch([&form] { form.StopCapture(); });
            });
            return;
        }
        menu.addAction(QStringLiteral("&Capture to File\u2026"), [&form, log] {
            tk::EventLoop& loop = form.application().loop();
            // The dialog appends to a file that exists (no overwrite question): a capture never
            // destroys what was captured.
            const QString file = tkqt::askWhereToSave(
                log->window(), {QStringLiteral("Capture to File"),
                                QString::fromStdString(form.suggestedCaptureName()),
                                QStringLiteral("Capture files (*.cap);;All files (*)"), false});
            if (file.isEmpty()) {
                return;
            }
            // By value: the handler must not lean on this lambda's locals.
            loop.dispatch(
                [&form, path = QFile::encodeName(file).toStdString()] { form.StartCapture(path); });
        });
    });
}
