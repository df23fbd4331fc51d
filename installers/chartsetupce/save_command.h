#pragma once
// A document's save as the program runs it: the package is written on a worker thread (with a
// hidden map control made there for that save), the progress dialog shows while the main window
// is disabled, and the save's message is shown on the GUI thread when it ends. The call returns at
// once; `finished` runs on the GUI thread with the save's result.
#include "installers/chartsetupce/package_document.h"

#include <filesystem>
#include <functional>

class QWidget;

namespace chartsetupce {

// `document` must outlive the save; it is changed only on the worker, before `finished` runs.
void StartSaveDocument(QWidget* mainWindow, PackageDocument& document, const PackageDefaults& defaults,
                       const std::filesystem::path& file, std::function<void(int result)> finished);

}  // namespace chartsetupce
