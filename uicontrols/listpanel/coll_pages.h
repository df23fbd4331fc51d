/*
 * Defines a property page class for each of five collection controls. The pages have no code of
 * their own: behaviour comes from GeneralPage, and each class adds a classInfo constant with its
 * identity. The list view and the tree view name their page by its CLSID constant in controlInfo,
 * which is what ties page and control together.
 */
#pragma once
// The controls' property pages: one empty "General" page each, since every setting is made through
// the controls' properties. Each page class is its own registered class.
#include "uicontrols/common/general_page.h"
#include "uicontrols/listpanel/listpanel_ids.h"

namespace listpanel {

using uicontrols::GeneralPage;

// Passing the class itself as the template argument gives each page its own base type, so static
// data in GeneralPage is not shared between pages.
class CollListBoxPropPage : public GeneralPage<CollListBoxPropPage> {
public:
    // The name given here has a leading C that the C++ class name lacks; the other pages follow
    // the same pattern.
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollListBoxPropPage,
                                              .name = "CCollListBoxPropPage",
                                              .progId = kCollListBoxPageProgId,
                                              .description = "qRC CollListBox Property Page",
                                              .typeLib = LIBID_ListPanelLib};
};

class CollComboBoxPropPage : public GeneralPage<CollComboBoxPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollComboBoxPropPage,
                                              .name = "CCollComboBoxPropPage",
                                              .progId = kCollComboBoxPageProgId,
                                              .description = "qRC CollComboBox Property Page",
                                              .typeLib = LIBID_ListPanelLib};
};

// CollListView lists this page in kListViewPages by the same CLSID constant, so the two have to
// change together.
class CollListViewPropPage : public GeneralPage<CollListViewPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollListViewPropPage,
                                              .name = "CCollListViewPropPage",
                                              .progId = kCollListViewPageProgId,
                                              .description = "qRC CollListView Property Page",
                                              .typeLib = LIBID_ListPanelLib};
};

// CollTreeView refers to this page by CLSID, not by type, so the compiler does not notice if the
// id here changes.
class CollTreeViewPropPage : public GeneralPage<CollTreeViewPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollTreeViewPropPage,
                                              .name = "CCollTreeViewPropPage",
                                              .progId = kCollTreeViewPageProgId,
                                              .description = "qRC CollTreeView Property Page",
                                              .typeLib = LIBID_ListPanelLib};
};

class CollCheckListBoxPropPage : public GeneralPage<CollCheckListBoxPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_CollCheckListBoxPropPage,
                                              .name = "CCollCheckListBoxPropPage",
                                              .progId = kCollCheckListBoxPageProgId,
                                              .description = "qRC CollCheckListBox Property Page",
                                              .typeLib = LIBID_ListPanelLib};
};

}  // namespace listpanel
