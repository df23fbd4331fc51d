/*
 * Fixes, as compile-time constants, the ids and names by which the directory tree and the
 * directory list are created and called. Each control has a class id, one interface id for its
 * members, one for its events, and a property page with its own class id. The dispatch ids sit in
 * one namespace per interface because their values repeat: 1 is RootContainer in sds_tree,
 * FullRowSelect in sds_list and SelChanged in both event sets. A number therefore means something
 * only together with its interface.
 */
#pragma once
// Class ids, ProgIDs, interface ids and dispatch ids of the SpotPick module's controls: hosts call
// the controls by these numbers, so the member tables and the callers share this header.
#include "platform/com/guid.h"

namespace spotpick {

using com::DISPID;

// Type library SpotPickLib 1.0.
inline constexpr com::GUID LIBID_SpotPickLib = com::guid("{00602583-8573-11D2-967A-804946C1018B}");

// ---- the directory tree
inline constexpr com::CLSID CLSID_SdsTree = com::guid("{00602586-8573-11D2-967A-804946C1018B}");
inline constexpr com::IID DIID__DSdsTree = com::guid("{00602584-8573-11D2-967A-804946C1018B}");
inline constexpr com::IID DIID__DSdsTreeEvents = com::guid("{00602585-8573-11D2-967A-804946C1018B}");
inline constexpr com::CLSID CLSID_SdsTreePropPage = com::guid("{00602587-8573-11D2-967A-804946C1018B}");
// The control's ProgID is spelled SDs and the page's Sds; callers that create by ProgID pass this
// text, so keep both spellings.
inline constexpr const char* kSdsTreeProgId = "SpotDirectoryService.SDsTreeCtrl.1";
inline constexpr const char* kSdsTreePageProgId = "SpotDirectoryService.SdsTreePropPage.1";

// ---- the directory list
inline constexpr com::CLSID CLSID_SdsList = com::guid("{0060258A-8573-11D2-967A-804946C1018B}");
inline constexpr com::IID DIID__DSdsList = com::guid("{00602588-8573-11D2-967A-804946C1018B}");
inline constexpr com::IID DIID__DSdsListEvents = com::guid("{00602589-8573-11D2-967A-804946C1018B}");
inline constexpr com::CLSID CLSID_SdsListPropPage = com::guid("{0060258B-8573-11D2-967A-804946C1018B}");
inline constexpr const char* kSdsListProgId = "SpotDirectoryService.SDsListCtrl.1";
inline constexpr const char* kSdsListPageProgId = "SpotDirectoryService.SdsListPropPage.1";

namespace sds_tree {
// No id here is 0, which COM gives to an object's default member, or negative, the range it keeps
// for standard ids.
inline constexpr DISPID RootContainer = 1;
inline constexpr DISPID HoverSelect = 2;
inline constexpr DISPID HotTracking = 3;
inline constexpr DISPID CheckBoxes = 4;
inline constexpr DISPID DragDrop = 5;
inline constexpr DISPID LabelEdit = 6;
inline constexpr DISPID FullRowSelect = 7;
inline constexpr DISPID HasButtons = 8;
inline constexpr DISPID HasLines = 9;
inline constexpr DISPID LinesAtRoot = 10;
inline constexpr DISPID NoToolTips = 11;
inline constexpr DISPID ShowSelAlways = 12;
inline constexpr DISPID SingleExpand = 13;
inline constexpr DISPID SelectedItem = 14;
inline constexpr DISPID ShowLeaf = 15;
inline constexpr DISPID QueryStatus = 16;
inline constexpr DISPID ExecCommand = 17;
// A new member takes the next unused number, here 19; renumbering would send callers built with
// the old values to the wrong member.
inline constexpr DISPID SyncSelectedFolder = 18;
}  // namespace sds_tree

namespace sds_tree_events {
inline constexpr DISPID SelChanged = 1;
inline constexpr DISPID ContextMenu = 2;
inline constexpr DISPID ReadyCreate = 3;
}  // namespace sds_tree_events

namespace sds_list {
// Member names shared with the tree have other numbers here: HoverSelect is 5 against 2,
// ExecCommand 20 against 17.
inline constexpr DISPID FullRowSelect = 1;
inline constexpr DISPID FlatScrollBar = 2;
inline constexpr DISPID GridLines = 3;
inline constexpr DISPID MultiSelect = 4;
inline constexpr DISPID HoverSelect = 5;
inline constexpr DISPID ShowSelAlways = 6;
inline constexpr DISPID NoColumnHeader = 7;
inline constexpr DISPID NoSortHeader = 8;
inline constexpr DISPID HeaderDragDrop = 9;
inline constexpr DISPID CurrentContainer = 10;
inline constexpr DISPID HotTracking = 11;
inline constexpr DISPID SelectedItems = 12;
inline constexpr DISPID ShowFolder = 13;
inline constexpr DISPID ItemCount = 14;
inline constexpr DISPID Items = 15;
inline constexpr DISPID SelectedItemCount = 16;
inline constexpr DISPID DeleteAllFields = 17;
inline constexpr DISPID AddField = 18;
inline constexpr DISPID QueryStatus = 19;
inline constexpr DISPID ExecCommand = 20;
inline constexpr DISPID MoveUp = 21;
}  // namespace sds_list

namespace sds_list_events {
inline constexpr DISPID SelChanged = 1;
inline constexpr DISPID ContextMenu = 2;
inline constexpr DISPID FolderChanged = 3;
// The tree's ReadyCreate is 3, the number FolderChanged has here, so a handler serving both
// controls must know which one fired.
inline constexpr DISPID ReadyCreate = 4;
}  // namespace sds_list_events

}  // namespace spotpick
