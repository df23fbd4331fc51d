#pragma once
// What the pages share on the GUI side: the folder browser and the run of a long step on a worker
// thread while the GUI thread keeps serving events.
#include <functional>
#include <string>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace contentsetup {

// The folder chosen in a folder browser (directory mode, through the modal-dialog runner) that
// opens on `startFolder`, or on the home's data folder when that is ""; "" when the user cancels.
std::string BrowseForFolder(QWidget* owner, const std::string& title, const std::string& startFolder);

// Runs the work on a worker thread and returns when it is done; meanwhile the GUI thread serves
// its events (the work's queued calls and message boxes among them). The caller disables what
// must not start a second operation.
void RunOnWorker(const std::function<void()>& work);

// The two rows both pages open with: the data's source ("CD-ROM(&C):", a read-only path and
// "参照（&B)...") and its destination ("インストール先(&H):", a path and "参照（&R)..."), laid into the
// grid's first two rows with each path `pathSpan` columns wide.
struct LocationRows {
    QLineEdit* source = nullptr;
    QPushButton* browseSource = nullptr;
    QLineEdit* destination = nullptr;
    QPushButton* browseDestination = nullptr;
};
LocationRows AddLocationRows(QGridLayout* grid, QWidget* owner, int pathSpan);

}  // namespace contentsetup
