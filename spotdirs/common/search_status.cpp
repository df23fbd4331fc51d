/*
 * Maps status codes to the texts shown to the user and relays a search's reports to the host's
 * callback. Each reporting method returns at once without a callback; otherwise it sends the
 * caller's text or, when that is empty, the one from statusText. A search calls start first, then
 * progress, and ends with either completed or finished.
 */
#include "spotdirs/common/search_status.h"

#include "platform/com/bstr.h"

namespace spotdirs {

std::string_view statusText(SearchStatus code) {
    switch (code) {
    case spotdir::kStatusConnecting: return "サーバに接続中...";
    case spotdir::kStatusSearching: return "検索しています...";
    case spotdir::kStatusDisconnected: return "通信を切断しました。";
    case spotdir::kStatusCompleted: return "検索は完了しました。";
    case spotdir::kStatusTooMany: return "検索結果の件数が多すぎます。\n条件を絞り込んでください。";
    case spotdir::kStatusNoMatch: return "条件に該当するデータがありません。";
    case spotdir::kStatusAborted: return "処理が中断されました。";
    case spotdir::kStatusDatabaseError:
        return "データベースを開けません。\nコンテンツセットアップで検索データを確認してください。";
    case spotdir::kStatusFailed: return "郵便番号は7桁すべて入力してください。";
    }
    // A code without a case ends here, so its report goes out with an empty message.
    return {};
}

void StatusReporter::start(spotdir::ISpotSearching* searching) {
    if (!callback_) return;
    if (searching) searching->AddRef();  // the callback's, released by it when the search ends
    callback_->OnStartSearching(0, searching);
}

void StatusReporter::progress(uint32_t progress, uint32_t progressMax, SearchStatus code, std::string_view text) {
    if (!callback_) return;
    com::Bstr message(text.empty() ? statusText(code) : text);
    callback_->OnProgress(progress, progressMax, code, message.get());
}

void StatusReporter::completed(uint32_t progressMax) {
    progress(progressMax, progressMax, spotdir::kStatusCompleted);
}

void StatusReporter::finished(SearchStatus code, com::HRESULT result, std::string_view text) {
    if (!callback_) return;
    com::Bstr message(text.empty() ? statusText(code) : text);
    // One string serves both calls, so the progress report and the stop report carry the same
    // text.
    callback_->OnProgress(99, 100, code, message.get());
    callback_->OnStopSearching(result, message.get());
}

}  // namespace spotdirs
