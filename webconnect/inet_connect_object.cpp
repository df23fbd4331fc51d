/*
 * Gives the connection manager two entrances on one COM object: the lowercase methods, which the
 * dispatch table binds, and the capitalised interface methods, which wrap them and turn results
 * into HRESULTs. Both end in the same process-wide manager, so it makes no difference which object
 * a caller uses. Calls that take settings pass a copy of the default record.
 */
#include "webconnect/inet_connect_object.h"

#include "webconnect/connection_manager.h"

#include <mutex>

namespace webconnect {
namespace {

// The copy is made before the lock goes, and the lock is released before the manager takes its
// own. ResetProcessState takes the manager's mutex first and this one second, so holding this one
// across a manager call could deadlock.
ConnectionSettings settingsCopy() {
    std::lock_guard lock(defaultSettingsMutex());
    return defaultSettings();
}

// Does the work, then answers through out: E_FAIL for a null pointer, without writing.
template <class F>
com::HRESULT workThenAnswer(com::VARIANT_BOOL* out, F&& work) noexcept {
    try {
        // Runs before out is looked at, so Link with a null pointer still dials and changes the
        // marker.
        const bool result = work();
        if (!out) return com::E_FAIL;
        *out = result ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

// An exception escaping a noexcept function would end the process, hence the catch-all.
template <class F>
com::HRESULT work(F&& f) noexcept {
    try {
        f();
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

}  // namespace

bool INetConnectObject::link(uint32_t hwnd) { return ConnectionManager::process().Link(hwnd, settingsCopy()); }
bool INetConnectObject::unLink() { return ConnectionManager::process().UnLink(); }
bool INetConnectObject::isNecessaryConfirmUnLink() { return ConnectionManager::process().IsNecessaryConfirmUnLink(); }
void INetConnectObject::onBeforeNavigate(uint32_t hwnd, const std::string& url) {
    ConnectionManager::process().OnBeforeNavigate(hwnd, url, settingsCopy());
}
void INetConnectObject::onNavigateComplete(uint32_t hwnd, const std::string& url) {
    ConnectionManager::process().OnNavigateComplete(hwnd, url, settingsCopy());
}
bool INetConnectObject::show(uint32_t) {
    // No system panel for internet options exists to show; the settings are not reloaded either.
    return false;
}

com::HRESULT INetConnectObject::Link(uint32_t hwnd, com::VARIANT_BOOL* out) {
    return workThenAnswer(out, [&] { return link(hwnd); });
}
com::HRESULT INetConnectObject::UnLink(com::VARIANT_BOOL* out) { return workThenAnswer(out, [&] { return unLink(); }); }
com::HRESULT INetConnectObject::IsNecessaryConfirmUnLink(com::VARIANT_BOOL* out) {
    return workThenAnswer(out, [&] { return isNecessaryConfirmUnLink(); });
}
com::HRESULT INetConnectObject::OnBeforeNavigate(uint32_t hwnd, com::BSTR url) {
    // The string is built inside the lambda so that a failed allocation also ends as E_FAIL.
    return work([&] { onBeforeNavigate(hwnd, std::string(com::bstrView(url))); });
}
com::HRESULT INetConnectObject::OnNavigateComplete(uint32_t hwnd, com::BSTR url) {
    return work([&] { onNavigateComplete(hwnd, std::string(com::bstrView(url))); });
}
com::HRESULT INetConnectObject::Show(uint32_t hwnd, com::VARIANT_BOOL* out) {
    return workThenAnswer(out, [&] { return show(hwnd); });
}

}  // namespace webconnect
