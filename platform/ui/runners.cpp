#include "platform/ui/runners.h"

#include "platform/ui/file_filter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

namespace ui {
namespace {

// One lock for the hooks: they are set by tests between runs, read once per run. A run holds the
// hook it read, so one replaced meanwhile lives on until the run ends; it is shared rather than
// copied, so a hook that counts its calls (a mutable lambda) sees every one.
std::mutex g_runnersMutex;
std::shared_ptr<const DialogHook> g_dialogHook;
std::shared_ptr<const FileChooserHook> g_fileChooserHook;
std::shared_ptr<const DragHook> g_dragHook;
std::shared_ptr<const MenuHook> g_menuHook;

template <typename Hook>
std::shared_ptr<const Hook> current(const std::shared_ptr<const Hook>& hook) {
    std::lock_guard lock(g_runnersMutex);
    return hook;
}

template <typename Hook>
void replace(std::shared_ptr<const Hook>& slot, Hook hook) {
    auto next = hook ? std::make_shared<const Hook>(std::move(hook)) : nullptr;
    std::lock_guard lock(g_runnersMutex);
    slot = std::move(next);
}

bool guiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QString qText(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The dialog would open a folder that is not there on the current folder instead.
std::string existingFolderOf(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path folder(path);
    while (!std::filesystem::is_directory(folder, ec) && folder.has_relative_path()) folder = folder.parent_path();
    return folder.string();
}

// The file dialog's list in the user's language: its model writes sizes and dates in the session's
// locale (English without LANG), whatever the application's. The other columns pass through.
class JapaneseFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QLocale japanese(QLocale::Japanese, QLocale::Japan);
        if (index.column() == kDateColumn)
            return japanese.toString(files->lastModified(source), QLocale::ShortFormat);
        if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
        return japanese.formattedDataSize(files->size(source));
    }
};

std::vector<std::string> runFileDialog(const FileChooserRequest& request) {
    QFileDialog dialog(request.owner, qText(request.title), qText(existingFolderOf(request.folder)));
    // Only the dialog of this toolkit shows its list through a proxy; a desktop's own dialog speaks
    // the desktop's language.
    dialog.setProxyModel(new JapaneseFileColumns(&dialog));
    switch (request.choice) {
    case FileChoice::Open: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case FileChoice::OpenMany: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case FileChoice::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileChoice::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (!request.filter.empty()) {
        dialog.setNameFilter(qText(nameFiltersOf(request.filter)));
        const QStringList filters = dialog.nameFilters();
        if (request.filterIndex > 0 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
    }
    if (!request.fileName.empty()) dialog.selectFile(qText(request.fileName));
    if (request.selectionStatus) {
        // The line goes below the dialog's own parts, which only the dialog of this toolkit has.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        auto* status = new QLabel(&dialog);
        status->setObjectName(QStringLiteral("SelectionStatus"));
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
        const auto show = [&dialog, status](const QString& path) {
            const QString selected = path.isEmpty() ? dialog.directory().absolutePath() : path;
            status->setText(qText(selectionStatusText(QDir::toNativeSeparators(selected).toStdString())));
        };
        QObject::connect(&dialog, &QFileDialog::currentChanged, status, show);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, status, [show](const QString&) { show({}); });
        show({});
    }
    // A folder has no suffix: the dialog would give one to the folder's name.
    if (request.choice != FileChoice::Folder && !request.defaultSuffix.empty()) {
        dialog.setDefaultSuffix(qText(request.defaultSuffix).toLower());
        // As the system's own file dialogs do: a name typed without an extension takes the type
        // chosen in the dialog, not the one the dialog opened with. A type of any extension ("*.*")
        // or of several leaves the suffix as it was.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
            static const QRegularExpression single(QStringLiteral("\\(\\*\\.([A-Za-z0-9_]+)\\)$"));
            const QRegularExpressionMatch match = single.match(filter);
            if (match.hasMatch()) dialog.setDefaultSuffix(match.captured(1).toLower());
        });
    }
    if (runDialog(dialog) != QDialog::Accepted) return {};
    std::vector<std::string> paths;
    for (const QString& path : dialog.selectedFiles()) paths.push_back(path.toStdString());
    return paths;
}

void collect(const QMenu& menu, int depth, bool reachable, std::vector<MenuItem>& items) {
    for (QAction* action : menu.actions()) {
        if (!action->isVisible()) continue;
        MenuItem item;
        item.text = action->text().remove(QLatin1Char('&')).toStdString();
        item.enabled = reachable && action->isEnabled() && menu.isEnabled();
        item.checkable = action->isCheckable();
        item.checked = action->isChecked();
        item.separator = action->isSeparator();
        item.depth = depth;
        item.action = action;
        QMenu* sub = action->menu();
        item.submenu = sub != nullptr;
        const bool open = item.enabled;
        items.push_back(std::move(item));
        if (sub) collect(*sub, depth + 1, open, items);
    }
}

}  // namespace

void setDialogHook(DialogHook hook) { replace(g_dialogHook, std::move(hook)); }

int runDialog(QDialog& dialog) {
    if (const auto hook = current(g_dialogHook)) return (*hook)(dialog);
    if (!guiApplication()) return QDialog::Rejected;
    return dialog.exec();
}

std::vector<std::string> chooseFiles(const FileChooserRequest& request) {
    std::vector<std::string> paths;
    if (const auto hook = current(g_fileChooserHook))
        paths = (*hook)(request);
    else if (guiApplication())
        paths = runFileDialog(request);
    std::erase_if(paths, [](const std::string& path) { return path.empty(); });
    if (request.choice != FileChoice::OpenMany && paths.size() > 1) paths.resize(1);
    return paths;
}

std::string selectionStatusText(const std::string& path) {
    int characters = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        // A character starts at every byte that does not continue one.
        if ((static_cast<unsigned char>(path[i]) & 0xC0) == 0x80) continue;
        if (characters++ == kSelectionStatusLength) return path.substr(0, i) + "...";
    }
    return path;
}

std::string chooseFile(const FileChooserRequest& request) {
    std::vector<std::string> paths = chooseFiles(request);
    return paths.empty() ? std::string() : std::move(paths.front());
}

void setFileChooserHook(FileChooserHook hook) { replace(g_fileChooserHook, std::move(hook)); }

void setDragHook(DragHook hook) { replace(g_dragHook, std::move(hook)); }

Qt::DropAction runDrag(QDrag& drag, Qt::DropActions actions, Qt::DropAction defaultAction) {
    if (const auto hook = current(g_dragHook)) return (*hook)(drag, actions);
    if (!guiApplication()) return Qt::IgnoreAction;
    return drag.exec(actions, defaultAction);
}

std::vector<MenuItem> menuItems(const QMenu& menu) {
    std::vector<MenuItem> items;
    collect(menu, 0, true, items);
    return items;
}

void setMenuHook(MenuHook hook) { replace(g_menuHook, std::move(hook)); }

QAction* runMenu(QMenu& menu, const QPoint& screenPoint) {
    if (const auto hook = current(g_menuHook)) {
        const std::vector<MenuItem> items = menuItems(menu);
        const int chosen = (*hook)(items);
        if (chosen < 0 || static_cast<size_t>(chosen) >= items.size()) return nullptr;
        const MenuItem& item = items[static_cast<size_t>(chosen)];
        if (!item.enabled || item.separator || item.submenu) return nullptr;
        item.action->trigger();
        return item.action;
    }
    if (!guiApplication()) return nullptr;
    return menu.exec(screenPoint);
}

}  // namespace ui

namespace ui {
namespace {

constexpr int kOutsideDialogsPollMs = 50;

struct WaitingAct {
    QPointer<QObject> context;
    bool hadContext = false;
    std::function<void()> act;
};

// Only the GUI thread queues and runs acts.
std::deque<WaitingAct>& waitingActs() {
    static std::deque<WaitingAct> acts;
    return acts;
}

void runWaitingActs() {
    auto& acts = waitingActs();
    while (!acts.empty() && !dialogsOpen()) {
        WaitingAct next = std::move(acts.front());
        acts.pop_front();
        if (next.hadContext && !next.context) continue;
        next.act();
    }
    if (acts.empty()) return;
    // Polled: a dialog's loop that returns says so to nobody outside it.
    QTimer::singleShot(kOutsideDialogsPollMs, QCoreApplication::instance(), runWaitingActs);
}

}  // namespace

bool dialogsOpen() {
    if (!guiApplication()) return false;
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           QThread::currentThread()->loopLevel() > 1;
}

size_t dropWaitingActs() {
    const size_t dropped = waitingActs().size();
    waitingActs().clear();
    return dropped;
}

void runOutsideDialogs(QObject* context, std::function<void()> act) {
    auto& acts = waitingActs();
    // Behind earlier waiting acts, so the order asked holds.
    if (acts.empty() && !dialogsOpen()) {
        act();
        return;
    }
    const bool first = acts.empty();
    acts.push_back({QPointer<QObject>(context), context != nullptr, std::move(act)});
    if (first) QTimer::singleShot(kOutsideDialogsPollMs, QCoreApplication::instance(), runWaitingActs);
}

void raiseOpenDialogs() {
    if (!guiApplication()) return;
    QWidget* front = QApplication::activePopupWidget();
    if (!front) front = QApplication::activeModalWidget();
    if (!front) return;
    front->raise();
    front->activateWindow();
}

}  // namespace ui
