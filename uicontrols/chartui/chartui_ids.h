#pragma once
// Class ids, ProgIDs, dispatch ids and texts of the ChartUI32 module: the four style pickers
// (colour, line style, fill pattern, line width), the longitude and latitude field, and the width
// picker's property page. The map control's enumerations the pickers take and give
// (lumvixDrawStyles, lumvixFillStyles, lumvixCoordinateTypes) are those of chartview/chartview_ids.h.
#include "chartview/chartview_ids.h"
#include "geostore/coord_unit.h"
#include "platform/com/guid.h"
#include "platform/com/variant_types.h"

#include <cstdint>

namespace chartui {

// The map control's enumerations, taken from its header and never copied.
using chartview::lumvixCoordinateTypes;
using chartview::lumvixDrawStyles;
using chartview::lumvixFillStyles;
using enum chartview::lumvixCoordinateTypes;
using enum chartview::lumvixDrawStyles;
using enum chartview::lumvixFillStyles;

inline constexpr com::GUID LIBID_ChartUI32Lib = com::guid("{07F930C3-1853-11D3-967B-203350C10000}");
inline constexpr const char* kTypeLibName = "ChartUI32Lib";
inline constexpr const char* kTypeLibVersion = "5.0";
// Version of the persisted properties of every control of the module (major in the high word).
inline constexpr uint32_t kPropertyVersion = 0x50000;

// Misc status of the pickers: the usual 0x20191 and ignore-activate-when-visible (0x80000).
inline constexpr uint32_t kSelecterMiscStatus = 0xA0191;

inline constexpr com::CLSID CLSID_ColorSelecter = com::guid("{0B0CE046-13FA-11D1-B072-08002BE744CC}");
inline constexpr com::IID DIID__DColorSelecter = com::guid("{0B0CE044-13FA-11D1-B072-08002BE744CC}");
inline constexpr com::IID DIID__DColorSelecterEvents = com::guid("{0B0CE045-13FA-11D1-B072-08002BE744CC}");
inline constexpr const char* kColorSelecterProgId = "qRC.Torvek.ColorSelecterCtrl.5";
inline constexpr const char* kColorSelecterTypeName = "qRC 色選択コントロール";

inline constexpr com::CLSID CLSID_LineSelecter = com::guid("{0BB98CE7-1FE0-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DLineSelecter = com::guid("{0BB98CE5-1FE0-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DLineSelecterEvents = com::guid("{0BB98CE6-1FE0-11D1-B92C-008029E4B5DD}");
inline constexpr const char* kLineSelecterProgId = "qRC.Torvek.LineSelecterCtrl.5";
inline constexpr const char* kLineSelecterTypeName = "qRC 線種選択コントロール";

inline constexpr com::CLSID CLSID_PatSelecter = com::guid("{80C03A67-17C6-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DPatSelecter = com::guid("{80C03A65-17C6-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DPatSelecterEvents = com::guid("{80C03A66-17C6-11D1-B92C-008029E4B5DD}");
inline constexpr const char* kPatSelecterProgId = "qRC.Torvek.PatSelecterCtrl.5";
inline constexpr const char* kPatSelecterTypeName = "qRC パターン選択コントロール";

inline constexpr com::CLSID CLSID_WidthSelecter = com::guid("{0BB98CEB-1FE0-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DWidthSelecter = com::guid("{0BB98CE9-1FE0-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DWidthSelecterEvents = com::guid("{0BB98CEA-1FE0-11D1-B92C-008029E4B5DD}");
inline constexpr const char* kWidthSelecterProgId = "qRC.Torvek.WidthSelecterCtrl.5";
inline constexpr const char* kWidthSelecterTypeName = "qRC 線幅選択コントロール";

inline constexpr com::CLSID CLSID_WidthSelecterPropPage = com::guid("{0BB98CEC-1FE0-11D1-B92C-008029E4B5DD}");
inline constexpr const char* kWidthSelecterPropPageProgId = "qRC.Torvek.WidthSelecterPropPage.5";
inline constexpr const char* kWidthSelecterPropPageTypeName = "qRC 線幅選択コントロールプロパティページ";
inline constexpr const char* kWidthSelecterPropPageCaption = "線幅";
inline constexpr const char* kWidthSelecterPropPageUnit = "1/100 mm単位";
inline constexpr const char* kWidthSelecterPropPageHelpFile = "chartview32.hlp";
inline constexpr uint32_t kWidthSelecterPropPageHelpContext = 131273;
// The page's one edit field, by object name, for hosts and tests that fill it in code.
inline constexpr const char* kWidthSelecterPropPageField = "drawWidth";

inline constexpr com::CLSID CLSID_LonLat = com::guid("{F19787ED-0DB0-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DLonLat = com::guid("{F19787EB-0DB0-11D1-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DLonLatEvents = com::guid("{F19787EC-0DB0-11D1-B92C-008029E4B5DD}");
inline constexpr const char* kLonLatProgId = "qRC.Torvek.LonLatCtrl.5";
inline constexpr const char* kLonLatTypeName = "qRC 緯度経度コントロール";
inline constexpr uint32_t kLonLatMiscStatus = 0x20191;

// _DLonLat
namespace lonlat {
inline constexpr com::DISPID Type = 1;
inline constexpr com::DISPID nUnit = 2;
inline constexpr com::DISPID lCoordinate = 3;
inline constexpr com::DISPID ReferControl = 4;
// _DLonLatEvents
inline constexpr com::DISPID Update = 1;
// The four fields (degrees, minutes, seconds, fraction of a second), by control id; each field's
// object name is "field" and its id, and its "controlId" property holds the id.
inline constexpr int kFirstFieldId = 101;
// The coordinate unit: 1/256 arc-second.
inline constexpr int64_t kPerDegree = geostore::kUnitsPerDegree;
inline constexpr int64_t kPerMinute = geostore::kUnitsPerMinute;
inline constexpr int64_t kPerSecond = geostore::kUnitsPerSecond;
}  // namespace lonlat

// Toolbox bitmaps.
inline constexpr int kColorSelecterBitmap = 202;
inline constexpr int kLineSelecterBitmap = 203;
inline constexpr int kLonLatBitmap = 204;
inline constexpr int kPatSelecterBitmap = 205;
inline constexpr int kWidthSelecterBitmap = 206;

// The stock Caption: the stock text under its other name.
inline constexpr com::DISPID DISPID_CAPTION = -518;

// _DColorSelecter
namespace colorselecter {
inline constexpr com::DISPID clrCurrent = 1;
inline constexpr com::DISPID bTransparent = 2;
inline constexpr com::DISPID ReferControl = 3;
// _DColorSelecterEvents
inline constexpr com::DISPID SelectColor = 1;
inline constexpr com::DISPID SelectTransparent = 2;
}  // namespace colorselecter

// _DLineSelecter, _DPatSelecter, _DWidthSelecter: ReferControl and the stock style members.
inline constexpr com::DISPID DISPID_REFERCONTROL = 1;
inline constexpr com::DISPID DISPID_DRAWWIDTH = -509;
// SelectStyle, SelectPattern(short nPattern), SelectWidth.
inline constexpr com::DISPID DISPID_SELECT = 1;

// The texts of the colour picker's two rows, and the texts the layout measures.
inline constexpr const char* kTransparentText = "透明";
inline constexpr const char* kOtherText = "その他...";
inline constexpr const char* kTransparentMeasure = "Transparent";

}  // namespace chartui
