/*
 * Keeps one error object per thread and converts between it and a plain ErrorDetails. A failing
 * method calls setError, or fills an object from CreateErrorInfo and passes it to SetErrorInfo.
 * The caller then collects it on the same thread through GetErrorInfo or takeError, and both empty
 * the slot, so an error is read once.
 */
#include "platform/com/error_info.h"

#include "platform/com/exceptions.h"

namespace com {
namespace {

class ErrorObject : public Object<ErrorObject, IErrorInfo, ICreateErrorInfo> {
public:
    ErrorDetails d;

    HRESULT GetGUID(GUID* out) override {
        if (!out) return E_INVALIDARG;
        *out = d.iid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return give(d.source, out); }
    HRESULT GetDescription(BSTR* out) override { return give(d.description, out); }
    HRESULT GetHelpFile(BSTR* out) override { return give(d.helpFile, out); }
    HRESULT GetHelpContext(uint32_t* out) override {
        if (!out) return E_INVALIDARG;
        *out = d.helpContext;
        return S_OK;
    }
    HRESULT SetGUID(REFIID riid) override {
        d.iid = riid;
        return S_OK;
    }
    HRESULT SetSource(const char* s) override { return take(s, d.source); }
    HRESULT SetDescription(const char* s) override { return take(s, d.description); }
    HRESULT SetHelpFile(const char* s) override { return take(s, d.helpFile); }
    HRESULT SetHelpContext(uint32_t c) override {
        d.helpContext = c;
        return S_OK;
    }

private:
    // If building the string throws, resultOf answers the failure and *out keeps its old value,
    // because the assignment comes last.
    static HRESULT give(const std::string& s, BSTR* out) {
        if (!out) return E_INVALIDARG;
        return resultOf([&] { *out = Bstr(s).detach(); });
    }
    // Null clears the text; assigning a null char pointer to a std::string would be undefined.
    static HRESULT take(const char* s, std::string& to) {
        return resultOf([&] { to = s ? s : ""; });
    }
};

thread_local Ptr<IErrorInfo> t_error;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return resultOf([&] {
        auto e = make<ErrorObject>();
        *out = Ptr<ICreateErrorInfo>(e->as<ICreateErrorInfo>()).detach();
    });
}

HRESULT SetErrorInfo(uint32_t, IErrorInfo* info) {
    t_error = info;
    return S_OK;
}

HRESULT GetErrorInfo(uint32_t, IErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = t_error.detach();
    return *out ? S_OK : S_FALSE;
}

HRESULT setError(HRESULT hr, const ErrorDetails& details) {
    // The slot is assigned last, so a throw from make or the copy would leave the previous error
    // in it. The handler clears it, and the caller never pairs hr with an older failure's text.
    try {
        auto e = make<ErrorObject>();
        e->d = details;
        t_error = Ptr<IErrorInfo>(e->as<IErrorInfo>());
    } catch (...) {
        // No memory for the details: the code still reaches the caller, without them.
        t_error = nullptr;
    }
    return hr;
}

std::optional<ErrorDetails> takeError() {
    // The slot is emptied before the getters run, and adopt takes over the reference that detach
    // gave up.
    Ptr<IErrorInfo> e = Ptr<IErrorInfo>::adopt(t_error.detach());
    if (!e) return std::nullopt;
    ErrorDetails d;
    e->GetGUID(&d.iid);
    Bstr s;
    e->GetSource(s.put());
    d.source = s.str();
    e->GetDescription(s.put());
    d.description = s.str();
    e->GetHelpFile(s.put());
    d.helpFile = s.str();
    e->GetHelpContext(&d.helpContext);
    return d;
}

}  // namespace com
