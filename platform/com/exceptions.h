#pragma once
// Exceptions at component boundaries. Inside a method, throw OleException with the result the caller
// should receive, or DispatchException with a code and text for automation clients; the runtime's
// boundary (Invoke, and resultOf() in hand-written vtable methods) turns them into results.
#include "platform/com/hresult.h"
#include "platform/framework/exceptions.h"
#include "torvekcom_export.h"

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

namespace com {

struct EXCEPINFO;

// The framework's OLE exception: carries the SCODE to answer.
class TORVEKCOM_EXPORT OleException : public framework::Exception {
public:
    explicit OleException(SCODE sc);
    SCODE scode() const { return sc_; }

private:
    SCODE sc_;
};

// The framework's dispatch exception: an automation error with its own code, text and help.
class TORVEKCOM_EXPORT DispatchException : public framework::Exception {
public:
    DispatchException(std::string description, uint16_t code = 0, SCODE sc = 0);
    uint16_t code() const { return code_; }
    SCODE scode() const { return sc_; }
    const std::string& description() const { return description_; }
    std::string source;
    std::string helpFile;
    uint32_t helpContext = 0;

private:
    std::string description_;
    uint16_t code_;
    SCODE sc_;
};

// Throws OleException when hr is a failure; returns hr otherwise.
inline HRESULT check(HRESULT hr) {
    if (FAILED(hr)) throw OleException(hr);
    return hr;
}

// What an exception leaving a method answers: OleException its SCODE, DispatchException its SCODE
// (or DISP_E_EXCEPTION), memory exceptions E_OUTOFMEMORY, a user abort E_ABORT, anything else E_FAIL.
// Call from a catch block.
TORVEKCOM_EXPORT HRESULT resultFromCurrentException() noexcept;
// In Invoke: fills the EXCEPINFO (when given) from the exception being handled and answers
// DISP_E_EXCEPTION. Call from a catch block.
TORVEKCOM_EXPORT HRESULT dispatchResultFromCurrentException(EXCEPINFO* info) noexcept;

// Runs f() and answers its HRESULT (or S_OK for void), turning exceptions into results.
template <class F>
HRESULT resultOf(F&& f) noexcept {
    try {
        if constexpr (std::is_same_v<decltype(f()), void>) {
            f();
            return S_OK;
        } else {
            return f();
        }
    } catch (...) {
        return resultFromCurrentException();
    }
}

// A short text for a result code ("Type mismatch."); "Error 0x%08X" for codes it does not know.
TORVEKCOM_EXPORT std::string messageOf(HRESULT hr);

}  // namespace com
