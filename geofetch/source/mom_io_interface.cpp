/*
 * Gives a map source its COM face: each answer checks the caller's out-pointer, asks the CMomIO
 * behind momSource() and turns the result into a BSTR, VARIANT_BOOL or integer. Title and data
 * type pass through momTitle() and momDataType(), so a source can change just those. Members with
 * no general answer return E_NOTIMPL until a source overrides them, and AreaEdges is the static
 * helper for a source that does have an area.
 */
#include "geofetch/source/mom_io_interface.h"

#include "geostore/geometry/mom_rectangle.h"
#include "geostore/unit/mom_io.h"

using namespace com;

namespace {

VARIANT_BOOL vbool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

// A null text becomes an empty BSTR, so a null result from SysAllocString can only mean that
// memory ran out.
HRESULT bstrOut(BSTR* out, const char* utf8) {
    if (!out) return E_FAIL;
    *out = SysAllocString(utf8 ? utf8 : "");
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT XMomIO::GetCopyright(BSTR* copyright) { return bstrOut(copyright, momio::kCopyright); }

HRESULT XMomIO::GetTitle(BSTR* title) {
    if (!title) return E_FAIL;
    // The temporary string lives until the end of this statement, so its characters stay valid
    // while bstrOut copies them.
    return bstrOut(title, momTitle().c_str());
}

std::string XMomIO::momTitle() {
    const char* t = momSource().GetTitle();
    return t ? t : "";
}

HRESULT XMomIO::GetDriveType(uint32_t* type) {
    if (!type) return E_FAIL;
    *type = momSource().GetDriveType();
    return S_OK;
}

HRESULT XMomIO::GetDataType(int32_t* type) {
    if (!type) return E_FAIL;
    *type = momDataType();
    return S_OK;
}

HRESULT XMomIO::CanCreateChild(VARIANT_BOOL* flag) {
    if (!flag) return E_FAIL;
    *flag = vbool(momSource().CanCreateChild());
    return S_OK;
}

HRESULT XMomIO::GetPathName(BSTR* pathName) { return bstrOut(pathName, momSource().GetPathName()); }

HRESULT XMomIO::HasNetwork(VARIANT_BOOL* flag) {
    if (!flag) return E_FAIL;
    *flag = vbool(momSource().HasNetwork());
    return S_OK;
}

HRESULT XMomIO::AreaEdges(const CMomRectangle& area, int32_t* left, int32_t* top, int32_t* right,
                          int32_t* bottom) {
    // Pointers, anchor and size are all checked before the first write, so a failure leaves the
    // four edges as they were.
    if (!left || !top || !right || !bottom) return E_FAIL;
    if (!area.GetAnchor() || !area.GetSize()) return E_FAIL;
    *left = area.Get256Left(momio::kAreaScale);
    *top = area.Get256Top(momio::kAreaScale);
    *right = area.Get256Right(momio::kAreaScale);
    *bottom = area.Get256Bottom(momio::kAreaScale);
    return S_OK;
}

HRESULT XMomIO::GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (!left || !top || !right || !bottom) return E_FAIL;
    return E_NOTIMPL;
}

HRESULT XMomIO::IsDataAvailable(IUnknown*, VARIANT_BOOL*) { return E_NOTIMPL; }

HRESULT XMomIO::GetDiskSpace(VARIANT, int32_t, VARIANT_BOOL, int32_t*) { return E_NOTIMPL; }

HRESULT XMomIO::NowUsing(VARIANT_BOOL* flag) {
    if (!flag) return E_FAIL;
    *flag = vbool(momSource().NowUsing());
    return S_OK;
}

HRESULT XMomIO::GetUnitMask(uint32_t*) { return E_NOTIMPL; }

HRESULT XMomIO::CreateChild(VARIANT, BSTR, int32_t, int32_t) { return E_NOTIMPL; }
