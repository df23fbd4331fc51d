#pragma once
// The status codes and texts the web search reports (status codes of the directory contract).
namespace onlinedir {

inline constexpr unsigned kStatusConnecting = 0;
inline constexpr unsigned kStatusSearching = 1;
inline constexpr unsigned kStatusDisconnected = 2;
inline constexpr unsigned kStatusCompleted = 3;
inline constexpr unsigned kStatusAborted = 6;
inline constexpr unsigned kStatusFailed = 8;

inline constexpr const char* kTextConnecting = "サーバに接続中...";
inline constexpr const char* kTextSearching = "検索しています...";
inline constexpr const char* kTextDownloading = "検索結果をダウンロード中...";
inline constexpr const char* kTextParsing = "検索結果を解析中...";
inline constexpr const char* kTextDisconnected = "通信を切断しました。";
inline constexpr const char* kTextCompleted = "検索は完了しました。";
inline constexpr const char* kTextAborted = "処理が中断されました。";

inline constexpr const char* kTextError = "エラーが発生しました。";
inline constexpr const char* kTextCannotConnect = "サーバに接続できません。";
inline constexpr const char* kTextBusy = "検索サーバが混雑しています。\nしばらく待ってから、もう一度検索し直してください。";
inline constexpr const char* kTextNoMatch = "条件に該当するデータがありません。";
inline constexpr const char* kTextTooMany = "検索結果の件数が多すぎます。\n条件を絞り込んでください。";
inline constexpr const char* kTextAnswerTooLarge = "検索結果が大きすぎるため、受信を中止しました。\n条件を絞り込んでください。";
inline constexpr const char* kTextBadRequest = "検索の指定に誤りがあります。";
inline constexpr const char* kTextBadValue = "検索文字列を正しく指定してください。";
inline constexpr const char* kTextShortZip = "郵便番号は7桁すべて入力してください。";

// The progress function of a search: (context, progress, status code, text as a UTF-8 BSTR, final
// report). It answers 0 to go on, anything else to stop the search.
}  // namespace onlinedir
