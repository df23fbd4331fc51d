/*
 * Gives the pages their common GUI pieces: a folder chooser, the two path rows, and a way to run
 * slow work while the window stays alive. RunOnWorker() returns only after its thread has ended,
 * so the work may use the caller's locals by reference.
 */
#include "installers/contentsetup/page_helpers.h"

#include "platform/paths/data_root.h"
#include "platform/ui/runners.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <thread>

namespace contentsetup {

std::string BrowseForFolder(QWidget* owner, const std::string& title, const std::string& startFolder) {
    // With no folder yet it opens in the home's data folder, where the suite keeps its data.
    const std::string start = startFolder.empty() ? paths::dataDir().string() : startFolder;
    return ui::chooseFile({.choice = ui::FileChoice::Folder, .title = title, .folder = start, .owner = owner});
}

void RunOnWorker(const std::function<void()>& work) {
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // No exception may leave the work: out of a thread's function it would end the program
        // through std::terminate.
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // If the work is already done, the loop is not entered. If it finishes just after this test,
    // the queued quit is still pending and is delivered once the loop runs, so it is not lost. The
    // join then keeps loop and done alive until the worker has stopped using them.
    if (!done) loop.exec();
    worker.join();
}

LocationRows AddLocationRows(QGridLayout* grid, QWidget* owner, int pathSpan) {
    LocationRows rows;
    auto* sourceLabel = new QLabel(QStringLiteral("CD-ROM(&C):"), owner);
    rows.source = new QLineEdit(owner);
    rows.source->setObjectName(QStringLiteral("source"));
    rows.source->setReadOnly(true);
    sourceLabel->setBuddy(rows.source);
    rows.browseSource = new QPushButton(QStringLiteral("参照（&B)..."), owner);
    rows.browseSource->setObjectName(QStringLiteral("browseSource"));
    auto* destinationLabel = new QLabel(QStringLiteral("インストール先(&H):"), owner);
    rows.destination = new QLineEdit(owner);
    rows.destination->setObjectName(QStringLiteral("destination"));
    rows.destination->setReadOnly(true);
    destinationLabel->setBuddy(rows.destination);
    rows.browseDestination = new QPushButton(QStringLiteral("参照（&R)..."), owner);
    rows.browseDestination->setObjectName(QStringLiteral("browseDestination"));
    grid->addWidget(sourceLabel, 0, 0);
    // With a pathSpan of 2 the path fills columns 1 and 2 and its button sits in column 3.
    grid->addWidget(rows.source, 0, 1, 1, pathSpan);
    grid->addWidget(rows.browseSource, 0, 1 + pathSpan);
    grid->addWidget(destinationLabel, 1, 0);
    grid->addWidget(rows.destination, 1, 1, 1, pathSpan);
    grid->addWidget(rows.browseDestination, 1, 1 + pathSpan);
    return rows;
}

}  // namespace contentsetup
