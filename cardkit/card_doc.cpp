// The card document: the item list, the record binding through the engine control, keywords,
// background, page settings, the save questions and the undo list.
//
// Behaviour chosen where the callers leave it open, applied in one place each:
// - Keywords are looked up with the word as a bound value, never spliced into a criteria text.
// - SaveCardToDB answers false and keeps the edits when the record is missing, when its recordset
//   cannot be written and on a database error; without a database (or for a record type other
//   than spot or object) there is nothing to save and it answers true.
// - SaveCardModified after a refused save keeps the items dirty, tells the engine nothing and
//   answers false.
// - IsReadOnly counts a database opened without update rights as read-only, so LockSpot locks and
//   a card loaded from it is locked.
// - The lock starts false and the paper source at 4 (what a page-setup dialog reads without a
//   printer).
// - pThis() forgets a document when it is destroyed.
#include "cardkit/card_doc.h"

#include "cardkit/card_view.h"
#include "cardkit/coordinate_text.h"
#include "cardkit/item_obj.h"
#include "cardkit/ole_field_item.h"
#include "cardkit/undo.h"

#include "chartview/chartview_ids.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/dao/database.h"
#include "platform/dao/errors.h"
#include "platform/dao/recordset.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/clock.h"
#include "platform/framework/exceptions.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/storage/compound_file.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/recgrid_ids.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cardkit {

namespace {

namespace E = recgrid::engine;

// The engine control's members the card uses, by dispatch id.
class DBMEngineWrapper : public control::ControlWrapper {
public:
    using ControlWrapper::ControlWrapper;
    int32_t GetDaoDatabase() const { return invoke(E::GetDaoDatabase).toInt32(); }
    int32_t GetDBFlag() const { return get(E::DBFlag).toInt32(); }
    bool OnUpdateCard() const { return invoke(E::OnUpdateCard, static_cast<com::IDispatch*>(nullptr)).toBool(); }
    bool ResetUndo() const { return invoke(E::ResetUndo).toBool(); }
    com::Ptr<com::IDispatch> GetCardSpotObject(int16_t type, int32_t id) const {
        const com::Variant answer = invoke(E::GetCardSpotObject, type, id);
        if (answer.type() != com::VT_DISPATCH && answer.type() != com::VT_UNKNOWN) return nullptr;
        com::Ptr<com::IUnknown> unknown = answer.toUnknown();
        return unknown.query<com::IDispatch>();
    }
    std::string GetAttribName(int32_t id) const { return invoke(E::GetAttribName, id).toString(); }
};

// The table and its key field of a record type; null for another type.
const char* tableOf(int16_t type) {
    switch (type) {
    case kCardSpot: return "spot";
    case kCardObject: return "object";
    default: return nullptr;
    }
}

std::unique_ptr<dao::Recordset> openRecord(dao::Database& db, const char* table, int32_t id) {
    const std::string sql = std::string("SELECT * FROM ") + table + " WHERE " + table + "_id = ?;";
    return db.openRecordset(sql, dao::kOpenDynaset, 0, {dao::Value::integer(id)});
}

}  // namespace

std::string CardSaveFailureText(int32_t daoError, int systemError, const std::string& databaseFile) {
    switch (daoError) {
    case dao::kDiskIo:
        return ipc::fileErrorMessage(kMsgCardNotWritten, databaseFile, systemError) + "\n" + kMsgCardEditsKept;
    case dao::kReadOnly: return kMsgCardNotSavedReadOnly;
    case dao::kLocked:
    case dao::kInUse: return kMsgCardNotSavedLocked;
    default: return kMsgCardNotSaved;
    }
}

namespace {

}  // namespace

std::atomic<CTKCardDoc*> CTKCardDoc::pThis_{nullptr};

CTKCardDoc::CTKCardDoc() { pThis_ = this; }

CTKCardDoc::~CTKCardDoc() {
    DeleteContents();
    engine_ = nullptr;
    CTKCardDoc* self = this;
    pThis_.compare_exchange_strong(self, nullptr);
}

CTKCardDoc* CTKCardDoc::pThis() { return pThis_; }

// ---- items

CTKItemObj* CTKCardDoc::ObjectAt(const CPoint& point) const {
    const CRect probe(point.x, point.y, point.x + 1, point.y + 1);
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if ((*it)->Intersects(probe)) return it->get();
    }
    return nullptr;
}

bool CTKCardDoc::IsExistObject(const CTKItemObj* item) const {
    return item && std::any_of(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
}

std::shared_ptr<CTKItemObj> CTKCardDoc::SharedItem(const CTKItemObj* item) const {
    for (const auto& p : items_)
        if (p.get() == item) return p;
    return nullptr;
}

void CTKCardDoc::Add(std::shared_ptr<CTKItemObj> item, bool undo) {
    if (!item) return;
    item->SetDocument(this);
    items_.push_back(item);
    if (undo) SetUndo(std::make_unique<CTKUndoItemAdd>(this, std::move(item)));
}

std::shared_ptr<CTKItemObj> CTKCardDoc::Remove(CTKItemObj* item, bool undo) {
    std::shared_ptr<CTKItemObj> removed;
    if (auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
        it != items_.end()) {
        removed = *it;
        items_.erase(it);
    } else if (item) {
        // Not in the list: the caller's item, held by whoever made it.
        removed = item->shared_from_this();
    }
    if (CTKCardView* view = FindCardView()) view->DeSelect(item);
    if (undo && removed) {
        SetUndo(std::make_unique<CTKUndoItemDelete>(this, removed));
        return nullptr;
    }
    return removed;
}

CTKItemObj* CTKCardDoc::FindObjectFromCtrl(QWidget* ctrl) const {
    if (!ctrl) return nullptr;
    for (const auto& p : items_)
        if (p->GetCtrl() == ctrl) return p.get();
    return nullptr;
}

void CTKCardDoc::DeleteAllItems() {
    ItemList items;
    items.swap(items_);
    if (CTKCardView* view = FindCardView()) view->ClearSelection();
    for (const auto& item : items) item->Remove();
}

// ---- views

CTKCardView* CTKCardDoc::FindCardView() const {
    for (docview::View* view : views())
        if (auto* card = dynamic_cast<CTKCardView*>(view)) return card;
    return nullptr;
}

bool CTKCardDoc::IsDesign() const {
    const CTKCardView* view = FindCardView();
    return view && view->IsDesign();
}

// ---- the engine and its database

com::Ptr<com::IDispatch> CTKCardDoc::EngineDispatch() const {
    if (!engine_) return nullptr;
    com::Ptr<com::IDispatch> dispatch;
    const com::HRESULT hr = engine_->QueryInterface(com::IDispatch::iid, dispatch.putVoid());
    if (hr == com::E_NOINTERFACE) return nullptr;
    com::check(hr);
    return dispatch;
}

dao::Database* CTKCardDoc::DatabaseOf(com::IDispatch* engine) const {
    if (!engine) return nullptr;
    const int32_t handle = DBMEngineWrapper(engine).GetDaoDatabase();
    return handle ? dao::Database::fromHandle(handle) : nullptr;
}

dao::Database* CTKCardDoc::GetDaoDatabase() { return DatabaseOf(EngineDispatch().get()); }

// ---- the record

bool CTKCardDoc::LoadCardFromDB(int16_t type, int32_t id) {
    const com::Ptr<com::IDispatch> engine = EngineDispatch();
    if (!engine) return false;
    dao::Database* db = DatabaseOf(engine.get());
    if (!db) return false;
    const DBMEngineWrapper wrapper(engine);
    const com::Ptr<com::IDispatch> spot = wrapper.GetCardSpotObject(type, id);
    if (!spot) return false;

    const int32_t longitude = com::getProperty(spot.get(), chartview::spot::Longitude).toInt32();
    const int32_t latitude = com::getProperty(spot.get(), chartview::spot::Latitude).toInt32();
    latitudeString_ = InternalFormatLatitude(latitude);
    longitudeString_ = InternalFormatLongitude(longitude);
    spotType_ = type;
    cardId_ = id;

    const char* table = tableOf(type);
    if (!table) return false;
    try {
        auto rs = openRecord(*db, table, id);
        if (rs->eof()) {
            ui::messageBox(kMsgRecordNotFound);
            rs->close();
            return false;
        }
        cardName_ = rs->value("name").isNull() ? std::string() : rs->value("name").toString();
        // A card over a database opened for reading is shown as a locked spot's is: nothing on it
        // can be typed, saved or asked about on leaving.
        const com::Variant lock = rs->value("lock_flag");
        lock_ = (!lock.isNull() && lock.toBool()) || IsReadOnly();
        int32_t attribId = 0;
        if (type == kCardSpot) {
            const com::Variant attrib = rs->value("attrib_id");
            attribId = attrib.isNull() ? 0 : attrib.toInt32();
        }
        for (const auto& item : items_) item->UpdateBindData(false, rs.get());
        rs->close();
        for (const auto& item : items_) item->UpdateLateBindData(false);
        if (type == kCardSpot) {
            std::string name = wrapper.GetAttribName(attribId);
            attribName_ = name.empty() ? kAttribNameNone : name;
        } else {
            attribName_.clear();
        }
    } catch (const dao::Error&) {
        // The card counts as loaded with what was read.
    }
    return true;
}

bool CTKCardDoc::SaveCardToDB() {
    dao::Database* db = GetDaoDatabase();
    if (!db) return true;
    const char* table = tableOf(spotType_);
    if (!table) return true;
    std::unique_ptr<dao::Recordset> rs;
    std::vector<CTKItemObj*> written;
    try {
        rs = openRecord(*db, table, cardId_);
        if (rs->eof()) {
            rs->close();
            ui::messageBox(kMsgRecordNotFound);
            return false;
        }
        if (!rs->canUpdate()) {
            rs->close();
            ui::messageBox(kMsgCardNotSavedReadOnly, ui::Buttons::Ok, ui::Icon::Error);
            return false;
        }
        for (const auto& item : items_) {
            if (!item->CheckValue(rs.get())) {
                if (QWidget* ctrl = item->GetCtrl()) ctrl->setFocus();
                rs->close();
                return false;
            }
        }
        // The items about to be written: a write the database refuses leaves them changed, as
        // the user left them (each item forgets its change as it hands its value over).
        for (const auto& item : items_)
            if (item->IsDirty()) written.push_back(item.get());
        rs->edit();
        const framework::DateTime now = framework::localDateTime();
        const auto date = com::makeDate(now.year, now.month, now.day, now.hour, now.minute, now.second);
        rs->setValue("update_date", date ? com::Variant(com::Date{*date}) : com::Variant::null());
        for (const auto& item : items_) item->UpdateBindData(true, rs.get());
        rs->update();
        const com::Variant name = rs->value("name");
        cardName_ = name.isNull() ? std::string() : name.toString();
        rs->close();
    } catch (const dao::Error& e) {
        try {
            if (rs && rs->isOpen() && rs->editMode() != dao::kEditNone) rs->cancelUpdate();
        } catch (const dao::Error&) {
            // The write is given up either way; the edits stay in the items below.
        }
        for (CTKItemObj* item : written) item->SetDirtyFlag(true);
        ui::messageBox(CardSaveFailureText(e.number(), e.systemError(), db->name()), ui::Buttons::Ok, ui::Icon::Error);
        return false;
    }
    for (const auto& item : items_) item->UpdateLateBindData(true);
    return true;
}

bool CTKCardDoc::SaveCardModified(bool ask) {
    if (!IsCardDirty()) return true;
    if (ask) {
        // The question names the card, without the view's mark of a changed card (" * ").
        std::string name = GetTitle();
        if (name.ends_with(" * ")) name.resize(name.size() - 3);
        const int answer = ui::messageBox(name + kMsgSaveCardSuffix, ui::Buttons::YesNoCancel, ui::Icon::Question);
        if (answer == ui::IDCANCEL) return false;
        if (answer == ui::IDNO) return true;
    }
    if (!SaveCardToDB()) return false;
    SetCardModifiedFlag(false);
    if (const com::Ptr<com::IDispatch> engine = EngineDispatch()) {
        const DBMEngineWrapper wrapper(engine);
        wrapper.OnUpdateCard();
        wrapper.ResetUndo();
    }
    return true;
}

bool CTKCardDoc::IsCardDirty() const {
    if (lock_) return false;
    return std::any_of(items_.begin(), items_.end(), [](const auto& item) { return item->IsDirty(); });
}

void CTKCardDoc::SetCardModifiedFlag(bool modified) {
    if (modified) return;
    for (const auto& item : items_) item->SetDirtyFlag(false);
}

bool CTKCardDoc::IsReadOnly() {
    const com::Ptr<com::IDispatch> engine = EngineDispatch();
    dao::Database* db = DatabaseOf(engine.get());
    if (!db) return false;
    if (!db->updatable()) return true;
    return DBMEngineWrapper(engine).GetDBFlag() == 1;
}

void CTKCardDoc::LockSpot(bool lock) {
    if (lock == lock_) return;
    if (!GetDaoDatabase() || IsReadOnly())
        lock_ = true;
    else
        lock_ = lock;
}

// ---- keywords

bool CTKCardDoc::GetAllKeywords(std::vector<std::string>& keywords) {
    dao::Database* db = GetDaoDatabase();
    if (!db) return false;
    try {
        auto rs = db->openRecordset("SELECT * FROM keyword", dao::kOpenDynaset);
        for (; !rs->eof(); rs->moveNext()) {
            const com::Variant word = rs->value("keyword");
            keywords.push_back(word.isNull() ? std::string() : word.toString());
        }
    } catch (const dao::Error&) {
        // What was read is kept.
    }
    return true;
}

bool CTKCardDoc::RemoveKeyword(const std::string& word) {
    dao::Database* db = GetDaoDatabase();
    if (!db) return false;
    try {
        auto rs = db->openRecordset("SELECT * FROM keyword", dao::kOpenDynaset);
        if (!rs->canUpdate()) {
            ui::messageBox(kMsgKeywordNotUpdatable);
        } else {
            rs->findFirst("keyword = ?", {dao::Value::text(word)});
            if (!rs->noMatch()) rs->deleteRecord();
        }
    } catch (const dao::Error&) {
        // Its caller does not look at the answer.
    }
    return true;
}

bool CTKCardDoc::AddKeyword(const std::string& word) {
    dao::Database* db = GetDaoDatabase();
    if (!db) return false;
    try {
        auto rs = db->openRecordset("SELECT * FROM keyword", dao::kOpenDynaset);
        if (!rs->canAppend()) {
            ui::messageBox(kMsgKeywordNotAppendable);
            return false;
        }
        rs->findFirst("keyword = ?", {dao::Value::text(word)});
        if (!rs->noMatch()) return false;
        rs->addNew();
        rs->setValue("keyword", com::Variant(word));
        rs->update();
        return true;
    } catch (const dao::Error&) {
        return false;
    }
}

// ---- form rows

int32_t CTKCardDoc::LoadFormPropertyFromDB(dao::Recordset* recordset, int16_t, const std::string&) {
    // The card type and name arguments are not used: the row is the one the caller positioned.
    if (!recordset || !recordset->isOpen()) return -1;
    SetUndoFormProperty();
    dao::Recordset& rs = *recordset;
    const auto longOf = [&](const char* name) { return static_cast<int32_t>(rs.rawValue(rs.fieldIndex(name)).asInteger()); };
    const auto flagOf = [&](const char* name) { return static_cast<int16_t>(longOf(name)) != 0; };
    const auto textOf = [&](const char* name) {
        const com::Variant v = rs.value(name);
        return v.isNull() ? std::string() : v.toString();
    };
    const int32_t formId = longOf("form_id");
    backgroundColor_ = static_cast<COLORREF>(longOf("color"));
    // A picture that does not read is no picture: its message has been shown.
    std::unique_ptr<COleFieldItem> picture;
    if (flagOf("picture_flag")) {
        std::vector<uint8_t> bytes;
        picture = std::make_unique<COleFieldItem>(this);
        if (!VariantToLongBinary(rs.value("picture"), bytes) || !picture->ReadItemFromLongBinary(bytes)) picture.reset();
    }
    SetBackgroundPicture(std::move(picture));
    margins_ = {longOf("left"), longOf("top"), longOf("right"), longOf("bottom")};
    headers_ = {textOf("header1"), textOf("header2"), textOf("header3")};
    footers_ = {textOf("footer1"), textOf("footer2"), textOf("footer3")};
    const int16_t paper = static_cast<int16_t>(longOf("page_size"));
    paperSize_ = paper == 0 ? kPaperA4 : paper;
    orientation_ = static_cast<int16_t>(longOf("orientation"));
    notPrintPaint_ = flagOf("not_paint") ? 1 : 0;
    notPrintPicture_ = flagOf("not_picture") ? 1 : 0;
    return formId;
}

void CTKCardDoc::LoadFormItemsFromDB(dao::Database* database, int32_t formId) {
    DeleteAllItems();
    auto rs = database->openRecordset("SELECT * FROM item WHERE form_id = ?", dao::kOpenDynaset, 0,
                                      {dao::Value::integer(formId)});
    for (; !rs->eof(); rs->moveNext()) {
        const int32_t kind = static_cast<int32_t>(rs->rawValue(rs->fieldIndex("item_type")).asInteger());
        auto item = CTKItemObj::CreateNew(kind, CRect(100, 100, 200, 200));
        Add(item, true);
        item->GetProperties(rs.get());
    }
    rs->close();
}

// ---- the card form file

// The archived document (stream "Contents" and nothing else of the file):
//   #   field                                                     encoding
//   1   record type (1 spot form, 2 object form, -1 none)         32-bit, from the 16-bit field
//   2   form name                                                 string
//   3   margins left, top, right, bottom (1/10 mm)                4 x 32-bit
//   4   header left, centre, right; footer left, centre, right    6 strings
//   5   paper size                                                32-bit, from the 16-bit field
//   6   orientation                                               32-bit, from the 16-bit field
//   7   not-print-paint                                           32-bit
//   8   not-print-picture                                         32-bit
//   9   background colour                                         32-bit
//   10  picture flag                                              32-bit
//   11  background picture, only when the flag is not 0           object
//   12  items                                                     object list of item classes
void CTKCardDoc::Serialize(framework::Archive& ar) {
    ar.setOwner(this);
    if (ar.isStoring()) {
        ar << static_cast<int32_t>(spotType_);
        ar.writeText(formName_);
        for (int32_t m : margins_) ar << m;
        for (const std::string& t : headers_) ar.writeText(t);
        for (const std::string& t : footers_) ar.writeText(t);
        ar << static_cast<int32_t>(paperSize_) << static_cast<int32_t>(orientation_) << notPrintPaint_
           << notPrintPicture_ << backgroundColor_;
        // The flag says whether a picture object follows.
        const COleFieldItem* picture = GetBackgroundPicture();
        ar << int32_t{picture ? 1 : 0};
        if (picture) ar.writeObject(picture);
        std::vector<const framework::Serializable*> items;
        for (const auto& item : items_) items.push_back(item.get());
        ar.writeObjectList(items);
        return;
    }
    int32_t value = 0;
    ar >> value;
    spotType_ = static_cast<int16_t>(value);
    formName_ = ar.readText();
    for (int32_t& m : margins_) ar >> m;
    for (std::string& t : headers_) t = ar.readText();
    for (std::string& t : footers_) t = ar.readText();
    ar >> value;
    paperSize_ = static_cast<int16_t>(value);
    ar >> value;
    orientation_ = static_cast<int16_t>(value);
    ar >> notPrintPaint_ >> notPrintPicture_ >> backgroundColor_ >> pictureFlag_;
    std::unique_ptr<COleFieldItem> picture;
    if (pictureFlag_ != 0) {
        // The archive's table keeps the object it read; the document keeps its own copy.
        if (const auto loaded = ar.readObjectAs<COleFieldItem>(); loaded && loaded->HasObject()) {
            picture = std::make_unique<COleFieldItem>(this);
            picture->CloneFrom(*loaded);
        }
    }
    SetBackgroundPicture(std::move(picture));
    for (auto& item : ReadItemList(ar)) {
        item->SetDocument(this);
        items_.push_back(std::move(item));
    }
}

void CTKCardDoc::LoadFormFile(std::span<const uint8_t> bytes) {
    // A file that is not a compound file is read as the stream itself.
    std::vector<uint8_t> contents;
    if (storage::CompoundFile::isCompoundFile(bytes))
        contents = storage::CompoundFile::read(bytes).stream(kContentsStream);
    else
        contents.assign(bytes.begin(), bytes.end());
    framework::ByteViewStream stream(std::span<const uint8_t>(contents.data(), contents.size()));
    framework::Archive ar(stream, framework::Archive::Mode::Load, &cardClasses());
    Serialize(ar);
}

bool CTKCardDoc::OnOpenDocument(const std::string& path) {
    DeleteContents();
    docview::Document::SetModifiedFlag(true);
    try {
        std::vector<uint8_t> bytes;
        {
            framework::FileStream file(path, framework::FileStream::Mode::Read);
            bytes.resize(file.length());
            if (!bytes.empty() && file.read(bytes.data(), bytes.size()) != bytes.size())
                throw framework::ArchiveException(framework::ArchiveError::EndOfFile, path);
        }
        LoadFormFile(bytes);
        SetModifiedFlag(false);
    } catch (const std::exception&) {
        DeleteContents();
        SetModifiedFlag(false);
        ui::messageBox(kMsgOpenFailed, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    SetPathName(path);
    return true;
}

void CTKCardDoc::SaveToStorage(storage::CompoundFile& file, const framework::Serializable* object) {
    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        if (object)
            ar.writeObject(object);
        else
            Serialize(ar);
        ar.flush();
    }
    file.setStream(kContentsStream, {stream.bytes().begin(), stream.bytes().end()});
}

bool CTKCardDoc::OnSaveDocument(const std::string& path) {
    try {
        storage::CompoundFile file;
        SaveToStorage(file);
        const std::vector<uint8_t> bytes = file.write();
        // Written beside the old form and renamed into place: a failed save leaves the old one.
        framework::FileStream out(path, framework::FileStream::Mode::Replace);
        out.write(bytes.data(), bytes.size());
        out.commit();
    } catch (const std::exception&) {
        ui::messageBox(kMsgSaveFailed, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}

// ---- background and page settings

void CTKCardDoc::ChangeBackgroundColor(COLORREF color) {
    if (color == backgroundColor_) return;
    SetUndoFormProperty();
    backgroundColor_ = color;
    UpdateAllViews(nullptr);
}

bool CTKCardDoc::LoadBackgroundPicture(const std::string& path) {
    SetUndoFormProperty();
    auto picture = std::make_unique<COleFieldItem>(this);
    if (!picture->CreateFromFile(path)) {
        ui::messageBox(kMsgPictureLoadFailed);
        return false;
    }
    SetBackgroundPicture(std::move(picture));
    UpdateAllViews(nullptr);
    return true;
}

void CTKCardDoc::ClearBackgroundPicture() {
    SetUndoFormProperty();
    SetBackgroundPicture(nullptr);
    UpdateAllViews(nullptr);
}

void CTKCardDoc::SetBackgroundPicture(std::unique_ptr<COleFieldItem> picture) {
    picture_ = std::move(picture);
    if (picture_) picture_->SetDocument(this);
    pictureFlag_ = picture_ ? 1 : 0;
}

COleFieldItem* CTKCardDoc::GetBackgroundPicture() const { return pictureFlag_ == 1 ? picture_.get() : nullptr; }

void CTKCardDoc::SetPageset() { ui::messageBox(kMsgNotImplemented); }

void CTKCardDoc::NotifyUpdatePageset() {
    if (CTKCardView* view = FindCardView()) view->OnUpdatePageset();
}

// ---- saving and closing

bool CTKCardDoc::SaveModified() {
    if (docview::sessionEnding()) return true;
    return IsDesign() ? SaveFormModified(true) : SaveCardModified(true);
}

std::vector<std::string> CTKCardDoc::KeepModified(const std::string& folder) {
    if (IsDesign() || !IsCardDirty()) return {};
    std::string title = GetTitle();
    if (title.ends_with(" * ")) title.resize(title.size() - 3);
    std::string text = title + "\n";
    for (const auto& item : items_) {
        if (!item->IsDirty()) continue;
        const std::string& field = item->GetBindField().empty() ? item->GetItemName() : item->GetBindField();
        text += "\n[" + field + "]\n" + item->GetText() + "\n";
    }
    const std::string path = docview::keptFilePath(folder, title, "txt");
    try {
        framework::FileStream out(path, framework::FileStream::Mode::Replace, framework::kOwnerOnlyFileMode);
        out.write(text.data(), text.size());
        out.commit();
    } catch (const framework::FileException& e) {
        // Nobody is left to read a box: the next start tells what could not be kept.
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(e.osError()));
        docview::noteNotKept(path, e.osError());
        return {};
    }
    return {path};
}

// In a unity batch GCC 12 takes the inlined copy of the form name into the question for one of more
// than PTRDIFF_MAX bytes (-Wstringop-overflow); replace() checks the position before it copies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
bool CTKCardDoc::SaveFormModified(bool ask) {
    if (!IsFormModified()) return true;
    int answer = ui::IDYES;
    if (ask) {
        std::string text = kMsgSaveForm;
        text.replace(text.find("%s"), 2, formName_);
        answer = ui::messageBox(text, ui::Buttons::YesNoCancel, ui::Icon::Question);
    }
    if (answer == ui::IDCANCEL) return false;
    if (answer == ui::IDYES) return DoFileSave();
    return true;
}
#pragma GCC diagnostic pop

bool CTKCardDoc::IsFormModified() const { return !undo_.empty() || IsCardDirty(); }

void CTKCardDoc::SetModifiedFlag(bool modified) {
    SetFormModifiedFlag(modified);
    SetCardModifiedFlag(modified);
    docview::Document::SetModifiedFlag(modified);
}

void CTKCardDoc::SetFormModifiedFlag(bool modified) {
    if (!modified) ClearUndo();
}

void CTKCardDoc::DeleteContents() {
    ClearUndo();
    DeleteAllItems();
    backgroundColor_ = kDefaultBackground;
    SetBackgroundPicture(nullptr);
    docview::Document::DeleteContents();
}

// ---- undo

void CTKCardDoc::SetUndo(std::unique_ptr<CTKUndo> record) {
    if (record) undo_.push_front(std::move(record));
}

void CTKCardDoc::SetUndoBlockBegin() { SetUndo(std::make_unique<CTKUndo>(kUndoBlockBegin, this)); }

void CTKCardDoc::SetUndoBlockEnd() { SetUndo(std::make_unique<CTKUndo>(kUndoBlockEnd, this)); }

namespace {
std::shared_ptr<CTKItemObj> ownerOf(const CTKCardDoc& doc, CTKItemObj* item) {
    if (auto shared = doc.SharedItem(item)) return shared;
    return item ? item->shared_from_this() : nullptr;
}
}  // namespace

void CTKCardDoc::SetUndoItemProperty(CTKItemObj* item) {
    if (auto shared = ownerOf(*this, item)) SetUndo(std::make_unique<CTKUndoItemProperty>(this, std::move(shared)));
}

void CTKCardDoc::SetUndoItemOrder(CTKItemObj* item) {
    if (auto shared = ownerOf(*this, item)) SetUndo(std::make_unique<CTKUndoItemOrder>(this, std::move(shared)));
}

void CTKCardDoc::SetUndoItemAdd(CTKItemObj* item) {
    if (auto shared = ownerOf(*this, item)) SetUndo(std::make_unique<CTKUndoItemAdd>(this, std::move(shared)));
}

void CTKCardDoc::SetUndoItemDel(CTKItemObj* item) {
    if (auto shared = ownerOf(*this, item)) SetUndo(std::make_unique<CTKUndoItemDelete>(this, std::move(shared)));
}

void CTKCardDoc::SetUndoFormProperty() { SetUndo(std::make_unique<CTKUndoFormProperty>(this)); }

void CTKCardDoc::SetUndoFormPageset() { SetUndo(std::make_unique<CTKUndoPageSettings>(this)); }

void CTKCardDoc::Undo() {
    if (undo_.empty()) {
        ui::messageBox(kMsgUndoEmpty);
        return;
    }
    CTKCardView* view = FindCardView();
    if (!view) return;
    view->ClearSelection();
    bool continueMark = false;
    do {
        std::unique_ptr<CTKUndo> record = std::move(undo_.front());
        undo_.pop_front();
        if (record->GetKind() == kUndoBlockEnd) continueMark = true;
        else if (record->GetKind() == kUndoBlockBegin) continueMark = false;
        record->Undo();
    } while (continueMark && !undo_.empty());
    UpdateAllViews(nullptr);
}

void CTKCardDoc::ClearUndo() {
    // Records may touch the document as they go: take them off the list first.
    std::list<std::unique_ptr<CTKUndo>> records;
    records.swap(undo_);
    records.clear();
}

}  // namespace cardkit
