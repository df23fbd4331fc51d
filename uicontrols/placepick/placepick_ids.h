#pragma once
// Class ids, ProgIDs, dispatch ids and texts of the PlacePick module's one control, MapAdrs, the
// address search button. Hosts (the record database import among them) call it by dispatch id.
#include "platform/com/guid.h"
#include "platform/com/variant_types.h"
#include "spotdirs/spotdirs_ids.h"

#include <cstdint>

namespace placepick {

// Type library MAPADRSLib 4.0; an older registration of it at 1.0 is removed on registering.
inline constexpr com::GUID LIBID_MAPADRSLib = com::guid("{495043C0-17B2-11D0-B9E8-00C04FD62D80}");
inline constexpr const char* kTypeLibName = "MAPADRSLib";
inline constexpr const char* kTypeLibVersion = "4.0";
inline constexpr const char* kOldTypeLibVersion = "1.0";

inline constexpr com::CLSID CLSID_MapAdrs = com::guid("{495043C3-17B2-11D0-B9E8-00C04FD62D80}");
inline constexpr com::IID DIID__DMapAdrs = com::guid("{495043C1-17B2-11D0-B9E8-00C04FD62D80}");
inline constexpr com::IID DIID__DMapAdrsEvents = com::guid("{495043C2-17B2-11D0-B9E8-00C04FD62D80}");
inline constexpr const char* kMapAdrsProgId = "SITRIX32.Sitrix32Ctrl.4";
inline constexpr const char* kMapAdrsTypeName = "qRC Torvek Address Search Control";

inline constexpr com::CLSID CLSID_MapaddrPropPage = com::guid("{495043C4-17B2-11D0-B9E8-00C04FD62D80}");
inline constexpr const char* kMapaddrPropPageProgId = "SITRIX32.Sitrix32PropPage.2";
inline constexpr const char* kMapaddrPropPageTypeName = "qRC Torvek Address Search Property Page";
inline constexpr const char* kMapaddrPropPageCaption = "一般";
inline constexpr const char* kMapaddrPropPageText = "このコントロールには、プロパティページで設定する項目が、ありません。";

// The About box's title, which is also the module's application title.
inline constexpr const char* kAboutTitle = "Torvek Address Search Control";

// Where the control looks addresses up (the class name of the address points it reads is in
// address_code.h).
inline constexpr const char* kStreetDirectoryProgId = spotdirs::kStreetDirectoryProgId;

// Component categories the control is registered in, with the descriptions it gives them.
inline constexpr const char* kSafeForScriptingDescription = "Controls that are safely scriptable";
inline constexpr const char* kSafeForInitializingDescription = "Controls safely initializable from persistent data";

// Versions of the persisted properties (major in the high word): the current one, and the first
// that holds ZipCode, Number, IndexNumber and Yomi.
inline constexpr uint32_t kPropertyVersion = 0x40000;
inline constexpr uint32_t kPropertyVersionWithZipCode = 0x20000;

// _DMapAdrs
namespace mapadrs {
inline constexpr com::DISPID Address = 1;
inline constexpr com::DISPID Longitude = 2;
inline constexpr com::DISPID Latitude = 3;
inline constexpr com::DISPID szLatitude = 4;
inline constexpr com::DISPID szLongitude = 5;
inline constexpr com::DISPID db1 = 6;  // db1 ... db11 are 6 ... 16
inline constexpr com::DISPID db11 = 16;
inline constexpr com::DISPID Level = 17;
inline constexpr com::DISPID ZipCode = 18;
inline constexpr com::DISPID Number = 19;
inline constexpr com::DISPID IndexNumber = 20;
inline constexpr com::DISPID Yomi = 21;
}  // namespace mapadrs

// _DMapAdrsEvents: only the stock Click (-600).
inline constexpr const char* kClickHelp = "コントロールをクリックした時に発生します。";

// mapadrsDepth: how far down the address the selected hit reaches. Level also takes -1 (no code
// marks the end) and 6 (the end marked after the house number).
enum mapadrsDepth : int32_t {
    mapadrsDepthNONE = 0,
    mapadrsDepthKEN = 1,    // prefecture
    mapadrsDepthSHIKU = 2,  // city, ward, district
    mapadrsDepthCYOU = 3,   // town
    mapadrsDepthBANCH = 4,  // block number
    mapadrsDepthGOU = 5,    // house number
};
inline constexpr const char* kMapadrsDepthHelp = "検索結果の精度です。";

}  // namespace placepick
