#include "platform/com/declared_error_info.h"

#include "platform/com/connection.h"
#include "platform/com/type_info.h"

#include <algorithm>

namespace com {

namespace {

// What every object answers or the runtime mixes in: no method of these reports a class's errors.
constexpr IID kRuntimeInterfaces[] = {IUnknown::iid,           IDispatch::iid,          ISupportErrorInfo::iid,
                                      IConnectionPointContainer::iid, IProvideClassInfo::iid, IProvideClassInfo2::iid};

bool listed(std::span<const IID> list, REFIID riid) { return std::find(list.begin(), list.end(), riid) != list.end(); }

}  // namespace

HRESULT declaredErrorInfo(ObjectRoot& object, REFIID riid, const ErrorInfoExceptions& exceptions) {
    if (listed(exceptions.reported, riid)) return S_OK;
    if (listed(exceptions.unreported, riid) || listed(kRuntimeInterfaces, riid)) return S_FALSE;
    // Asked of the object's own root, so an aggregated object counts the reference against itself.
    void* p = nullptr;
    if (FAILED(object.queryRoot(riid, &p)) || !p) return S_FALSE;
    object.releaseRoot();
    return S_OK;
}

}  // namespace com
