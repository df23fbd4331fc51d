// The kind tree's commands: cut, copy, paste and delete of the spots and figures under the
// selection, and creating, editing and choosing the default kind. The rules that enable them, the
// menu that offers them and the drop that pastes stay with the tree in dbm_tree_ctrl.cpp.
// Behaviour chosen where the tree's callers leave it open, applied here:
// - Delete takes the figures chosen on the object branch before it rebuilds the tree for the kinds
//   it removed, so a rebuild never loses the figures the user chose with them;
// - a kind that the library keeps because spots still use it stays, like a kind with a kept spot.
#include "recgrid/views/dbm_tree_ctrl.h"

#include "recgrid/engine/store_refusal.h"
#include "recgrid/views/attrib_prop_dialog.h"
#include "recgrid/views/view_support.h"
#include "reclib/mwdb_spot_object.h"

#include "chartview/shared/spot_data_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/gui/icon.h"
#include "platform/com/safearray.h"
#include "platform/com/variant_arrays.h"
#include "platform/text/utf.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/wait_cursor.h"
#include "reclib/mwdb_spot_object.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <set>
#include <stdexcept>
#include <vector>

namespace recgrid {

namespace {
const char* const kNewKindName = "新規種別";
}  // namespace

void DBMTreeCtrl::refuse(const char* message) {
    ui::beep(ui::Icon::Warning);
    if (message) engine().ShowMessage(message);
}

bool DBMTreeCtrl::cut() {
    if (!open()) return false;
    if (!cutRule()) {
        refuse();
        return false;
    }
    copySelection();
    deleteChosen();
    cut_ = Cut{engine().UndoStep(), {}, std::move(deletedSpots_)};
    engine().connection().GetDBFileName(cut_.file);
    return true;
}

bool DBMTreeCtrl::copy() {
    if (!open()) return false;
    if (!cutRule()) {
        refuse();
        return false;
    }
    copySelection();
    return true;
}

bool DBMTreeCtrl::paste() {
    if (!open()) return false;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!pasteTest(data, false)) {
        refuse();
        return false;
    }
    pasteData(data);
    return true;
}

bool DBMTreeCtrl::deleteSelection() {
    if (!open()) return false;
    if (!engine().IsEditable()) {
        refuse(engine().NotEditableMessage().c_str());
        return false;
    }
    if (!deleteRule()) {
        refuse("開かれている又はロックされています。\n処理が実行出来ません。");
        return false;
    }
    deleteChosen();
    return true;
}

bool DBMTreeCtrl::createAttrib() {
    if (!open()) return false;
    if (!canCreateAttrib()) {
        refuse();
        return false;
    }
    createKind();
    return true;
}

bool DBMTreeCtrl::editAttrib() {
    if (!open()) return false;
    if (!canEditAttrib()) {
        refuse();
        return false;
    }
    editKind();
    return true;
}

bool DBMTreeCtrl::defaultAttrib() {
    if (!open()) return false;
    if (!canEditAttrib()) {
        refuse();
        return false;
    }
    chooseDefaultKind();
    return true;
}

void DBMTreeCtrl::copySelection() {
    reclib::CMWDBInterface& db = engine().connection();
    const bool spots = chooseSpotKinds();
    const bool objects = selectObjects();
    if (!spots && !objects) return;
    std::vector<com::Ptr<com::IDispatch>> all;
    if (spots) {
        // A kind of many spots takes a while to make into spot objects: they are made a part at a
        // time through a pass of their own, the windows painting between the parts.
        CDBMEngine::BusyScope busy(engine());
        auto lastPump = std::chrono::steady_clock::now();
        const auto pass = db.GetSpotViewQuery().OpenSpotPass(reclib::kFullDetail, 1);
        while (pass && pass->Next(256, all)) CDBMEngine::LetEventsThrough(lastPump);
    }
    com::Variant found;
    if (objects && db.GetObjectViewQuery().GetRecordInfo(reclib::kFullDetail, found) == reclib::kOk) {
        for (auto& spot : com::dispatchElements(found)) all.push_back(std::move(spot));
    }
    if (all.empty()) return;
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(all.size()));
    for (size_t i = 0; i < all.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(all[i]));
    engine().CopyToClipboard(com::Variant(std::move(array)));
}

int32_t DBMTreeCtrl::pasteKind() const {
    const Summary s = summary();
    int32_t targetKind = 0;
    if (s.count == 1 && s.branch == 0 && s.last > 0)
        engine().connection().GetAttribTable().GetAttrib(static_cast<uint32_t>(s.last - 1), targetKind);
    return targetKind;
}

void DBMTreeCtrl::pasteData(const QMimeData* data) {
    const Summary s = summary();
    const int32_t targetKind = pasteKind();
    const bool offered = data && !chartview::offersFormat(*data, chartview::kIgnoreFormat) &&
                         chartview::offersFormat(*data, chartview::kSpotObjectFormat);
    const com::Variant spots = offered ? chartview::spotsOfData(*data) : com::Variant();
    const std::vector<com::Ptr<com::IDispatch>> elements = spots.type() == (com::VT_ARRAY | com::VT_DISPATCH)
                                                               ? com::dispatchElements(spots)
                                                               : std::vector<com::Ptr<com::IDispatch>>{};
    // The cut's spots pasted into a kind of the same file are moved there, within the cut's undo
    // step: an undo puts them back where the cut took them.
    if (s.count == 1 && targetKind != 0 && pastesTheCut(elements)) {
        moveCutSpots(targetKind);
        return;
    }
    engine().SetUndo();
    if (s.count != 1 || !data) return;
    if (chartview::offersFormat(*data, chartview::kIgnoreFormat)) return;
    if (spots.type() != (com::VT_ARRAY | com::VT_DISPATCH)) {
        notifyList();
        return;
    }
    // The spots are stored in one unit of work; each that the database refuses alone is told after.
    const std::string told = storePastedInOneUnit(view_ ? view_->window() : nullptr, elements, targetKind);
    notifyList();
    if (!told.empty()) refuse(told.c_str());
}

bool DBMTreeCtrl::pastesTheCut(const std::vector<com::Ptr<com::IDispatch>>& spots) {
    if (cut_.spots.empty() || cut_.step != engine().UndoStep() || spots.size() != cut_.spots.size()) return false;
    std::string file;
    engine().connection().GetDBFileName(file);
    if (file != cut_.file) return false;
    std::vector<int32_t> ids;
    for (const auto& spot : spots) {
        int kind = 0;
        int32_t id = 0;
        if (spot && isDatabaseRecord(spot.get()) && int32Property(spot.get(), spotobj::Type, -1) == 0)
            CDBMEngine::GetCardReference(spot.get(), kind, id);
        if (kind != kKindSpot) return false;
        ids.push_back(id);
    }
    std::vector<int32_t> cut = cut_.spots;
    std::sort(ids.begin(), ids.end());
    std::sort(cut.begin(), cut.end());
    return ids == cut;
}

void DBMTreeCtrl::moveCutSpots(int32_t targetKind) {
    std::string failure;
    const auto outcome = engine().MoveSpotsToKind(view_ ? view_->window() : nullptr, cut_.spots, targetKind, failure);
    // Stopped or refused, the cut stays as it was, to be pasted again.
    if (outcome == CDBMEngine::UnitOutcome::Done) cut_ = {};
    showMoved(outcome, failure);
}

std::optional<bool> DBMTreeCtrl::moveDropped(const QMimeData& data) {
    std::string failure;
    const auto outcome = engine().MoveDraggedSpots(data, pasteKind(), view_ ? view_->window() : nullptr, failure);
    if (!outcome) return std::nullopt;
    showMoved(*outcome, failure);
    return *outcome == CDBMEngine::UnitOutcome::Done;
}

void DBMTreeCtrl::showMoved(CDBMEngine::UnitOutcome outcome, const std::string& failure) {
    notifyList();
    if (outcome == CDBMEngine::UnitOutcome::Failed) refuse(failure.c_str());
}

void DBMTreeCtrl::deleteObjects() {
    reclib::CMWDBInterface& db = engine().connection();
    int32_t records = 0;
    db.GetObjectViewQuery().GetRecordNum(records);
    bool failed = false;
    const ListData figures = readListData(db.GetObjectViewQuery(), records);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < figures.size(); ++i) {
        const int32_t id = figures.ids[i];
        if (id == 0) continue;
        if (figures.locks[i] != 0 || !engine().CanEditRecord(kKindObject, id)) {
            failed = true;
        } else {
            ids.push_back(id);
        }
    }
    // Stopped or refused, every figure stays.
    std::string failure;
    const auto outcome = engine().RunAsOneUnit(
        view_ ? view_->window() : nullptr, ids.size(),
        [&](const CDBMEngine::UnitStep& step) { db.GetObjectTable().DeleteRecords(ids, step); },
        kRecordsNotDeletedMessage, failure);
    if (outcome == CDBMEngine::UnitOutcome::Failed) refuse(failure.c_str());
    if (outcome != CDBMEngine::UnitOutcome::Done) return;
    if (failed) refuse("開かれている又はロックされている\n図形は処理が実行出来ませんでした。");
}

void DBMTreeCtrl::deleteChosen() {
    engine().SetUndo();
    deletedSpots_.clear();
    reclib::CMWDBInterface& db = engine().connection();
    if (viewPattern_ == 3) {
        if (selectObjects()) deleteObjects();
        notifyList();
        return;
    }
    if (!spotBranchShown()) return;
    // The figures are chosen before a rebuild for removed kinds clears every item's state.
    const bool objects = viewPattern_ == 1 && anySelected(false) && selectObjects();
    const Choice before = currentChoice();
    reclib::CAttribTable& kinds = db.GetAttribTable();
    std::set<int32_t> keep;
    std::vector<int32_t> ids;
    bool kept = false;
    // The chosen kinds' spots are read inside the unit, a part at a time in key order: a kind of
    // many spots would otherwise be counted and sorted before anything showed.
    const bool spots = chooseSpotKinds();
    const auto readSpots = [&](const CDBMEngine::UnitStep& step) {
        if (!spots) return true;
        reclib::CRecordQuery::ListRowData rows;
        if (db.GetSpotViewQuery().GetChosenRows(rows, [&](size_t) { return step(0); }) != reclib::kOk)
            throw std::runtime_error("the chosen spots cannot be read");
        for (size_t i = 0; i < rows.ids.size(); ++i) {
            const int32_t id = rows.ids[i];
            if (id == 0) continue;
            if (rows.lockFlags[i] != 0 || !engine().CanEditRecord(kKindSpot, id)) {
                kept = true;
                keep.insert(rows.kinds[i]);
            } else {
                ids.push_back(id);
            }
        }
        return step(0);
    };
    int32_t defaultId = 0;
    kinds.GetDefaultAttrib(defaultId);
    const bool root = !kindItems_.empty() && isSelected(kindItems_.front());
    uint32_t count = 0;
    // The chosen kinds by id: deleting one moves the positions of those after it.
    std::vector<int32_t> chosen;
    bool defaultChosen = false;
    const auto chooseKinds = [&] {
        kinds.GetAttribNum(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!root && !(i + 1 < kindItems_.size() && isSelected(kindItems_[i + 1]))) continue;
            int32_t id = 0;
            if (kinds.GetAttrib(i, id) != reclib::kOk) continue;
            if (id == defaultId) {
                defaultChosen = true;
            } else if (!keep.contains(id)) {
                chosen.push_back(id);
            }
        }
    };
    // The spots and their kinds go in one unit of work: stopped or refused, all of them stay.
    bool deleted = false;
    std::string failure;
    reclib::CSpotTable& table = db.GetSpotTable();
    const auto outcome = engine().RunAsOneUnit(
        view_ ? view_->window() : nullptr, 0,
        [&](const CDBMEngine::UnitStep& step) {
            if (!readSpots(step)) return;
            chooseKinds();
            step.resize(ids.size());
            if (table.DeleteRecords(ids, step) != ids.size()) return;
            for (int32_t id : chosen) {
                kinds.GetAttribNum(count);
                for (uint32_t i = count; i-- > 0;) {
                    int32_t at = 0;
                    if (kinds.GetAttrib(i, at) != reclib::kOk || at != id) continue;
                    // The library keeps a kind that spots still use.
                    if (kinds.DeleteAttrib(i) == reclib::kOk) deleted = true;
                    break;
                }
            }
        },
        kRecordsNotDeletedMessage, failure);
    if (outcome == CDBMEngine::UnitOutcome::Failed) refuse(failure.c_str());
    if (outcome != CDBMEngine::UnitOutcome::Done) {
        notifyList();
        return;
    }
    deletedSpots_ = ids;
    if (kept) refuse("開かれている又はロックされている\nスポットは処理が実行出来ませんでした。");
    if (root || defaultChosen) refuse("デフォルト種別は削除出来ませんでした。");
    if (deleted) {
        // The kinds that stay keep their choice; those deleted are chosen again if an undo brings
        // them back.
        std::set<int32_t> gone = before.kinds;
        kinds.GetAttribNum(count);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            if (kinds.GetAttrib(i, id) == reclib::kOk) gone.erase(id);
        }
        rebuildKeepingChoice(before);
        deletedChoice_ = std::move(gone);
    }
    if (objects) deleteObjects();
    notifyList();
}

void DBMTreeCtrl::createKind() {
    engine().SetUndo();
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    int32_t iconId = 0;
    kinds.GetIconTable().GetIconID(0, iconId);
    int32_t newId = 0;
    if (kinds.CreateAttrib(iconId, kNewKindName, "", 1, 0, newId) != reclib::kOk) {
        refuse(NotStoredMessage(engine(), kKindNotCreatedMessage).c_str());
        return;
    }
    if (kindItems_.empty()) {
        // A tree never built gets the whole branch.
        rebuild();
        if (kindItems_.empty()) return;
        makeCaret(kindItems_.back());
        return;
    }
    rebuildImages();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    auto* item = new QTreeWidgetItem(kindItems_.front(), QStringList(QString::fromUtf8(kNewKindName)));
    item->setData(0, kKindIdRole, newId);
    const int image = kTreeImageFirstType + 9 + static_cast<int>(count);
    setItemImage(item, image, image);
    kindItems_.push_back(item);
    makeCaret(item);
}

void DBMTreeCtrl::editKind() {
    const int position = kindPositionOf(view_ ? view_->currentItem() : nullptr);
    if (position < 0) return;
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    const auto p = static_cast<uint32_t>(position);
    std::string name, memo;
    int32_t iconId = 0;
    kinds.GetAttribName(p, name);
    kinds.GetAttribComment(p, memo);
    kinds.GetAttribIcon(p, iconId);
    // A change the database does not take opens the dialog again on what the user gave, until it
    // is stored or the user cancels; the tree then shows the kind as stored.
    bool refused = false;
    for (;;) {
        CAttribPropDialog dialog(view_, kinds);
        dialog.setName(name);
        dialog.setMemo(memo);
        dialog.setIconId(iconId);
        if (ui::runDialog(dialog) != QDialog::Accepted) {
            if (refused) showStoredKind(p);
            return;
        }
        name = dialog.name();
        memo = dialog.memo();
        iconId = dialog.iconId();
        const std::string refusal = storeKind(p, name, memo, iconId);
        if (refusal.empty()) break;
        refused = true;
        showStoredKind(p);
        refuse(refusal.c_str());
    }
    showStoredKind(p);
    notifyList();
}

std::string DBMTreeCtrl::storeKind(uint32_t position, const std::string& name, const std::string& memo,
                                   int32_t iconId) {
    // A text the database cannot hold is refused before anything is written, so that a name
    // refused never leaves the memo or the icon changed without it.
    const struct {
        const char* label;
        const std::string& text;
    } texts[] = {{"種別名称：", name}, {"メモ：", memo}};
    for (const auto& t : texts) {
        if (text::codePointCount(t.text) > reclib::CAttribTable::kTextChars)
            return std::string(kKindNotStoredMessage) + t.label + kTextTooLongMessage;
    }
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    std::string oldName, oldMemo;
    int32_t oldIcon = 0;
    kinds.GetAttribName(position, oldName);
    kinds.GetAttribComment(position, oldMemo);
    kinds.GetAttribIcon(position, oldIcon);
    engine().SetUndo();
    ui::WaitCursor wait;
    const bool nameStored = kinds.SetAttribName(position, name) == reclib::kOk;
    const bool memoStored = nameStored && kinds.SetAttribComment(position, memo) == reclib::kOk;
    if (memoStored && kinds.SetAttribIcon(position, iconId) == reclib::kOk) return {};
    // The kind keeps all it had or takes all it was given: what was written is put back.
    if (memoStored) kinds.SetAttribComment(position, oldMemo);
    if (nameStored) kinds.SetAttribName(position, oldName);
    return NotStoredMessage(engine(), kKindNotStoredMessage);
}

void DBMTreeCtrl::showStoredKind(uint32_t position) {
    if (position + 1 >= kindItems_.size()) return;
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    std::string name;
    int32_t iconId = 0;
    kinds.GetAttribName(position, name);
    kinds.GetAttribIcon(position, iconId);
    QTreeWidgetItem* item = kindItems_[position + 1];
    item->setText(0, QString::fromStdString(name));
    com::IconHandle icon;
    QSize size;
    kinds.GetIconTable().GetIconHandle(iconId, icon, size);
    const auto image = static_cast<size_t>(kTreeImageFirstKind) + position;
    if (image < images_.size()) images_[image] = scaledIcon(icon.image(), kTreeImageSide);
    setItemImage(item, static_cast<int>(image), static_cast<int>(image));
}

void DBMTreeCtrl::chooseDefaultKind() {
    const int position = kindPositionOf(view_ ? view_->currentItem() : nullptr);
    if (position < 0) return;
    reclib::CAttribTable& kinds = engine().connection().GetAttribTable();
    const bool stored = kinds.SetDefaultAttrib(static_cast<uint32_t>(position)) == reclib::kOk;
    // The bold kind is the one the database holds as the default, chosen or not.
    uint32_t now = UINT32_MAX;
    kinds.GetDefaultAttrib(now);
    for (size_t i = 1; i < kindItems_.size(); ++i) {
        QFont font = kindItems_[i]->font(0);
        if (font.bold() == (i == now + 1)) continue;
        font.setBold(i == now + 1);
        kindItems_[i]->setFont(0, font);
    }
    if (!stored) refuse(NotStoredMessage(engine(), kKindNotStoredMessage).c_str());
}

void DBMTreeCtrl::runCommand(int command) {
    switch (command) {
    case tree_cmd::Cut:
        copySelection();
        deleteChosen();
        break;
    case tree_cmd::Copy: copySelection(); break;
    case tree_cmd::Paste: pasteData(QApplication::clipboard()->mimeData()); break;
    case tree_cmd::Delete: deleteChosen(); break;
    case tree_cmd::CreateAttrib: createKind(); break;
    case tree_cmd::EditAttrib: editKind(); break;
    case tree_cmd::DefaultAttrib: chooseDefaultKind(); break;
    default: break;
    }
}

void DBMTreeCtrl::deleteCommand() {
    if (!engine().IsEditable()) {
        refuse(engine().NotEditableMessage().c_str());
    } else if (!deleteRule()) {
        refuse("開かれている又はロックされています。\n処理が実行出来ません。");
    } else {
        deleteChosen();
    }
}

}  // namespace recgrid
