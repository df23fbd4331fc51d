#pragma once
// PathFinderEngine: the route engine object. Search turns a question (an object collection with
// one bag per route point) into a working route, opens the installed map data around the first
// point, runs the path finder on the caller's thread with a fresh 4 MB work buffer and answers
// with a new route object of sections and route nodes, or with a PATHERRORCODE.
//
// The answer has one section per fixed or node point of the computed route, holding (in this
// order) "Name" (text), "Longitude", "Latitude", "FacilCode", "SoundCode", "InLinkCode",
// "OutLinkCode", "InAngle", "OutAngle", "GetInLinkPaid", "IsNode", "IsFixed" and "Calc" (32-bit
// integers); every point of the route, the one that begins a section included, is a node of the
// current section. The five route conditions are copied from the question (a missing one as
// empty, which the question then holds too).
//
// Error codes of a failed search: 1 the question cannot be read, holds fewer than two points, or
// the work buffer cannot be had; 8 the installed map sources cannot be opened, or the answer
// cannot be built; 11 no map-file source is in use; otherwise the path finder's folded code by
// the error table. A search that computes nothing answers 0 with E_FAIL.
//
// Progress: with a status callback, Search calls OnStartSearching with an IRouteSearching whose
// Abort stops the search (from any thread, or from inside a callback; the search then ends within
// one report interval with E_FAIL and 7, "cancelled"), then OnProgress as it goes, at least every
// 100 ms while it searches (progress in percent of 100; status code the phase: 1 reading the
// question and opening the map data, 2 searching, 3 making the answer), and OnStopSearching with
// the result last. Callbacks run on the caller's thread, inside Search.
#include "corebag/corebag_interfaces.h"
#include "geostore/scale_level.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CMomRoute;
class TKCtlCore;

namespace pathfinder {

inline constexpr std::array<com::CATID, 2> kPathFinderCategories = {corebag::CATID_SafeForScripting,
                                                                    corebag::CATID_SafeForInitializing};

// The name of a question's route point as the route node keeps it: every character that
// Shift-JIS cannot hold (and a NUL) becomes "?", nothing is cut.
std::string routeNodeName(std::string_view utf8);

class PathFinderEngine : public com::Object<PathFinderEngine, IRouteSearch> {
public:
    static constexpr int32_t kRealScale = geostore::kDefaultRealScale;
    static constexpr std::size_t kWorkBufferSize = 4194304;

    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_PathFinderEngine,
        .name = "PathFinderEngine",
        .interfaceName = "IRouteSearch",
        .progId = kPathFinderEngineProgId,
        .versionIndependentProgId = "qRC.Cartix.Route.PathFinderEngine",
        .description = "qRC PathFinderEngine Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_PATHFINDERLib,
        .version = nullptr,  // registered without a Version value
        .implementedCategories = kPathFinderCategories,
    };
    // The type library is registered with the server.
    static com::HRESULT updateRegistry(bool registering, const std::string& modulePath);

    PathFinderEngine();
    ~PathFinderEngine() override;

    com::HRESULT Search(IUnknown* input, IRouteSearchStatusCallback* statusCallBack, IUnknown** tripObject,
                        int32_t* errorCode) override;

    // Automation: the route and the code come back through by-reference arguments, written also
    // when the search fails; the failure then reaches the caller as an exception with its result.
    void searchLateBound(const com::Variant& input, const com::Variant& statusCallBack, com::Variant* tripObject,
                         com::Variant* errorCode);
    static constexpr auto members =
        com::members(com::method(DISPID_RouteSearchSearch, "Search", &PathFinderEngine::searchLateBound));

    // The route built from the last question, with its conditions; null before the first search
    // and after a question that could not be read.
    const CMomRoute* workingRoute() const { return route_.get(); }

protected:
    // The work buffer of one search; null when it cannot be had.
    virtual std::unique_ptr<uint8_t[]> allocateWorkBuffer(std::size_t size);

private:
    int32_t search(IUnknown* input, com::Ptr<IUnknown>& answer);
    bool MakeMomRoute(corebag::IObjectCollection* sections);
    void ReadPathConditions(IUnknown* input);
    int32_t ComputeRoute(IUnknown* input, com::Ptr<IUnknown>& answer);
    int32_t runPathFinder(TKCtlCore& control, uint8_t* buffer, IUnknown* input, com::Ptr<IUnknown>& answer);

    // Reports a phase's progress to the callback of the running search, when there is one.
    void report(uint32_t phase, uint32_t percent);

    std::mutex mutex_;  // one search at a time per engine
    com::Ptr<CMomRoute> route_;
    IRouteSearchStatusCallback* callback_ = nullptr;  // of the running search, borrowed
    const std::atomic<bool>* abort_ = nullptr;        // of the running search
};

}  // namespace pathfinder
