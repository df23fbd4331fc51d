#pragma once
// The kind tree control "RecGrid.DBMTreeCtrl.1" as the module registers it: its identities,
// its empty property page and its about box. Like the engine control it answers "not safe" to
// scripting hosts: it deletes rows and hands out the database's records.
#include "recgrid/engine/recgrid_ids.h"
#include "uicontrols/common/object_safety_ctl.h"

#include "platform/com/control/property_sheet.h"

class QWidget;

namespace recgrid {

struct DDBMTree : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMTree;
};
struct DDBMTreeEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMTreeEvents;
};

class DBMTreeCtrl : public uicontrols::CObjectSafetyCtl<DBMTreeCtrl, DDBMTree, DDBMTreeEvents> {
public:
    static constexpr bool kNotSafeForScripting = true;
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMTree,
                                              .name = "CDBMTreeCtrl",
                                              .interfaceName = "_DDBMTree",
                                              .eventInterface = DIID__DDBMTreeEvents,
                                              .eventInterfaceName = "_DDBMTreeEvents",
                                              .progId = kDBMTreeProgId,
                                              .description = "qRC DBMTree",
                                              .typeLib = LIBID_RecGrid};
    static const control::ControlInfo controlInfo;

    void aboutBox() override;

    static auto members() { return com::members(control::stockAboutBox()); }

protected:
    // None of its properties is persisted.
    void exchangeProperties(control::PropertyExchange&) override {}
};

class DBMTreePropPage : public control::PropertyPage<DBMTreePropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_DBMTreePropPage,
                                              .name = "CDBMTreePropPage",
                                              .progId = kDBMTreePageProgId,
                                              .description = "qRC DBMTree Property Page",
                                              .typeLib = LIBID_RecGrid};

protected:
    QWidget* createPage(QWidget* parent) override;
    void apply() override {}
    std::string title() const override { return "General"; }
};

}  // namespace recgrid
