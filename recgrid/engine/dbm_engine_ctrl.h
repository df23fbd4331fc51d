/*
 * Declares the COM face of the engine: the dispatch interfaces for its members and its events, the
 * control class that serves them, and a property page. A host's call or property access is
 * resolved through the table that members() builds, which ties a dispatch id and a name to a C++
 * member of the control. The control keeps only a reference to a CDBMEngine, so two controls bound
 * to the same engine see each other's open database, attached list and search results. News goes
 * the other way through fireAction, which raises the Action event at the host.
 */
#pragma once
// The engine control "RecGrid.DBMEngineCtrl.1": invisible at run time, it forwards its members to
// the process's one engine object, so every engine control of a process works on the same open
// database. It works unsited (no widget is needed to fire Action). It answers "not safe" to
// scripting hosts: its members create and delete files and hand out the open database.
#include "recgrid/engine/recgrid_ids.h"
#include "uicontrols/common/object_safety_ctl.h"

#include "platform/com/control/property_sheet.h"

#include <string>

class QWidget;

namespace recgrid {

class CDBMEngine;

// Carries only the interface id that the control's base class is given. Calls reach the control by
// dispatch id through members(), so a new member needs an entry there and no declaration here.
struct DDBMEngine : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMEngine;
};
// The outgoing counterpart: the host implements it and the control calls it. Its id must stay the
// one that classInfo.eventInterface gives, or a host would connect to an interface other than the
// one events are fired on.
struct DDBMEngineEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMEngineEvents;
};

class DBMEngineCtrl : public uicontrols::CObjectSafetyCtl<DBMEngineCtrl, DDBMEngine, DDBMEngineEvents> {
public:
    DBMEngineCtrl();
    ~DBMEngineCtrl() override;

    static constexpr bool kNotSafeForScripting = true;
    // The identity a host sees. The class id, the program id and the type library id belong
    // together: a host that stored one of them finds the control again only while it keeps its
    // value.
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMEngine,
                                              .name = "CDBMEngineCtrl",
                                              .interfaceName = "_DDBMEngine",
                                              .eventInterface = DIID__DDBMEngineEvents,
                                              .eventInterfaceName = "_DDBMEngineEvents",
                                              .progId = kDBMEngineProgId,
                                              .description = "qRC DBMEngine",
                                              .typeLib = LIBID_RecGrid};
    static const control::ControlInfo controlInfo;

    // ---- properties
    int32_t dbFlag() const;
    bool editableFlag() const;
    void setEditableFlag(bool on);
    int32_t defaultAttrib() const;
    void setDefaultAttrib(int32_t id);
    // Spot and object variants of a property share one private helper; the flag picks the record
    // kind, true for spots and false for figures.
    com::Variant spotFieldName() const { return fieldNames(true); }
    com::Variant objectFieldName() const { return fieldNames(false); }
    com::Variant spotFieldType() const { return fieldTypes(true); }
    com::Variant objectFieldType() const { return fieldTypes(false); }
    com::Variant spotAttribName() const;
    com::Variant objectTypeName() const;
    com::Variant keyword() const;
    // The same two prefixes decide in CDBMEngine::Search whether a "Query" term runs on the spots
    // or on the figures, so a change of prefix affects both places.
    com::Variant userSpotQuery() const { return userQueries(kUserSpotQueryPrefix); }
    com::Variant userObjectQuery() const { return userQueries(kUserObjectQueryPrefix); }
    int32_t attachList() const;
    // The engine's search compares this value with the viewWindow() of its lists and sends the
    // results to the one that matches. With 0, or a window that belongs to none of its lists,
    // nothing is sent and the host fetches the results with getSpotObject.
    void setAttachList(int32_t id);
    // What a write of a read-only property answers.
    void refuseWrite(const com::Variant&);

    // ---- methods
    bool createDB(const std::string& path);
    int32_t openDB(const std::string& path);
    int32_t openDBForReading(const std::string& path);
    bool closeDB();
    bool compactDB(const std::string& path);
    int32_t getDaoDatabase();
    bool isDBOpen();
    bool openImportDBWizard();
    bool openExportDBWizard();
    bool editUserQuery();
    // Takes a handle number, not a pointer: the engine looks it up in the process's handle table
    // as a restriction set and answers false when it finds none.
    bool search(int32_t restrictionSet);
    // Gives the rows of the latest search, spots before figures, as an array of dispatch pointers.
    // The variant is empty, not an empty array, when nothing was found or no database is open.
    com::Variant getSpotObject();
    // The array forms take a VT_ARRAY | VT_DISPATCH variant. A false answer does not mean that
    // nothing was stored: the engine keeps the rows that succeeded beside one that failed.
    bool createSpotObject(const com::Variant& spots);
    bool createOneSpotObject(const com::Ptr<com::IDispatch>& spot);
    bool deleteSpotObject(const com::Variant& spots);
    bool updateSpotObject(const com::Variant& spots);
    // Refreshes the user data of the passed object from its row; the row itself is not written.
    bool resetUserData(bool all, const com::Ptr<com::IDispatch>& spot);
    // In this and the next method, info is a handle number of a SpotObjInfo record that the caller
    // has registered. Get fills that record from the spot object, Set writes the record into the
    // spot object; neither stores a row, which takes an updateSpotObject afterwards.
    bool getSpotObjectInfo(const com::Ptr<com::IDispatch>& spot, int32_t info);
    bool setSpotObjectInfo(const com::Ptr<com::IDispatch>& spot, int32_t info);
    bool onUpdateCard(const com::Ptr<com::IDispatch>& spot);
    bool undo();
    bool canUndo();
    // The engine calls its own SetUndo before it creates, updates or deletes an array of spots,
    // but not in CreateOneSpotObject. A host that adds spots one by one calls this first if it
    // wants the same.
    bool setUndo();
    bool resetUndo();
    com::Ptr<com::IDispatch> getCardSpotObject(int16_t type, int32_t recordId);
    bool setHomePosition(int32_t longitude, int32_t latitude);
    bool canEdit(const com::Ptr<com::IDispatch>& spot);
    bool lockCardRecord(const com::Ptr<com::IDispatch>& spot);
    bool unlockCardRecord(const com::Ptr<com::IDispatch>& spot);
    com::Variant getAttribID();
    std::string getAttribName(int32_t id);
    std::string getAttribComment(int32_t id);
    com::Ptr<com::IDispatch> getAttribIcon(int32_t id);
    void aboutBox() override;

    // Fires Action (16 map, 32 card) with the spot object; the engine's receiver of the lists'
    // requests.
    void fireAction(int32_t type, const com::Ptr<com::IDispatch>& spot);

    // The return type is deduced because it depends on the signature of every bound member, so the
    // body has to be visible where the table is used. A new member needs an id in the engine
    // namespace and an entry here with the name that scripts use.
    static auto members() {
        namespace E = engine;
        using C = DBMEngineCtrl;
        // A property takes a getter and a setter. Read-only ones name refuseWrite as their setter;
        // since it accepts any Variant, one function serves properties of every value type, and a
        // host's write gets its answer instead of finding no setter.
        return com::members(
            com::property(E::DBFlag, "DBFlag", &C::dbFlag, &C::refuseWrite),
            com::property(E::EditableFlag, "EditableFlag", &C::editableFlag, &C::setEditableFlag),
            com::property(E::DefaultAttrib, "DefaultAttrib", &C::defaultAttrib, &C::setDefaultAttrib),
            com::property(E::SpotFieldName, "SpotFieldName", &C::spotFieldName, &C::refuseWrite),
            com::property(E::ObjectFieldName, "ObjectFieldName", &C::objectFieldName, &C::refuseWrite),
            com::property(E::SpotFieldType, "SpotFieldType", &C::spotFieldType, &C::refuseWrite),
            com::property(E::ObjectFieldType, "ObjectFieldType", &C::objectFieldType, &C::refuseWrite),
            com::property(E::SpotAttribName, "SpotAttribName", &C::spotAttribName, &C::refuseWrite),
            com::property(E::ObjectTypeName, "ObjectTypeName", &C::objectTypeName, &C::refuseWrite),
            com::property(E::Keyword, "Keyword", &C::keyword, &C::refuseWrite),
            com::property(E::UserSpotQuery, "UserSpotQuery", &C::userSpotQuery, &C::refuseWrite),
            com::property(E::UserObjectQuery, "UserObjectQuery", &C::userObjectQuery, &C::refuseWrite),
            com::property(E::AttachList, "AttachList", &C::attachList, &C::setAttachList),
            com::method(E::CreateDB, "CreateDB", &C::createDB), com::method(E::OpenDB, "OpenDB", &C::openDB),
            com::method(E::CloseDB, "CloseDB", &C::closeDB), com::method(E::CompactDB, "CompactDB", &C::compactDB),
            com::method(E::GetDaoDatabase, "GetDaoDatabase", &C::getDaoDatabase),
            com::method(E::IsDBOpen, "IsDBOpen", &C::isDBOpen),
            com::method(E::OpenImportDBWizard, "OpenImportDBWizard", &C::openImportDBWizard),
            com::method(E::OpenExportDBWizard, "OpenExportDBWizard", &C::openExportDBWizard),
            com::method(E::EditUserQuery, "EditUserQuery", &C::editUserQuery),
            com::method(E::Search, "Search", &C::search), com::method(E::GetSpotObject, "GetSpotObject", &C::getSpotObject),
            com::method(E::CreateSpotObject, "CreateSpotObject", &C::createSpotObject),
            com::method(E::CreateOneSpotObject, "CreateOneSpotObject", &C::createOneSpotObject),
            com::method(E::DeleteSpotObject, "DeleteSpotObject", &C::deleteSpotObject),
            com::method(E::UpdateSpotObject, "UpdateSpotObject", &C::updateSpotObject),
            com::method(E::OnUpdateCard, "OnUpdateCard", &C::onUpdateCard), com::method(E::Undo, "Undo", &C::undo),
            com::method(E::CanUndo, "CanUndo", &C::canUndo), com::method(E::SetUndo, "SetUndo", &C::setUndo),
            com::method(E::ResetUndo, "ResetUndo", &C::resetUndo),
            com::method(E::GetCardSpotObject, "GetCardSpotObject", &C::getCardSpotObject),
            com::method(E::SetHomePosition, "SetHomePosition", &C::setHomePosition),
            com::method(E::ResetUserData, "ResetUserData", &C::resetUserData),
            com::method(E::CanEdit, "CanEdit", &C::canEdit),
            com::method(E::LockCardRecord, "LockCardRecord", &C::lockCardRecord),
            com::method(E::UnlockCardRecord, "UnlockCardRecord", &C::unlockCardRecord),
            com::method(E::GetAttribID, "GetAttribID", &C::getAttribID),
            com::method(E::GetAttribName, "GetAttribName", &C::getAttribName),
            com::method(E::GetAttribComment, "GetAttribComment", &C::getAttribComment),
            com::method(E::GetAttribIcon, "GetAttribIcon", &C::getAttribIcon),
            com::method(E::GetSpotObjectInfo, "GetSpotObjectInfo", &C::getSpotObjectInfo),
            com::method(E::SetSpotObjectInfo, "SetSpotObjectInfo", &C::setSpotObjectInfo),
            com::method(E::OpenDBForReading, "OpenDBForReading", &C::openDBForReading), control::stockAboutBox());
    }

protected:
    // Nothing is drawn and nothing persisted.
    void exchangeProperties(control::PropertyExchange&) override {}

private:
    com::Variant fieldNames(bool spot) const;
    com::Variant fieldTypes(bool spot) const;
    // Serves both query lists; the prefix is what separates the saved queries of the spots from
    // those of the figures.
    com::Variant userQueries(const std::string& prefix) const;
    // A reference, so it is bound in the constructor and cannot be changed later: the engine has
    // to outlive the control.
    CDBMEngine& engine_;
};

// A page with a title and no values of its own to write back, which is why apply() is empty. A
// setting added to createPage() needs its write in apply().
class DBMEnginePropPage : public control::PropertyPage<DBMEnginePropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMEnginePropPage,
                                              .name = "CDBMEnginePropPage",
                                              .progId = kDBMEnginePageProgId,
                                              .description = "qRC DBMEngine Property Page",
                                              .typeLib = LIBID_RecGrid};

protected:
    QWidget* createPage(QWidget* parent) override;
    void apply() override {}
    std::string title() const override { return "General"; }
};

}  // namespace recgrid
