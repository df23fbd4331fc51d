#include "navpilot/pages/navigation/route_job.h"

#include "corebag/corebag_interfaces.h"
#include "pathfinder/pathfinder_interfaces.h"
#include "platform/com/class_registry.h"

#include <array>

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

RouteJobResult RunRouteJob(com::IUnknown* input, std::string_view engine) {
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
        const com::HRESULT hr = search->Search(input, nullptr, route.put(), &errorCode);
        result.errorCode = errorCode;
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

}  // namespace navpilot
