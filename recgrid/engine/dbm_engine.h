#pragma once
// CDBMEngine: the one engine object of the process behind every RecGrid control. It holds the one
// connection to the user's spot database, whether one is open and may be edited, the one pending
// undo step, the locked card record and the home position, and tells every kind tree and list
// control of the process when the database was opened, closed or changed.
//
// Trees and lists register themselves as DbmView. What went to them as window messages are direct
// calls here, made synchronously in the order the views registered: when a member returns, every
// view has already heard of it.
#include "reclib/mwdb_interface.h"

#include "platform/com/com.h"

#include <QtCore/qnamespace.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace reclib {
class CMwdbSpotObject;
}

namespace recgrid {

class DBMEngineCtrl;
struct SpotObjInfo;

// A tree or list control as the engine tells it of the database.
class DbmView {
public:
    virtual ~DbmView() = default;
    // true after an open: show and enable; false before a close: empty and disable.
    virtual void enableView(bool on) = 0;
    // A database was opened: rebuild.
    virtual void rebuildView() = 0;
    // The records (or kinds) changed: refresh; a list with flag 1 then fires its Reflection event.
    virtual void refreshView(int flag) = 0;
    // A list: the widget id hosts name it by in AttachList (0: none), and the results of a search
    // meant for it (an array of spot objects, or empty).
    virtual int32_t viewWindow() const { return 0; }
    virtual void showSearchResults(const com::Variant& /*spots*/) {}
};

// What the import wizard leaves for the import; it stays in the engine between runs until the
// wizard resets it.
struct ImportRequest {
    int sourceKind = 0;     // 16 text, 32 older spot database (.spf), 48 spot database (.dbm)
    int textFormat = 0;     // text sources: 17, 18 Torvek text 1.0, 2.0; 19 tab-, 20 comma-separated
    std::string sourcePath;
    bool titleRow = false;             // a delimited text's first line holds column titles
    bool unit256 = false;              // text coordinates in 1/256 arc second (else 1/10)
    bool geocodeByAddress = false;     // delimited text: place spots without a position by address
    bool geocodeByZipCode = false;     // ... or by zip code
    bool networkIdAsHyperlink = false; // older databases: the network ID becomes a hyperlink
    bool takeOverKindFolders = false;  // database sources: one new kind per chosen source kind
    int targetKindPosition = 0;
    int32_t targetKindId = -1;  // filled from the position when the wizard finishes
    // Text: the chosen spot line numbers; older database: kind positions; spot database: kind
    // positions 0 to S - 1, then S + t for object type t.
    std::vector<int32_t> chosenItems;
    // Torvek text: 15 field numbers; delimited text: 44 column numbers (fields 1-43, then 54).
    std::vector<int32_t> columnMap;
};

// What the export wizard leaves for the export; it stays in the engine between runs.
struct ExportRequest {
    int format = 0;    // 17 to 20: the text formats; 48: a new spot database
    std::string path;  // the file to make
    int unitFlag = 1;  // delimited texts: 1 coordinates in 1/256 arc second, 0 in 1/10
    // VT_EMPTY, or VT_ARRAY | VT_I4 positions: kinds 0 to n - 1 (n kinds in table order), then
    // n + k for object type k.
    com::Variant selection;
};

class CDBMEngine {
public:
    CDBMEngine();
    // The module's end: a pending step ended (its changes are in the file), an open database closed
    // without telling anyone.
    ~CDBMEngine();
    CDBMEngine(const CDBMEngine&) = delete;
    CDBMEngine& operator=(const CDBMEngine&) = delete;

    // The process's engine, made on first use (the module makes it while it loads).
    static CDBMEngine& instance();

    reclib::CMWDBInterface& connection() { return *connection_; }

    // ---- state
    bool IsDBOpen() const { return open_; }
    bool IsEditable() const { return open_ && editable_ && readOnly_ != 1; }
    // The refusal of an edit that IsEditable forbids: "データベースは編集出来ません", then the open file
    // on a line of its own and, for a database that cannot be written, why on the next.
    std::string NotEditableMessage() const;
    bool CanEditRecord(int kind, int32_t id) const;
    int readOnlyFlag() const { return readOnly_; }
    bool editableFlag() const { return editable_; }
    void setEditableFlag(bool on) { editable_ = on; }
    // An import or export is running. The progress window lets other windows reach the engine
    // meanwhile, so a busy engine refuses whatever would pull the database from under the run
    // (open, close, create, compact, the wizards, the query editor, a new undo step), answering
    // as if no database were open (OpenDB: 1).
    bool IsBusy() const { return busy_ > 0; }
    // Marks the engine busy for its lifetime; nests.
    class BusyScope {
    public:
        explicit BusyScope(CDBMEngine& engine) : engine_(engine) { ++engine_.busy_; }
        ~BusyScope() { --engine_.busy_; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CDBMEngine& engine_;
    };

    // ---- commands over many records
    // A command over many records is one unit of work: `work` runs in one transaction, committed
    // when it returns and rolled back when it was stopped or a write failed (it throws dao::Error),
    // so the database is left whole before or whole after it and the undo step stays usable. After
    // each batch work calls `step` with the records done of `total`; false tells it to stop. A run
    // still going after kProgressAfter shows a progress window with Cancel over `owner`; a cancel,
    // or the session's end (a logout), stops it. Events are let through between batches, so the
    // windows keep painting. The engine is busy meanwhile. Failed gives the message for the user
    // in `failure`: the sentence, the database file and the reason. A unit that learns its size
    // as it goes (it reads first what it changes) starts with a total of 0, steps with 0 done while
    // it reads and tells the total by `resize` once it knows it.
    enum class UnitOutcome { Done, Stopped, Failed };
    struct UnitStep {
        std::function<bool(size_t done)> next;
        std::function<void(size_t total)> resize;
        bool operator()(size_t done) const { return next(done); }
    };
    UnitOutcome RunAsOneUnit(QWidget* owner, size_t total, const std::function<void(const UnitStep&)>& work,
                             const char* sentence, std::string& failure);
    static constexpr std::chrono::milliseconds kProgressAfter{300};
    // Lets painting and timers through (no input) when `last` is a quarter of the progress
    // window's pump interval ago, often enough that between a long run's parts no event waits a
    // tenth of a second; `last` is then now.
    static void LetEventsThrough(std::chrono::steady_clock::time_point& last);
    // Test hook: how long a unit runs before its progress window shows (kProgressAfter unless set).
    static void setProgressAfterForTest(std::chrono::milliseconds after);
    // The text of the progress window, and the report line a test reads after each batch.
    static constexpr const char* kUnitProgressText = "データベースを更新しています...";
    static constexpr const char* kEventUnitStep = "unit-step";
    static constexpr const char* kUndoFailedMessage = "変更を元に戻せませんでした。";

    // ---- the connection's lifecycle
    bool CreateDB(const std::string& path);
    int32_t OpenDB(const std::string& path);
    // Opens a file OpenDB answers read-only (reclib::kReadOnlyFile) for reading: its spots list and
    // show, the read-only flag is 1, so nothing edits it. The results otherwise as OpenDB's.
    int32_t OpenDBForReading(const std::string& path);
    bool CloseDB();
    bool CompactDB(const std::string& path);
    // The open database's opaque id; 0 while none is open.
    int32_t GetDaoDatabase();

    // ---- views and the engine controls
    void RegisterTree(bool add, DbmView* tree);
    void RegisterList(bool add, DbmView* list);
    void NotifyOpened();
    void NotifyClosed();
    void NotifyAttached(int flag);
    void RefreshTrees();
    // The engine control that answers the lists' Action requests: the last created one still alive.
    void addEngineCtrl(DBMEngineCtrl* ctrl);
    void removeEngineCtrl(DBMEngineCtrl* ctrl);
    DBMEngineCtrl* GetEngineCtrl() const { return engineCtrls_.empty() ? nullptr : engineCtrls_.back(); }
    // A list's request for the Action event: kind bit (1 spot, 2 figure) ORed with 16 (map) or 32
    // (card), and the row id. 0 when fired (or nothing to fire), -1 while closed.
    int32_t ActionRequest(int32_t request, int32_t recordId);
    void ShowMessage(const std::string& text);

    // ---- card reference, undo, card lock, home position
    static void SetCardReference(com::IDispatch* spot, int kind, int32_t id);
    static void GetCardReference(com::IDispatch* spot, int& kind, int32_t& id);
    bool SetUndo();
    bool ResetUndo();
    bool Undo();
    bool CanUndo() const { return undoPending_; }
    // Which step the undo record holds: another number after every SetUndo, ResetUndo and Undo.
    uint64_t UndoStep() const { return undoStep_; }
    void LockCardRecord(int kind, int32_t id) { lockedKind_ = kind; lockedId_ = id; }
    void UnlockCardRecord() { lockedKind_ = 0; lockedId_ = 0; }
    void SetHomePosition(int32_t longitude, int32_t latitude) { homeLongitude_ = longitude; homeLatitude_ = latitude; }
    void GetHomePosition(int32_t& longitude, int32_t& latitude) const { longitude = homeLongitude_; latitude = homeLatitude_; }
    // The short-form spot object of a row; null for another kind or a row that is not there.
    com::Ptr<com::IDispatch> GetCardSpotObject(int kind, int32_t id);

    // ---- spot objects: rows of table spot (Type 0) or table object (a figure)
    // Stores one spot object with RecLib's form flag: create makes a new row (then Code 1 and the
    // row's card reference); an update rewrites the row of its card reference unless the record
    // check fails. false: an update without card reference, or a row the library refused.
    // *changed tells whether a row was written.
    bool StoreSpotObject(int form, bool create, com::IDispatch* spot, bool* changed = nullptr);
    struct StoreResult {
        bool stored = false;   // open, and an array of spot objects was given
        bool changed = false;  // a row was written
        bool failed = false;   // an element was refused (the others still stored)
    };
    StoreResult StoreSpotObjects(int form, bool create, const com::Variant& spots);
    // The members hosts call: each tells the lists (flag 0) when a row changed.
    bool CreateSpotObject(const com::Variant& spots);
    bool CreateOneSpotObject(com::IDispatch* spot);
    bool UpdateSpotObject(const com::Variant& spots);
    bool DeleteSpotObject(const com::Variant& spots);
    bool ResetUserData(bool all, com::IDispatch* spot);

    // ---- search: the restriction set is an id of the process's handle table
    // (std::shared_ptr<spotdir::RESTRICTIONSET>); false for a set of another form, leaving the
    // stored searches as they were.
    bool Search(int32_t restrictionSet);
    // The spots, then the figures, of the last search: VT_ARRAY | VT_DISPATCH, or VT_EMPTY.
    com::Variant GetSpotObject();

    // ---- the info record: an id of the handle table (std::shared_ptr<SpotObjInfo>)
    bool GetSpotObjectInfo(com::IDispatch* spot, int32_t info);
    bool SetSpotObjectInfo(com::IDispatch* spot, int32_t info);
    bool GetSpotObjectInfo(com::IDispatch* spot, SpotObjInfo& info);
    bool SetSpotObjectInfo(com::IDispatch* spot, const SpotObjInfo& info);

    // ---- clipboard and drag of spot objects (VT_ARRAY | VT_DISPATCH)
    // New mime data offering the spot objects under "lumvix.SpotObject"; null for anything else.
    // The caller owns it.
    QMimeData* MakeSpotDataSource(const com::Variant& spots);
    bool CopyToClipboard(const com::Variant& spots);
    // Drags the spot objects: copy only, or (moveAllowed) clones dragged with copy and move
    // allowed. When the drop moved them by key (MoveDraggedSpots) nothing more is done; when it
    // reported a move of copies, the rows of the clones whose copy the drop stored are deleted in
    // an undo step of their own, and a refusal of the file is told. Answers the action the drop took.
    Qt::DropAction DragSpotObjects(bool moveAllowed, const com::Variant& spots);
    // A drop that moves this process's running drag onto a kind of the open database: when the
    // drag may move and carries only spot rows of this same file, they go into the kind by their
    // keys (MoveSpotsToKind) in an undo step of their own, and the drag deletes nothing after it.
    // nullopt when the drop is not such a move, for the drop target to paste copies instead.
    std::optional<UnitOutcome> MoveDraggedSpots(const QMimeData& data, int32_t kind, QWidget* owner,
                                                std::string& failure);
    // Moves the spot rows of the ids into the kind by their keys as one unit of work (RunAsOneUnit),
    // as a paste stores spots: unlocked and not chosen. Rows the undo step holds as deleted (a
    // cut's) come back first, with their keys and links. Failed gives the message in `failure`.
    UnitOutcome MoveSpotsToKind(QWidget* owner, const std::vector<int32_t>& ids, int32_t kind, std::string& failure);
    // The window a running drag started from (a widget id), so that it refuses its own drop.
    int32_t dragWindow() const { return dragWindow_; }
    void setDragWindow(int32_t id) { dragWindow_ = id; }

    // ---- the wizards and the query editor: each runner answers true for Finish. Without one
    // nothing is shown, as if cancelled.
    using ImportWizard = std::function<bool(CDBMEngine&, ImportRequest&)>;
    using ExportWizard = std::function<bool(CDBMEngine&, ExportRequest&)>;
    using ImportRun = std::function<bool(CDBMEngine&, const ImportRequest&)>;  // true: it made new kinds
    using ExportRun = std::function<void(CDBMEngine&, const ExportRequest&)>;
    using QueryEditor = std::function<void(CDBMEngine&)>;
    void setImportWizard(ImportWizard wizard, ImportRun run);
    void setExportWizard(ExportWizard wizard, ExportRun run);
    void setQueryEditor(QueryEditor editor) { queryEditor_ = std::move(editor); }
    bool OpenImportDBWizard();
    bool OpenExportDBWizard();
    bool EditUserQuery();
    ImportRequest& importRequest() { return importRequest_; }
    ExportRequest& exportRequest() { return exportRequest_; }

    // The search result list (a widget id; 0 none), one value for the process.
    int32_t attachList() const { return attachList_; }
    void setAttachList(int32_t id) { attachList_ = id; }
    // Whether the lists run the map action on a double click (else a single click), one value for
    // every list of the process.
    bool dblCentering() const { return dblCentering_; }
    void setDblCentering(bool on) { dblCentering_ = on; }

    // Test hook: the read-only mark every later open reads, as if the file carried it.
    static void setReadOnlyMarkForTest(int mark);

private:
    using Views = std::vector<DbmView*>;
    // Calls each view registered when the walk starts and still registered when its turn comes.
    void walk(const Views& views, const std::function<void(DbmView*)>& call);
    bool registered(const Views& views, DbmView* view) const;
    void closeWithoutNotification();
    // The condition of a saved query (between "WHERE (" and ")\r\nORDER"), checked as the WHERE of
    // one SELECT of its table; false when it is not stored or cannot be.
    bool savedCondition(const std::string& name, bool spots, std::string& condition);
    com::Variant searchResults();
    void sendSearchResults();
    // Fills the record from the spot object in the long form; the record kind, 0 when it cannot.
    static int loadRecord(com::IDispatch* spot, reclib::CMwdbSpotObject& record);
    // OpenDB and OpenDBForReading.
    int32_t openDB(const std::string& path, bool forReading);
    // DeleteSpotObject's deletion; *refused tells that the file did not take it (nothing deleted).
    bool deleteSpotRows(const com::Variant& spots, bool* refused);
    // After a drop that reported a move of copies: the rows of the clones whose copy was stored.
    void deleteCopiedOriginals(const std::vector<com::Ptr<com::IDispatch>>& dragged,
                               const std::vector<com::Ptr<com::IDispatch>>& clones);

    std::unique_ptr<reclib::CMWDBInterface> connection_;
    bool open_ = false;
    int busy_ = 0;
    bool editable_ = true;
    int readOnly_ = 0;
    bool undoPending_ = false;
    uint64_t undoStep_ = 0;
    int lockedKind_ = 0;
    int32_t lockedId_ = 0;
    int32_t homeLongitude_ = 0;
    int32_t homeLatitude_ = 0;
    int32_t attachList_ = 0;
    int32_t dragWindow_ = 0;
    // The running drag that may move: its spot objects, the file they are rows of, and whether a
    // drop already moved them by key.
    std::vector<com::Ptr<com::IDispatch>> dragSpots_;
    std::string dragFile_;
    bool dragMovedByKey_ = false;
    bool dblCentering_ = true;
    Views trees_;
    Views lists_;
    std::vector<DBMEngineCtrl*> engineCtrls_;  // in creation order
    ImportWizard importWizard_;
    ImportRun importRun_;
    ExportWizard exportWizard_;
    ExportRun exportRun_;
    QueryEditor queryEditor_;
    ImportRequest importRequest_;
    ExportRequest exportRequest_;
};

}  // namespace recgrid
