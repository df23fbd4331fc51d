#pragma once
// The spot and object list control "RecGrid.DBMListCtrl.1": a flat list of rows of the open spot
// database (spots and figures, each with its name, the icon of its kind or object type and a lock
// mark), filled by view pattern from a kind tree's selection, the host's selections or the
// engine's search results. On the selected rows it cuts, copies, pastes, deletes, locks and drags
// spot objects, and asks the engine control to show a row on the map or open it as a card.
// A view of many rows shows its first page at once and reads further rows as the list scrolls;
// whatever answers for the whole list reads the rest first.
//
// Like the engine control it answers "not safe" to scripting hosts: it deletes rows and hands
// out the database's records.
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/views/list_pages.h"
#include "recgrid/views/list_rows.h"
#include "reclib/spot_query.h"
#include "uicontrols/common/object_safety_ctl.h"

#include "platform/com/control/property_sheet.h"

#include <QImage>
#include <QPointer>
#include <QtCore/qnamespace.h>

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QMimeData;
class QPoint;
class QTableView;
class QWidget;

namespace recgrid {

struct DDBMList : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMList;
};
struct DDBMListEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMListEvents;
};

// Dispatch ids of _DDBMList and its events.
namespace list {
inline constexpr DISPID ContainerMenu = 1, ListNum = 2, DblCentering = 3, ViewPattern = 4, SelectAttrib = 5,
                        SelectObjectType = 6, hWnd = 7, Cut = 8, Copy = 9, Paste = 10, Delete = 11, Lock = 12,
                        GetLockState = 13, Action = 14, CanCut = 15, CanCopy = 16, CanPaste = 17, CanDelete = 18,
                        CanAction = 19, CanLock = 20, GetFocus = 21, SetFocus = 22, GetSelectedSpotObject = 23,
                        GetSelectedCount = 24, ResetSpotObject = 25, SetSpotObject = 26, GetSpotObject = 27;
// Events (Click and DblClick are the stock ones).
inline constexpr DISPID ContextMenuEvent = 1, SelChange = 2, Reflection = 3;
}  // namespace list

// The popup menu's commands.
namespace list_cmd {
inline constexpr int ShowOnMap = 32785, OpenCard = 32786, Cut = 32789, Copy = 32790, Paste = 32791, Delete = 32792,
                     Lock = 32794, Unlock = 32795;
}

// Positions in the list's images before the kinds' icons.
inline constexpr int kImageUnlocked = 0, kImageLocked = 1, kImageFirstType = 2, kImageFirstKind = 12;
inline constexpr int kListImageSide = 12;

class DBMListCtrl : public uicontrols::CObjectSafetyCtl<DBMListCtrl, DDBMList, DDBMListEvents>, public DbmView {
public:
    DBMListCtrl();
    ~DBMListCtrl() override;

    static constexpr bool kNotSafeForScripting = true;
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMList,
                                              .name = "CDBMListCtrl",
                                              .interfaceName = "_DDBMList",
                                              .eventInterface = DIID__DDBMListEvents,
                                              .eventInterfaceName = "_DDBMListEvents",
                                              .progId = kDBMListProgId,
                                              .description = "qRC DBMList",
                                              .typeLib = LIBID_RecGrid};
    static const control::ControlInfo controlInfo;

    // The live list control whose list view, or whose own widget, has the widget id; null for none.
    static DBMListCtrl* ofWindow(int32_t id);

    // ---- properties
    bool containerMenu() const { return containerMenu_; }
    void setContainerMenu(bool on);
    int32_t listNum() const;
    bool dblCentering() const;
    void setDblCentering(bool on);
    int16_t viewPattern() const { return viewPattern_; }
    void setViewPattern(int16_t pattern);
    com::Variant selectAttrib() const;
    void setSelectAttrib(const com::Variant& value);
    com::Variant selectObjectType() const;
    void setSelectObjectType(const com::Variant& value);
    int32_t listWindow() const;
    // What a write of a read-only property answers.
    void refuseWrite(const com::Variant&) { throw com::OleException(com::DISP_E_MEMBERNOTFOUND); }

    // ---- methods
    bool cut();
    bool copy();
    bool paste();
    bool deleteRows();
    bool lock(bool on);
    int32_t getLockState() const;
    bool action(int32_t type);
    bool canCut() const;
    bool canCopy() const;
    bool canPaste() const;
    bool canDelete() const { return canCut(); }
    bool canAction(int32_t type) const;
    bool canLock() const;
    bool getFocus() const;
    void setFocus();
    com::Variant getSelectedSpotObject(bool allFlag) const;
    int32_t getSelectedCount() const;
    bool resetSpotObject();
    bool setSpotObject(const com::Variant& spots);
    // Every spot of the list, in its order. With start or count: at most count of them from row
    // start (0 the first); VT_EMPTY past the end, VT_NULL while the part is not read yet (ask
    // again later). A long list reaches its reader a part at a time so: a list that holds a view's
    // spots has their order read on a worker, then reads each part by its ids where the last one
    // ended; a part asked for anywhere else (the first, another start) begins the reading again.
    com::Variant getSpotObject(std::optional<int32_t> start = std::nullopt,
                               std::optional<int32_t> count = std::nullopt) const;
    void refreshList();
    void aboutBox() override;

    // ---- the engine's calls
    void enableView(bool on) override;
    void rebuildView() override { rebuildImages(); }
    void refreshView(int flag) override;
    int32_t viewWindow() const override { return listWindow(); }
    void showSearchResults(const com::Variant& spots) override;
    // A kind tree's selections (view pattern 3 only): taken over, the given variants left empty.
    void takeTreeSelection(com::Variant* kinds, com::Variant* types);

    // ---- the list view's handlers (the widget calls them; tests call them as the widget would)
    void onClick();
    void onDoubleClick();
    void onCurrentChanged(int row);
    // true: the default processing may follow (always, after the beeps and messages).
    void onKey(int key);
    void onContextMenu(const QPoint& screenPoint);
    void onHeaderClicked(int column);
    void startDrag();
    // What a drag over the list may do with the data: IgnoreAction, or copy with Ctrl, move else.
    Qt::DropAction dragOverAction(const QMimeData& data, Qt::KeyboardModifiers modifiers) const;
    bool drop(const QMimeData& data, Qt::DropAction action);
    void runCommand(int command);

    // ---- what the list view shows
    // Every row of the list, in display order. A view read page by page reads its remaining
    // rows first, so callers always see the whole list.
    const ListRows& rows() const;
    // The rows read so far: what the list view shows until it scrolls further.
    const ListRows& heldRows() const { return rows_; }
    // Whether rows of the view remain to be read, and reading the next page of them (four times
    // as many rows as the list holds) as the view scrolls towards its end.
    bool hasMoreRows() const { return !segments_.empty(); }
    void fetchMoreRows();
    // Reads every remaining row.
    void completeRows() const;
    // How many rows a refresh reads before the list shows them; 0 or less reads the whole view at
    // once.
    int firstPageRows() const { return firstPage_; }
    void setFirstPageRows(int rows) { firstPage_ = rows; }
    static constexpr int kFirstPageRows = 256;
    // How many rows the list reads a page at a time; it reads the rest of a larger view whole.
    static constexpr int kPagedRowsAtMost = 4096;
    // Above this many selected rows their spot objects come from one pass over the views.
    static constexpr size_t kRowLookupsAtMost = 64;
    const std::vector<QImage>& images() const { return images_; }
    int sortOrder(int column) const { return sortOrders_[column == 2 ? 1 : 0]; }
    std::vector<int> selectedRows() const;
    QTableView* listView() const;

    static auto members() {
        using C = DBMListCtrl;
        namespace L = list;
        return com::members(
            com::property(L::ContainerMenu, "ContainerMenu", &C::containerMenu, &C::setContainerMenu),
            com::property(L::ListNum, "ListNum", &C::listNum, &C::refuseWrite),
            com::property(L::DblCentering, "DblCentering", &C::dblCentering, &C::setDblCentering),
            com::property(L::ViewPattern, "ViewPattern", &C::viewPattern, &C::setViewPattern),
            com::property(L::SelectAttrib, "SelectAttrib", &C::selectAttrib, &C::setSelectAttrib),
            com::property(L::SelectObjectType, "SelectObjectType", &C::selectObjectType, &C::setSelectObjectType),
            com::property(L::hWnd, "hWnd", &C::listWindow, &C::refuseWrite), com::method(L::Cut, "Cut", &C::cut),
            com::method(L::Copy, "Copy", &C::copy), com::method(L::Paste, "Paste", &C::paste),
            com::method(L::Delete, "Delete", &C::deleteRows), com::method(L::Lock, "Lock", &C::lock),
            com::method(L::GetLockState, "GetLockState", &C::getLockState),
            com::method(L::Action, "Action", &C::action), com::method(L::CanCut, "CanCut", &C::canCut),
            com::method(L::CanCopy, "CanCopy", &C::canCopy), com::method(L::CanPaste, "CanPaste", &C::canPaste),
            com::method(L::CanDelete, "CanDelete", &C::canDelete),
            com::method(L::CanAction, "CanAction", &C::canAction), com::method(L::CanLock, "CanLock", &C::canLock),
            com::method(L::GetFocus, "GetFocus", &C::getFocus), com::method(L::SetFocus, "SetFocus", &C::setFocus),
            com::method(L::GetSelectedSpotObject, "GetSelectedSpotObject", &C::getSelectedSpotObject),
            com::method(L::GetSelectedCount, "GetSelectedCount", &C::getSelectedCount),
            com::method(L::ResetSpotObject, "ResetSpotObject", &C::resetSpotObject),
            com::method(L::SetSpotObject, "SetSpotObject", &C::setSpotObject),
            com::method(L::GetSpotObject, "GetSpotObject", &C::getSpotObject),
            com::method(control::DISPID_REFRESH, "Refresh", &C::refreshList), control::stockFont(),
            control::stockAppearance(), control::stockBorderStyle(), control::stockEnabled(),
            control::stockAboutBox());
    }

protected:
    QWidget* createWidget(QWidget* parent) override;
    void firePropertyChangedEvent(com::DISPID id) override;
    // None of its properties is persisted.
    void exchangeProperties(control::PropertyExchange&) override {}

private:
    CDBMEngine& engine() const { return CDBMEngine::instance(); }
    bool open() const { return engine().IsDBOpen(); }
    void rebuildImages();
    void clearRows();
    void load();
    // Stores the kinds' selection where the spot view query reads it (only the flags that differ).
    void storeKindFlags(uint32_t kindCount);
    // Reads the views' rows until the list holds `want` of them (all for a negative count).
    void fetchRows(int want);
    // Appends rows read from a view query in the list's form.
    void appendListData(ListRows& out, uint8_t kind, ListData& data, size_t from, size_t to) const;
    void appendSpots(const com::Variant& spots);
    void rowsChanged();
    // The position of the selection's single element equal to 1 over kinds then object types:
    // {0, kind position} or {1, type index}; {-1, -1} unless exactly one.
    std::pair<int, int> pasteTarget() const;
    bool pasteTest(const QMimeData* data) const;
    bool pasteData(const QMimeData* data);
    // A drop moving this process's drag of spot rows of this file into the paste's kind moves them
    // by key (CDBMEngine::MoveDraggedSpots): whether they were moved, nullopt for a drop to paste.
    std::optional<bool> moveDropped(const QMimeData& data);
    bool cutRule() const;
    bool lockRule() const;
    com::Ptr<com::IDispatch> rowObject(int row, int detail) const;
    // Every row's spot object at the detail made from the views' results, when the rows are still
    // exactly those results in their order; false (and spots to be discarded) otherwise.
    bool viewSpotObjects(std::vector<com::Ptr<com::IDispatch>>& spots, int detail) const;
    void deleteSelected();
    void lockSelected(bool on);
    // The row's record written with the lock flag: whether it was stored, nullopt when the row
    // has no record to write.
    std::optional<bool> storeLock(size_t row, bool on);
    void copySelected();
    void actionRequest(int32_t type);
    void refuse(const char* message = nullptr);
    void registerWithEngine(bool add);

    // A view query's rows as the list reads them page by page: spots, then figures.
    struct Segment {
        ListSource source;
        uint8_t kind = 0;  // the rows' record kind
        int held = 0;      // how many of its rows the list holds
    };
    QPointer<QTableView> view_;
    class ListModel* model_ = nullptr;
    ListRows rows_;
    std::vector<QImage> images_;
    bool containerMenu_ = false;
    int16_t viewPattern_ = 1;
    com::Variant kinds_;
    com::Variant types_;
    int sortOrders_[2] = {0, 0};
    int lastReported_ = -1;
    std::vector<Segment> segments_;  // the views with rows still to read, in list order
    std::map<int32_t, int> kindPositions_;  // each kind id's position, for the rows read later
    int firstPage_ = kFirstPageRows;
    // What the rows were loaded from: whether they are still exactly the views' results in their
    // order (no sort, no rows added or dropped by hand since), the spots' view, the figures' types.
    bool rowsAreView_ = false;
    bool viewSpots_ = false;
    int32_t viewFigureTypes_ = 0;
    bool registered_ = false;
    // The parts getSpotObject hands out: the row the next part begins at (-1 before any), and
    // where the spots come from, a pass over the spots' view or the whole list read at once.
    // The list's order of its spots' ids, read on a worker through a connection of its own:
    // sorting a long list is the one long step of reading it, and the list's own connection stays
    // free for the user meanwhile. The parts are then read by their ids.
    struct SpotOrder {
        std::thread worker;
        std::atomic<bool> done{false};
        // Set by the worker before done; nullopt when it could not read the file.
        std::optional<std::vector<int32_t>> ids;
        // The worker's connection while it is open, and whether the order is still wanted: an
        // order no longer wanted ends its read at once, since the list's connection cannot write
        // while another holds a read of the file.
        std::mutex mutex;
        dao::Database* reader = nullptr;
        bool cancelled = false;
        void cancel();
    };
    void beginSpotParts(int32_t start) const;
    void openSpotPass(int32_t start) const;
    void readWholeForParts(int32_t start) const;
    void endSpotParts() const;
    // Waits for the workers still sorting (the list going away).
    void joinSpotOrders();
    mutable int32_t partAt_ = -1;
    mutable std::unique_ptr<reclib::CSpotQuery::SpotPass> partPass_;
    mutable std::vector<com::Ptr<com::IDispatch>> partWhole_;
    // The parts' order while they come from one (not ready until its worker is done), and the
    // next of its ids to read.
    mutable SpotOrder* partOrder_ = nullptr;
    mutable size_t partIdAt_ = 0;
    // Whether a part was handed out since the reading began.
    mutable bool partHanded_ = false;
    mutable std::vector<std::unique_ptr<SpotOrder>> spotOrders_;
};

class DBMListPropPage : public control::PropertyPage<DBMListPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMListPropPage,
                                              .name = "CDBMListPropPage",
                                              .progId = kDBMListPageProgId,
                                              .description = "qRC DBMList Property Page",
                                              .typeLib = LIBID_RecGrid};

protected:
    QWidget* createPage(QWidget* parent) override;
    void apply() override {}
    std::string title() const override { return "General"; }
};

}  // namespace recgrid
