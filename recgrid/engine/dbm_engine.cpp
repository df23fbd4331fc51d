#include "recgrid/engine/dbm_engine.h"

#include "recgrid/engine/dbm_engine_ctrl.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/exchange/convert_progress_dlg.h"

#include "platform/com/dispatch.h"
#include "platform/dao/database.h"
#include "platform/dao/undo_progress.h"
#include "platform/dao/write_access.h"
#include "platform/docview/document.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"
#include "reclib/mwdb_spot_object.h"
#include "reclib/transaction.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace recgrid {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGeneralKindName = "一般";
// The line of the progress window while a file's first open builds its search indexes.
constexpr const char* kPreparingSearches = "検索の準備中...";
constexpr const char* kGeneralKindComment = "一般のスポットを格納します";

// A free name beside the file for a new database made whole before it takes the file's place.
fs::path besideName(const fs::path& file) {
    for (int n = 0;; ++n) {
        fs::path candidate = file;
        candidate += ".new" + std::to_string(n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}
}  // namespace

CDBMEngine::CDBMEngine() : connection_(std::make_unique<reclib::CMWDBInterface>()) {}

CDBMEngine::~CDBMEngine() {
    closeWithoutNotification();
    lockedKind_ = 0;
    lockedId_ = 0;
}

CDBMEngine& CDBMEngine::instance() {
    static CDBMEngine engine;
    return engine;
}

void CDBMEngine::setReadOnlyMarkForTest(int mark) { reclib::ROREDEruzoruro::SetReadOnlyMarkForTest(mark); }

bool CDBMEngine::CanEditRecord(int kind, int32_t id) const {
    return IsEditable() && !(kind == lockedKind_ && id == lockedId_ && lockedId_ != 0);
}

// ---- the connection's lifecycle

bool CDBMEngine::CreateDB(const std::string& path) {
    if (open_ || IsBusy()) return false;
    const fs::path file(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Only a file the user may write is replaced.
    if (fs::exists(status) && (!fs::is_regular_file(status) || !dao::writable(file))) return false;
    // The new database is made whole beside the file, and only then takes its place: the file the
    // database library wrote is renamed over it, so that a failed creation leaves the old one as it
    // was and the path never lacks a file.
    const fs::path made = besideName(file);
    const bool built = connection_->CreateDB(made.string()) == reclib::kOk;
    const bool closed = connection_->CloseDB() == reclib::kOk;
    // write-check rename: a new database the database layer made beside, renamed over the old one once whole
    if (built && closed) fs::rename(made, file, ec);
    if (!built || !closed || ec) {
        std::error_code ignored;  // a file never made, or made and not put in place
        // write-check remove: the new database made beside, when it was not made whole or not put in place (answered)
        fs::remove(made, ignored);
        return false;
    }
    if (connection_->OpenDB(path, 0) != reclib::kOk) return false;
    readOnly_ = 0;
    NotifyOpened();
    open_ = true;
    return true;
}

std::string CDBMEngine::NotEditableMessage() const {
    const std::string sentence = "データベースは編集出来ません";
    std::string path;
    if (!open_ || connection_->GetDBFileName(path) != reclib::kOk || path.empty()) return sentence;
    // Editing switched off by the host has no reason in the file.
    return readOnly_ == 1 ? dao::notWritableMessage(sentence, path) : sentence + "\n" + path;
}

int32_t CDBMEngine::OpenDB(const std::string& path) { return openDB(path, false); }

int32_t CDBMEngine::OpenDBForReading(const std::string& path) { return openDB(path, true); }

int32_t CDBMEngine::openDB(const std::string& path, bool forReading) {
    if (open_ || IsBusy()) return 1;
    // A large file's first open builds the indexes of its contained-text searches, a second or
    // more: the progress window shows it from the first report on, and Cancel opens the file
    // without them (its searches read every spot until the next open builds them).
    // Only over a window the user works in: an open while a program starts (a file given on its
    // command line) lets no events through before its windows are up.
    std::unique_ptr<CConvertProgressDlg> progress;
    struct ProgressScope {
        reclib::CMWDBInterface& connection;
        ~ProgressScope() { connection.SetIndexBuildProgress({}); }
    } scope{*connection_};
    if (QWidget* owner = QApplication::activeWindow())
        connection_->SetIndexBuildProgress([&progress, owner = QPointer<QWidget>(owner)](int64_t done, int64_t total) {
            if (!progress) {
                progress = std::make_unique<CConvertProgressDlg>();
                progress->SetCancellable(true);
                progress->Create(owner);
                progress->SetText(kPreparingSearches);
            }
            progress->SetPos(total > 0 ? static_cast<int>(done * 100 / total) : 100);
            return !progress->cancelled();
        });
    // For reading, nothing is built or written: the read-only mark keeps every edit away.
    const reclib::Result result = forReading ? connection_->OpenDBForReading(path, 1) : connection_->OpenDB(path, 1);
    if (progress) progress->DestroyWindow();
    if (result != reclib::kOk) return result;
    int first = 0, second = 0;
    connection_->RerIDEvoravIvaz(first, second);
    readOnly_ = first == 1 ? 1 : 0;
    reclib::CAttribTable& kinds = connection_->GetAttribTable();
    if (readOnly_ != 1) {
        uint32_t count = 0;
        kinds.GetAttribNum(count);
        if (count == 0) {
            int32_t iconId = 0;
            connection_->GetIconTable().GetIconID(0u, iconId);
            kinds.CreateAttrib(iconId, kGeneralKindName, kGeneralKindComment, 1, 1);
        }
        int32_t defaultId = -1;
        kinds.GetDefaultAttrib(defaultId);
        if (defaultId == -1) kinds.SetDefaultAttrib(0u);
    }
    NotifyOpened();
    open_ = true;
    return 0;
}

bool CDBMEngine::CloseDB() {
    if (!open_ || IsBusy()) return false;
    ResetUndo();
    NotifyClosed();
    connection_->CloseDB();
    open_ = false;
    readOnly_ = 0;
    // A lock names a row of this database only; the next one starts without it.
    UnlockCardRecord();
    return true;
}

void CDBMEngine::closeWithoutNotification() {
    if (!open_) return;
    ResetUndo();
    connection_->CloseDB();
    open_ = false;
}

bool CDBMEngine::CompactDB(const std::string& path) {
    if (IsBusy()) return false;
    ResetUndo();
    if (open_) connection_->GetSpotTable().ResetPrefCode();
    return connection_->CompactDB(path) == reclib::kOk;
}

int32_t CDBMEngine::GetDaoDatabase() {
    if (!open_) return 0;
    dao::Database* database = nullptr;
    connection_->GetDaoDatabase(database);
    return database ? database->handle() : 0;
}

// ---- views

bool CDBMEngine::registered(const Views& views, DbmView* view) const {
    return std::find(views.begin(), views.end(), view) != views.end();
}

void CDBMEngine::walk(const Views& views, const std::function<void(DbmView*)>& call) {
    const Views snapshot = views;
    for (DbmView* view : snapshot) {
        if (registered(views, view)) call(view);
    }
}

static void registerIn(std::vector<DbmView*>& views, bool add, DbmView* view) {
    if (!view) return;
    if (add) {
        views.push_back(view);
    } else if (auto it = std::find(views.begin(), views.end(), view); it != views.end()) {
        views.erase(it);
    }
}

void CDBMEngine::RegisterTree(bool add, DbmView* tree) { registerIn(trees_, add, tree); }
void CDBMEngine::RegisterList(bool add, DbmView* list) { registerIn(lists_, add, list); }

void CDBMEngine::NotifyOpened() {
    const auto opened = [](DbmView* v) {
        v->enableView(true);
        v->rebuildView();
    };
    walk(trees_, opened);
    walk(lists_, opened);
}

void CDBMEngine::NotifyClosed() {
    const auto closed = [](DbmView* v) { v->enableView(false); };
    walk(trees_, closed);
    walk(lists_, closed);
}

void CDBMEngine::NotifyAttached(int flag) {
    walk(lists_, [flag](DbmView* v) { v->refreshView(flag); });
}

void CDBMEngine::RefreshTrees() {
    walk(trees_, [](DbmView* v) { v->refreshView(0); });
}

void CDBMEngine::addEngineCtrl(DBMEngineCtrl* ctrl) {
    if (ctrl) engineCtrls_.push_back(ctrl);
}

void CDBMEngine::removeEngineCtrl(DBMEngineCtrl* ctrl) {
    std::erase(engineCtrls_, ctrl);
}

int32_t CDBMEngine::ActionRequest(int32_t request, int32_t recordId) {
    if (!open_) return -1;
    const int32_t type = (request & kActionShowOnMap) ? kActionShowOnMap : (request & kActionOpenCard) ? kActionOpenCard : 0;
    com::Ptr<com::IDispatch> spot;
    if (request & 1) {
        connection_->GetSpotTable().GetRecordInfo(recordId, 0, spot);
    } else if (request & 2) {
        connection_->GetObjectTable().GetRecordInfo(recordId, 0, spot);
    } else {
        // Names no kind of record: nothing to show.
        return 0;
    }
    // A row gone meanwhile has nothing to show either.
    if (!spot) return 0;
    if (DBMEngineCtrl* receiver = GetEngineCtrl()) receiver->fireAction(type, spot);
    return 0;
}

void CDBMEngine::ShowMessage(const std::string& text) {
    ui::messageBox(ui::MessageBoxRequest{.text = text, .caption = "Torvek", .buttons = ui::Buttons::Ok, .icon = ui::Icon::Warning});
}

// ---- commands over many records

namespace {
std::chrono::milliseconds g_progressAfter = CDBMEngine::kProgressAfter;
}  // namespace

void CDBMEngine::setProgressAfterForTest(std::chrono::milliseconds after) { g_progressAfter = after; }

void CDBMEngine::LetEventsThrough(std::chrono::steady_clock::time_point& last) {
    if (std::chrono::steady_clock::now() - last < CConvertProgressDlg::kPumpInterval / 4) return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    last = std::chrono::steady_clock::now();
}

CDBMEngine::UnitOutcome CDBMEngine::RunAsOneUnit(QWidget* owner, size_t total,
                                                 const std::function<void(const UnitStep&)>& work, const char* sentence,
                                                 std::string& failure) {
    failure.clear();
    dao::Database* db = nullptr;
    if (!open_ || connection_->GetDaoDatabase(db) != reclib::kOk || !db) return UnitOutcome::Failed;
    BusyScope busy(*this);
    const auto start = std::chrono::steady_clock::now();
    auto lastPump = start;
    // A test seam: each batch takes at least this long, so that a test can interrupt a run of a
    // few thousand records as a user interrupts one of many.
    const char* slow = std::getenv("TORVEK_TEST_UNIT_STEP_MS");
    const int stepMs = slow && ui::testReportAsked() ? std::atoi(slow) : 0;
    CConvertProgressDlg progress{"処理中"};
    progress.SetCancellable(true);
    bool shown = false, stopped = false;
    UnitStep step;
    step.resize = [&](size_t size) { total = size; };
    step.next = [&](size_t done) {
        if (stepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        const auto now = std::chrono::steady_clock::now();
        if (!shown && now - start >= g_progressAfter && (done < total || total == 0)) {
            shown = true;
            // The owner is not disabled: its menus would be told to change under the run. While
            // the window is up, input meant for any other window is dropped instead.
            if (progress.Create(nullptr)) {
                progress.SetText(kUnitProgressText);
                if (owner && progress.window()) {
                    QRect frame = progress.window()->frameGeometry();
                    frame.moveCenter(owner->frameGeometry().center());
                    progress.window()->move(frame.topLeft());
                }
            }
        }
        const int position = total ? static_cast<int>(uint64_t{done} * 100 / total) : 0;
        if (shown) {
            progress.SetPos(position);
        } else {
            // Before the window is up nothing but painting and timers goes through.
            LetEventsThrough(lastPump);
        }
        ui::reportTestEvent(std::string(kEventUnitStep) + " " + std::to_string(done) + "/" + std::to_string(total));
        stopped = stopped || progress.cancelled() || docview::sessionEnding();
        return !stopped;
    };
    UnitOutcome outcome = UnitOutcome::Failed;
    const auto run = [&] {
        try {
            reclib::DatabaseTransaction transaction(db);
            work(step);
            if (stopped) {
                outcome = UnitOutcome::Stopped;
                return;
            }
            transaction.Commit();
            outcome = UnitOutcome::Done;
        } catch (const dao::Error& e) {
            failure = e.systemError() != 0 ? ipc::fileErrorMessage(sentence, db->path().string(), e.systemError())
                                           : dao::notWritableMessage(sentence, db->path());
        } catch (const std::exception&) {
            failure = dao::notWritableMessage(sentence, db->path());
        }
    };
    // The run is a loop of its own, so that a session's end heard between its batches waits for it
    // to return (rolled back) before any window closes under it.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        run();
        loop.quit();
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

// ---- card reference and undo

void CDBMEngine::SetCardReference(com::IDispatch* spot, int kind, int32_t id) {
    if (!spot) return;
    com::putProperty(spot, spotobj::ID, com::Variant(reclib::FormatCardReference(static_cast<int16_t>(kind), id)));
}

void CDBMEngine::GetCardReference(com::IDispatch* spot, int& kind, int32_t& id) {
    kind = 0;
    id = 0;
    if (!spot) return;
    com::Variant value;
    try {
        value = com::getProperty(spot, spotobj::ID);
    } catch (const std::exception&) {
        return;
    }
    if (value.type() != com::VT_BSTR) return;
    int k = 0;
    int32_t i = 0;
    reclib::CMwdbSpotObject::ParseCardReference(value.toString(), &k, &i);
    kind = k;
    id = i;
}

// A step's changes are committed as they are made; what undoes them is the connection's undo
// record. A transaction held open for the step would keep the edit out of the file (and out of
// every other reader's sight) until the next step, and lose it to a crash.
bool CDBMEngine::SetUndo() {
    if (!open_ || IsBusy()) return false;
    ++undoStep_;
    undoPending_ = connection_->StartUndoRecord() == reclib::kOk;
    return true;
}

bool CDBMEngine::ResetUndo() {
    if (!open_) return false;
    if (undoPending_) connection_->EndUndoRecord();
    undoPending_ = false;
    ++undoStep_;
    return true;
}

bool CDBMEngine::Undo() {
    // Without a step nothing has changed that the views need to hear of.
    if (!open_ || !undoPending_) return false;
    dao::Database* db = nullptr;
    if (connection_->GetDaoDatabase(db) != reclib::kOk || !db) return false;
    // A step of many rows is taken back as any command over many records runs: stopped or refused,
    // nothing is taken back and the step stays to be tried again.
    std::string failure;
    const UnitOutcome outcome = RunAsOneUnit(
        QApplication::activeWindow(), 100,
        [&](const UnitStep& step) {
            dao::undoRecorded(
                *db, [&](int64_t done, int64_t total) { return step(static_cast<size_t>(done * 100 / total)); });
        },
        kUndoFailedMessage, failure);
    if (outcome == UnitOutcome::Failed) ShowMessage(failure);
    if (outcome != UnitOutcome::Done) return false;
    undoPending_ = false;
    ++undoStep_;
    RefreshTrees();
    NotifyAttached(1);
    return true;
}

com::Ptr<com::IDispatch> CDBMEngine::GetCardSpotObject(int kind, int32_t id) {
    com::Ptr<com::IDispatch> spot;
    if (!open_) return spot;
    if (kind == kKindSpot) {
        if (connection_->GetSpotTable().IsExist(id)) connection_->GetSpotTable().GetRecordInfo(id, 0, spot);
    } else if (kind == kKindObject) {
        if (connection_->GetObjectTable().IsExist(id)) connection_->GetObjectTable().GetRecordInfo(id, 0, spot);
    }
    return spot;
}

// ---- wizards

void CDBMEngine::setImportWizard(ImportWizard wizard, ImportRun run) {
    importWizard_ = std::move(wizard);
    importRun_ = std::move(run);
}

void CDBMEngine::setExportWizard(ExportWizard wizard, ExportRun run) {
    exportWizard_ = std::move(wizard);
    exportRun_ = std::move(run);
}

bool CDBMEngine::OpenImportDBWizard() {
    if (!open_ || IsBusy()) return true;
    if (readOnly_ == 1) {
        // The file and why it cannot be written, as the refusal of an edit names them.
        const std::string sentence = "このデータベースは読み込み専用です";
        std::string path;
        const bool named = connection_->GetDBFileName(path) == reclib::kOk && !path.empty();
        ShowMessage(named ? dao::notWritableMessage(sentence, path) : sentence);
        return false;
    }
    if (!IsEditable()) return true;
    if (!importWizard_ || !importWizard_(*this, importRequest_)) return true;
    ResetUndo();
    int32_t kindId = -1;
    connection_->GetAttribTable().GetAttrib(static_cast<uint32_t>(importRequest_.targetKindPosition), kindId);
    importRequest_.targetKindId = kindId;
    bool madeKinds = false;
    if (importRun_) {
        BusyScope busy(*this);
        madeKinds = importRun_(*this, importRequest_);
    }
    if (!importRequest_.takeOverKindFolders && !madeKinds) {
        NotifyAttached(1);
    } else {
        RefreshTrees();
    }
    return true;
}

bool CDBMEngine::OpenExportDBWizard() {
    if (!open_ || IsBusy()) return true;
    if (!exportWizard_ || !exportWizard_(*this, exportRequest_)) return true;
    ResetUndo();
    if (exportRun_) {
        BusyScope busy(*this);
        exportRun_(*this, exportRequest_);
    }
    return true;
}

bool CDBMEngine::EditUserQuery() {
    if (!open_ || IsBusy()) return false;
    if (queryEditor_) queryEditor_(*this);
    return true;
}

}  // namespace recgrid
