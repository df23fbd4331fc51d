#pragma once
// Error objects: rich error information set by a method that failed, kept per thread. A caller that
// gets a failure from an object answering ISupportErrorInfo for the interface reads it with
// GetErrorInfo (which also clears it).
#include "platform/com/object.h"
#include "torvekcom_export.h"

#include <array>
#include <optional>
#include <string>

namespace com {

struct IErrorInfo : IUnknown {
    static constexpr IID iid = guid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT GetGUID(GUID* out) = 0;
    virtual HRESULT GetSource(BSTR* out) = 0;
    virtual HRESULT GetDescription(BSTR* out) = 0;
    virtual HRESULT GetHelpFile(BSTR* out) = 0;
    virtual HRESULT GetHelpContext(uint32_t* out) = 0;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID iid = guid("{22F03340-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT SetGUID(REFIID riid) = 0;
    virtual HRESULT SetSource(const char* source) = 0;
    virtual HRESULT SetDescription(const char* description) = 0;
    virtual HRESULT SetHelpFile(const char* helpFile) = 0;
    virtual HRESULT SetHelpContext(uint32_t context) = 0;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID iid = guid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

// A new, empty error object.
TORVEKCOM_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// The calling thread's error object: Set replaces it (null clears), Get hands it over and clears it
// (S_FALSE and null when there is none).
TORVEKCOM_EXPORT HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info);
TORVEKCOM_EXPORT HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** out);

struct ErrorDetails {
    GUID iid{};
    std::string source;
    std::string description;
    std::string helpFile;
    uint32_t helpContext = 0;
};
// Sets the thread's error object from the details and returns hr, for `return setError(...)`.
TORVEKCOM_EXPORT HRESULT setError(HRESULT hr, const ErrorDetails& details);
// Takes the thread's error object (clearing it); nothing when none is set.
TORVEKCOM_EXPORT std::optional<ErrorDetails> takeError();

// Mix-in: ISupportErrorInfo answering S_OK for the listed interfaces and S_FALSE for the rest.
template <class... Is>
class SupportErrorInfo : public ISupportErrorInfo {
public:
    using interface_type = ISupportErrorInfo;
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return ((riid == iidOf<Is>()) || ...) ? S_OK : S_FALSE;
    }
};

}  // namespace com
