/*
 * Gives the control and its hosts one set of compile-time numbers, so that a call by id, an event
 * and an enumeration value mean the same on both sides. The dispatch ids sit in a namespace per
 * interface because names and numbers recur: Font is -512 on the map control and 3 on the spot
 * object. A host picks the id from the namespace of the interface it calls. Event ids stand twice,
 * as names in lumvix_events and as literals in kLumvixEvents, and the two must be changed
 * together.
 */
#pragma once
// What every host of the map display module shares with it: class and interface ids, the dispatch
// ids of the map control, its events, the route list and the spot object, and the enumerations the
// hosts pass. Hosts call by dispatch id through these constants, so none of them links ChartView32.
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/variant_types.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace chartview {

using com::DISPID;

// ---- classes and interfaces ---------------------------------------------------------------------

inline constexpr com::CLSID CLSID_Lumvix = com::guid("{35F8BEAB-F1E6-11CF-B92C-008029E4B5DD}");
// COM finds a class by this string when a host creates it by name, so it has to stay as it is
// whatever the C++ names around it become.
inline constexpr const char* kLumvixProgId = "CARTIX32.Cartix32Ctrl.1";
// The control's dispinterface and event interface ids live only in this module's own tables; these
// values are ours and fixed so that hosts and the control agree.
inline constexpr com::IID DIID__DLumvix = com::guid("{35F8BEA9-F1E6-11CF-B92C-008029E4B5DD}");
// An outgoing interface: the host implements it and the control calls it, with the ids of
// lumvix_events.
inline constexpr com::IID DIID__DLumvixEvents = com::guid("{35F8BEAA-F1E6-11CF-B92C-008029E4B5DD}");

inline constexpr com::CLSID CLSID_RouteList = com::guid("{35F8BEAE-F1E6-11CF-B92C-008029E4B5DD}");
inline constexpr const char* kRouteListProgId = "CARTIX32.RouteListCtrl.1";
// Separate from the map control's interface, so its own ids may reuse the same numbers.
inline constexpr com::IID DIID__DRouteList = com::guid("{35F8BEAC-F1E6-11CF-B92C-008029E4B5DD}");
inline constexpr com::IID DIID__DRouteListEvents = com::guid("{35F8BEAD-F1E6-11CF-B92C-008029E4B5DD}");

inline constexpr com::CLSID CLSID_SpotObject = com::guid("{9F9D7FA5-E66C-11D0-B92C-008029E4B5DD}");
inline constexpr com::IID DIID_ISpotObject = com::guid("{9F9D7FA4-E66C-11D0-B92C-008029E4B5DD}");
inline constexpr const char* kSpotObjectProgId = "lumvix.SpotObject";

// The spot object's dispinterface (every member through IDispatch, by the ids below).
struct ISpotObject : com::IDispatch {
    // Ties the id to the type, so code that has only the type can write ISpotObject::iid. A static
    // member adds nothing to the object, and the struct declares no virtual methods beyond those
    // of IDispatch.
    static constexpr com::IID iid = DIID_ISpotObject;
};

// ---- map control properties (_DLumvix) ----------------------------------------------------------

namespace lumvix {
// The negative ids are the standard OLE control ones, such as -501 for BackColor and -514 for
// Enabled, which containers know without asking; the positive ones are the control's own.
// Properties and methods share one interface and so one range of numbers: a new member needs an id
// that neither this list nor the method list below uses. The gaps in the numbering are not to be
// closed, since hosts call by these values.
inline constexpr DISPID szLatitude = 1, szLongitude = 2, nScale = 3, bCursor = 5, bDispChar = 6, bDispMark = 7,
                        bDispSpot = 8, bDispMono = 9, bDispKunsen = 10, LineWidth = 18, LineColor = 19,
                        bDrawInterrupt = 55, OLEDragMode = 56, OLEDropMode = 57, bAutoRedirectScale = 58,
                        bDispSpotLabel = 61, DispSpotObjectMask = 62, nZoomX = 65, nZoomY = 66, nCursorWidth = 67,
                        nCursorHeight = 68, bLGage = 69, bInvertColor = 70, PrintQuality = 71, bHasCharEdge = 74,
                        bContainerMenu = 75, nCursorType = 76, EditMode = 77, nPaletteNumber = 78,
                        nRealScale = 79, DrawTool = 80, MaxUndoBufferCount = 82, RouteControl = 83,
                        TextColor = 85, TextAlign = 88, DitherPattern = 141, BackColor = -501, DrawStyle = -508,
                        FillStyle = -511, Font = -512, ForeColor = -513, Enabled = -514, Appearance = -520,
                        Picture = -523, ScrollBars = -535;

// ---- map control methods ------------------------------------------------------------------------
inline constexpr DISPID ConvertLongitude = 20, ConvertLatitude = 21, DeleteSpotAt = 25, DeleteSpotAll = 26,
                        FormatLongitude = 39, FormatLatitude = 40, GetLandName = 43, GetMapRect = 44,
                        GetCenter = 45, GetScale = 46, SetCenter = 47, GetScaleMask = 48, SetScale = 49,
                        SetCharFlags = 51, SetMarkFlags = 52, SetVectorFlags = 53, SetColorSet = 90,
                        DoPropertySheet = 91, AddSpotObject = 92, GetSpotObjectCount = 93, GetSpotObject = 94,
                        GetSelectedSpotObjectCount = 95, GetSelectedSpotObject = 96,
                        GetSpotObjectFromHandle = 97, SetSpotObjectCenter = 99, SelectSpotObject = 101,
                        DeSelectSpotObject = 102, GetCharFlags = 103, GetMarkFlags = 104, GetVectorFlags = 105,
                        EditUndo = 106, EditCopy = 107, EditPaste = 108, EditCut = 109, EditDelete = 110,
                        EditCopyMap = 111, QueryEditUndo = 115, QueryEditCopy = 116, QueryEditPaste = 117,
                        QueryEditCut = 118, QueryEditDelete = 119, AddRectangle = 122, ExchangePoint = 125,
                        ExchangeCoordinate = 126, GetPrefCode = 127, GetPrefName = 128, GetCityName = 129,
                        ResetMap = 130, ClearUndoBuffer = 132, PixelScroll = 133, SetUndoSource = 135,
                        SetUndoDestination = 136, ZOrder = 140, GetLandNameEx = 146, Refresh = -550;
}  // namespace lumvix

// ---- map control events (_DLumvixEvents) --------------------------------------------------------

namespace lumvix_events {
// These numbers may overlap those of the properties and methods, as they go to another interface:
// 1 is ClickedPosition here and szLatitude there. The negative ones are again the standard ids,
// -600 for Click to -608 for Error.
inline constexpr DISPID ClickedPosition = 1, CenterPosition = 2, DistanceFromHome = 3, ScaleChanged = 4,
                        AfterCreateSpotObject = 5, BeforeDeleteSpotObject = 6, BeforeModifySpotObject = 7,
                        AfterModifySpotObject = 8, MousePosition = 9, BeforeOpenSpot = 10, AfterSelect = 11,
                        AfterDeSelect = 12, QueryCreateNewSpot = 13, OLEDragDrop = 14, OLEDragOver = 15,
                        OLEStartDrag = 16, OLECompleteDrag = 17, ContextMenu = 18, DrawComplete = 19,
                        CreatingDistance = 20, CreatingSurface = 21, BeforeGrouping = 22, BeforeUngrouping = 23,
                        BeforeEditUndo = 24, AfterSelectionChanged = 25, DrawBegin = 26, AfterResetMap = 27,
                        AfterSetMapData = 28, AfterSelectArea = 29, Click = -600, DblClick = -601,
                        MouseDown = -605, MouseMove = -606, MouseUp = -607, Error = -608;
}  // namespace lumvix_events

// An event's signature as hosts bind it: dispatch id, name and parameter types in order (a
// by-reference parameter carries VT_BYREF). Firing passes the arguments in this order.
struct EventSignature {
    DISPID id;
    // Views the characters without owning them. The table below passes string literals, which live
    // as long as the program; a name built at run time would have to outlive the signature.
    std::string_view name;
    // Seven slots are what the longest signatures, OLEDragOver and Error, need. Slots past count
    // stay zero.
    std::array<com::VARTYPE, 7> params;
    // Says how many slots of params are in use, so readers need not look for an end mark:
    // ClickedPosition has 2, DrawComplete 0.
    uint8_t count;
};

namespace detail {
// An std::array cannot be built from an initializer_list, so the types are copied one by one and
// count comes from the list's length: MouseDown's four types fill slots 0 to 3 and give a count of
// 4. Since kLumvixEvents is constexpr, an eighth type would index past params during constant
// evaluation and stop the build. The table's own length is less strict: raising it without adding
// an entry compiles and leaves a zeroed signature at the end.
constexpr EventSignature event(DISPID id, std::string_view name, std::initializer_list<com::VARTYPE> params) {
    EventSignature e{id, name, {}, static_cast<uint8_t>(params.size())};
    std::size_t i = 0;
    for (com::VARTYPE vt : params) e.params[i++] = vt;
    return e;
}
// VT_BYREF is a flag added to the base type: the argument is the address of the caller's VARIANT
// and not the value itself.
inline constexpr com::VARTYPE kVariantRef = com::VT_VARIANT | com::VT_BYREF;
}  // namespace detail

// Every event of the map control, the ones hosts only sink included.
inline constexpr std::array<EventSignature, 35> kLumvixEvents = {
    detail::event(1, "ClickedPosition", {com::VT_BSTR, com::VT_BSTR}),
    detail::event(2, "CenterPosition", {com::VT_BSTR, com::VT_BSTR}),
    detail::event(3, "DistanceFromHome", {com::VT_R8}),
    // The new scale mask (0x40000 shifted left by the level).
    detail::event(4, "ScaleChanged", {com::VT_I4}),
    detail::event(5, "AfterCreateSpotObject", {detail::kVariantRef}),
    detail::event(6, "BeforeDeleteSpotObject", {detail::kVariantRef}),
    detail::event(7, "BeforeModifySpotObject", {detail::kVariantRef}),
    detail::event(8, "AfterModifySpotObject", {detail::kVariantRef}),
    detail::event(9, "MousePosition", {com::VT_BSTR, com::VT_BSTR}),
    detail::event(10, "BeforeOpenSpot", {detail::kVariantRef}),
    detail::event(11, "AfterSelect", {detail::kVariantRef}),
    detail::event(12, "AfterDeSelect", {detail::kVariantRef}),
    detail::event(13, "QueryCreateNewSpot", {detail::kVariantRef}),
    // data, effect, button, shift, x, y
    detail::event(14, "OLEDragDrop",
                  {detail::kVariantRef, com::VT_I4, com::VT_I2, com::VT_I2, com::VT_R4, com::VT_R4}),
    // data, effect, button, shift, x, y, state
    detail::event(15, "OLEDragOver",
                  {detail::kVariantRef, com::VT_I4, com::VT_I2, com::VT_I2, com::VT_R4, com::VT_R4, com::VT_I2}),
    detail::event(16, "OLEStartDrag", {detail::kVariantRef, com::VT_I4}),
    detail::event(17, "OLECompleteDrag", {com::VT_I4}),
    // x, y, spot, hit result, hit index
    detail::event(18, "ContextMenu", {com::VT_I4, com::VT_I4, detail::kVariantRef, com::VT_I4, com::VT_I4}),
    detail::event(19, "DrawComplete", {}),
    detail::event(20, "CreatingDistance", {com::VT_R8, com::VT_R8}),
    detail::event(21, "CreatingSurface", {com::VT_R8}),
    detail::event(22, "BeforeGrouping", {detail::kVariantRef}),
    detail::event(23, "BeforeUngrouping", {detail::kVariantRef}),
    detail::event(24, "BeforeEditUndo", {com::VT_I4, detail::kVariantRef}),
    detail::event(25, "AfterSelectionChanged", {}),
    detail::event(26, "DrawBegin", {}),
    detail::event(27, "AfterResetMap", {}),
    detail::event(28, "AfterSetMapData", {}),
    // left, top, width, height in pixels
    detail::event(29, "AfterSelectArea", {com::VT_I4, com::VT_I4, com::VT_I4, com::VT_I4}),
    detail::event(-600, "Click", {}),
    detail::event(-601, "DblClick", {}),
    // button, shift, x, y
    detail::event(-605, "MouseDown", {com::VT_I2, com::VT_I2, com::VT_I4, com::VT_I4}),
    detail::event(-606, "MouseMove", {com::VT_I2, com::VT_I2, com::VT_I4, com::VT_I4}),
    detail::event(-607, "MouseUp", {com::VT_I2, com::VT_I2, com::VT_I4, com::VT_I4}),
    // number, description, scode, source, help file, help context, cancel display
    detail::event(-608, "Error",
                  {com::VT_I2, com::VT_BSTR | com::VT_BYREF, com::VT_I4, com::VT_BSTR, com::VT_BSTR, com::VT_I4,
                   com::VT_BOOL | com::VT_BYREF}),
};

// ---- route list control (_DRouteList) -----------------------------------------------------------

namespace route_list {
// DoPropertySheet shows why an id is no use without its interface: it is 14 here, 91 on the map
// control and 50 on the spot object. Appearance keeps the standard id on both controls.
inline constexpr DISPID SpotObject = 9, CalcRoute = 10, QueryCalcRoute = 11, ResetRoute = 12, DoPropertySheet = 14,
                        Appearance = -520;
}  // namespace route_list

namespace route_list_events {
// SelChange (long longitude, long latitude); vRouteCalcDone (VARIANT* spot);
// BeforeModifySpotObject and AfterModifySpotObject (VARIANT* spots).
inline constexpr DISPID SelChange = 1, vRouteCalcDone = 2, BeforeModifySpotObject = 3, AfterModifySpotObject = 4;
}  // namespace route_list_events

// ---- spot object (ISpotObject) ------------------------------------------------------------------

namespace spot {
// Properties.
inline constexpr DISPID Lock = 1, UserData = 2, Font = 3, TextFont = 4, TextAlign = 5, DrawStyle = 7,
                        FillStyle = 8, BackColor = 9, ForeColor = 10, LineColor = 11, DrawWidth = 12,
                        OffsetX = 13, OffsetY = 14, TextColor = 17, Longitude = 19, Latitude = 20, Text = 21,
                        Visible = 22, LabelVisible = 23, IconVisible = 25, Picture = 26, Code = 29, Label = 31,
                        Type = 32, PrefCode = 33, EdgeBegin = 37, EdgeEnd = 38, EdgeBeginWidth = 39,
                        EdgeBeginHeight = 40, PointArray = 78, Attribute = 79, Order = 80, LabelPronounce = 81,
                        ZipCode = 82, Address = 83, Tel = 84, Fax = 85, URL = 86, Mail = 87, HighwayCode = 88,
                        GenreCode = 89, AddressPronounce = 90, ID = 91;
// Methods.
inline constexpr DISPID CreatePolyline = 48, DoPropertySheet = 50, Clone = 53, CreateEllipse = 57,
                        CreatePolypoints = 60, GetDistance = 61, GetSurface = 62, GetCoordinates = 63,
                        GetObject = 64, CreateRoute = 67, DeletePoint = 73, AddPoint = 74, GetWholeRect = 76;
}  // namespace spot

// ---- enumerations -------------------------------------------------------------------------------

enum lumvixObjectTypes : int32_t {
    // Has every bit set, so as a mask it lets each nonzero type through.
    lumvixObjectAll = -1,
    // Has no bit, so testing it against a mask gives 0 even with lumvixObjectAll; a point spot has
    // to be recognised by comparing with 0.
    lumvixObjectNone = 0,  // a point spot
    // From here on each type is one bit, so types can be combined in a mask: rectangle and ellipse
    // together are 1 | 2 = 3. A new type needs the next free bit, 1024.
    lumvixObjectRectangle = 1,
    lumvixObjectEllipse = 2,
    lumvixObjectPolyline = 4,
    lumvixObjectPolygon = 8,
    lumvixObjectPolypoints = 16,  // a point set: a track
    lumvixObjectText = 32,
    lumvixObjectTextWithoutArrow = 64,
    lumvixObjectPicture = 128,
    lumvixObjectFixedPicture = 256,
    lumvixObjectRoute = 512,
};

// Running numbers, not bits: 3 is the selecter and not ZoomIn combined with ZoomOut.
enum lumvixDrawTools : int16_t {
    lumvixToolBrowse = 0,
    lumvixToolZoomIn = 1,
    lumvixToolZoomOut = 2,
    lumvixToolSelecter = 3,
    lumvixToolCutter = 4,
    lumvixToolRectangler = 5,
    lumvixToolEllipser = 6,
    lumvixToolLiner = 7,
    lumvixToolPolyliner = 8,
    lumvixToolPolygoner = 9,
    lumvixToolTexter = 10,
    lumvixToolRouter = 11,
    lumvixToolTextWithoutArrow = 12,
};

// Two fields in one value: the low four bits give the column (0 left, 1 centre, 2 right) and the
// next four the row (0 bottom, 1 middle, 2 top). Top right is 2 * 16 + 2 = 34; going back, 34 & 15
// = 2 and 34 >> 4 = 2. A zero value therefore means bottom left, not centre.
enum lumvixAligns : int16_t {
    lumvixAlignBottomLeft = 0,
    lumvixAlignBottom = 1,
    lumvixAlignBottomRight = 2,
    lumvixAlignLeft = 16,
    lumvixAlignCenter = 17,
    lumvixAlignRight = 18,
    lumvixAlignTopLeft = 32,
    lumvixAlignTop = 33,
    lumvixAlignTopRight = 34,
};

// One bit per part, so a single value has room for several parts: label and object together would
// be 2 | 4 = 6. Test with & unless exactly one part is meant.
enum lumvixHitResults : int32_t {
    lumvixHitNone = 0,
    lumvixHitInIcon = 1,
    lumvixHitInLabel = 2,
    lumvixHitInObject = 4,
    lumvixHitInObjectNodes = 8,
    lumvixHitInObjectSide = 16,
};

// Fourteen levels exist (0 to 13); the enumeration names the first twelve.
enum lumvixScaleLevels : int32_t {
    // The names below count on by one from here, so the value is the level itself and can be given
    // to lumvixScaleMask() directly.
    lumvixScaleLevel0 = 0,
    lumvixScaleLevel1,
    lumvixScaleLevel2,
    lumvixScaleLevel3,
    lumvixScaleLevel4,
    lumvixScaleLevel5,
    lumvixScaleLevel6,
    lumvixScaleLevel7,
    lumvixScaleLevel8,
    lumvixScaleLevel9,
    lumvixScaleLevel10,
    lumvixScaleLevel11,
};
// Loops over the levels should end here and not at the last enumerator, which would miss levels 12
// and 13. The masks leave no room for more: level 0 is bit 18, so level 13 is bit 31, the top one
// of an int32_t.
inline constexpr int32_t kScaleLevelCount = 14;
// The mask of a level: 0x40000 shifted left by the level.
constexpr int32_t lumvixScaleMask(int32_t level) {
    // The shift is done unsigned because level 13 reaches the sign bit. Level 1 gives 0x80000 and
    // level 13 gives 0x80000000, which is negative as an int32_t. The level is not checked:
    // callers keep it within 0 to 13, as 14 would shift the bit out and give 0, and a negative
    // level becomes a huge shift count, which is undefined.
    return static_cast<int32_t>(0x40000u << static_cast<uint32_t>(level));
}
// The same values as lumvixScaleMask() gives, written out. They can be combined: levels 0 and 1
// make 0xC0000, all fourteen make 0xFFFC0000.
enum lumvixScaleMasks : int32_t {
    lumvixScaleMask0 = 0x40000,
    lumvixScaleMask1 = 0x80000,
    lumvixScaleMask2 = 0x100000,
    lumvixScaleMask3 = 0x200000,
    lumvixScaleMask4 = 0x400000,
    lumvixScaleMask5 = 0x800000,
    lumvixScaleMask6 = 0x1000000,
    lumvixScaleMask7 = 0x2000000,
    lumvixScaleMask8 = 0x4000000,
    lumvixScaleMask9 = 0x8000000,
    lumvixScaleMask10 = 0x10000000,
    lumvixScaleMask11 = 0x20000000,
    lumvixScaleMask12 = 0x40000000,
    // The cast is needed because 0x80000000 does not fit an int32_t enumerator. The value is
    // negative, so a test for this level has to compare with != 0 and not with > 0.
    lumvixScaleMask13 = static_cast<int32_t>(0x80000000u),
};

// The values agree with the GDI pen styles, 5 being the null pen and 6 the inside frame. No line
// is 5, so a zeroed style draws a solid one.
enum lumvixDrawStyles : int16_t {
    lumvixDrawStyleSolid = 0,
    lumvixDrawStyleDash = 1,
    lumvixDrawStyleDot = 2,
    lumvixDrawStyleDashDot = 3,
    lumvixDrawStyleDashDotDot = 4,
    lumvixDrawStyleInvisible = 5,
    lumvixDrawStyleInsideSolid = 6,
};

// 8 to 20 are densities, 21 to 33 land-use patterns.
enum lumvixFillStyles : int16_t {
    lumvixFillStyleSolid = 0,
    lumvixFillStyleTransparent = 1,
    lumvixFillStyleHorizontal = 2,
    lumvixFillStyleVertical = 3,
    lumvixFillStyleForwardDiagonal = 4,
    lumvixFillStyleBackwardDiagonal = 5,
    lumvixFillStyleCross = 6,
    lumvixFillStyleDiagonalCross = 7,
    // Only the first, the middle and the last density have names; the others are reached by adding
    // to this one, with offsets 0 to 12. The middle one is 8 + 6 = 14.
    lumvixFillStyleDensityFirst = 8,
    lumvixFillStyle050 = 14,
    lumvixFillStyleDensityLast = 20,
    // Follows the last density directly, so the densities cannot grow without moving these. Both
    // ends belong to the range, which makes 13 patterns.
    lumvixFillStyleLandUseFirst = 21,
    lumvixFillStyleLandUseLast = 33,
};

// The size kinds are the position kinds plus 2: bit 0 tells latitude from longitude and bit 1 a
// size from a position, so 3 is a latitude size.
enum lumvixCoordinateTypes : int32_t {
    lumvixTypeLongitude = 0,
    lumvixTypeLatitude = 1,
    lumvixTypeLongitudeSize = 2,
    lumvixTypeLatitudeSize = 3,
};

// Starts at 1, so a zeroed value names no kind of change.
enum lumvixUndoTypes : int32_t {
    lumvixUndoNew = 1,
    lumvixUndoModify = 2,
    lumvixUndoDelete = 3,
};

// Here too 0 is not a member; a value that was never set does not pass for a move to the front.
enum lumvixZOrderTypes : int16_t {
    lumvixZOrderFront = 1,
    lumvixZOrderForward = 2,
    lumvixZOrderBackward = 3,
    lumvixZOrderBack = 4,
};

enum lumvixEdgeStyles : int16_t {
    lumvixEdgeNone = 0,
    lumvixEdgeArrow = 1,
    lumvixEdgeEllipse = 2,
};

enum lumvixEditModes : int32_t {
    lumvixEditBrowse = 0,
    lumvixEditNormal = 1,
    lumvixEditMapSelecter = 2,
};

enum lumvixOLEDragModes : int32_t {
    lumvixOLEDragManual = 0,
    lumvixOLEDragAutomatic = 1,
};

// Automatic is 2 here but 1 in lumvixOLEDragModes, since only dropping has a separate value for
// none. The two sets must not be exchanged.
enum lumvixOLEDropModes : int32_t {
    lumvixOLEDropNone = 0,
    lumvixOLEDropManual = 1,
    lumvixOLEDropAutomatic = 2,
};

// Repeated from the map-data source's library.
enum momioDataTypes : int32_t {
    // Being zero, this is also what a cleared value reads as, so it does not pass for one of the
    // two known types.
    momioUnknown = 0,
    momioTorvek = 1,
    momioTorvekOnPage = 2,
};

// "no colour" of the back colour properties.
inline constexpr int32_t kNoColor = 0x01000000;

}  // namespace chartview
