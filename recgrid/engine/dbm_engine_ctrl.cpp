/*
 * Exposes the process's one CDBMEngine to hosts as a control, keeping no database state of its
 * own. Commands go straight to the engine and return its answer, while the list properties read
 * the open database's tables through the engine's connection and pack the rows into variants.
 * Because that engine is shared, a flag, card lock or home position set through one control is
 * seen by every other control of the process. Reads of the tables check IsDBOpen first and answer
 * an empty value, -1, an empty string or null while closed. Construction registers the control
 * with the engine and destruction takes it out again.
 */
#include "recgrid/engine/dbm_engine_ctrl.h"

#include "recgrid/engine/about_box.h"
#include "recgrid/engine/dbm_engine.h"

#include "platform/com/safearray.h"
#include "chartview/shared/spot_clipboard.h"
#include "platform/dao/database.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <unistd.h>

#include <vector>

namespace recgrid {

namespace {

// controlInfo refers to this array, so it needs static storage and must be defined ahead of it.
constexpr com::CLSID kPages[] = {CLSID_DBMEnginePropPage};

// Names as a one-dimensional array of VARIANT; empty without entries.
com::Variant textArray(const std::vector<std::string>& texts, bool emptyWhenNone = true) {
    // Hosts can tell an empty value from a zero-length array. With emptyWhenNone false, an empty
    // vector goes on to make an array of 0 elements.
    if (texts.empty() && emptyWhenNone) return {};
    com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(texts[i]));
    return com::Variant(std::move(array));
}

}  // namespace

// The control is invisible at run time, so what a host's user sees of it then is its dialogs and
// the effects of its members.
const control::ControlInfo DBMEngineCtrl::controlInfo{
    .miscStatus = control::OLEMISC_SETCLIENTSITEFIRST | control::OLEMISC_INVISIBLEATRUNTIME |
                  control::OLEMISC_ACTIVATEWHENVISIBLE | control::OLEMISC_INSIDEOUT |
                  control::OLEMISC_CANTLINKINSIDE | control::OLEMISC_RECOMPOSEONRESIZE,
    .toolboxBitmap = 1,
    .propertyPages = kPages};

// The engine stores the bare pointer, and the newest control still registered is the one it hands
// out for the lists' Action requests.
DBMEngineCtrl::DBMEngineCtrl() : engine_(CDBMEngine::instance()) { engine_.addEngineCtrl(this); }

DBMEngineCtrl::~DBMEngineCtrl() {
    // Deregistering comes first, so that the engine no longer hands out this control while the
    // rest of the teardown runs. The previously created control, if one is left, then takes over
    // the Action requests.
    engine_.removeEngineCtrl(this);
    // Spot objects of this process left on the clipboard would outlive what they belong to.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The clipboard exists only under a GUI application. The cast yields null both for a
        // console application and when the application object is already gone, and the clipboard
        // is then left alone.
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard->mimeData();
        if (data && data->hasFormat(chartview::kSpotObjectFormat)) {
            const QByteArray bytes = data->data(chartview::kSpotObjectFormat);
            // The payload carries the id of the process that made it. Spot objects copied by
            // another running process have a different id and stay on the clipboard.
            if (chartview::SpotPayloadProcess(bytes.constData(), static_cast<size_t>(bytes.size())) ==
                static_cast<uint64_t>(::getpid()))
                clipboard->clear();
        }
    }
}

// For properties that only read: the value is ignored and the host gets the error of a member that
// does not exist.
void DBMEngineCtrl::refuseWrite(const com::Variant&) { throw com::OleException(com::DISP_E_MEMBERNOTFOUND); }

int32_t DBMEngineCtrl::dbFlag() const { return engine_.readOnlyFlag(); }

bool DBMEngineCtrl::editableFlag() const { return engine_.editableFlag(); }

// The flag belongs to the engine and takes effect for the whole process, while setModified marks
// only this control as changed.
void DBMEngineCtrl::setEditableFlag(bool on) {
    engine_.setEditableFlag(on);
    setModified();
}

int32_t DBMEngineCtrl::defaultAttrib() const {
    if (!engine_.IsDBOpen()) return -1;
    // Stays -1 when the table leaves the id untouched, because the call's result is not looked at.
    int32_t id = -1;
    engine_.connection().GetAttribTable().GetDefaultAttrib(id);
    return id;
}

// While closed the id is dropped, yet the control is still marked as modified.
void DBMEngineCtrl::setDefaultAttrib(int32_t id) {
    setModified();
    if (engine_.IsDBOpen()) engine_.connection().GetAttribTable().SetDefaultAttrib(id);
}

com::Variant DBMEngineCtrl::fieldNames(bool spot) const {
    if (!engine_.IsDBOpen()) return {};
    // The two tables have different types, so both arms are cast to their common base for the
    // conditional to compile.
    reclib::CMwTable& table = spot ? static_cast<reclib::CMwTable&>(engine_.connection().GetSpotTable())
                                   : static_cast<reclib::CMwTable&>(engine_.connection().GetObjectTable());
    int16_t count = 0;
    table.GetFieldNum(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string caption;
        table.GetCaption(i, caption);
        names.push_back(caption);
    }
    return textArray(names);
}

com::Variant DBMEngineCtrl::fieldTypes(bool spot) const {
    if (!engine_.IsDBOpen()) return {};
    reclib::CMwTable& table = spot ? static_cast<reclib::CMwTable&>(engine_.connection().GetSpotTable())
                                   : static_cast<reclib::CMwTable&>(engine_.connection().GetObjectTable());
    int16_t count = 0;
    table.GetFieldNum(count);
    // Must precede the cast below: a count of -1 would turn into 4294967295 elements. It also
    // makes a table without fields answer empty, as fieldNames does.
    if (count <= 0) return {};
    com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        int16_t type = 0;
        table.GetFieldType(i, type);
        // Widened so that each element holds a 32-bit integer. Element i describes the same field
        // as element i of fieldNames.
        array.set(i, com::Variant(static_cast<int32_t>(type)));
    }
    return com::Variant(std::move(array));
}

// Names come in table order, so entry i belongs to the id at index i of getAttribID.
com::Variant DBMEngineCtrl::spotAttribName() const {
    if (!engine_.IsDBOpen()) return {};
    reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        // Here i is an unsigned table position, whereas getAttribName passes a signed id to a
        // member of the same name. Keep the two integer types apart when changing either call.
        kinds.GetAttribName(i, name);
        names.push_back(name);
    }
    return textArray(names);
}

// The names are a fixed list and not read from the file, but they are still withheld while no
// database is open.
com::Variant DBMEngineCtrl::objectTypeName() const {
    if (!engine_.IsDBOpen()) return {};
    return textArray(std::vector<std::string>(kObjectTypeNames.begin(), kObjectTypeNames.end()));
}

com::Variant DBMEngineCtrl::keyword() const {
    if (!engine_.IsDBOpen()) return {};
    reclib::CKeywordTable& keywords = engine_.connection().GetKeywordTable();
    int32_t count = 0;
    keywords.GetRecordNum(count);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < count; ++i) {
        std::string text;
        keywords.GetKeyword(static_cast<uint32_t>(i), text);
        texts.push_back(text);
    }
    return textArray(texts);
}

// Lists the stored queries whose name starts with the prefix, with the prefix cut off. With the
// prefix "ab", stored names "abX" and "cd" give just "X", and a query named exactly "ab" gives an
// empty string.
com::Variant DBMEngineCtrl::userQueries(const std::string& prefix) const {
    if (!engine_.IsDBOpen()) return {};
    dao::Database* database = nullptr;
    engine_.connection().GetDaoDatabase(database);
    if (!database) return {};
    const std::vector<std::string> stored = database->queryNames();
    if (stored.empty()) return {};
    std::vector<std::string> names;
    for (const std::string& name : stored) {
        if (name.starts_with(prefix)) names.push_back(name.substr(prefix.size()));
    }
    // Stored queries without one of the user's: a zero-length array, not an empty value.
    return textArray(names, false);
}

int32_t DBMEngineCtrl::attachList() const { return engine_.attachList(); }

void DBMEngineCtrl::setAttachList(int32_t id) {
    engine_.setAttachList(id);
    setModified();
}

bool DBMEngineCtrl::createDB(const std::string& path) { return engine_.CreateDB(path); }
int32_t DBMEngineCtrl::openDB(const std::string& path) { return engine_.OpenDB(path); }
int32_t DBMEngineCtrl::openDBForReading(const std::string& path) { return engine_.OpenDBForReading(path); }
bool DBMEngineCtrl::closeDB() { return engine_.CloseDB(); }
bool DBMEngineCtrl::compactDB(const std::string& path) { return engine_.CompactDB(path); }
int32_t DBMEngineCtrl::getDaoDatabase() { return engine_.GetDaoDatabase(); }
bool DBMEngineCtrl::isDBOpen() { return engine_.IsDBOpen(); }
bool DBMEngineCtrl::openImportDBWizard() { return engine_.OpenImportDBWizard(); }
bool DBMEngineCtrl::openExportDBWizard() { return engine_.OpenExportDBWizard(); }
bool DBMEngineCtrl::editUserQuery() { return engine_.EditUserQuery(); }

bool DBMEngineCtrl::search(int32_t restrictionSet) { return engine_.Search(restrictionSet); }
com::Variant DBMEngineCtrl::getSpotObject() { return engine_.GetSpotObject(); }
bool DBMEngineCtrl::createSpotObject(const com::Variant& spots) { return engine_.CreateSpotObject(spots); }
bool DBMEngineCtrl::createOneSpotObject(const com::Ptr<com::IDispatch>& spot) {
    return engine_.CreateOneSpotObject(spot.get());
}
bool DBMEngineCtrl::deleteSpotObject(const com::Variant& spots) { return engine_.DeleteSpotObject(spots); }
bool DBMEngineCtrl::updateSpotObject(const com::Variant& spots) { return engine_.UpdateSpotObject(spots); }
bool DBMEngineCtrl::resetUserData(bool all, const com::Ptr<com::IDispatch>& spot) {
    return engine_.ResetUserData(all, spot.get());
}
bool DBMEngineCtrl::getSpotObjectInfo(const com::Ptr<com::IDispatch>& spot, int32_t info) {
    return engine_.GetSpotObjectInfo(spot.get(), info);
}
bool DBMEngineCtrl::setSpotObjectInfo(const com::Ptr<com::IDispatch>& spot, int32_t info) {
    return engine_.SetSpotObjectInfo(spot.get(), info);
}

// The spot argument is not used and nothing is stored: the call only passes on that a card
// changed, with flag 1, the value on which a refreshed list fires its Reflection event.
bool DBMEngineCtrl::onUpdateCard(const com::Ptr<com::IDispatch>&) {
    if (!engine_.IsDBOpen()) return false;
    engine_.NotifyAttached(1);
    return true;
}

bool DBMEngineCtrl::undo() { return engine_.Undo(); }
// A pending step alone is not enough; the database must be open as well.
bool DBMEngineCtrl::canUndo() { return engine_.IsDBOpen() && engine_.CanUndo(); }
bool DBMEngineCtrl::setUndo() { return engine_.SetUndo(); }
bool DBMEngineCtrl::resetUndo() { return engine_.ResetUndo(); }

com::Ptr<com::IDispatch> DBMEngineCtrl::getCardSpotObject(int16_t type, int32_t recordId) {
    return engine_.GetCardSpotObject(type, recordId);
}

// Needs no open database and cannot fail.
bool DBMEngineCtrl::setHomePosition(int32_t longitude, int32_t latitude) {
    engine_.SetHomePosition(longitude, latitude);
    return true;
}

bool DBMEngineCtrl::canEdit(const com::Ptr<com::IDispatch>& spot) {
    if (!engine_.IsDBOpen() || !spot) return false;
    int kind = 0;
    int32_t id = 0;
    CDBMEngine::GetCardReference(spot.get(), kind, id);
    return engine_.CanEditRecord(kind, id);
}

// Takes the record id from the spot's card reference but the kind from its Type property: 0 locks
// a spot row, any other value a figure row. The engine holds one lock, so a second call replaces
// the first.
bool DBMEngineCtrl::lockCardRecord(const com::Ptr<com::IDispatch>& spot) {
    if (!engine_.IsDBOpen() || !spot) return false;
    int kind = 0;
    int32_t id = 0;
    CDBMEngine::GetCardReference(spot.get(), kind, id);
    int32_t type = 0;
    try {
        type = com::getProperty(spot.get(), spotobj::Type).toInt32();
    } catch (const std::exception&) {
        // Leaves before the engine is touched, so an earlier lock stays in force when Type cannot
        // be read.
        return false;
    }
    engine_.LockCardRecord(type == 0 ? kKindSpot : kKindObject, id);
    return true;
}

// Releases whatever record is locked; the spot given is not compared with it.
bool DBMEngineCtrl::unlockCardRecord(const com::Ptr<com::IDispatch>&) {
    if (!engine_.IsDBOpen()) return false;
    engine_.UnlockCardRecord();
    return true;
}

com::Variant DBMEngineCtrl::getAttribID() {
    if (!engine_.IsDBOpen()) return {};
    reclib::CAttribTable& kinds = engine_.connection().GetAttribTable();
    uint32_t count = 0;
    kinds.GetAttribNum(count);
    std::vector<int32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i) kinds.GetAttrib(i, ids[i]);
    // Built without textArray, so a table without kinds is not turned into an empty value here.
    return com::Variant(com::SafeArray::fromInt32s(ids));
}

std::string DBMEngineCtrl::getAttribName(int32_t id) {
    std::string name;
    if (engine_.IsDBOpen()) engine_.connection().GetAttribTable().GetAttribName(id, name);
    return name;
}

std::string DBMEngineCtrl::getAttribComment(int32_t id) {
    std::string comment;
    if (engine_.IsDBOpen()) engine_.connection().GetAttribTable().GetAttribComment(id, comment);
    return comment;
}

// Goes from the kind to its icon id and from there to the picture in the icon table. Null is
// returned when either lookup fails or yields no picture.
com::Ptr<com::IDispatch> DBMEngineCtrl::getAttribIcon(int32_t id) {
    if (!engine_.IsDBOpen()) return {};
    int32_t iconId = 0;
    if (engine_.connection().GetAttribTable().GetAttribIcon(id, iconId) != reclib::kOk) return {};
    com::Ptr<com::IPictureDisp> picture;
    if (engine_.connection().GetIconTable().GetIconPicture(iconId, picture) != reclib::kOk || !picture) return {};
    return com::Ptr<com::IDispatch>(picture.get());
}

void DBMEngineCtrl::aboutBox() { runAboutBox("qRC DBMEngine"); }

// Raises the event at this control's own host; other controls of the process do not fire.
void DBMEngineCtrl::fireAction(int32_t type, const com::Ptr<com::IDispatch>& spot) {
    fire(engine::Action, type, spot);
}

// The page has no fields of its own. The parent widget owns the new one and deletes it.
QWidget* DBMEnginePropPage::createPage(QWidget* parent) { return new QWidget(parent); }

}  // namespace recgrid
