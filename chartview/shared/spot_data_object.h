#pragma once
// Drag and clipboard data as a component object, for the handlers that receive it (the map control's
// OLEStartDrag, OLEDragOver and OLEDragDrop events; the lists that take dropped spots). It looks at a
// QMimeData the caller keeps alive and answers which formats it offers and, for "lumvix.SpotObject",
// the spots of a payload this process wrote (spot_clipboard.h). Once the data is gone it offers nothing.
//
// GUI thread only: the data belongs to a drag or to the clipboard.
#include "chartview/shared/spot_clipboard.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class QMimeData;

namespace chartview {

// The data does not hold the format asked for.
inline constexpr com::HRESULT DV_E_FORMATETC = static_cast<com::HRESULT>(0x80040064u);

// Automation members of the data object, for hosts that call by dispatch id.
namespace spot_data {
// (BSTR format) -> VARIANT_BOOL: the data offers the format.
inline constexpr com::DISPID QueryGetData = 1;
// () -> VARIANT: the spots as VT_ARRAY of VT_DISPATCH, VT_EMPTY when the data holds none for this process.
inline constexpr com::DISPID GetSpotObjects = 2;
}  // namespace spot_data

struct ISpotDataObject : com::IDispatch {
    static constexpr com::IID iid = com::guid("{2DCAFD42-2044-43D8-A3D9-880C002EBB06}");
    // S_OK when the data offers the format, S_FALSE when it does not (or is gone), E_POINTER for null.
    virtual com::HRESULT QueryGetData(const char* format) = 0;
    // S_OK with a new VT_ARRAY | VT_DISPATCH the caller owns; DV_E_FORMATETC when the data holds no
    // spots this process may take (format not offered, written by another process, no longer kept).
    virtual com::HRESULT GetSpotObjects(com::VARIANT* spots) = 0;
};

// A data object over `data` (which may be null: it then offers nothing).
com::Ptr<ISpotDataObject> makeSpotDataObject(const QMimeData* data);

// ---- the same over a QMimeData directly

// Whether the data offers the format (presence only, as "lumvix.Ignore" is offered).
bool offersFormat(const QMimeData& data, const char* format);
// The spots of the data's "lumvix.SpotObject" payload when this process wrote it; VT_EMPTY otherwise.
com::Variant spotsOfData(const QMimeData& data);
// Puts the spots (VT_ARRAY | VT_DISPATCH) into the data as a "lumvix.SpotObject" payload; false and
// nothing put for any other variant.
bool putSpots(QMimeData& data, const com::Variant& spots);
// Offers "lumvix.Ignore" beside the rest: the map control then takes nothing of this data.
void putIgnore(QMimeData& data);

}  // namespace chartview
