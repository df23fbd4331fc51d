#pragma once
// SpotSearchStatus: the status callback a page hands a spot directory's search (the nearby search,
// the route mode's text search). It keeps the searching object the directory hands over with its
// start report (the directory's one reference, taken over) until the search reports its end or
// the page lets it go, so that the page can abort the running search; the reports go on to the
// page's hooks. Its reference count only answers the directory's calls: the object lives as long
// as the page that owns it.
//
// Threads: the reports and the hooks run on the page worker, inside the directory's Search; Abort
// and Holds on any thread, the GUI thread in practice. One mutex guards the kept object; Abort
// calls it on a reference of its own, taken under the mutex, so no Abort reaches a released object
// and a directory that reports from inside its Abort finds the mutex free.
#include "appservices/spot_directory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace navpilot {

class SpotSearchStatus final : public spotdir::ISpotSearchStatusCallback {
public:
    // Each may be empty.
    struct Hooks {
        // The start report, once the searching object is kept; abortable: the directory handed one.
        std::function<void(bool abortable)> started;
        // A progress report; one that reaches its maximum comes after the object was let go.
        std::function<void(uint32_t progress, uint32_t maximum, std::string_view text)> progressed;
        // The stop report with the directory's text, before the object is let go.
        std::function<void(std::string_view text)> stopped;
    };

    explicit SpotSearchStatus(Hooks hooks);
    ~SpotSearchStatus();
    SpotSearchStatus(const SpotSearchStatus&) = delete;
    SpotSearchStatus& operator=(const SpotSearchStatus&) = delete;

    com::HRESULT QueryInterface(com::REFIID riid, void** out) override;
    uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
    uint32_t Release() override { return refs_.fetch_sub(1) - 1; }

    com::HRESULT OnStartSearching(uint32_t reserved, spotdir::ISpotSearching* searching) override;
    com::HRESULT OnProgress(uint32_t progress, uint32_t maximum, uint32_t statusCode, com::BSTR text) override;
    com::HRESULT OnStopSearching(com::HRESULT result, com::BSTR text) override;

    // Aborts the running search; false when no searching object is kept.
    bool Abort();
    // Lets the kept searching object go: after Search returned, for a directory that ended
    // without an end report.
    void LetGo();
    bool Holds() const;

private:
    Hooks hooks_;
    std::atomic<uint32_t> refs_{0};
    mutable std::mutex mutex_;
    com::Ptr<spotdir::ISpotSearching> searching_;  // under mutex_
};

}  // namespace navpilot
