#pragma once
// SidePanes' identities: the type library, the band classes and their ProgIDs, the band category,
// and the command ids the bands answer (their own menus', the toolbar's and the main frame's).
#include "platform/com/guid.h"

#include <cstdint>

namespace sidepanes {

inline constexpr com::GUID LIBID_SIDEPANESLib = com::guid("{51F66A21-CE14-4B34-89E4-82135F1588D5}");
inline constexpr com::CLSID CLSID_SearchBand = com::guid("{2F528AA4-410B-498C-8356-3B1102A485CC}");
inline constexpr com::CLSID CLSID_FolderBand = com::guid("{C1526EB2-FCDA-4868-8B43-4E943631FE2E}");
inline constexpr com::CLSID CLSID_DatabaseBand = com::guid("{DDB1C1A1-4C50-4D32-8902-5E025A0994FB}");
// The bands' own (empty) dispinterface and event interface.
inline constexpr com::IID DIID_DExplorerBand = com::guid("{5A0F33C2-7B9E-4D6A-9C1E-3F2B8D4E6A10}");
inline constexpr com::IID DIID_DExplorerBandEvents = com::guid("{5A0F33C2-7B9E-4D6A-9C1E-3F2B8D4E6A11}");

inline constexpr const char* kSearchBandProgId = "qRC.Torvek.Bands.SearchBand.5";
inline constexpr const char* kFolderBandProgId = "qRC.Torvek.Bands.FolderBand.5";
inline constexpr const char* kDatabaseBandProgId = "qRC.Torvek.Bands.DatabaseBand.5";

// The category the main application lists its bands from; its description stays registered
// whatever band is removed, since other modules may put bands in it.
inline constexpr com::CATID CATID_TorvekExplorerBand = com::guid("{7BD4F317-E59B-411c-AFED-5577710A2833}");
inline constexpr const char* kExplorerBandCategoryName = "qRC Torvek Explorer Band";

// Command ids of the bands.
namespace cmd {
inline constexpr int OpenDatabase = 32768;
inline constexpr int DatabaseProperties = 32769;
inline constexpr int OpenMap = 32772;
inline constexpr int OpenWeb = 32773;
inline constexpr int OpenCard = 32774;
inline constexpr int NewAttrib = 32775;
inline constexpr int DefaultAttrib = 32776;
inline constexpr int Lock = 32777;
inline constexpr int Unlock = 32778;
inline constexpr int AttribProperties = 32779;
inline constexpr int EditClear = 57632;
inline constexpr int EditCopy = 57634;
inline constexpr int EditCut = 57635;
inline constexpr int EditPaste = 57637;
inline constexpr int EditSelectAll = 57642;
inline constexpr int EditUndo = 57643;
}  // namespace cmd

// The view types of IApplication::Navigate.
namespace view {
inline constexpr int32_t Default = -1;
inline constexpr int32_t Card = 0;
inline constexpr int32_t Map = 1;
inline constexpr int32_t Web = 2;
}  // namespace view

// The popups of the bands' context menu.
namespace popup {
inline constexpr int SearchBand = 0;
inline constexpr int FolderBand = 1;
inline constexpr int DatabaseTree = 2;
inline constexpr int DatabaseList = 3;
}  // namespace popup

}  // namespace sidepanes
