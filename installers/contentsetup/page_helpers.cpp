#include "installers/contentsetup/page_helpers.h"

#include "platform/ui/runners.h"

#include <QEventLoop>
#include <QFileDialog>

#include <atomic>
#include <thread>

namespace contentsetup {

std::string BrowseForFolder(QWidget* owner, const std::string& title, const std::string& startFolder) {
    QFileDialog dialog(owner, QString::fromStdString(title), QString::fromStdString(startFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (ui::runDialog(dialog) != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::string() : chosen.first().toStdString();
}

void RunOnWorker(const std::function<void()>& work) {
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done) loop.exec();
    worker.join();
}

}  // namespace contentsetup
