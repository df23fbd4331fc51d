/*
 * Runs a save on a worker thread while the GUI thread stays free to draw the progress dialog. The
 * worker fills a shared outcome, and the thread's finished signal is handled on the dialog's
 * thread. There the window is enabled again before the message is shown and the callback runs.
 */
#include "installers/chartsetupce/save_command.h"

#include "installers/chartsetupce/send_dialogs.h"
#include "platform/ui/message_box.h"

#include <QThread>
#include <QWidget>

#include <memory>

namespace chartsetupce {

void StartSaveDocument(QWidget* mainWindow, PackageDocument& document, const PackageDefaults& defaults,
                       const std::filesystem::path& file, std::function<void(int result)> finished) {
    // Disabled before the dialog is made, so its constructor finds nothing to disable and the
    // finished handler has to undo this.
    if (mainWindow) mainWindow->setEnabled(false);
    auto* dialog = new CSendProgressDialog(mainWindow, QString::fromUtf8(kSaveCaption));
    struct Outcome {
        int result = 0;
        DocumentMessage message;
    };
    auto outcome = std::make_shared<Outcome>();
    // The caller may have returned before this runs, so the defaults and path are copied while the
    // document is only referenced.
    QThread* worker = QThread::create([dialog, &document, defaults, file, outcome] {
        outcome->result = SaveDocumentPackage(document, defaults, file, dialog, outcome->message);
    });
    QObject::connect(worker, &QThread::finished, dialog, [dialog, worker, outcome, mainWindow, finished] {
        worker->deleteLater();
        dialog->hide();
        dialog->deleteLater();
        if (mainWindow) mainWindow->setEnabled(true);
        if (!outcome->message.text.empty())
            ui::messageBox({outcome->message.text, "", ui::Buttons::Ok,
                            outcome->message.icon == DocumentMessage::Icon::Information ? ui::Icon::Information
                                                                                         : ui::Icon::Error});
        if (finished) finished(outcome->result);
    });
    worker->start();
}

}  // namespace chartsetupce
