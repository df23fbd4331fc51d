#pragma once
// ISupportErrorInfo answered by the runtime from a class's own interfaces, so no class writes the
// list again: S_OK for every interface its QueryInterface hands out (with the bases that answer
// for it), S_FALSE for IUnknown, IDispatch, the runtime's own mix-ins (ISupportErrorInfo,
// connection points, class information) and everything else. A class whose answers must differ
// from that rule names the difference once, as its exceptions:
//
//     class SpotDirectory : public com::Object<SpotDirectory, ISpotContainer, ...,
//                                              com::DeclaredErrorInfo<SpotDirectory>> {
//     public:
//         com::ErrorInfoExceptions errorInfoExceptions() const;  // optional
//     };
#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "torvekcom_export.h"

#include <span>

namespace com {

struct ErrorInfoExceptions {
    std::span<const IID> reported;    // S_OK although QueryInterface does not hand them out
    std::span<const IID> unreported;  // S_FALSE although it does
};

// The answer for riid of the object whose root is given.
TORVEKCOM_EXPORT HRESULT declaredErrorInfo(ObjectRoot& object, REFIID riid, const ErrorInfoExceptions& exceptions = {});

template <class Self>
class DeclaredErrorInfo : public ISupportErrorInfo {
public:
    using interface_type = ISupportErrorInfo;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        auto* self = static_cast<Self*>(this);
        if constexpr (requires { self->errorInfoExceptions(); })
            return declaredErrorInfo(self->objectRoot(), riid, self->errorInfoExceptions());
        else
            return declaredErrorInfo(self->objectRoot(), riid);
    }
};

}  // namespace com
