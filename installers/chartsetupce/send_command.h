#pragma once
// The "send to a handheld" command as the program's document calls it: the document saved first
// when modified, the destination name, the main window disabled while a worker thread copies the
// package behind the progress dialog, and the result shown as a message when the copy ends. The
// call returns at once; `finished` runs on the GUI thread when everything is done.
#include "installers/chartsetupce/remote_device.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace chartsetupce {

struct SendCommandRequest {
    QWidget* mainWindow = nullptr;
    bool modified = false;
    // The document's own save (it may ask for a name); false when it failed or was refused.
    std::function<bool()> saveDocument;
    // Read after the save: the document's path (empty when it has none) and title.
    std::function<std::filesystem::path()> documentPath;
    std::u16string title;
    std::shared_ptr<RemoteDevice> device;
    std::function<void(int result)> finished;
};

// The file name the package gets on the device: the path's file name, else the title with ".mmp"
// appended when it holds no ".".
std::string SendDestinationName(const std::filesystem::path& path, const std::u16string& title);

void StartSendCommand(SendCommandRequest request);

}  // namespace chartsetupce
