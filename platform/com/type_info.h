#pragma once
// Type information without type libraries: a small read-only description made from a class's
// ClassInfo and member table (GUID, name, kind, and a dispinterface's member names and ids),
// and IProvideClassInfo2 for classes to answer.
#include "platform/com/class_info.h"
#include "platform/com/object.h"

namespace com {

using MEMBERID = DISPID;
using HREFTYPE = uint32_t;

enum TYPEKIND : int32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

enum INVOKEKIND : int32_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

constexpr int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;
constexpr int32_t IMPLTYPEFLAG_FSOURCE = 0x2;

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    uint16_t cFuncs;
    uint16_t cVars;
    uint16_t cImplTypes;
    uint16_t wMajorVerNum;
    uint16_t wMinorVerNum;
};

struct FUNCDESC {
    MEMBERID memid;
    INVOKEKIND invkind;
    int16_t cParams;
    int16_t cParamsOpt;
};

struct ITypeInfo : IUnknown {
    static constexpr IID iid = guid("{00020401-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeAttr(TYPEATTR** out) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    // One entry per member and kind: a read-write property gives a get and a put entry.
    virtual HRESULT GetFuncDesc(uint32_t index, FUNCDESC** out) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
    // names[0] is the member's name (parameters are not named).
    virtual HRESULT GetNames(MEMBERID id, BSTR* names, uint32_t max, uint32_t* count) = 0;
    virtual HRESULT GetIDsOfNames(const char* const* names, uint32_t count, MEMBERID* ids) = 0;
    // The type's own name for DISPID_UNKNOWN (-1), else the member's.
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, uint32_t* helpContext, BSTR* helpFile) = 0;
    // A coclass's interfaces: the default dispinterface and the source (event) interface.
    virtual HRESULT GetRefTypeOfImplType(uint32_t index, HREFTYPE* out) = 0;
    virtual HRESULT GetImplTypeFlags(uint32_t index, int32_t* flags) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) = 0;
};

struct IProvideClassInfo : IUnknown {
    static constexpr IID iid = guid("{B196B283-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetClassInfo(ITypeInfo** out) = 0;
};

constexpr uint32_t GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct IProvideClassInfo2 : IProvideClassInfo {
    static constexpr IID iid = guid("{A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}");
    using base_interface = IProvideClassInfo;
    virtual HRESULT GetGUID(uint32_t kind, GUID* out) = 0;
};

// Type information of a dispinterface: its members from the table.
TORVEKCOM_EXPORT HRESULT dispatchTypeInfo(const ClassInfo* info, const IID& dispIid, const DispatchTable& table,
                                          ITypeInfo** out);
// Type information of a coclass: its class id and name, with its default and source interfaces.
TORVEKCOM_EXPORT HRESULT classTypeInfo(const ClassInfo& info, const IID& dispIid, const DispatchTable* table,
                                       ITypeInfo** out);

// Mix-in: IProvideClassInfo2 from the class's ClassInfo. GetGUID kind 1 gives the event interface
// (E_NOTIMPL with a zero GUID when the class fires none); any other kind E_INVALIDARG.
class TORVEKCOM_EXPORT ProvideClassInfo : public IProvideClassInfo2 {
public:
    using interface_type = IProvideClassInfo2;
    HRESULT GetClassInfo(ITypeInfo** out) override;
    HRESULT GetGUID(uint32_t kind, GUID* out) override;
    virtual ObjectRoot& objectRoot() = 0;
};

// The same, answering QueryInterface only for IProvideClassInfo (GetGUID stays in its method table),
// for classes whose callers must not find IProvideClassInfo2.
class ProvideClassInfoOnly : public ProvideClassInfo {
public:
    using interface_type = IProvideClassInfo;
};

}  // namespace com
