#pragma once
// The boundary every AppServices method shares: the runtime's one-line slots (com::answer and
// com::perform), except that whatever is thrown inside answers E_FAIL, whatever its kind: a
// failure of a called object, a memory exception, anything else. A null result pointer answers
// E_POINTER and runs nothing; work done before a failure stays done.
#include "platform/com/boundary.h"

#include <utility>

namespace appservices {

template <class T, class F>
com::HRESULT answer(T* out, F&& f) noexcept {
    if (!out) return com::E_POINTER;
    const com::HRESULT hr = com::answer(out, std::forward<F>(f));
    return com::FAILED(hr) ? com::E_FAIL : hr;
}

template <class F>
com::HRESULT perform(F&& f) noexcept {
    const com::HRESULT hr = com::perform(std::forward<F>(f));
    return com::FAILED(hr) ? com::E_FAIL : hr;
}

}  // namespace appservices
