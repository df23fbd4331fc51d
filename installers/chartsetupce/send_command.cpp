/*
 * Sends the document's package to a device in two stages. On the calling thread the document is
 * saved if modified, then its name and size are read; a worker thread then does the copy. The
 * worker leaves its result in a shared integer, which the finished handler reads once the thread
 * has ended.
 */
#include "installers/chartsetupce/send_command.h"

#include "installers/chartsetupce/send_dialogs.h"
#include "installers/chartsetupce/send_to_device.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

#include <QString>
#include <QThread>
#include <QWidget>

#include <system_error>

namespace chartsetupce {

// A title "harbour" becomes "harbour.mmp", while "v1.2" already holds a dot and stays as it is.
std::string SendDestinationName(const std::filesystem::path& path, const std::u16string& title) {
    if (!path.empty()) return path.filename().string();
    std::string name = QString::fromStdU16String(title).toStdString();
    if (name.find('.') == std::string::npos) name += ".mmp";
    return name;
}

void StartSendCommand(SendCommandRequest request) {
    auto end = [&request](int result) {
        if (request.finished) request.finished(result);
    };
    auto cursor = std::make_shared<ui::WaitCursor>();
    // A failed or refused save, or none supplied, ends the command with 0 before a worker starts,
    // so no message appears.
    if (request.modified && (!request.saveDocument || !request.saveDocument())) return end(0);
    const std::filesystem::path local = request.documentPath ? request.documentPath() : std::filesystem::path();
    const std::string name = SendDestinationName(local, request.title);
    std::error_code ec;
    const auto size = std::filesystem::file_size(local, ec);
    // A size that cannot be read is passed on as 0 and does not stop the send.
    const uint64_t fileSize = ec ? 0 : static_cast<uint64_t>(size);
    if (request.mainWindow) request.mainWindow->setEnabled(false);

    auto* dialog = new CSendProgressDialog(request.mainWindow);
    dialog->show();
    auto result = std::make_shared<int>(0);
    auto device = request.device;
    QThread* worker = QThread::create([dialog, device, name, local, fileSize, result] {
        *result = device ? SendToDevice(*device, *dialog, name, local, fileSize) : kSendCannotConnect;
    });
    QObject::connect(worker, &QThread::finished, dialog, [dialog, worker, result, cursor, request]() mutable {
        worker->deleteLater();
        dialog->deleteLater();
        dialog->hide();
        if (QWidget* main = request.mainWindow) {
            main->setEnabled(true);
            main->raise();
            main->activateWindow();
            main->setFocus();
        }
        // This is the last reference, so the wait cursor object is gone before the message box
        // opens.
        cursor.reset();
        if (*result != 0) ui::messageBox({SendResultMessage(*result), "", ui::Buttons::Ok, ui::Icon::Error});
        if (request.finished) request.finished(*result);
    });
    worker->start();
}

}  // namespace chartsetupce
