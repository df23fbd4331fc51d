// The ListPanel module: the collection controls and their property pages, with the type library
// ListPanelLib 1.0.
#include "platform/com/server.h"
#include "uicontrols/listpanel/coll_check_list_box.h"
#include "uicontrols/listpanel/coll_combo_box.h"
#include "uicontrols/listpanel/coll_list_box.h"
#include "uicontrols/listpanel/coll_list_view.h"
#include "uicontrols/listpanel/coll_pages.h"
#include "uicontrols/listpanel/coll_tree_view.h"

namespace {
// Carries the same library id as the typeLib field in the tree view's class record, so the two
// have to change together.
constexpr com::TypeLibInfo kListPanelLib{.libid = listpanel::LIBID_ListPanelLib, .name = "ListPanelLib", .version = "1.0"};
}

// Ten classes, each control followed by its property page. The library record goes in by address,
// which is why it lives at namespace scope.
TORVEK_COM_SERVER(&kListPanelLib, listpanel::CollListBox, listpanel::CollListBoxPropPage, listpanel::CollComboBox,
                  listpanel::CollComboBoxPropPage, listpanel::CollCheckListBox, listpanel::CollCheckListBoxPropPage,
                  listpanel::CollListView, listpanel::CollListViewPropPage,
                  listpanel::CollTreeView, listpanel::CollTreeViewPropPage)
