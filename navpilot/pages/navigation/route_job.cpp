#include "navpilot/pages/navigation/route_job.h"

#include "corebag/corebag_interfaces.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_registry.h"
#include "platform/com/object.h"

#include <algorithm>
#include <array>
#include <utility>

namespace navpilot {

namespace {

constexpr const char* kShortOfMemory = "メモリ領域が不足しています。\n距離を短くしてください。";
constexpr const char* kRangeTooWide = "ルート計算範囲が広すぎます。\n距離を短くしてください。";

// Indexed by the engine's error code.
constexpr std::array<const char*, 23> kErrorTexts = {
    "",
    "計算用のメモリ領域が不足しています。",
    "ルート計算ができる地点ではありません。",
    "一部のルート計算が失敗しました。",
    "すべて非計算区間です。",
    "",
    "ルート計算の距離が遠すぎます。",
    "",
    "原因不明エラーです。",
    "",
    "",
    "出発地の周辺で道路が見つかりませんでした。\n出発地の位置を少し移動してください。",
    "目的地の周辺で道路が見つかりませんでした。\n目的地の位置を少し移動してください。",
    "フェリーを使用しないと行けない場所、\nまたは道路が無い場所です。",
    kShortOfMemory,
    kShortOfMemory,
    kShortOfMemory,
    "ルート計算範囲が広すぎます。\n距離を短くしてください。",
    "正常にルートが計算されませんでした。",
    kRangeTooWide,
    kRangeTooWide,
    kRangeTooWide,
    kRangeTooWide,
};

// In-process, handler and local server, as the engine may be any of them.
constexpr uint32_t kEngineContext = com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER;

}  // namespace

std::string RouteErrorText(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(kErrorTexts.size())) return {};
    return kErrorTexts[static_cast<std::size_t>(code)];
}

std::string RouteJobReasonText(int32_t status, int32_t errorCode) {
    switch (status) {
    case kRouteJobDone: return {};
    case kRouteJobNoEngine: return "ルート計算エンジンモジュールがありません。";
    case kRouteJobNoInput: return "ルートデータに問題があります。";
    default: return RouteErrorText(errorCode);
    }
}

std::string RouteJobErrorText(int32_t status, int32_t errorCode) {
    return kRouteFailedLead + RouteJobReasonText(status, errorCode);
}

RouteJobResult RunRouteJob(com::IUnknown* input, pathfinder::IRouteSearchStatusCallback* callback,
                           std::string_view engine) {
    RouteJobResult result;
    try {
        com::CLSID clsid;
        com::Ptr<pathfinder::IRouteSearch> search;
        if (com::FAILED(com::CLSIDFromProgIDOrString(engine, &clsid)) ||
            com::FAILED(com::CoCreateInstance(clsid, nullptr, kEngineContext, pathfinder::IRouteSearch::iid,
                                         search.putVoid())) ||
            !search) {
            result.status = kRouteJobNoEngine;
            return result;
        }
        // The route conditions travel on the list's own bag; a list without one is no question.
        if (!input || !com::Ptr<com::IUnknown>(input).query<corebag::ICoreBag>()) {
            result.status = kRouteJobNoInput;
            return result;
        }
        // A failure that writes no code must not show the code of an earlier search.
        int32_t errorCode = 0;
        com::Ptr<com::IUnknown> route;
        const com::HRESULT hr = search->Search(input, callback, route.put(), &errorCode);
        result.errorCode = errorCode;
        if (com::FAILED(hr) && errorCode == pathfinder::PATHERROR_CANCEL) {
            result.status = kRouteJobCancelled;
            return result;
        }
        if (com::FAILED(hr) || !route) {
            result.status = kRouteJobFailed;
            return result;
        }
        result.input = input;
        result.route = std::move(route);
        result.status = kRouteJobDone;
    } catch (...) {
        result.status = kRouteJobFailed;
        result.route = nullptr;
    }
    return result;
}

// ---- RouteSearchStop

struct RouteSearchStop::Shared {
    mutable std::mutex mutex;
    com::Ptr<pathfinder::IRouteSearching> searching;  // of the running search, under mutex
};

// One search's callback. It keeps the stop's shared part, not the stop, so an engine that holds
// on to it past the search reaches nothing that is gone.
class RouteSearchStop::StatusCallback
    : public com::Object<RouteSearchStop::StatusCallback, pathfinder::IRouteSearchStatusCallback> {
public:
    StatusCallback(std::shared_ptr<Shared> shared, Progress progress, Cancelled cancelled)
        : shared_(std::move(shared)), progress_(std::move(progress)), cancelled_(std::move(cancelled)) {}
    ~StatusCallback() override { letGo(); }

    com::HRESULT OnStartSearching(uint32_t, pathfinder::IRouteSearching* searching) override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->searching = searching;
            mine_ = searching;
        }
        if (searching && cancelled_ && cancelled_()) searching->Abort();
        return com::S_OK;
    }
    com::HRESULT OnProgress(uint32_t progress, uint32_t progressMax, uint32_t statusCode, com::BSTR) override {
        if (!progress_) return com::S_OK;
        // The engine counts in percent; another maximum is scaled to it.
        const uint64_t percent = progressMax == 0 ? 0 : std::min<uint64_t>(100, uint64_t{progress} * 100 / progressMax);
        progress_(statusCode, static_cast<uint32_t>(percent));
        return com::S_OK;
    }
    com::HRESULT OnStopSearching(com::HRESULT, com::BSTR) override {
        letGo();
        return com::S_OK;
    }

private:
    // Lets go of this search's handle; a later search's is left alone.
    void letGo() {
        com::Ptr<pathfinder::IRouteSearching> held;
        std::lock_guard lock(shared_->mutex);
        if (!mine_ || shared_->searching.get() != mine_) return;
        held = std::move(shared_->searching);  // released once the lock is let go (declared before it)
        mine_ = nullptr;
    }

    std::shared_ptr<Shared> shared_;
    Progress progress_;
    Cancelled cancelled_;
    pathfinder::IRouteSearching* mine_ = nullptr;  // the handle this search handed over, under the mutex
};

RouteSearchStop::RouteSearchStop() : shared_(std::make_shared<Shared>()) {}

RouteSearchStop::~RouteSearchStop() = default;

com::Ptr<pathfinder::IRouteSearchStatusCallback> RouteSearchStop::Callback(Progress progress, Cancelled cancelled) {
    return com::make<StatusCallback>(shared_, std::move(progress), std::move(cancelled));
}

bool RouteSearchStop::Abort() {
    // Taken out under the lock: the callback may let go of it at any moment on the worker, and a
    // search is asked to stop once, however often its page is left.
    com::Ptr<pathfinder::IRouteSearching> searching;
    {
        std::lock_guard lock(shared_->mutex);
        searching = std::move(shared_->searching);
    }
    if (!searching) return false;
    searching->Abort();
    return true;
}

bool RouteSearchStop::Holds() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<bool>(shared_->searching);
}

}  // namespace navpilot
