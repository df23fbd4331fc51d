/*
 * Compile-time constants only, with nothing to run. The control headers put the class, interface
 * and library ids into their class records and bind the dispatch ids to accessors, while a host or
 * a test passes the same dispatch ids to read, write or listen. A dispatch id has meaning only
 * within one interface, so each control has a namespace for its members and, but for the check for
 * shared ones, the same number recurs with other meanings. Events are numbered apart from
 * properties, again from 1. Changing a value breaks callers that were built with the old one.
 */
#pragma once
// Class ids, ProgIDs, interface ids and dispatch ids of the ListPanel module's controls: hosts call
// the controls by these numbers, so the member tables and the callers share this header.
#include "platform/com/guid.h"

#include <cstdint>

namespace listpanel {

using com::DISPID;

// Type library ListPanelLib 1.0.
inline constexpr com::GUID LIBID_ListPanelLib = com::guid("{1CBDBE3A-2715-4410-9AC4-43A43E39139F}");

// ---- the list box
inline constexpr com::CLSID CLSID_CollListBox = com::guid("{B32DA8D7-93FE-472A-B188-4886B248116B}");
// The first of the pair identifies the interface that hosts call, the second the one the control
// calls back on. A sink has to be advised under the events id; the two are not interchangeable.
inline constexpr com::IID DIID__DCollListBox = com::guid("{C14D82C9-BADE-45B9-A5AE-C6631352E8A4}");
inline constexpr com::IID DIID__DCollListBoxEvents = com::guid("{F4887F55-D018-434B-A1F5-FD633A0C9BDD}");
inline constexpr com::CLSID CLSID_CollListBoxPropPage = com::guid("{288A78AB-436B-472C-941F-092D4A544088}");
inline constexpr const char* kCollListBoxProgId = "qRC.Cartix.Core.CollListBoxCtrl.5";
inline constexpr const char* kCollListBoxPageProgId = "qRC.Cartix.Core.CollListBoxPropPage.5";

// ---- the combo box
inline constexpr com::CLSID CLSID_CollComboBox = com::guid("{5CF5316E-32DA-448A-B79B-421B44FDDD59}");
inline constexpr com::IID DIID__DCollComboBox = com::guid("{08696A72-E774-4B02-A9B5-F83F1A710F1D}");
inline constexpr com::IID DIID__DCollComboBoxEvents = com::guid("{52B184D8-56AE-44F0-BC75-1A925AC524BE}");
inline constexpr com::CLSID CLSID_CollComboBoxPropPage = com::guid("{F0FABD55-F987-4540-8DF4-31CC3BCE4C1A}");
inline constexpr const char* kCollComboBoxProgId = "qRC.Cartix.Core.CollComboBoxCtrl.5";
inline constexpr const char* kCollComboBoxPageProgId = "qRC.Cartix.Core.CollComboBoxPropPage.5";

// ---- the check list box
inline constexpr com::CLSID CLSID_CollCheckListBox = com::guid("{74681404-CCB9-4B39-AC79-D383CA130F53}");
inline constexpr com::IID DIID__DCollCheckListBox = com::guid("{33BB45A8-D7F7-4D98-BC91-BA4F52AF5441}");
inline constexpr com::IID DIID__DCollCheckListBoxEvents = com::guid("{8D8B5A31-943F-4E8E-A257-F9931486535E}");
inline constexpr com::CLSID CLSID_CollCheckListBoxPropPage = com::guid("{024A42CE-79F3-43D3-9B23-2793B8C3F855}");
inline constexpr const char* kCollCheckListBoxProgId = "qRC.Cartix.Core.CollCheckListBoxCtrl.5";
inline constexpr const char* kCollCheckListBoxPageProgId = "qRC.Cartix.Core.CollCheckListBoxPropPage.5";

// ---- the list view
inline constexpr com::CLSID CLSID_CollListView = com::guid("{AE6F2E60-F8BD-45A6-82D1-5CA42588AC08}");
inline constexpr com::IID DIID__DCollListView = com::guid("{44EB15DD-F8F1-4600-9500-88A6C7A3EDB5}");
inline constexpr com::IID DIID__DCollListViewEvents = com::guid("{F168AA77-8071-4763-8E1E-DDC37A5E5E6F}");
inline constexpr com::CLSID CLSID_CollListViewPropPage = com::guid("{FF5D3E95-91F3-4E23-A2A4-AFE806848161}");
inline constexpr const char* kCollListViewProgId = "qRC.Cartix.Core.CollListViewCtrl.5";
inline constexpr const char* kCollListViewPageProgId = "qRC.Cartix.Core.CollListViewPropPage.5";

// ---- the tree view
inline constexpr com::CLSID CLSID_CollTreeView = com::guid("{70EA03EC-8794-44CF-A45B-1A9393EC198A}");
inline constexpr com::IID DIID__DCollTreeView = com::guid("{01A054CB-C3A7-43D9-8408-684CF40740D1}");
inline constexpr com::IID DIID__DCollTreeViewEvents = com::guid("{A8AEFF03-8BCE-4BD7-B391-DCBE0ADD780E}");
inline constexpr com::CLSID CLSID_CollTreeViewPropPage = com::guid("{F24A7837-ECD9-4B0F-BFA7-781C46A614DF}");
inline constexpr const char* kCollTreeViewProgId = "qRC.Cartix.Core.CollTreeViewCtrl.5";
inline constexpr const char* kCollTreeViewPageProgId = "qRC.Cartix.Core.CollTreeViewPropPage.5";

// Members every collection control shares (CheckedItem only where there are check boxes).
namespace coll {
// Dispatch id 0 is the automation default member, so a host that assigns to the control without
// naming a property arrives here. The tree view binds 0 and 1 to the same getter and setter, which
// keeps both spellings equal.
inline constexpr DISPID _Item = 0;
inline constexpr DISPID Item = 1;
inline constexpr DISPID SelectedItem = 2;
// Id 3 is taken only in the controls with check boxes. In the list box 3 is ExtendedSel and in the
// combo box it is AutoHScroll, so this constant must not be used on those two.
inline constexpr DISPID CheckedItem = 3;
}  // namespace coll

namespace list_box {
// Numbering goes on from the shared SelectedItem, which is 2.
inline constexpr DISPID ExtendedSel = 3;
inline constexpr DISPID HasStrings = 4;
inline constexpr DISPID MultipleSel = 5;
inline constexpr DISPID NoIntegralHeight = 6;
inline constexpr DISPID NoRedraw = 7;
inline constexpr DISPID Notify = 8;
inline constexpr DISPID Sort = 9;
inline constexpr DISPID Standard = 10;
inline constexpr DISPID DisableNoScroll = 11;
}  // namespace list_box

namespace list_box_events {
inline constexpr DISPID ContextMenu = 1;
inline constexpr DISPID SelChanged = 2;
inline constexpr DISPID ReadyCreate = 3;
}  // namespace list_box_events

namespace combo_box {
inline constexpr DISPID AutoHScroll = 3;
inline constexpr DISPID DropDownList = 4;
inline constexpr DISPID HasStrings = 5;
inline constexpr DISPID Sort = 6;
inline constexpr DISPID DisableNoScroll = 7;
inline constexpr DISPID ShowIcon = 8;
}  // namespace combo_box

namespace combo_box_events {
// SelChanged and ContextMenu stand the other way round from the list box, where ContextMenu is 1
// and SelChanged 2. A sink built with the wrong namespace still compiles but gets its events
// crossed.
inline constexpr DISPID SelChanged = 1;
inline constexpr DISPID ContextMenu = 2;
inline constexpr DISPID CloseUp = 3;
inline constexpr DISPID DropDown = 4;
inline constexpr DISPID ReadyCreate = 5;
}  // namespace combo_box_events

namespace check_list_box {
// Starts at 4 because CheckedItem holds 3. NoRedraw to DisableNoScroll (7 to 11) agree with the
// list box, but ExtendedSel is 5 here and 3 there, MultipleSel 6 against 5, and NoIntegralHeight
// 12 against 6.
inline constexpr DISPID CheckStyle = 4;
inline constexpr DISPID ExtendedSel = 5;
inline constexpr DISPID MultipleSel = 6;
inline constexpr DISPID NoRedraw = 7;
inline constexpr DISPID Notify = 8;
inline constexpr DISPID Sort = 9;
inline constexpr DISPID Standard = 10;
inline constexpr DISPID DisableNoScroll = 11;
inline constexpr DISPID NoIntegralHeight = 12;
}  // namespace check_list_box

namespace check_list_box_events {
inline constexpr DISPID ContextMenu = 1;
inline constexpr DISPID SelChanged = 2;
inline constexpr DISPID ReadyCreate = 3;
}  // namespace check_list_box_events

// The check styles (the button styles' numbers) and the command a changed check raises to the host.
inline constexpr int32_t BS_CHECKBOX = 2;
// The values are not consecutive: 4 is a radio button among the Windows button styles. A range
// check from 2 to 6 would therefore let a foreign style in.
inline constexpr int32_t BS_AUTOCHECKBOX = 3;
inline constexpr int32_t BS_3STATE = 5;
inline constexpr int32_t BS_AUTO3STATE = 6;
// Reaches the host's site as the code of OnControlCommand, outside the event interface, so a host
// that only advises a sink does not see it.
inline constexpr int32_t kCheckChangedCommand = 40;

namespace list_view {
inline constexpr DISPID FlatScrollBar = 4;
inline constexpr DISPID FullRowSelect = 5;
inline constexpr DISPID GridLines = 6;
inline constexpr DISPID HeaderDragDrop = 7;
inline constexpr DISPID HotTracking = 8;
inline constexpr DISPID HoverSelect = 9;
inline constexpr DISPID MultiSelect = 10;
inline constexpr DISPID NoColumnHeader = 11;
inline constexpr DISPID NoSortHeader = 12;
inline constexpr DISPID ShowFolder = 13;
inline constexpr DISPID ShowSelAlways = 14;
inline constexpr DISPID ShowIcon = 15;
inline constexpr DISPID CheckBoxes = 16;
inline constexpr DISPID MoveUp = 17;
}  // namespace list_view

namespace list_view_events {
inline constexpr DISPID SelChanged = 1;
inline constexpr DISPID ContextMenu = 2;
inline constexpr DISPID ReadyCreate = 3;
}  // namespace list_view_events

namespace tree_view {
// Many names recur from the list view under other numbers: CheckBoxes is 4 here and 16 there,
// while 16 here is ShowIcon. A mixed-up namespace writes a different setting without any compile
// error.
inline constexpr DISPID CheckBoxes = 4;
inline constexpr DISPID DragDrop = 5;
inline constexpr DISPID FullRowSelect = 6;
inline constexpr DISPID HasButtons = 7;
inline constexpr DISPID HasLines = 8;
inline constexpr DISPID HotTracking = 9;
inline constexpr DISPID LabelEdit = 10;
inline constexpr DISPID LineAtRoot = 11;
inline constexpr DISPID NoToolTips = 12;
inline constexpr DISPID ShowSelAlways = 13;
inline constexpr DISPID SingleExpand = 14;
inline constexpr DISPID ShowItem = 15;
inline constexpr DISPID ShowIcon = 16;
}  // namespace tree_view

namespace tree_view_events {
inline constexpr DISPID ContextMenu = 1;
inline constexpr DISPID SelChanged = 2;
inline constexpr DISPID ReadyCreate = 3;
}  // namespace tree_view_events

}  // namespace listpanel
