#pragma once
// Class ids, ProgIDs, interface ids, dispatch ids and clipboard names of the RecGrid module: hosts
// call the controls by these numbers, so the member tables and the callers share this header.
#include "chartview/chartview_ids.h"
#include "platform/com/guid.h"
#include "platform/com/variant_types.h"

#include <array>
#include <cstdint>

namespace recgrid {

using com::DISPID;

// Type library RecGrid 1.0, shared by the three controls.
inline constexpr com::GUID LIBID_RecGrid = com::guid("{1FB9669F-6198-11D2-8BA4-00C04FCC71F8}");

// ---- the engine control
inline constexpr com::CLSID CLSID_DBMEngine = com::guid("{76769864-5CE5-11D2-8BA0-00C04FCC71F8}");
inline constexpr com::IID DIID__DDBMEngine = com::guid("{1FB966A0-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr com::IID DIID__DDBMEngineEvents = com::guid("{1FB966A1-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr com::CLSID CLSID_DBMEnginePropPage = com::guid("{1FB966A2-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr const char* kDBMEngineProgId = "RecGrid.DBMEngineCtrl.1";
inline constexpr const char* kDBMEnginePageProgId = "RecGrid.DBMEnginePropPage.1";

// ---- the kind tree and the list (their controls live in views/)
inline constexpr com::CLSID CLSID_DBMTree = com::guid("{76769868-5CE5-11D2-8BA0-00C04FCC71F8}");
inline constexpr com::IID DIID__DDBMTree = com::guid("{1FB966A3-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr com::IID DIID__DDBMTreeEvents = com::guid("{1FB966A4-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr com::CLSID CLSID_DBMTreePropPage = com::guid("{1FB966A5-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr const char* kDBMTreeProgId = "RecGrid.DBMTreeCtrl.1";
inline constexpr const char* kDBMTreePageProgId = "RecGrid.DBMTreePropPage.1";
inline constexpr com::CLSID CLSID_DBMList = com::guid("{7676986C-5CE5-11D2-8BA0-00C04FCC71F8}");
inline constexpr com::IID DIID__DDBMList = com::guid("{1FB966A6-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr com::IID DIID__DDBMListEvents = com::guid("{1FB966A7-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr com::CLSID CLSID_DBMListPropPage = com::guid("{1FB966A8-6198-11D2-8BA4-00C04FCC71F8}");
inline constexpr const char* kDBMListProgId = "RecGrid.DBMListCtrl.1";
inline constexpr const char* kDBMListPageProgId = "RecGrid.DBMListPropPage.1";

// The field names the import's field matching dialog drags between its lists.
inline constexpr const char* kCnvFieldFormat = "torvek.CnvField";

// Dispatch ids of _DDBMEngine.
namespace engine {
inline constexpr DISPID DBFlag = 1;
inline constexpr DISPID EditableFlag = 2;
inline constexpr DISPID DefaultAttrib = 3;
inline constexpr DISPID SpotFieldName = 4;
inline constexpr DISPID ObjectFieldName = 5;
inline constexpr DISPID SpotFieldType = 6;
inline constexpr DISPID ObjectFieldType = 7;
inline constexpr DISPID SpotAttribName = 8;
inline constexpr DISPID ObjectTypeName = 9;
inline constexpr DISPID Keyword = 10;
inline constexpr DISPID UserSpotQuery = 11;
inline constexpr DISPID UserObjectQuery = 12;
inline constexpr DISPID AttachList = 13;
inline constexpr DISPID CreateDB = 14;
inline constexpr DISPID OpenDB = 15;
inline constexpr DISPID CloseDB = 16;
inline constexpr DISPID CompactDB = 17;
inline constexpr DISPID GetDaoDatabase = 18;
inline constexpr DISPID IsDBOpen = 19;
inline constexpr DISPID OpenImportDBWizard = 20;
inline constexpr DISPID OpenExportDBWizard = 21;
inline constexpr DISPID EditUserQuery = 22;
inline constexpr DISPID Search = 23;
inline constexpr DISPID GetSpotObject = 24;
inline constexpr DISPID CreateSpotObject = 25;
inline constexpr DISPID CreateOneSpotObject = 26;
inline constexpr DISPID DeleteSpotObject = 27;
inline constexpr DISPID UpdateSpotObject = 28;
inline constexpr DISPID OnUpdateCard = 29;
inline constexpr DISPID Undo = 30;
inline constexpr DISPID CanUndo = 31;
inline constexpr DISPID SetUndo = 32;
inline constexpr DISPID ResetUndo = 33;
inline constexpr DISPID GetCardSpotObject = 34;
inline constexpr DISPID SetHomePosition = 35;
inline constexpr DISPID ResetUserData = 36;
inline constexpr DISPID CanEdit = 37;
inline constexpr DISPID LockCardRecord = 38;
inline constexpr DISPID UnlockCardRecord = 39;
inline constexpr DISPID GetAttribID = 40;
inline constexpr DISPID GetAttribName = 41;
inline constexpr DISPID GetAttribComment = 42;
inline constexpr DISPID GetAttribIcon = 43;
inline constexpr DISPID GetSpotObjectInfo = 44;
inline constexpr DISPID SetSpotObjectInfo = 45;
// This build's own: a file OpenDB answers read-only (0x10000003) opened for reading.
inline constexpr DISPID OpenDBForReading = 46;
// Event of _DDBMEngineEvents.
inline constexpr DISPID Action = 1;
}  // namespace engine

// Record kinds: a row of table spot or of table object.
inline constexpr int kKindSpot = 1;
inline constexpr int kKindObject = 2;

// What a list asks the engine control's Action event for: a kind bit ORed with one of these.
inline constexpr int kActionShowOnMap = 16;
inline constexpr int kActionOpenCard = 32;

// The name prefix of the user's saved queries of spots and of objects.
inline constexpr const char* kUserSpotQueryPrefix = "TKSpot/";
inline constexpr const char* kUserObjectQueryPrefix = "TKObject/";
constexpr const char* UserQueryPrefix(bool spots) { return spots ? kUserSpotQueryPrefix : kUserObjectQueryPrefix; }

// The object types of figures, in bit order (type bit 1 << index).
inline constexpr std::array<const char*, 10> kObjectTypeNames = {
    "四角形", "円", "線", "多角形", "軌跡", "矢印付きテキストボックス", "テキストボックス", "ピクチャ",
    "ピクチャ(サイズ固定)", "ルート"};

// Spot object dispatch ids the engine reads and writes: the map control's own.
namespace spotobj = chartview::spot;

}  // namespace recgrid
