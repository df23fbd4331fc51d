/*
 * Implements base classes for COM objects: identity, event and type information, safety options,
 * and storing on a stream. The answers come from the ClassInfo of the concrete class and from
 * GetDispatchIID, so a derived class mostly supplies data. GetClassInfo builds on GetClassID, and
 * GetGUID on GetEventGUID. Load and Save both pass through runSerialize and differ in the archive
 * mode.
 */
#include "geostore/model/cmd_target.h"

#include "platform/com/exceptions.h"
#include "platform/com/persist.h"

using namespace com;

// ---- CSafeCmdTarget ---------------------------------------------------------------------------------

HRESULT CSafeCmdTarget::GetClassID(GUID* out) {
    if (!out) return E_POINTER;
    const ClassInfo* info = comClassInfo();
    // A class without a creation id reports E_NOTIMPL, and `out` is still set to GUID_NULL.
    if (info && !info->creationClsid().isNull()) {
        *out = info->creationClsid();
        return S_OK;
    }
    *out = GUID_NULL;
    return E_NOTIMPL;
}

HRESULT CSafeCmdTarget::GetEventGUID(GUID* out) {
    if (!out) return E_POINTER;
    const ClassInfo* info = comClassInfo();
    if (info && !info->eventInterface.isNull()) {
        *out = info->eventInterface;
        return S_OK;
    }
    *out = GUID_NULL;
    return E_NOTIMPL;
}

bool CSafeCmdTarget::FireOnRequestEdit(DISPID id) { return firePropertyRequestEdit(id); }

void CSafeCmdTarget::FireOnChanged(DISPID id) { firePropertyChanged(id); }

// GUID_NULL means no dispatch interface id of its own; queryRoot and defaultDispatchIid then fall
// back to Object.
const IID& CSafeCmdTarget::GetDispatchIID() const { return GUID_NULL; }

bool CSafeCmdTarget::hasInterface(REFIID riid) {
    // The Ptr gives back the reference gained by the query, so asking leaves the count unchanged.
    Ptr<IUnknown> p;
    return SUCCEEDED(queryRoot(riid, p.putVoid())) && p;
}

HRESULT CSafeCmdTarget::GetInterfaceSafetyOptions(REFIID riid, uint32_t* supported, uint32_t* enabled) {
    if (!supported || !enabled) return E_POINTER;
    if (!hasInterface(riid)) {
        *supported = 0;
        *enabled = 0;
        return E_NOINTERFACE;
    }
    constexpr uint32_t both = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    *supported = both;
    *enabled = both;
    return S_OK;
}

HRESULT CSafeCmdTarget::SetInterfaceSafetyOptions(REFIID riid, uint32_t mask, uint32_t enabled) {
    if (!hasInterface(riid)) return E_NOINTERFACE;
    if (mask > 3) return E_FAIL;
    // Nothing is stored. The call succeeds only if each option in the mask is being switched on:
    // mask 3 with enabled 3 passes, mask 3 with enabled 1 fails, and mask 0 passes.
    return (mask & enabled) == mask ? S_OK : E_FAIL;
}

HRESULT CSafeCmdTarget::GetClassInfo(ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    GUID clsid;
    if (FAILED(GetClassID(&clsid))) return E_NOTIMPL;
    const ClassInfo* info = comClassInfo();
    // Works on a copy, so the class id can be filled in without changing the shared ClassInfo, and
    // a null `info` still gives a usable description.
    ClassInfo described;
    if (info) described = *info;
    described.clsid = clsid;
    return resultOf([&] { return classTypeInfo(described, defaultDispatchIid(), dispatchTable(), out); });
}

HRESULT CSafeCmdTarget::GetGUID(uint32_t kind, GUID* out) {
    if (!out) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *out = GUID_NULL;
        return E_INVALIDARG;
    }
    return GetEventGUID(out);
}

HRESULT CSafeCmdTarget::queryRoot(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    const IID& dispIid = GetDispatchIID();
    // The class's own dispatch id is answered with the IDispatch pointer, so both ids lead to the
    // same interface.
    if (!dispIid.isNull() && riid == dispIid) return Object::queryRoot(IDispatch::iid, out);
    return Object::queryRoot(riid, out);
}

const IID& CSafeCmdTarget::defaultDispatchIid() const {
    const IID& dispIid = GetDispatchIID();
    return dispIid.isNull() ? Object::defaultDispatchIid() : dispIid;
}

// ---- CPersistStreamCmdTarget -------------------------------------------------------------------------

bool CPersistStreamCmdTarget::IsModified() const { return modified_; }

void CPersistStreamCmdTarget::SetModified(bool modified) { modified_ = modified; }

void CPersistStreamCmdTarget::Serialize(framework::Archive&) {}

HRESULT CPersistStreamCmdTarget::IsDirty() { return IsModified() ? S_OK : S_FALSE; }

HRESULT CPersistStreamCmdTarget::runSerialize(IStream* stream, framework::Archive::Mode mode) {
    return serializeOnStream(stream, mode, archiveClasses(),
                             [this](framework::Archive& ar) { SerializeForStream(ar); });
}

// Does not touch the modified flag itself.
HRESULT CPersistStreamCmdTarget::Load(IStream* stream) { return runSerialize(stream, framework::Archive::Mode::Load); }

HRESULT CPersistStreamCmdTarget::Save(IStream* stream, bool clearDirty) {
    HRESULT hr = runSerialize(stream, framework::Archive::Mode::Store);
    // A failed save leaves the object as unsaved as it was.
    if (clearDirty && SUCCEEDED(hr)) SetModified(false);
    return hr;
}

HRESULT CPersistStreamCmdTarget::GetSizeMax(uint64_t* size) {
    if (!size) return E_INVALIDARG;
    *size = 0;
    // No upper bound is worked out, so callers must not rely on the 0 in `size`.
    return E_NOTIMPL;
}

// ---- CAnalyzableCmdTarget ----------------------------------------------------------------------------

CAnalyzableCmdTarget::~CAnalyzableCmdTarget() { EndSession(); }

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CSafeCmdTarget)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CPersistStreamCmdTarget)
GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CAnalyzableCmdTarget)
