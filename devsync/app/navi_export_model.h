#pragma once
// The navigation export wizard's state and rules, without widgets: the kind and model of the first
// page, the direction of the last page change, the selection of the third page (spots, the route
// editor and the track), the records it fills, and the destination and Finish of the last page.
// The wizard's pages (navi_export_wizard.h) only show this.
//
// Messages go through ui::messageBox and refused keys through ui::beep, so tests answer and count
// them with their hooks.
#include "devsync/app/navi_point_dialog_model.h"
#include "devsync/app/user_database.h"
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

// The refusals of the selection page and of Finish, and the completion.
inline constexpr const char* kNoSpotToExportText = "エクスポートするスポットを選択して下さい";  // 415
inline constexpr const char* kTooManySpotsText = "エクスポートするスポットは100件までです";     // 417
inline constexpr const char* kNoRouteToExportText = "エクスポートするルートを選択して下さい";   // 418
inline constexpr const char* kRouteLimitFormat = "エクスポートするルートは%ld件までです";
inline constexpr const char* kIncompleteRouteText = "不完全なルートがあります";                         // 419
inline constexpr const char* kNoTrackToExportText = "エクスポートする軌跡を選択して下さい";             // 420
inline constexpr const char* kOneTrackOnlyText = "エクスポートする軌跡は1件です";                       // 421
inline constexpr const char* kTrackCutText = "上限600を越える軌跡の点列は削除されました";               // 422
inline constexpr const char* kTrackWithoutPointsText = "エクスポートする軌跡の点列がありませんでした";  // 423
inline constexpr const char* kNaviExportDoneText = "エクスポートが完了しました";                        // 437
inline constexpr const char* kNoGroupNameText = "グループ名が設定されていません";                       // 414
// Said before the points are written when the card has too little room, with the file and why.
inline constexpr const char* kNaviDiskFullText = "空き容量が不足しています";                                // 412
// Shown with the file and why when the card file could not be written; the wizard stays on its page.
inline constexpr const char* kNaviWriteFailedText = "書き込みに失敗しました。";
// Said at the end of an export whose points went to the card but some of whose pictures the card
// did not take: how many, then the first one's file and why.
inline constexpr const char* kNaviPicturesNotWrittenFormat =
    "エクスポートが完了しましたが、%ld個の地点の画像をカードに書き込めませんでした。その地点は画像なしで書き出しました。";
// Why, when the card's picture folder has no free picture file name left (TK000001 to TK999999).
inline constexpr const char* kNaviNoPictureNameText = "画像のファイル名がすべて使われています";

inline constexpr std::size_t kMaxExportSpots = 100;
inline constexpr std::size_t kMaxTrackPoints = 600;
// Point pictures of the container model: at most this size, never cut.
inline constexpr int kNaviPictureWidth = 640;
inline constexpr int kNaviPictureHeight = 480;
// The picture companion each pictured point gets when the point file is written.
inline constexpr uint64_t kNaviPictureLinkBytes = 52;
// The real scale the track's coordinates are taken at.
inline constexpr int32_t kTrackCoordinateScale = 25000;

// The route list's and the route-point list's icons.
enum NaviExportIcon : int {
    kIconRouteComplete = 707,
    kIconRouteIncomplete = 708,
    kIconStart = 703,
    kIconGoal = 704,
    kIconVia = 705,
    kIconPicture = 4009,
    kIconNoPicture = 4010,
    kIconRouteSpot = 4011,
};

// One spot of the open database as the selection page lists it.
struct NaviExportSpot {
    std::string name;
    std::string reading;
    std::string phone;
    int32_t attribute = 0;
    int32_t longitude = 0;  // 1/256 arc-second
    int32_t latitude = 0;
    bool hasPicture = false;          // one of its ten OLE-object fields holds a picture (model 3 only)
    com::Ptr<com::IDispatch> object;  // the engine's spot object; may be null in tests
};

// The spot's full record through the engine ("ResetUserData" with all fields, then
// "GetSpotObjectInfo"); `pictures` notes whether an OLE-object field holds a picture. Nothing when
// the engine refuses.
std::optional<NaviExportSpot> LoadExportSpot(com::IDispatch* engine, com::IDispatch* spot, bool pictures);
// A route point made from a spot object's "Label", "Longitude" and "Latitude".
NaviRoutePoint RoutePointOfSpot(com::IDispatch* spot);
// The track object's points from "GetCoordinates" at the track scale, as (longitude, latitude).
std::vector<std::pair<int32_t, int32_t>> TrackCoordinates(com::IDispatch* object);

class NaviExportModel {
public:
    // The direction of the last page change; pages rebuild only when entered forward.
    enum Direction : int { kForwardFrom1 = 1, kBack = 2, kForwardFrom3 = 3, kForwardFrom4 = 4, kBackFrom5 = 5 };
    // The model radio buttons of page 1.
    enum ModelButton : int { kButtonVol1 = 1011, kButtonVol23 = 1012, kButtonTypeII = 1013 };

    // `cardDrive` is the program's setting: a drive chosen on the last page replaces it.
    explicit NaviExportModel(std::string& cardDrive) : cardDrive_(cardDrive) {}

    // ---- page 1
    static std::vector<std::string> KindNames();  // "地点", "ルート", "軌跡"
    NaviDataKind kind() const { return kind_; }
    // What the radio buttons show after a kind was chosen: 1011's label, whether 1012 is shown, the
    // checked button.
    struct ModelButtons {
        std::string label1011;
        bool show1012 = true;
        int checked = kButtonTypeII;
    };
    ModelButtons ChooseKind(NaviDataKind kind);
    const ModelButtons& modelButtons() const { return buttons_; }
    void CheckModelButton(int button) { buttons_.checked = button; }
    // Next: the checked button becomes the model.
    void LeaveKindPage();
    int model() const { return model_; }

    // The wizard buttons a page shows (page 1 to 5).
    struct WizardButtons {
        bool back = false;
        bool next = false;
        bool finish = false;
        friend bool operator==(const WizardButtons&, const WizardButtons&) = default;
    };
    WizardButtons ButtonsOf(int page) const;
    // The last page of the kind: 5 for points, 4 otherwise.
    int LastPage() const { return kind_ == kNaviPoints ? 5 : 4; }
    Direction direction() const { return direction_; }
    void SetDirection(Direction direction) { direction_ = direction; }

    // ---- page 2
    int DatabaseBitmap() const;  // 606, 610 or 613
    std::string databasePath;

    // ---- page 3
    std::string ListCaption() const;  // "Torvekのスポット" or "Torvekの軌跡"
    std::vector<std::string> SpotColumns() const;
    std::size_t RouteLimit() const { return model_ == kNaviModel3 ? 1 : 10; }

    // The route editor. The selection is the route list's and the point list's current row.
    const std::vector<NaviRoute>& routes() const { return routes_; }
    std::optional<std::size_t> selectedRoute() const { return route_; }
    std::optional<std::size_t> selectedPoint() const { return point_; }
    void SelectRoute(std::optional<std::size_t> row);
    void SelectPoint(std::optional<std::size_t> row);
    static int RouteIcon(const NaviRoute& route);
    static int PointIcon(const NaviRoutePoint& point);

    // Which commands may act, given how many spots the spot list has selected.
    struct Commands {
        bool newRoute = false, addFromMap = false, addFromSpot = false, rename = false, deleteRoute = false;
        bool up = false, down = false, deletePoint = false;
        friend bool operator==(const Commands&, const Commands&) = default;
    };
    Commands Enabled(std::size_t selectedSpots) const;

    // Each answers whether it acted; a refused command beeps.
    bool NewRoute();
    // The in-place edit ended: an accepted text becomes the route's name, a cancelled one keeps it.
    bool RenameRoute(std::size_t row, const std::string& text, bool accepted);
    bool DeleteRoute();
    // Inserts before the selected point, or at the end when none is selected.
    bool AddPoint(NaviRoutePoint point);
    // The map's centre named by its land name ("地点" when it has none).
    bool AddFromMap(int32_t longitude, int32_t latitude, const std::string& landName);
    bool MoveUp();
    bool MoveDown();
    bool DeletePoint();

    // Next, per kind; refusals show their message and answer false.
    bool LeaveSpotPage(std::vector<NaviExportSpot> selected);
    bool LeaveRoutePage();
    // `selected` the track objects' names and their points.
    struct TrackChoice {
        std::string name;
        std::vector<std::pair<int32_t, int32_t>> points;
    };
    bool LeaveTrackPage(const std::vector<TrackChoice>& selected);

    // The points page entered forward: the group name "Ｔｏｒｖｅｋ" and one point per selected spot
    // (device name, hiragana reading, phone digits; the first "自宅" read "じたく" is the home point
    // with mark 1 and later "じたく" readings are emptied; 3-D mark 0, no sound).
    void FillPointFile();

    // ---- the points page (kind 1)
    // The page's home flag (a point is the home point) and the avoid numbers (1 to 5) in use.
    bool homeFlag() const { return homeFlag_; }
    std::vector<int> AvoidNumbersTaken(std::optional<std::size_t> except = std::nullopt) const;
    struct PointCommands {
        bool info = false, mark = false, mark3d = false;
        friend bool operator==(const PointCommands&, const PointCommands&) = default;
    };
    PointCommands PointEnabled(std::size_t selected) const;
    // The mark picker's choice for the selected rows: the home point and avoid points keep theirs.
    void ApplyMark(const std::vector<std::size_t>& rows, int32_t mark);
    // The 3-D mark picker's choice: avoid points keep theirs.
    void Apply3dMark(const std::vector<std::size_t>& rows, int32_t mark3d);
    NaviPointFields PointFields(std::size_t row) const;
    // The point dialog as it opens on the row: the page's home flag and the avoid numbers the other
    // points hold.
    NaviPointDialogModel PointDialog(std::size_t row) const;
    // The point dialog closed with OK: its fields go back into the row, the home flag follows its
    // 自宅 box and the avoid numbers follow the mark.
    void ApplyPointDialog(std::size_t row, const NaviPointDialogModel& dialog);
    // Next: an empty group name is refused with 414; the name is converted, and with model 3 the
    // pictures are written to the card drive (when one is known).
    bool LeavePointPage(const std::string& groupName);
    // The packed bitmap of a spot's first picture field ("" for none); the engine's by default.
    using PictureSource = std::function<std::vector<uint8_t>(const NaviExportSpot&)>;
    void SetPictureSource(PictureSource source) { pictureSource_ = std::move(source); }
    // Writes the model-3 pictures of the selected spots to the current card drive, removing those
    // written before (to another card); a picture that cannot be converted is skipped, one the card
    // does not take, or has no file name left for, is counted for Finish to tell.
    void WritePictures();
    // Back from or Cancel on the destination page: the pictures written are deleted, and a drive
    // chosen later writes none.
    void DiscardPictures();
    // The free space of the destination's drive; GetDiskFreeBytes unless a test gives another.
    std::function<uint64_t(std::string_view)> freeSpace;

    const std::vector<NaviExportSpot>& spots() const { return spots_; }
    NaviPointFile& pointFile() { return points_; }
    const NaviRouteFile& routeFile() const { return routeFile_; }
    const NaviTrackFile& trackFile() const { return track_; }
    std::vector<std::filesystem::path>& picturesWritten() { return pictures_; }

    // ---- the destination page
    const std::string& cardDrive() const { return cardDrive_; }
    const std::string& destination() const { return destination_; }
    void SetDestination(std::string path) { destination_ = std::move(path); }
    // Entered forward: the first free file of the kind on the card drive, "" without a card drive.
    void ComputeDestination();
    // A drive chosen with 参照...: stored without its trailing "/" as the card drive, the file
    // recomputed.
    void DriveChosen(const std::string& drive);

    // The engine control the spots' pictures are read through.
    com::IDispatch* engine = nullptr;

    // Finish for points (after the free-space check, 412), routes and tracks: 409 for an empty destination, the write,
    // the failure text or, after `written` ran (the sheet closes the database there), 437. True when the file was
    // written.
    bool Finish(const std::function<void()>& written = {});

private:
    bool Refuse();
    void RemovePictures();

    std::string& cardDrive_;
    NaviDataKind kind_ = kNaviPoints;
    ModelButtons buttons_{"ロードディスク Vol.1", true, kButtonTypeII};
    int model_ = kNaviModel3;
    Direction direction_ = kForwardFrom1;

    std::vector<NaviRoute> routes_;
    std::optional<std::size_t> route_;
    std::optional<std::size_t> point_;

    std::vector<NaviExportSpot> spots_;
    NaviPointFile points_;
    NaviRouteFile routeFile_;
    NaviTrackFile track_;
    std::vector<std::filesystem::path> pictures_;
    // The pictures the card did not take in the last WritePictures, and the first one's file and why.
    long picturesNotWritten_ = 0;
    std::filesystem::path firstNotWritten_;
    int firstNotWrittenError_ = 0;
    std::string firstNotWrittenReason_;  // when no error number tells why
    std::string destination_;
    bool homeFlag_ = false;
    // The points page was passed: the pictures belong on whichever card the destination names,
    // even when no card drive was known then.
    bool picturesDue_ = false;
    PictureSource pictureSource_;
};

}  // namespace devsync
