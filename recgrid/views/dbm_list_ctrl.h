#pragma once
// The spot and object list control "RecGrid.DBMListCtrl.1" as the module registers it: its identities,
// its empty property page and its about box. Like the engine control it answers "not safe" to
// scripting hosts: it deletes rows and hands out the database's records.
#include "recgrid/engine/recgrid_ids.h"
#include "uicontrols/common/object_safety_ctl.h"

#include "platform/com/control/property_sheet.h"

class QWidget;

namespace recgrid {

struct DDBMList : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMList;
};
struct DDBMListEvents : com::IDispatch {
    static constexpr com::IID iid = DIID__DDBMListEvents;
};

class DBMListCtrl : public uicontrols::CObjectSafetyCtl<DBMListCtrl, DDBMList, DDBMListEvents> {
public:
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

    void aboutBox() override;

    static auto members() { return com::members(control::stockAboutBox()); }

protected:
    // None of its properties is persisted.
    void exchangeProperties(control::PropertyExchange&) override {}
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
