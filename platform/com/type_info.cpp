/*
 * Builds and serves read-only type descriptions in memory. dispatchTypeInfo and classTypeInfo fill
 * TypeInfo objects from a ClassInfo and a member table, and the ITypeInfo methods then answer from
 * the funcs and impls vectors by position, id or name. A coclass description holds references to
 * its interfaces' descriptions, which a caller reaches by asking for an index's handle and passing
 * that handle to GetRefTypeInfo. ProvideClassInfo is the entry point for objects: it takes the
 * ClassInfo from objectRoot() and builds a new description on each successful GetClassInfo call.
 */
#include "platform/com/type_info.h"

#include "platform/com/exceptions.h"
#include "platform/text/ascii_case.h"

#include <string>
#include <vector>

namespace com {
namespace {

struct FuncRow {
    MEMBERID id;
    INVOKEKIND kind;
    int16_t params;
    std::string name;
};

class TypeInfo : public Object<TypeInfo, ITypeInfo> {
public:
    GUID guid;
    TYPEKIND kind = TKIND_DISPATCH;
    std::string name;
    std::vector<FuncRow> funcs;
    struct Impl {
        Ptr<ITypeInfo> info;
        int32_t flags;
    };
    // An HREFTYPE handed out by GetRefTypeOfImplType is an index into this vector, so entries must
    // keep their position once a caller has the object.
    std::vector<Impl> impls;
    uint16_t major = 1, minor = 0;

    HRESULT GetTypeAttr(TYPEATTR** out) override {
        if (!out) return E_POINTER;
        // The block belongs to the caller, who gives it back through ReleaseTypeAttr. *out is
        // written only on success.
        auto* a = static_cast<TYPEATTR*>(CoTaskMemAlloc(sizeof(TYPEATTR)));
        if (!a) return E_OUTOFMEMORY;
        *a = TYPEATTR{guid, 0, kind, uint16_t(funcs.size()), 0, uint16_t(impls.size()), major, minor};
        *out = a;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* attr) override { CoTaskMemFree(attr); }

    HRESULT GetFuncDesc(uint32_t index, FUNCDESC** out) override {
        if (!out) return E_POINTER;
        if (index >= funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
        auto* f = static_cast<FUNCDESC*>(CoTaskMemAlloc(sizeof(FUNCDESC)));
        if (!f) return E_OUTOFMEMORY;
        *f = FUNCDESC{funcs[index].id, funcs[index].kind, funcs[index].params, 0};
        *out = f;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* desc) override { CoTaskMemFree(desc); }

    const FuncRow* row(MEMBERID id) const {
        // A read-write property has two rows with one id. The first is returned, which is enough
        // because the callers read only the name, the same in both.
        for (const FuncRow& r : funcs)
            if (r.id == id) return &r;
        return nullptr;
    }

    HRESULT GetNames(MEMBERID id, BSTR* names, uint32_t max, uint32_t* count) override {
        if (!names || !count) return E_POINTER;
        *count = 0;
        const FuncRow* r = row(id);
        if (!r) return TYPE_E_ELEMENTNOTFOUND;
        if (max == 0) return S_OK;
        names[0] = Bstr(r->name).detach();
        *count = 1;
        return S_OK;
    }

    HRESULT GetIDsOfNames(const char* const* names, uint32_t count, MEMBERID* ids) override {
        if (!names || !ids) return E_POINTER;
        if (count == 0) return S_OK;
        // Only names[0] can be resolved. With count 2 and a known member, ids[0] gets its id,
        // ids[1] stays DISPID_UNKNOWN and the result is DISP_E_UNKNOWNNAME.
        for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (const FuncRow& r : funcs) {
            if (names[0] && text::equalsIgnoreAsciiCase(r.name, names[0])) {
                ids[0] = r.id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT GetDocumentation(MEMBERID id, BSTR* nameOut, BSTR* doc, uint32_t* helpContext, BSTR* helpFile) override {
        std::string text;
        if (id == DISPID_UNKNOWN) {
            text = name;
        } else {
            const FuncRow* r = row(id);
            if (!r) return TYPE_E_ELEMENTNOTFOUND;
            text = r->name;
        }
        // Any of the out-parameters may be null. The lookup comes first, so an unknown id leaves
        // them all untouched.
        if (nameOut) *nameOut = Bstr(text).detach();
        if (doc) *doc = nullptr;
        if (helpContext) *helpContext = 0;
        if (helpFile) *helpFile = nullptr;
        return S_OK;
    }

    HRESULT GetRefTypeOfImplType(uint32_t index, HREFTYPE* out) override {
        if (!out) return E_POINTER;
        if (index >= impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *out = index;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(uint32_t index, int32_t* flags) override {
        if (!flags) return E_POINTER;
        if (index >= impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *flags = impls[index].flags;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (ref >= impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        return impls[ref].info.copyTo(out);
    }
};

Ptr<TypeInfo> makeDispatchInfo(const ClassInfo* info, const IID& dispIid, const DispatchTable* table) {
    auto t = make<TypeInfo>();
    t->guid = dispIid;
    t->kind = TKIND_DISPATCH;
    // Without an interface name, a class named Thing becomes IThing; without a ClassInfo the name
    // stays empty.
    if (info && info->interfaceName)
        t->name = info->interfaceName;
    else if (info)
        t->name = std::string("I") + info->name;
    if (table) {
        for (const MemberEntry& e : table->entries()) {
            std::string n(e.name);
            if (e.kind == MemberKind::Method) {
                t->funcs.push_back({e.id, INVOKE_FUNC, int16_t(e.paramCount), n});
            } else {
                if (e.canGet) t->funcs.push_back({e.id, INVOKE_PROPERTYGET, int16_t(e.paramCount), n});
                // The assigned value counts as one more parameter: a property with paramCount 1
                // gives a get row with 1 and a put row with 2.
                if (e.canPut) t->funcs.push_back({e.id, INVOKE_PROPERTYPUT, int16_t(e.paramCount + 1), n});
            }
        }
    }
    return t;
}

}  // namespace

HRESULT dispatchTypeInfo(const ClassInfo* info, const IID& dispIid, const DispatchTable& table, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = makeDispatchInfo(info, dispIid, &table).detach();
    return S_OK;
}

HRESULT classTypeInfo(const ClassInfo& info, const IID& dispIid, const DispatchTable* table, ITypeInfo** out) {
    if (!out) return E_POINTER;
    auto t = make<TypeInfo>();
    t->guid = info.clsid;
    t->kind = TKIND_COCLASS;
    t->name = info.name;
    // The default interface goes in first and so has index 0. With a null dispIid it is left out,
    // and the event interface, if there is one, takes index 0.
    if (!dispIid.isNull()) t->impls.push_back({makeDispatchInfo(&info, dispIid, table), IMPLTYPEFLAG_FDEFAULT});
    if (!info.eventInterface.isNull()) {
        auto ev = make<TypeInfo>();
        ev->guid = info.eventInterface;
        ev->name = info.eventInterfaceName ? info.eventInterfaceName : std::string("_D") + info.name + "Events";
        // Building a Ptr from the raw pointer adds a reference, so the entry keeps the object
        // alive when ev drops its own at the end of the block.
        t->impls.push_back({Ptr<ITypeInfo>(ev.get()), IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE});
    }
    *out = t.detach();
    return S_OK;
}

HRESULT ProvideClassInfo::GetClassInfo(ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ObjectRoot& root = objectRoot();
    const ClassInfo* info = root.comClassInfo();
    if (!info || info->clsid.isNull()) return E_NOTIMPL;
    return resultOf([&] { return classTypeInfo(*info, root.defaultDispatchIid(), root.dispatchTable(), out); });
}

HRESULT ProvideClassInfo::GetGUID(uint32_t kind, GUID* out) {
    if (!out) return E_POINTER;
    // This check comes before any write, so another kind leaves *out as it was.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    const ClassInfo* info = objectRoot().comClassInfo();
    if (!info || info->eventInterface.isNull()) {
        *out = GUID_NULL;
        return E_NOTIMPL;
    }
    *out = info->eventInterface;
    return S_OK;
}

}  // namespace com
