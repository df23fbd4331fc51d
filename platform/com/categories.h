#pragma once
// Component categories, kept in the registry store as on Windows:
//   HKCR\Component Categories\{catid}         value "409" (the locale in hex) = description
//   HKCR\CLSID\{clsid}\Implemented Categories\{catid}
//   HKCR\CLSID\{clsid}\Required Categories\{catid}
// Clients reach them through the categories manager (CLSID_StdComponentCategoriesMgr, built in)
// with ICatRegister and ICatInformation, or through the plain functions below.
#include "platform/com/enumerators.h"
#include "platform/com/object.h"
#include "torvekcom_export.h"

#include <span>
#include <string>
#include <vector>

namespace com {

constexpr CLSID CLSID_StdComponentCategoriesMgr = guid("{0002E005-0000-0000-C000-000000000046}");

struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    char szDescription[384];  // UTF-8, zero-terminated
};

struct IEnumCATEGORYINFO : IUnknown {
    static constexpr IID iid = guid("{0002E011-0000-0000-C000-000000000046}");
    virtual HRESULT Next(uint32_t count, CATEGORYINFO* items, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumCATEGORYINFO** out) = 0;
};

struct ICatRegister : IUnknown {
    static constexpr IID iid = guid("{0002E012-0000-0000-C000-000000000046}");
    virtual HRESULT RegisterCategories(uint32_t count, const CATEGORYINFO* infos) = 0;
    virtual HRESULT UnRegisterCategories(uint32_t count, const CATID* ids) = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID clsid, uint32_t count, const CATID* ids) = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID clsid, uint32_t count, const CATID* ids) = 0;
    virtual HRESULT RegisterClassReqCategories(REFCLSID clsid, uint32_t count, const CATID* ids) = 0;
    virtual HRESULT UnRegisterClassReqCategories(REFCLSID clsid, uint32_t count, const CATID* ids) = 0;
};

// A count of (uint32_t)-1 means "do not care" in EnumClassesOfCategories and IsClassOfCategories.
struct ICatInformation : IUnknown {
    static constexpr IID iid = guid("{0002E013-0000-0000-C000-000000000046}");
    virtual HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** out) = 0;
    // The description in UTF-8, allocated with CoTaskMemAlloc.
    virtual HRESULT GetCategoryDesc(REFGUID catid, LCID lcid, char** out) = 0;
    virtual HRESULT EnumClassesOfCategories(uint32_t implementedCount, const CATID* implemented, uint32_t requiredCount,
                                            const CATID* required, IEnumCLSID** out) = 0;
    virtual HRESULT IsClassOfCategories(REFCLSID clsid, uint32_t implementedCount, const CATID* implemented,
                                        uint32_t requiredCount, const CATID* required) = 0;
    virtual HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumCATID** out) = 0;
    virtual HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumCATID** out) = 0;
};


TORVEKCOM_EXPORT HRESULT registerCategory(const CATID& catid, std::string_view description, LCID lcid = 0x409);
TORVEKCOM_EXPORT HRESULT unregisterCategory(const CATID& catid);
// Marks a class as implementing (or requiring) the categories.
TORVEKCOM_EXPORT HRESULT registerClassCategories(REFCLSID clsid, std::span<const CATID> ids, bool required = false);
TORVEKCOM_EXPORT HRESULT unregisterClassCategories(REFCLSID clsid, std::span<const CATID> ids, bool required = false);
// Classes implementing any of `implemented`, in class id text order.
TORVEKCOM_EXPORT std::vector<CLSID> classesOfCategory(const CATID& implemented);
TORVEKCOM_EXPORT std::vector<CATID> registeredCategories();
TORVEKCOM_EXPORT std::string categoryDescription(const CATID& catid, LCID lcid = 0x409);

// The runtime's own classes (the categories manager). S_FALSE when clsid is none of them.
HRESULT builtinClassObject(REFCLSID clsid, REFIID riid, void** out);

}  // namespace com
