// The list control's selection rules and commands: what cut, copy, paste, delete, lock and the
// actions may do with the selected rows, the spot objects of the rows, and the commands themselves.
#include "recgrid/views/dbm_list_ctrl.h"

#include "recgrid/engine/store_refusal.h"
#include "recgrid/views/dbm_list_values.h"
#include "recgrid/views/view_support.h"

#include "chartview/shared/spot_clipboard.h"
#include "chartview/shared/spot_data_object.h"
#include "platform/com/variant_arrays.h"
#include "platform/dao/database.h"
#include "platform/ui/message_box.h"
#include "reclib/mwdb_interface.h"
#include "reclib/mwdb_spot_object.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTableView>

#include <algorithm>
#include <limits>

namespace recgrid {

using list_values::boolElements;
using list_values::propertyOr;

namespace {

// No spots give an empty variant, not an empty array.
com::Variant arrayOf(const std::vector<com::Ptr<com::IDispatch>>& spots) {
    return spots.empty() ? com::Variant() : com::dispatchArray(spots);
}

}  // namespace

// ---- selection and rules

std::vector<int> DBMListCtrl::selectedRows() const {
    std::vector<int> out;
    // Without a view nothing is selected, so every rule built on this method then refuses.
    if (!view_ || !view_->selectionModel()) return out;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows()) {
        // Callers use these numbers as indexes into the columns of rows_ without a further check,
        // so an index past its end must not get through.
        if (i.row() < rows_.size()) out.push_back(i.row());
    }
    // Ascending order is part of the contract: deleteSelected walks its rows backwards and relies
    // on that to erase the highest row first.
    std::sort(out.begin(), out.end());
    return out;
}

int32_t DBMListCtrl::getSelectedCount() const { return static_cast<int32_t>(selectedRows().size()); }

// One locked row, or one the engine will not let be edited, refuses the whole selection. An empty
// selection is refused as well.
bool DBMListCtrl::cutRule() const {
    if (!engine().IsEditable()) return false;
    const auto selected = selectedRows();
    if (selected.empty()) return false;
    for (int r : selected) {
        const auto i = static_cast<size_t>(r);
        if (rows_.lock[i] != 0 || !engine().CanEditRecord(rows_.kind[i], rows_.id[i])) return false;
    }
    return true;
}

// Like cutRule but without the look at the lock flag, since locked rows must stay reachable for
// unlocking.
bool DBMListCtrl::lockRule() const {
    if (!engine().IsEditable()) return false;
    const auto selected = selectedRows();
    if (selected.empty()) return false;
    for (int r : selected) {
        const auto i = static_cast<size_t>(r);
        if (!engine().CanEditRecord(rows_.kind[i], rows_.id[i])) return false;
    }
    return true;
}

// Finds the one place pasted spots can go. The result is {0, position} for a kind, {1, position}
// for a type, and {-1, -1} unless exactly one flag is set over both lists. Kinds 0,0,1 with types
// 0,0 give {0, 2}; kinds 1,0 with types 0,1 count two and give {-1, -1}.
std::pair<int, int> DBMListCtrl::pasteTarget() const {
    std::pair<int, int> target{-1, -1};
    int found = 0;
    const auto kinds = boolElements(kinds_);
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 1) {
            target = {0, static_cast<int>(i)};
            ++found;
        }
    }
    const auto types = boolElements(types_);
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] == 1) {
            target = {1, static_cast<int>(i)};
            ++found;
        }
    }
    return found == 1 ? target : std::pair<int, int>{-1, -1};
}

// One fitting spot is enough for true; the others in the data are not looked at here, and storing
// deals with them one by one.
bool DBMListCtrl::pasteTest(const QMimeData* data) const {
    if (!engine().IsEditable() || !data) return false;
    const auto target = pasteTarget();
    if (target.first < 0) return false;
    if (chartview::offersFormat(*data, chartview::kIgnoreFormat)) return false;
    if (!chartview::offersFormat(*data, chartview::kSpotObjectFormat)) return false;
    for (const auto& spot : com::dispatchElements(chartview::spotsOfData(*data))) {
        if (!spot) continue;
        const int32_t attribute = propertyOr<int32_t>(spot.get(), spotobj::Attribute, 0, &com::Variant::toInt32);
        if (!(attribute & (8 | 16))) continue;
        const int32_t type = propertyOr<int32_t>(spot.get(), spotobj::Type, -1, &com::Variant::toInt32);
        // A kind target takes only spots of type 0. For a type target the position stands for a
        // bit: position 3 takes only spots whose type is 1 << 3 = 8.
        if (target.first == 0 ? type == 0 : type == (1 << target.second)) return true;
    }
    return false;
}

bool DBMListCtrl::canCut() const { return open() && cutRule(); }
bool DBMListCtrl::canCopy() const { return open() && !selectedRows().empty(); }
bool DBMListCtrl::canPaste() const { return open() && pasteTest(QApplication::clipboard()->mimeData()); }
bool DBMListCtrl::canLock() const { return open() && lockRule(); }
// The action's type plays no part; an action needs exactly one selected row, which actionRequest
// tests again.
bool DBMListCtrl::canAction(int32_t) const { return open() && selectedRows().size() == 1; }
bool DBMListCtrl::getFocus() const { return open() && view_ && view_->hasFocus(); }

void DBMListCtrl::setFocus() {
    if (open() && view_) view_->setFocus(Qt::OtherFocusReason);
}

// Gives 1 when all selected rows are locked, 0 when none is, and 2 for a mixture or an empty
// selection. Three rows with one locked give 2. A closed list gives 0.
int32_t DBMListCtrl::getLockState() const {
    if (!open()) return 0;
    const auto selected = selectedRows();
    if (selected.empty()) return 2;
    size_t locked = 0;
    for (int r : selected) locked += rows_.lock[static_cast<size_t>(r)] ? 1 : 0;
    return locked == selected.size() ? 1 : locked == 0 ? 0 : 2;
}

// ---- commands

void DBMListCtrl::refuse(const char* message) {
    // Without a message the refusal is only the beep.
    ui::beep(ui::Icon::Warning);
    if (message) engine().ShowMessage(message);
}

// Looks one row up by id in the table its kind belongs to. The result codes are not used; the
// pointer stays null when no object was made, and callers test for that.
com::Ptr<com::IDispatch> DBMListCtrl::rowObject(int row, int detail) const {
    com::Ptr<com::IDispatch> spot;
    const auto i = static_cast<size_t>(row);
    if (rows_.kind[i] == kKindSpot) {
        engine().connection().GetSpotTable().GetRecordInfo(rows_.id[i], detail, spot);
    } else {
        engine().connection().GetObjectTable().GetRecordInfo(rows_.id[i], detail, spot);
    }
    return spot;
}

com::Variant DBMListCtrl::getSelectedSpotObject(bool allFlag) const {
    if (!open()) return {};
    const int detail = allFlag ? reclib::kFullDetail : 0;
    const std::vector<int> selected = selectedRows();
    std::vector<com::Ptr<com::IDispatch>> spots;
    // Many rows come cheaper from one pass over the views than from a table lookup each. Reading
    // the view's remaining rows first leaves the selected ones where they are.
    if (selected.size() > kRowLookupsAtMost) {
        // The result goes into a vector of its own, so a failed attempt leaves nothing behind in
        // spots. When viewSpotObjects agrees, it has checked one object for each row in row order,
        // so the row number is a valid index into all.
        completeRows();
        std::vector<com::Ptr<com::IDispatch>> all;
        if (viewSpotObjects(all, detail)) {
            for (int r : selected) spots.push_back(all[static_cast<size_t>(r)]);
            return arrayOf(spots);
        }
    }
    // A row whose record can no longer be read is left out, so the array may be shorter than the
    // selection.
    for (int r : selected) {
        if (auto spot = rowObject(r, detail)) spots.push_back(spot);
    }
    return arrayOf(spots);
}

com::Variant DBMListCtrl::getSpotObject(std::optional<int32_t> start, std::optional<int32_t> count) const {
    if (!open()) return {};
    // Either argument turns this into a read by parts. An array is a part, a null variant means
    // the order is not ready and the same start should be asked again, and an empty variant means
    // the end. The caller passes as next start the number of spots it has so far: after 50 spots
    // from start 0 it asks for 50, which equals partAt_ and continues the reading.
    if (start || count) {
        const int32_t first = start.value_or(0);
        const int32_t wanted = count.value_or(std::numeric_limits<int32_t>::max());
        if (first < 0 || wanted < 0) throw com::OleException(com::E_INVALIDARG);
        // Asked again for a part not read yet, the reading goes on; a part from the first row
        // after any was handed out begins it again.
        if (first != partAt_ || (first == 0 && partHanded_)) beginSpotParts(first);
        // Marks that something is handed out, so a later call for start 0 begins again even if
        // partAt_ is still 0.
        partHanded_ = true;
        std::vector<com::Ptr<com::IDispatch>> spots;
        if (partOrder_) {
            if (!partOrder_->done.load(std::memory_order_acquire)) {
                // Nothing was handed out after all. Without this, asking again for start 0 would
                // begin a new worker each time and never see one finish.
                partHanded_ = false;
                return com::Variant::null();
            }
            if (partOrder_->ids) {
                // A plain read of ids needs no lock: the worker writes it before it sets done, and
                // the acquire above makes that write visible.
                const std::vector<int32_t>& ids = *partOrder_->ids;
                // Ids whose rows went meanwhile are passed over: the part takes the next ones.
                while (wanted > 0 && spots.empty() && partIdAt_ < ids.size()) {
                    const size_t to = std::min(ids.size(), partIdAt_ + static_cast<size_t>(wanted));
                    const std::vector<int32_t> slice(ids.begin() + static_cast<std::ptrdiff_t>(partIdAt_),
                                                     ids.begin() + static_cast<std::ptrdiff_t>(to));
                    engine().connection().GetSpotViewQuery().GetRecordInfo(slice, 0, 1, spots);
                    partIdAt_ = to;
                }
                // partIdAt_ counts ids used and partAt_ spots delivered, and the two drift apart
                // when rows have gone. If 50 ids yield 48 spots, partIdAt_ is 50 and partAt_ 48;
                // the caller then asks for 48 and reading goes on at id 50.
                partAt_ = first + static_cast<int32_t>(spots.size());
                if (spots.empty()) endSpotParts();
                return arrayOf(spots);
            }
            // The worker could not read the file: the parts come from a pass on this connection.
            partOrder_ = nullptr;
            // The pass has to skip the first spots itself, so the start is handed on. If no pass
            // can be had, the whole list is read instead.
            openSpotPass(first);
            if (!partPass_) readWholeForParts(first);
        }
        if (partPass_) {
            // When Next says false the pass is dropped, but the spots it gave are still delivered.
            // The following call finds neither a pass nor anything in partWhole_, and so returns
            // the empty variant that ends the reading.
            if (!partPass_->Next(wanted, spots)) partPass_.reset();
            partAt_ = first + static_cast<int32_t>(spots.size());
        } else {
            // Both ends are clamped to what there is: with 10 spots, start 8 and count 5 give
            // spots 8 and 9, and start 20 gives none.
            const auto from = std::min(partWhole_.size(), static_cast<size_t>(first));
            const auto to = std::min(partWhole_.size(), from + static_cast<size_t>(wanted));
            spots.assign(partWhole_.begin() + static_cast<std::ptrdiff_t>(from),
                         partWhole_.begin() + static_cast<std::ptrdiff_t>(to));
            partAt_ = static_cast<int32_t>(to);
        }
        if (spots.empty()) endSpotParts();
        return arrayOf(spots);
    }
    // A call without arguments reads the whole list and gives up any reading by parts that was
    // under way.
    endSpotParts();
    completeRows();
    std::vector<com::Ptr<com::IDispatch>> spots;
    if (viewSpotObjects(spots, 0)) return arrayOf(spots);
    // viewSpotObjects may have added objects before it found a mismatch, so they are cleared
    // before the lookup row by row.
    spots.clear();
    for (int r = 0; r < rows_.size(); ++r) {
        if (auto spot = rowObject(r, 0)) spots.push_back(spot);
    }
    return arrayOf(spots);
}

void DBMListCtrl::beginSpotParts(int32_t start) const {
    // This comes first because it cancels the former worker and also sets partAt_ to -1, which the
    // next line then replaces.
    endSpotParts();
    partAt_ = start;
    // Workers that ended are let go; one still sorting is left to end on its own.
    std::erase_if(spotOrders_, [](const std::unique_ptr<SpotOrder>& order) {
        if (!order->done.load(std::memory_order_acquire)) return false;
        // done is the last thing the worker sets, so this join has practically nothing to wait
        // for.
        order->worker.join();
        return true;
    });
    // The rows still exactly the spots' view: its spots are made a part at a time, in the list's
    // order (the view sorted by name, as the list reads it).
    if (rowsAreView_ && viewSpots_ && viewFigureTypes_ == 0) {
        reclib::CMWDBInterface& db = engine().connection();
        uint32_t kindCount = 0;
        db.GetAttribTable().GetAttribNum(kindCount);
        // The kind flags are stored before the view is sorted, the same order viewSpotObjects
        // keeps.
        const_cast<DBMListCtrl*>(this)->storeKindFlags(kindCount);
        dao::Database* file = nullptr;
        if (db.GetSpotViewQuery().SortList(0, "spot.name") == reclib::kOk && db.GetDaoDatabase(file) == reclib::kOk &&
            file) {
            if (const auto source = listSourceOf(db.GetSpotViewQuery())) {
                auto order = std::make_unique<SpotOrder>();
                SpotOrder* at = order.get();
                // The worker gets copies of path, dialect and source and opens a connection of its
                // own, so it does not touch the engine's. Only at is shared; it points into the
                // SpotOrder, which must therefore live until the thread has been joined.
                order->worker = std::thread([at, path = file->path(), dialect = file->dialect(), source = *source] {
                    std::optional<std::vector<int32_t>> ids;
                    try {
                        std::unique_ptr<dao::Database> reader = dao::Database::open(path, false, true);
                        reader->setDialect(dialect);
                        bool wanted = false;
                        {
                            // Testing cancelled and publishing the reader happen under one lock. A
                            // cancel thus either comes first and the sorting is skipped, or comes
                            // later and finds a reader to interrupt.
                            std::lock_guard lock(at->mutex);
                            wanted = !at->cancelled;
                            if (wanted) at->reader = reader.get();
                        }
                        if (wanted) ids = readListIds(*reader, source);
                        {
                            std::lock_guard lock(at->mutex);
                            at->reader = nullptr;
                        }
                    } catch (...) {
                        ids.reset();  // read on the list's own connection instead
                    }
                    at->ids = std::move(ids);
                    // The release makes ids visible to whoever reads done as true with acquire, so
                    // it has to stay after the assignment. An order that failed is also marked
                    // done, with empty ids, and getSpotObject then turns to a pass.
                    at->done.store(true, std::memory_order_release);
                });
                // partOrder_ only borrows the order; spotOrders_ owns it. partIdAt_ starts at
                // start, which skips that many ids.
                partOrder_ = at;
                partIdAt_ = static_cast<size_t>(start);
                spotOrders_.push_back(std::move(order));
                return;
            }
        }
        // Reached when no worker could be set up. A pass on the engine's connection is tried next,
        // and the whole read is the last resort.
        openSpotPass(start);
        if (partPass_) return;
    }
    readWholeForParts(start);
}

void DBMListCtrl::openSpotPass(int32_t start) const {
    reclib::CSpotViewQuery& query = engine().connection().GetSpotViewQuery();
    if (query.SortList(0, "spot.name") == reclib::kOk) partPass_ = query.OpenSpotPass(0, 1);
    std::vector<com::Ptr<com::IDispatch>> passed;
    // Spots before start are made and thrown away, since the pass can only run forward: for start
    // 120 the first call asks for 120. If the pass ends before start, partPass_ is left null and
    // the caller reads the whole list.
    while (partPass_ && partPass_->Position() < start) {
        passed.clear();
        if (!partPass_->Next(start - partPass_->Position(), passed)) partPass_.reset();
    }
}

void DBMListCtrl::readWholeForParts(int32_t start) const {
    // Anything else is read whole once and handed out from there.
    for (auto& spot : com::dispatchElements(getSpotObject(std::nullopt, std::nullopt)))
        if (spot) partWhole_.push_back(std::move(spot));
    // Must come after the loop, because the call for the whole list runs endSpotParts, which sets
    // partAt_ to -1.
    partAt_ = start;
}

void DBMListCtrl::SpotOrder::cancel() {
    // The flag stops a worker that has not begun to sort, the interrupt one that has. The lock is
    // held over the interrupt so the worker cannot withdraw its reader in the middle of it.
    std::lock_guard lock(mutex);
    cancelled = true;
    if (reader) reader->interrupt();
}

// Does not wait for the worker: it is told to stop and its order stays in spotOrders_ until it is
// joined. With partAt_ at -1 no valid start matches, so the next call for a part begins anew.
void DBMListCtrl::endSpotParts() const {
    partPass_.reset();
    partWhole_.clear();
    if (partOrder_) partOrder_->cancel();
    partOrder_ = nullptr;
    partIdAt_ = 0;
    partAt_ = -1;
    partHanded_ = false;
}

// Waits for every worker, finished or not. It must run before the orders are destroyed, because
// destroying a std::thread that is still joinable ends the program. It cancels nothing itself;
// endSpotParts does that.
void DBMListCtrl::joinSpotOrders() {
    for (auto& order : spotOrders_) order->worker.join();
    spotOrders_.clear();
}

bool DBMListCtrl::viewSpotObjects(std::vector<com::Ptr<com::IDispatch>>& spots, int detail) const {
    // Looking each row up in its table costs a table's worth of keys per row; rows that are still
    // the views' results, in their order, come from the views in one pass each instead.
    if (!rowsAreView_) return false;
    reclib::CMWDBInterface& db = engine().connection();
    const auto take = [&](const com::Variant& made) {
        for (auto& spot : com::dispatchElements(made)) spots.push_back(std::move(spot));
    };
    // Spots are taken before figures, and the check at the end expects the rows in that order too.
    if (viewSpots_) {
        uint32_t kindCount = 0;
        db.GetAttribTable().GetAttribNum(kindCount);
        const_cast<DBMListCtrl*>(this)->storeKindFlags(kindCount);
        com::Variant made;
        if (db.GetSpotViewQuery().SortList(0, "spot.name") != reclib::kOk ||
            db.GetSpotViewQuery().GetRecordInfo(detail, 1, made) != reclib::kOk)
            return false;
        take(made);
    }
    if (viewFigureTypes_ != 0) {
        com::Variant made;
        if (db.GetObjectViewQuery().SortList(viewFigureTypes_, 0, "object.name") != reclib::kOk ||
            db.GetObjectViewQuery().GetRecordInfo(detail, made) != reclib::kOk)
            return false;
        take(made);
    }
    // The views must still give exactly the list's rows.
    if (spots.size() != static_cast<size_t>(rows_.size())) return false;
    // An equal count is not enough, since a record may have been renamed and sorted elsewhere.
    // Kind and id are compared row by row, so a caller may use a row number as an index into
    // spots. On false, spots may hold a partial result.
    for (size_t i = 0; i < spots.size(); ++i) {
        int kind = 0;
        int32_t id = 0;
        if (spots[i]) CDBMEngine::GetCardReference(spots[i].get(), kind, id);
        if (!spots[i] || kind != rows_.kind[i] || id != rows_.id[i]) return false;
    }
    return true;
}

bool DBMListCtrl::resetSpotObject() {
    if (!open()) return false;
    clearRows();
    return true;
}

bool DBMListCtrl::setSpotObject(const com::Variant& spots) {
    // Only an array of objects is taken, so the empty variant that arrayOf gives for no spots
    // returns false. The spots are added to the rows already there; resetSpotObject empties the
    // list first.
    if (!open() || spots.type() != (com::VT_ARRAY | com::VT_DISPATCH)) return false;
    appendSpots(spots);
    return true;
}

void DBMListCtrl::copySelected() { engine().CopyToClipboard(getSelectedSpotObject(true)); }

bool DBMListCtrl::copy() {
    if (!open()) return false;
    if (selectedRows().empty()) {
        refuse();
        return false;
    }
    copySelected();
    return true;
}

bool DBMListCtrl::cut() {
    if (!open()) return false;
    if (!cutRule()) {
        refuse();
        return false;
    }
    // The copy has to come first, as it reads the records that the next step deletes.
    copySelected();
    deleteSelected();
    return true;
}

bool DBMListCtrl::paste() {
    if (!open()) return false;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!pasteTest(data)) {
        refuse();
        return false;
    }
    return pasteData(data);
}

bool DBMListCtrl::deleteRows() {
    if (!open()) return false;
    // Tested before cutRule, which would also refuse, so that a database that cannot be edited
    // gets its own message.
    if (!engine().IsEditable()) {
        refuse(engine().NotEditableMessage().c_str());
        return false;
    }
    if (!cutRule()) {
        refuse("開かれている又はロックされているために\n処理が実行出来ません。");
        return false;
    }
    deleteSelected();
    return true;
}

bool DBMListCtrl::lock(bool on) {
    if (!open()) return false;
    if (!lockRule()) {
        refuse();
        return false;
    }
    lockSelected(on);
    return true;
}

bool DBMListCtrl::action(int32_t type) {
    if (!open()) return false;
    // True says only that the list is open; with no row or several rows selected nothing is
    // requested.
    actionRequest(type);
    return true;
}

void DBMListCtrl::actionRequest(int32_t type) {
    const auto selected = selectedRows();
    if (selected.size() != 1) return;
    const auto i = static_cast<size_t>(selected.front());
    // Kind and action travel in one number, so their values must not share bits.
    engine().ActionRequest(rows_.kind[i] | type, rows_.id[i]);
}

void DBMListCtrl::deleteSelected() {
    // Rows dropped below keep the view's later rows, read first, in place after them.
    completeRows();
    engine().SetUndo();
    bool failed = false;
    std::vector<int> deleted;
    std::vector<int32_t> spots, figures;
    for (int r : selectedRows()) {
        const auto i = static_cast<size_t>(r);
        // Rows that cannot be edited are passed over and told about afterwards, while the rest are
        // still deleted.
        if (!engine().CanEditRecord(rows_.kind[i], rows_.id[i])) {
            failed = true;
            continue;
        }
        (rows_.kind[i] == kKindSpot ? spots : figures).push_back(rows_.id[i]);
        deleted.push_back(r);
    }
    // Every row chosen goes in one unit of work: stopped or refused, all of them stay.
    std::string failure;
    reclib::CMWDBInterface& db = engine().connection();
    const auto outcome = engine().RunAsOneUnit(
        view_ ? view_->window() : nullptr, spots.size() + figures.size(),
        [&](const CDBMEngine::UnitStep& step) {
            // Fewer deletions than asked means the run was stopped or refused, so the figures are
            // not begun.
            if (db.GetSpotTable().DeleteRecords(spots, step) < spots.size()) return;
            // The figures' own count starts at zero, so the spots are added to keep progress
            // running over both: with 30 spots and 12 figures, 5 figures done is reported as 35.
            db.GetObjectTable().DeleteRecords(figures, [&](size_t done) { return step(spots.size() + done); });
        },
        kRecordsNotDeletedMessage, failure);
    // Unless the unit went through, the records are still there, so no row may be dropped from the
    // list.
    if (outcome != CDBMEngine::UnitOutcome::Done) deleted.clear();
    if (failed) refuse("開かれている又はロックされている\nレコードは削除出来ませんでした。");
    if (outcome == CDBMEngine::UnitOutcome::Failed) refuse(failure.c_str());
    // A list that never reloads (host-filled or search results) would otherwise keep showing rows
    // that are gone.
    if (viewPattern_ < 3 || viewPattern_ > 5) {
        // Erased from the highest row down, since each erase moves the later rows up. For rows 2
        // and 5, erasing 2 first would leave the other at 4.
        for (auto r = deleted.rbegin(); r != deleted.rend(); ++r) rows_.erase(*r);
        rowsAreView_ = false;
        rowsChanged();
    }
    refreshList();
    fire(list::Reflection);
}

void DBMListCtrl::lockSelected(bool on) {
    engine().SetUndo();
    const std::vector<int> chosen = selectedRows();
    bool opened = false, notWritten = false;
    std::vector<size_t> written;
    // Every row chosen goes in one unit of work: stopped or refused, all of them stay as they were.
    std::string failure;
    const auto outcome = engine().RunAsOneUnit(
        view_ ? view_->window() : nullptr, chosen.size(),
        [&](const CDBMEngine::UnitStep& step) {
            for (size_t n = 0; n < chosen.size(); ++n) {
                const auto i = static_cast<size_t>(chosen[n]);
                if (!engine().CanEditRecord(rows_.kind[i], rows_.id[i])) {
                    opened = true;
                } else if (const std::optional<bool> stored = storeLock(i, on)) {
                    if (*stored) {
                        written.push_back(i);
                    } else {
                        notWritten = true;
                    }
                }
                // The step is called after each full batch of rows, not after each row, and a
                // false from it ends the work early.
                if ((n + 1) % reclib::CLinkedRecordTable::kDeleteBatch == 0 && !step(n + 1)) return;
            }
        },
        kRecordsNotStoredMessage, failure);
    // The flags in rows_ change only after the whole unit is stored, so after a stop or failure
    // the list still shows what the database holds.
    if (outcome == CDBMEngine::UnitOutcome::Done)
        for (size_t i : written) rows_.lock[i] = on ? 1 : 0;
    if (view_) view_->viewport()->repaint();
    if (opened) refuse("開かれているレコードは処理出来ませんでした。");
    // Single rows that were not written are told only when the unit went through; after a failure
    // its own message covers them.
    if (outcome == CDBMEngine::UnitOutcome::Failed) {
        refuse(failure.c_str());
    } else if (outcome == CDBMEngine::UnitOutcome::Done && notWritten) {
        refuse(NotStoredMessage(engine(), kRecordsNotStoredMessage).c_str());
    }
    fire(list::Reflection);
}

// Reads the record, sets its lock property and writes the object back. Nothing is returned when no
// object could be had or the property could not be set, which lockSelected passes over without a
// message; false means the table refused the change.
std::optional<bool> DBMListCtrl::storeLock(size_t row, bool on) {
    const com::Ptr<com::IDispatch> spot = rowObject(static_cast<int>(row), 0);
    if (!spot) return std::nullopt;
    try {
        com::putProperty(spot.get(), spotobj::Lock, com::Variant(on));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    reclib::CMWDBInterface& db = engine().connection();
    const int32_t id = rows_.id[row];
    return (rows_.kind[row] == kKindSpot ? db.GetSpotTable().ChangeRecord(id, 0, spot.get())
                                         : db.GetObjectTable().ChangeRecord(id, 0, spot.get())) == reclib::kOk;
}

bool DBMListCtrl::pasteData(const QMimeData* data) {
    engine().SetUndo();
    const auto target = pasteTarget();
    if (target.first < 0 || !data) return false;
    int32_t kindId = 0;
    // The target holds a position in the kind table, while storing needs the kind's id. For a type
    // target the id stays 0.
    if (target.first == 0) engine().connection().GetAttribTable().GetAttrib(static_cast<uint32_t>(target.second), kindId);
    if (chartview::offersFormat(*data, chartview::kIgnoreFormat)) return false;
    // The spots are stored in one unit of work; each that the database refuses alone is told after.
    const std::string told = storePastedInOneUnit(view_ ? view_->window() : nullptr,
                                                  com::dispatchElements(chartview::spotsOfData(*data)), kindId);
    // The list is reloaded before any refusal is shown, so it already holds the spots that were
    // stored. True is returned even when some were refused.
    refreshList();
    fire(list::Reflection);
    if (!told.empty()) refuse(told.c_str());
    return true;
}

std::optional<bool> DBMListCtrl::moveDropped(const QMimeData& data) {
    const auto target = pasteTarget();
    int32_t kindId = 0;
    if (target.first == 0)
        engine().connection().GetAttribTable().GetAttrib(static_cast<uint32_t>(target.second), kindId);
    std::string failure;
    const auto outcome = engine().MoveDraggedSpots(data, kindId, view_ ? view_->window() : nullptr, failure);
    // No outcome means the engine did not treat the data as a move, so nothing is reloaded and the
    // caller can handle the drop in another way. False means a move was tried and did not go
    // through.
    if (!outcome) return std::nullopt;
    refreshList();
    fire(list::Reflection);
    if (*outcome == CDBMEngine::UnitOutcome::Failed) refuse(failure.c_str());
    return *outcome == CDBMEngine::UnitOutcome::Done;
}

// These cases call the inner steps directly, not cut(), paste() or lock(), so the rules for the
// whole selection are not asked here. Deleting and locking still test each row with CanEditRecord.
void DBMListCtrl::runCommand(int command) {
    switch (command) {
    case list_cmd::ShowOnMap: actionRequest(kActionShowOnMap); break;
    case list_cmd::OpenCard: actionRequest(kActionOpenCard); break;
    case list_cmd::Cut:
        copySelected();
        deleteSelected();
        break;
    case list_cmd::Copy: copySelected(); break;
    case list_cmd::Paste: pasteData(QApplication::clipboard()->mimeData()); break;
    case list_cmd::Delete: deleteSelected(); break;
    case list_cmd::Lock: lockSelected(true); break;
    case list_cmd::Unlock: lockSelected(false); break;
    default: break;
    }
}

}  // namespace recgrid
