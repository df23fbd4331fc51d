#pragma once
// The navigation import wizard's state and rules, without widgets: the kind and file of the first
// page, the card drive the file's folder gives, what the file holds as the second page lists it,
// the points, routes or track chosen there, and the Finish that stores them in the user's
// database through the engine control. The wizard's pages (navi_import_wizard.h) only show this.
//
// Messages go through ui::messageBox, so tests answer them with its hook.
#include "devsync/app/picture_date_folder.h"
#include "devsync/exchange/navi_files.h"
#include "platform/com/dispatch.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devsync {

// The wizard's refusals and its completion.
inline constexpr const char* kNoPointSelectedText = "読み込む地点が選択されていません";
inline constexpr const char* kNoRouteSelectedText = "読み込むルートが選択されていません";
inline constexpr const char* kShortTrackText = "軌跡は２点以上でないと作成出来ません";
inline constexpr const char* kImportDoneText = "インポートが完了しました";
inline constexpr const char* kPictureOnMainMediaText =
    "画像がメインメディアにリンクされています。\nPCカード内に画像が無いので取り込めませんでした。";
// Shown when the engine does not take the new records (the database stays open, the wizard stays),
// with the database's file and why (StoreFailureText, user_database.h).
inline constexpr const char* kImportFailedText = "インポートに失敗しました";
inline constexpr const char* kImportProgressText = "スポット変換中...";
// Shown when the chosen file holds no points, routes or track of the kind the first page names
// (missing, of another kind, or damaged); the wizard stays on its first page.
inline constexpr const char* kUnreadableNaviFileText = "このファイルは読み込めません。ファイルと種類を確かめて下さい：";

// The colours of the map objects, as COLORREF values (0x00BBGGRR).
inline constexpr uint32_t kNaviObjectForeColor = 0x000080FF;  // red 255, green 128, blue 0
inline constexpr uint32_t kNaviRouteLineColor = 0x00FFFFFF;   // white
inline constexpr uint32_t kNaviTrackLineColor = 0x00FFFF00;   // red 0, green 255, blue 255

// The card drive a chosen file gives: its folder, without a last "point", "route" or "trace"
// level (any case). The root folder stays "/".
std::string CardDriveOfFile(std::string_view path);
// The folder of the card the file dialog starts in for a kind ("" while no card drive is known):
// the card's "point", "route" or "trace" folder, in the spelling the card has when it has one.
std::string CardKindFolder(std::string_view cardDrive, NaviDataKind kind);

// "E139.41.30.128" / "W..." for a longitude and "N..." / "S..." for a latitude in 1/256
// arc-second: degrees, minutes, seconds and the 1/256 seconds of the absolute value.
std::string NaviLongitudeText(int32_t longitude);
std::string NaviLatitudeText(int32_t latitude);
// A track row: "<longitude>/<latitude>".
std::string TrackPointText(int32_t longitude, int32_t latitude);

// The file on the card a picture reference read from the card names, or nothing when it does not
// stay inside the card's picture folder: after its "\" become "/" it must begin with
// "/NAVI_IMG/SRAM_IMG/" (any case), hold no "." or ".." level, and the file it resolves to (links
// followed) must be a regular file below the card's own folder. Levels are matched without regard
// to case, as the cards' own file system does.
std::optional<std::filesystem::path> CardPictureFile(const std::filesystem::path& card, std::string_view reference);

// The map objects of the confirmation map and of the import: a route ("CreateRoute") and a track
// ("CreatePolypoints") spot object with the wizard's styles; null when the spot object cannot be
// made or refuses the points.
com::Ptr<com::IDispatch> MakeRouteSpot(const NaviRoute& route);
com::Ptr<com::IDispatch> MakeTrackSpot(const NaviTrackFile& track);

// One attribute (kind) of the user's database, as the last page lists it.
struct NaviImportAttribute {
    int32_t id = 0;
    std::string name;
    com::Ptr<com::IDispatch> icon;  // the engine's picture object; may be null
};
// The file of the database the engine control holds open; "" when none is open or it will not say.
std::string OpenDatabaseFile(com::IDispatch* engine);

// The attributes of the open database in the engine's order.
std::vector<NaviImportAttribute> ReadAttributes(com::IDispatch* engine);

class NaviImportModel {
public:
    // `cardDrive` is the program's setting: a chosen file replaces it.
    explicit NaviImportModel(std::string& cardDrive) : cardDrive_(cardDrive) {}

    // ---- page 1: the kind and the file
    NaviDataKind kind() const { return kind_; }
    void SetKind(NaviDataKind kind) { kind_ = kind; }
    const std::string& filePath() const { return filePath_; }
    void SetFilePath(std::string path) { filePath_ = std::move(path); }
    // The file dialog's filter in Qt's form ("地点情報ファイル(*.pnt *.v01)"), its default
    // extension ("PNT", "ROT", "TRC") and its first folder.
    std::string FileFilter() const;
    std::string DefaultExtension() const;
    std::string InitialFolder() const { return CardKindFolder(cardDrive_, kind_); }
    // A file the user chose: the path, and the card drive its folder gives.
    void FileChosen(const std::string& path);
    // Next: an empty path is refused with its message.
    bool LeaveKindPage() const;

    // ---- page 2: what the file holds
    // Reads the file of the kind by its ending, or, when that reads nothing, by the codec its bytes
    // show (a file saved under another name). An unreadable file lists nothing and says so, naming
    // the file; a container whose pictures lie on the device's main media says so once. True when
    // the file was read.
    bool ReadFile();
    // Back from the page: the list is emptied.
    void ClearFile();
    // The model the point file was (1 "1.01", 2 "1.02", 3 container), 0 before or for other kinds.
    int model() const { return model_; }
    bool container() const { return model_ == kNaviModel3; }
    const NaviPointFile& filePoints() const { return filePoints_; }
    const NaviRouteFile& fileRoutes() const { return fileRoutes_; }
    const NaviTrackFile& fileTrack() const { return fileTrack_; }

    // "グループ名：<group>" for points, "" otherwise.
    std::string GroupCaption() const;
    // "登録地点一覧", "ルート一覧" or "ポイント一覧".
    std::string ListTitle() const;
    // The columns: points "名称", "名称ヨミ", "電話番号" (and "画像" for a container); routes and
    // the track "名称".
    std::vector<std::string> Columns() const;
    std::size_t RowCount() const;
    // The row's texts, one per column ("画像" shows an icon and no text).
    std::vector<std::string> RowTexts(std::size_t row) const;
    // The point's mark (its icon in the list) and whether it refers to a picture.
    int32_t RowMark(std::size_t row) const;
    bool RowHasPicture(std::size_t row) const;
    // A point's mark, 3-D mark and sound as the row's tip shows them ("マーク 12 / 立体マーク 5 /
    // 効果音 鈴の音"); they are shown only, never stored. "" for other kinds.
    std::string RowDetails(std::size_t row) const;
    // Where choosing the row centres the map: a point's position, a route's first point, a track row.
    std::optional<std::pair<int32_t, int32_t>> RowPosition(std::size_t row) const;

    // Next: the chosen rows (list indices, any order) are taken in list order; refusals show their
    // message and answer false.
    bool LeaveListPage(std::vector<std::size_t> selected);
    const NaviPointFile& points() const { return points_; }
    const NaviRouteFile& routes() const { return routes_; }
    const NaviTrackFile& track() const { return track_; }

    // ---- Finish: stores the choice in the open database through the engine control.
    struct FinishRequest {
        com::IDispatch* engine = nullptr;
        int32_t attribute = 0;              // points only
        PicturesFolder picturesFolder;      // the folder object's PicturesFolder, or why none; points only
        std::function<void(int)> progress;  // 0 to 100, points only; may be empty
    };
    // True when the engine stored every record. On failure the user is told, the pictures copied
    // for this run are removed again and nothing is stored.
    bool Finish(const FinishRequest& request);
    // After a successful Finish: the completion message, or, when pictures could not be copied into
    // the pictures folder (or there was none), how many with the first one's file and why
    // (kPicturesNotCopiedFormat).
    void TellDone() const;
    // The spot objects the last successful Finish handed to the engine (their IDs name the rows).
    const std::vector<com::Ptr<com::IDispatch>>& stored() const { return stored_; }
    // After the completion message: the path is cleared for the next run.
    void ClearPath() { filePath_.clear(); }

private:
    std::vector<com::Ptr<com::IDispatch>> MakePointSpots(com::IDispatch* engine, const FinishRequest& request,
                                                         std::vector<std::filesystem::path>& copies,
                                                         std::vector<PictureCopy>& notCopied) const;

    std::string& cardDrive_;
    NaviDataKind kind_ = kNaviPoints;
    std::string filePath_;
    int model_ = 0;
    NaviPointFile filePoints_;
    NaviRouteFile fileRoutes_;
    NaviTrackFile fileTrack_;
    NaviPointFile points_;
    NaviRouteFile routes_;
    NaviTrackFile track_;
    std::vector<com::Ptr<com::IDispatch>> stored_;
    std::vector<PictureCopy> notCopied_;  // of the last successful Finish
};

}  // namespace devsync
