/*
 * Keeps component categories as keys under HKEY_CLASSES_ROOT and answers queries by reading those
 * keys afresh. CategoriesManager holds no data of its own: its methods check pointers and pass the
 * work to the plain functions, which clients may also call directly. Category membership is
 * expressed by subkeys named after the category ids, so listing, matching and removal all come
 * down to walking or deleting subkeys. Registry statuses become HRESULTs in fromStatus, and
 * builtinClassObject gives access to the manager through a class factory.
 */
#include "platform/com/categories.h"

#include "platform/com/class_factory.h"
#include "platform/com/exceptions.h"
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace com {
namespace {

using registry::ERROR_SUCCESS;
using registry::HKEY_CLASSES_ROOT;

constexpr const char* kCategories = "Component Categories";

// Lower-case hex without prefix or padding: 0x409 gives "409" and 0x7 gives "7". Writing and
// reading descriptions both use this name, so a change here would orphan the stored ones.
std::string lcidName(LCID lcid) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(lcid));
    return buf;
}

HRESULT fromStatus(registry::Status s) {
    if (s == ERROR_SUCCESS) return S_OK;
    if (s == registry::ERROR_ACCESS_DENIED) return E_ACCESSDENIED;
    return HRESULT_FROM_WIN32(static_cast<uint32_t>(s));
}

// A key that cannot be opened gives an empty list, the same as a key without subkeys. Subkeys
// whose names are not GUIDs are passed over.
std::vector<GUID> subkeyGuids(const std::string& path) {
    std::vector<GUID> out;
    registry::Key key;
    if (registry::openKey(HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) != ERROR_SUCCESS) return out;
    std::vector<std::string> names;
    key.subKeyNames(names);
    for (const std::string& n : names)
        if (auto g = GUID::parse(n)) out.push_back(*g);
    return out;
}

// Any failure to open the key counts as absent, not just a missing key.
bool keyExists(const std::string& path) {
    registry::Key key;
    return registry::openKey(HKEY_CLASSES_ROOT, path, registry::KEY_READ, key) == ERROR_SUCCESS;
}

std::string classPath(REFCLSID clsid, bool required) {
    return "CLSID\\" + clsid.toString() + (required ? "\\Required Categories" : "\\Implemented Categories");
}

// A null list contains nothing, whatever the count says.
bool contains(uint32_t count, const CATID* ids, const CATID& id) {
    return ids && std::find(ids, ids + count, id) != ids + count;
}

// Implements any of `implemented` (unless "do not care"), and requires nothing outside `required`.
bool classMatches(REFCLSID clsid, uint32_t implementedCount, const CATID* implemented, uint32_t requiredCount,
                  const CATID* required) {
    // A count of 0 is not "do not care": any stays false and no class matches. With a list of {B},
    // a class implementing A and B passes on B alone.
    if (implementedCount != UINT32_MAX) {
        bool any = false;
        for (const CATID& c : subkeyGuids(classPath(clsid, false)))
            if (contains(implementedCount, implemented, c)) any = true;
        if (!any) return false;
    }
    // Here the list is what the caller can offer. A class requiring C and D fails against {C}, and
    // a count of 0 admits only classes that require nothing.
    if (requiredCount != UINT32_MAX) {
        for (const CATID& c : subkeyGuids(classPath(clsid, true)))
            if (!contains(requiredCount, required, c)) return false;
    }
    return true;
}

// The copy policy for Enumerator. CATEGORYINFO holds its text inline, so plain assignment copies
// it whole and release has nothing to free.
struct CategoryCopy {
    using Stored = CATEGORYINFO;
    static HRESULT copy(CATEGORYINFO* to, const CATEGORYINFO& from) {
        *to = from;
        return S_OK;
    }
    static void release(CATEGORYINFO*) {}
};

// The COM face of the plain functions below. It has no fields, so separate instances see the same
// categories through the registry.
class CategoriesManager : public Object<CategoriesManager, ICatRegister, ICatInformation> {
public:
    HRESULT RegisterCategories(uint32_t count, const CATEGORYINFO* infos) override {
        if (count && !infos) return E_POINTER;
        for (uint32_t i = 0; i < count; ++i) {
            // The first failure ends the loop, and the categories registered before it stay
            // registered.
            HRESULT hr = registerCategory(infos[i].catid, infos[i].szDescription, infos[i].lcid);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT UnRegisterCategories(uint32_t count, const CATID* ids) override {
        if (count && !ids) return E_POINTER;
        for (uint32_t i = 0; i < count; ++i) unregisterCategory(ids[i]);
        return S_OK;
    }
    HRESULT RegisterClassImplCategories(REFCLSID clsid, uint32_t count, const CATID* ids) override {
        // The pair becomes a span; a null pointer with a nonzero count is answered with E_POINTER
        // by the function called.
        return registerClassCategories(clsid, {ids, count}, false);
    }
    HRESULT UnRegisterClassImplCategories(REFCLSID clsid, uint32_t count, const CATID* ids) override {
        return unregisterClassCategories(clsid, {ids, count}, false);
    }
    HRESULT RegisterClassReqCategories(REFCLSID clsid, uint32_t count, const CATID* ids) override {
        return registerClassCategories(clsid, {ids, count}, true);
    }
    HRESULT UnRegisterClassReqCategories(REFCLSID clsid, uint32_t count, const CATID* ids) override {
        return unregisterClassCategories(clsid, {ids, count}, true);
    }

    HRESULT EnumCategories(LCID lcid, IEnumCATEGORYINFO** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The list is collected in full before the enumerator is made, so later registry changes
        // do not show in it. Exceptions from the lambda are turned into a result by resultOf.
        return resultOf([&] {
            std::vector<CATEGORYINFO> infos;
            for (const CATID& c : registeredCategories()) {
                CATEGORYINFO info{};
                info.catid = c;
                // This is the locale asked for, even when categoryDescription fell back to text
                // stored under another one.
                info.lcid = lcid;
                std::string d = categoryDescription(c, lcid);
                // The struct was zeroed above and at most 383 of the 384 bytes are written, so the
                // text always ends in a zero and longer descriptions are cut.
                std::strncpy(info.szDescription, d.c_str(), sizeof info.szDescription - 1);
                infos.push_back(info);
            }
            using E = Enumerator<IEnumCATEGORYINFO, CATEGORYINFO, CategoryCopy>;
            *out = make<E>(std::make_shared<const E::Items>(std::move(infos)), nullptr).detach();
        });
    }
    HRESULT GetCategoryDesc(REFGUID catid, LCID lcid, char** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // categoryDescription returns empty text both for an unknown category and for one without
        // a description. This check separates them: only the unknown one is an error.
        if (!keyExists(std::string(kCategories) + "\\" + catid.toString())) return CAT_E_CATIDNOEXIST;
        std::string d = categoryDescription(catid, lcid);
        // One byte more than the text, for the terminator that the memcpy below brings along. The
        // caller owns the block and frees it with CoTaskMemFree.
        auto* p = static_cast<char*>(CoTaskMemAlloc(d.size() + 1));
        if (!p) return E_OUTOFMEMORY;
        std::memcpy(p, d.c_str(), d.size() + 1);
        *out = p;
        return S_OK;
    }
    HRESULT EnumClassesOfCategories(uint32_t implementedCount, const CATID* implemented, uint32_t requiredCount,
                                    const CATID* required, IEnumCLSID** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return resultOf([&] {
            std::vector<GUID> found;
            // Every registered class is tested, each with its own registry lookups, so the cost
            // grows with the number of classes and not with the number of matches.
            for (const CLSID& c : subkeyGuids("CLSID"))
                if (classMatches(c, implementedCount, implemented, requiredCount, required)) found.push_back(c);
            *out = makeEnumGuid(std::move(found)).detach();
        });
    }
    HRESULT IsClassOfCategories(REFCLSID clsid, uint32_t implementedCount, const CATID* implemented,
                                uint32_t requiredCount, const CATID* required) override {
        // S_FALSE is a success code, so callers must compare with S_OK; SUCCEEDED holds for both
        // answers.
        return classMatches(clsid, implementedCount, implemented, requiredCount, required) ? S_OK : S_FALSE;
    }
    HRESULT EnumImplCategoriesOfClass(REFCLSID clsid, IEnumCATID** out) override {
        if (!out) return E_POINTER;
        return resultOf([&] { *out = makeEnumGuid(subkeyGuids(classPath(clsid, false))).detach(); });
    }
    HRESULT EnumReqCategoriesOfClass(REFCLSID clsid, IEnumCATID** out) override {
        if (!out) return E_POINTER;
        return resultOf([&] { *out = makeEnumGuid(subkeyGuids(classPath(clsid, true))).detach(); });
    }

    static constexpr HRESULT CAT_E_CATIDNOEXIST = static_cast<HRESULT>(0x80040160u);
};

}  // namespace

HRESULT registerCategory(const CATID& catid, std::string_view description, LCID lcid) {
    registry::Key key;
    auto s = registry::createKey(HKEY_CLASSES_ROOT, std::string(kCategories) + "\\" + catid.toString(),
                                 registry::KEY_ALL_ACCESS, key);
    // Runs only once the key exists, so s carries whichever step failed first.
    if (s == ERROR_SUCCESS) s = key.setString(lcidName(lcid), description);
    return fromStatus(s);
}

HRESULT unregisterCategory(const CATID& catid) {
    auto s = registry::deleteTree(HKEY_CLASSES_ROOT, std::string(kCategories) + "\\" + catid.toString());
    // A category that is not there counts as removed, so unregistering twice succeeds.
    return s == registry::ERROR_FILE_NOT_FOUND ? S_OK : fromStatus(s);
}

// An empty list succeeds without touching the registry. On a failure the keys already created for
// earlier ids remain.
HRESULT registerClassCategories(REFCLSID clsid, std::span<const CATID> ids, bool required) {
    if (!ids.empty() && !ids.data()) return E_POINTER;
    for (const CATID& c : ids) {
        registry::Key key;
        auto s = registry::createKey(HKEY_CLASSES_ROOT, classPath(clsid, required) + "\\" + c.toString(),
                                     registry::KEY_ALL_ACCESS, key);
        if (s != ERROR_SUCCESS) return fromStatus(s);
    }
    return S_OK;
}

HRESULT unregisterClassCategories(REFCLSID clsid, std::span<const CATID> ids, bool required) {
    if (!ids.empty() && !ids.data()) return E_POINTER;
    for (const CATID& c : ids) registry::deleteTree(HKEY_CLASSES_ROOT, classPath(clsid, required) + "\\" + c.toString());
    // Leave no empty category list behind.
    registry::Key key;
    // The list key is deleted only when it could be read and its count came back as zero; if
    // either call fails, it stays.
    uint32_t left = 0;
    if (registry::openKey(HKEY_CLASSES_ROOT, classPath(clsid, required), registry::KEY_READ, key) == ERROR_SUCCESS &&
        key.queryInfo(&left, nullptr) == ERROR_SUCCESS && left == 0)
        registry::deleteKey(HKEY_CLASSES_ROOT, classPath(clsid, required));
    return S_OK;
}

std::vector<CLSID> classesOfCategory(const CATID& implemented) {
    std::vector<CLSID> out;
    for (const CLSID& c : subkeyGuids("CLSID"))
        if (classMatches(c, 1, &implemented, UINT32_MAX, nullptr)) out.push_back(c);
    return out;
}

std::vector<CATID> registeredCategories() { return subkeyGuids(kCategories); }

std::string categoryDescription(const CATID& catid, LCID lcid) {
    registry::Key key;
    std::string text;
    if (registry::openKey(HKEY_CLASSES_ROOT, std::string(kCategories) + "\\" + catid.toString(), registry::KEY_READ,
                          key) != ERROR_SUCCESS)
        return text;
    if (key.getString(lcidName(lcid), text) == ERROR_SUCCESS) return text;
    // Any description is better than none.
    std::string name;
    // Takes the first value whatever its locale: with only "407" stored, a request for 0x409 gets
    // the text of "407". Without any value the text stays empty.
    if (key.enumValue(0, name) == ERROR_SUCCESS) key.getString(name, text);
    return text;
}

HRESULT builtinClassObject(REFCLSID clsid, REFIID riid, void** out) {
    // Tells the caller that the class is not one of these, as distinct from a failure to create
    // it.
    if (clsid != CLSID_StdComponentCategoriesMgr) return S_FALSE;
    // The factory pointer is a temporary; the reference that QueryInterface hands out through out
    // is what keeps the factory alive afterwards.
    return resultOf([&] { return makeClassFactory<CategoriesManager>()->QueryInterface(riid, out); });
}

}  // namespace com
