#include "torvek/app/frame/frame_databases.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/dao/interrupted_write.h"
#include "platform/dao/write_access.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "platform/ui/wait_cursor.h"
#include "programkit/file_properties.h"
#include "programkit/object_model.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/bars/explorer_bar.h"
#include "torvek/app/bars/frame_plugins.h"
#include "torvek/app/frame/database_commands.h"
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/frame/recent_database_list.h"
#include "torvek/app/frame/view_set.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace torvek {
namespace {

constexpr std::array kCommands{
    DatabaseCommand{kCmdDatabaseNew, "新規作成(&N)...", "新規にデータベースを作成します。", false},
    DatabaseCommand{kCmdDatabaseOpen, "開く(&O)...", "既存のデータベースを開きます。", false},
    DatabaseCommand{kCmdDatabaseClose, "閉じる(&C)", "現在のデータベースを閉じます。", true},
    DatabaseCommand{kCmdDatabaseCompact, "最適化(P)", "データベースを最適化します。", true},
    DatabaseCommand{kCmdDatabaseImport, "インポート(&I)...", "他形式からの読み込みを行ないます。", true},
    DatabaseCommand{kCmdDatabaseExport, "エクスポート(&E)...", "他形式への書き出しを行ないます。", true},
    DatabaseCommand{kCmdDatabaseProperties, "プロパティ(&R)", "プロパティを表示します。\nプロパティ", true},
};

constexpr const char* kNewDatabaseFilter = "データベース ファイル (*.dbm)|*.dbm|全てのファイル (*.*)|*.*||";
constexpr const char* kOpenDatabaseFilter = "データベースファイル (*.dbm)|*.dbm|全てのファイル (*.*)|*.*||";

std::string folderOf(appservices::ITorvekFolder* folders,
                     com::HRESULT (appservices::ITorvekFolder::*get)(com::BSTR*)) {
    com::Bstr text;
    if (!folders || com::FAILED((folders->*get)(text.put())))
        return {};
    return std::string(com::bstrView(text.get()));
}

// A band's failure leaves the other bands to be told; it only goes to the trace.
template <class F>
void tellBands(const CFramePlugins& plugins, const char* what, F&& call) {
    for (const auto& bar : plugins.bars) {
        ITKExplorerBand* band = bar->Band();
        if (!band)
            continue;
        com::HRESULT hr = com::E_FAIL;
        try {
            hr = call(band);
        } catch (...) {
            // A band that throws has failed like one that answers a failure: it is traced below.
        }
        if (com::FAILED(hr))
            qDebug("%s failed in band %s: 0x%08x", what, bar->ProgId().c_str(), static_cast<unsigned>(hr));
    }
}

bool boolOf(const com::Variant& v) { return v.toInt32() != 0; }

// The engine's answer for a file, or a folder, that cannot be written.
constexpr int32_t kDatabaseReadOnlyResult = 0x10000003;
// Its answer for a file it could not open, whose sentence names no cause.
constexpr int32_t kDatabaseNotOpenedResult = 0x10000004;

}  // namespace

std::span<const DatabaseCommand> DatabaseCommands() { return kCommands; }

std::string GetDatabaseErrorText(int32_t code) {
    switch (static_cast<uint32_t>(code)) {
    case 0: return "正常に終了しました。";
    case 1: return "一般エラーが発生しました。";
    case 0x100001: return "フィールドが作成出来ません。";
    case 0x1000001: return "テーブルが作成出来ません。";
    case 0x1000002: return "レコードセットが作成出来ません。";
    case 0x10000001: return "データベースではありません。";
    case 0x10000002: return "データベースが作成出来ません。";
    case 0x10000003: return "データベースが読み込み専用です。";
    case 0x10000004: return "データベースがオープンできません。";
    default: return "エラーが発生しました。";
    }
}

FrameDatabases::FrameDatabases(CMainFrame& frame) : frame_(frame) {}

FrameDatabases::~FrameDatabases() = default;

void FlushOwnClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard && clipboard->ownsClipboard())
        clipboard->setMimeData(new QMimeData);
}

void FrameDatabases::RegisterCommands() {
    frame_.onCommand(kCmdDatabaseNew, [this] { OnDatabaseNew(); });
    frame_.onCommand(kCmdDatabaseOpen, [this] { OnDatabaseOpen(); });
    frame_.onCommand(kCmdDatabaseClose, [this] { OnDatabaseClose(); });
    frame_.onCommand(kCmdDatabaseCompact, [this] { OnDatabaseCompact(); });
    frame_.onCommand(kCmdDatabaseImport, [this] { OnDatabaseImport(); });
    frame_.onCommand(kCmdDatabaseExport, [this] { OnDatabaseExport(); });
    frame_.onCommand(kCmdDatabaseProperties, [this] { OnDatabaseProperties(); });
    for (const DatabaseCommand& command : kCommands) {
        const bool needsOpen = command.needsOpenDatabase;
        frame_.onUpdate(command.id,
                        [this, needsOpen](docview::CommandUi& ui) { ui.Enable(!needsOpen || IsDatabaseOpen()); });
    }
    for (unsigned id = kCmdRecentDatabaseFirst; id < kCmdRecentDatabaseFirst + kRecentCount; ++id) {
        const unsigned index = id - kCmdRecentDatabaseFirst;
        frame_.onCommand(id, [this, index] { OnRecentDatabase(index); });
        frame_.onUpdate(id, [this, index](docview::CommandUi& ui) {
            const auto& paths = RecentDatabaseList().Paths();
            if (index < paths.size()) {
                std::string text(1, '&');
                text += std::to_string(index + 1);
                text += ' ';
                text += CRecentDatabaseList::DisplayName(paths[index]);
                ui.SetText(text);
                ui.Enable(true);
            } else {
                if (index == 0)
                    ui.SetText(kRecentDatabasePlaceholder);
                ui.Enable(false);
            }
        });
    }
}

void ShowRecentDatabaseItems(QMenu& menu, std::size_t listed) {
    const std::size_t shown = std::max<std::size_t>(listed, 1);
    for (QAction* item : menu.actions()) {
        const unsigned id = item->property("commandId").toUInt();
        if (id >= kCmdRecentDatabaseFirst && id <= kCmdRecentDatabaseLast)
            item->setVisible(id - kCmdRecentDatabaseFirst < shown);
    }
}

CRecentDatabaseList& FrameDatabases::RecentDatabaseList() {
    if (recent_)
        return *recent_;
    if (!ownRecent_)
        ownRecent_ = std::make_unique<CRecentDatabaseList>();
    return *ownRecent_;
}

bool FrameDatabases::IsDatabaseOpen() const {
    if (!frame_.Engine())
        return false;
    try {
        return boolOf(com::call(frame_.Engine(), recgrid::engine::IsDBOpen));
    } catch (const com::OleException&) {
        return false;
    }
}

void FrameDatabases::OnDatabaseNew() {
    const std::string path =
        ui::chooseFile({.choice = ui::FileChoice::Save,
                        .title = "データベースの新規作成",
                        .folder = folderOf(frame_.Folders(), &appservices::ITorvekFolder::get_DatabasesFolder),
                        .filter = kNewDatabaseFilter,
                        .defaultSuffix = "dbm",
                        .fileName = kNewDatabaseName,
                        .owner = &frame_});
    if (path.empty())
        return;
    CreateDatabaseFromTemplate(path);
    frame_.UpdateViewBars();
}

bool FrameDatabases::CreateDatabaseFromTemplate(const std::string& path) {
    const fs::path templ =
        fs::path(folderOf(frame_.Folders(), &appservices::ITorvekFolder::get_SystemFolder)) / kTemplateDatabaseName;
    std::error_code ec;
    // The same text, or another spelling of the same file: either way the template would be lost.
    if (text::equalsIgnoreAsciiCase(templ.string(), path) ||
        (fs::exists(path, ec) && fs::equivalent(templ, path, ec))) {
        ui::messageBox(kTemplateOverwriteMessage, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    if (!fs::exists(templ, ec)) {
        ui::messageBox(kTemplateMissingMessage, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    // The user's records are the owner's alone from the first byte, whatever the template allows.
    try {
        framework::replaceWithCopy(path, templ, framework::kOwnerOnlyFileMode);
    } catch (const framework::FileException& e) {
        ui::messageBox(ipc::fileErrorMessage(kCreateFailedMessage, path, e.osError()), ui::Buttons::Ok,
                       ui::Icon::Warning);
        return false;
    }
    // A database replaced over a read-only file must not stay read-only.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return OpenDatabase(path, true);
}

void FrameDatabases::OnDatabaseOpen() {
    const std::string path =
        ui::chooseFile({.title = "データベースを開く",
                        .folder = folderOf(frame_.Folders(), &appservices::ITorvekFolder::get_DatabasesFolder),
                        .filter = kOpenDatabaseFilter,
                        .defaultSuffix = "dbm",
                        .owner = &frame_});
    if (!path.empty()) {
        OpenDatabase(path, true);
        frame_.UpdateViewBars();
    }
}

bool FrameDatabases::OpenDatabase(const std::string& given, bool showError, bool nameTheFile) {
    if (!CloseDatabase())
        return false;
    // Kept and stored as it is opened: a path relative to the folder the program started in would
    // be read against the home at the next start.
    std::error_code ec;
    const fs::path absolute = given.empty() ? fs::path() : fs::absolute(given, ec);
    const std::string path = ec ? given : absolute.string();
    databaseFile_ = path;
    int32_t result = 1;
    const auto open = [&](com::DISPID how) {
        ui::WaitCursor wait;
        try {
            result = com::call(frame_.Engine(), how, path).toInt32();
        } catch (const std::exception&) {
            result = 1;
        }
    };
    const auto told = [&] {
        // A file that is not there is no fault of its content: said with its name, whoever named it.
        std::error_code lookedFor;
        if (!path.empty() && !fs::exists(path, lookedFor) && !lookedFor)
            return dao::notWritableMessage(GetDatabaseErrorText(kDatabaseNotOpenedResult), path);
        if (!nameTheFile) return GetDatabaseErrorText(result);
        // A file that cannot be written is said with the reason under its name.
        if (result == kDatabaseReadOnlyResult) return dao::notWritableMessage(GetDatabaseErrorText(result), path);
        return GetDatabaseErrorText(result) + "\n" + path;
    };
    // Asked before the open, which takes such a write back as it reads the file.
    const bool interrupted = !path.empty() && dao::interruptedWriteLeft(path);
    open(recgrid::engine::OpenDB);
    if (result == kDatabaseReadOnlyResult) {
        // A file (or a folder) that cannot be written is said so, and opened for reading: its
        // spots show, and nothing edits them.
        if (showError) ui::messageBox(told(), ui::Buttons::Ok, ui::Icon::Information);
        open(recgrid::engine::OpenDBForReading);
        showError = showError && result != kDatabaseReadOnlyResult;
    }
    if (result != 0) {
        databaseFile_.clear();
        if (showError) ui::messageBox(told(), ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    // The engine took the file yet holds no database: nothing to tell the bands about. The path is
    // not kept either, so the next start does not try the same file again unasked.
    if (!IsDatabaseOpen()) {
        databaseFile_.clear();
        return false;
    }
    RecentDatabaseList().Add(path);
    if (interrupted)
        ui::messageBox(std::string(kInterruptedWriteTakenBackMessage) + "\n" + path, ui::Buttons::Ok,
                       ui::Icon::Information);
    const com::Bstr name(path);
    tellBands(frame_.Plugins(), "OnOpenDatabase",
              [&](ITKExplorerBand* band) { return band->OnOpenDatabase(name.get()); });
    ui::reportTestEvent(std::string(kEventDatabaseOpen) + " " + path);
    return true;
}

bool FrameDatabases::CloseDatabase() {
    if (!IsDatabaseOpen())
        return true;
    databaseFile_.clear();
    FlushOwnClipboard();
    if (IsDatabaseOpen()) {
        try {
            com::call(frame_.Engine(), recgrid::engine::ResetUndo);
            com::call(frame_.Engine(), recgrid::engine::CloseDB);
        } catch (const com::OleException&) {
            // The engine showed its own message; the bands and views still learn of the close.
        }
    }
    tellBands(frame_.Plugins(), "OnCloseDatabase", [](ITKExplorerBand* band) { return band->OnCloseDatabase(); });
    DatabaseRefresh();
    return true;
}

void FrameDatabases::OnDatabaseClose() {
    if (ui::messageBox(kCloseQuestion, ui::Buttons::OkCancel, ui::Icon::Information) != ui::IDOK)
        return;
    CloseDatabase();
    frame_.UpdateViewBars();
}

void FrameDatabases::OnDatabaseCompact() {
    if (!IsDatabaseOpen())
        return;
    // A database opened for reading cannot be written over with its compacted copy: said at once,
    // without asking first and without the engine closing what it shows.
    if (isDatabaseReadOnly()) {
        ui::messageBox(compactFailedMessage(), ui::Buttons::Ok, ui::Icon::Warning);
        return;
    }
    if (ui::messageBox(kCompactQuestion, ui::Buttons::OkCancel, ui::Icon::Question) != ui::IDOK)
        return;
    tellBands(frame_.Plugins(), "OnCloseDatabase", [](ITKExplorerBand* band) { return band->OnCloseDatabase(); });
    bool compacted = false;
    {
        ui::WaitCursor wait;
        try {
            compacted = boolOf(com::call(frame_.Engine(), recgrid::engine::CompactDB, databaseFile_));
        } catch (const com::OleException&) {
            compacted = false;
        }
    }
    const com::Bstr name(databaseFile_);
    tellBands(frame_.Plugins(), "OnOpenDatabase",
              [&](ITKExplorerBand* band) { return band->OnOpenDatabase(name.get()); });
    if (compacted)
        ui::messageBox(kCompactDoneMessage, ui::Buttons::Ok, ui::Icon::Information);
    else
        ui::messageBox(compactFailedMessage(), ui::Buttons::Ok, ui::Icon::Warning);
}

bool FrameDatabases::isDatabaseReadOnly() const {
    try {
        return frame_.Engine() && com::getProperty(frame_.Engine(), recgrid::engine::DBFlag).toInt32() == 1;
    } catch (const com::OleException&) {
        return false;
    }
}

std::string FrameDatabases::compactFailedMessage() const {
    // The file, and why when it can be told: a file that cannot be written, or a disk without room
    // for the compacted copy beside it.
    if (dao::whyNotWritable(databaseFile_) != dao::WriteBlock::None || isDatabaseReadOnly())
        return dao::notWritableMessage(kCompactFailedMessage, databaseFile_);
    std::error_code ec;
    const fs::space_info room = fs::space(fs::path(databaseFile_).parent_path(), ec);
    const uintmax_t size = ec ? 0 : fs::file_size(databaseFile_, ec);
    return ipc::fileErrorMessage(kCompactFailedMessage, databaseFile_, !ec && room.available < size ? ENOSPC : 0);
}

void FrameDatabases::OnDatabaseImport() {
    try {
        com::call(frame_.Engine(), recgrid::engine::OpenImportDBWizard);
    } catch (const com::OleException&) {
        // The wizard reports its own failures.
    }
}

void FrameDatabases::OnDatabaseExport() {
    try {
        com::call(frame_.Engine(), recgrid::engine::OpenExportDBWizard);
    } catch (const com::OleException&) {
        // The wizard reports its own failures.
    }
}

void FrameDatabases::OnDatabaseProperties() { ShowFileProperties(&frame_, fs::path(databaseFile_)); }

void FrameDatabases::OnRecentDatabase(unsigned index) {
    const auto& paths = RecentDatabaseList().Paths();
    if (index >= paths.size())
        return;
    // A copy: the open reorders the list. The list shows shortened names, so a failure names the file.
    const std::string path = paths[index];
    OpenDatabase(path, true, true);
    frame_.UpdateViewBars();
}

void FrameDatabases::DatabaseRefresh() {
    for (int kind : {kViewKindMap, kViewKindWeb, kViewKindCard}) {
        if (com::Ptr<ITKView> view = frame_.GetViewObject(kind))
            view->DatabaseRefresh();  // one view's failure leaves the others to refresh
    }
}

int32_t FrameDatabases::GetDatabaseBandSpotCount() const {
    CExplorerBar* bar = frame_.FindExplorerBar(kDatabaseBandProgId);
    if (!bar || !bar->Band())
        return 0;
    int32_t count = 0;
    com::check(bar->Band()->get_SpotObjectCount(&count));
    return count;
}

com::Variant FrameDatabases::GetDatabaseBandSpots() const {
    com::Variant spots;
    CExplorerBar* bar = frame_.FindExplorerBar(kDatabaseBandProgId);
    if (!bar || !bar->Band())
        return spots;
    int32_t count = 0;
    com::check(bar->Band()->get_SpotObjectCount(&count));
    if (count > 0)
        com::check(bar->Band()->get_SpotObjectArray(spots.put()));
    return spots;
}

com::Variant FrameDatabases::GetDatabaseBandSpotPart(int32_t start, int32_t count) const {
    com::Variant spots;
    CExplorerBar* bar = frame_.FindExplorerBar(kDatabaseBandProgId);
    if (!bar || !bar->Band())
        return spots;
    com::Ptr<ITKSpotParts> parts;
    if (bar->Band()->QueryInterface(ITKSpotParts::iid, parts.putVoid()) == com::S_OK && parts) {
        com::check(parts->GetSpotObjectPart(start, count, spots.put()));
        return spots;
    }
    return start == 0 ? GetDatabaseBandSpots() : spots;
}

}  // namespace torvek
