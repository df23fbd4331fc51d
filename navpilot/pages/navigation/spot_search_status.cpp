#include "navpilot/pages/navigation/spot_search_status.h"

#include <utility>

namespace navpilot {

SpotSearchStatus::SpotSearchStatus(Hooks hooks) : hooks_(std::move(hooks)) {}

SpotSearchStatus::~SpotSearchStatus() = default;

com::HRESULT SpotSearchStatus::QueryInterface(com::REFIID riid, void** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (riid != com::IUnknown::iid && riid != spotdir::ISpotSearchStatusCallback::iid) return com::E_NOINTERFACE;
    *out = static_cast<spotdir::ISpotSearchStatusCallback*>(this);
    AddRef();
    return com::S_OK;
}

com::HRESULT SpotSearchStatus::OnStartSearching(uint32_t, spotdir::ISpotSearching* searching) {
    // An object a directory left with us from an earlier search goes once the lock is let go.
    com::Ptr<spotdir::ISpotSearching> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(searching_, com::Ptr<spotdir::ISpotSearching>::adopt(searching));
    }
    if (hooks_.started) hooks_.started(searching != nullptr);
    return com::S_OK;
}

com::HRESULT SpotSearchStatus::OnProgress(uint32_t progress, uint32_t maximum, uint32_t, com::BSTR text) {
    // A completion is reported by its progress alone: the search has nothing left to abort.
    if (progress == maximum) LetGo();
    if (hooks_.progressed) hooks_.progressed(progress, maximum, com::bstrView(text));
    return com::S_OK;
}

com::HRESULT SpotSearchStatus::OnStopSearching(com::HRESULT, com::BSTR text) {
    if (hooks_.stopped) hooks_.stopped(com::bstrView(text));
    LetGo();
    return com::S_OK;
}

bool SpotSearchStatus::Abort() {
    com::Ptr<spotdir::ISpotSearching> held;
    {
        std::lock_guard lock(mutex_);
        held = searching_;
    }
    if (!held) return false;
    held->Abort();
    return true;
}

void SpotSearchStatus::LetGo() {
    com::Ptr<spotdir::ISpotSearching> held;
    std::lock_guard lock(mutex_);
    held = std::move(searching_);  // released once the lock is let go (declared before it)
}

bool SpotSearchStatus::Holds() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(searching_);
}

}  // namespace navpilot
