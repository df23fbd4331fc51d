/*
 * Turns a navigation card file into spot objects and stores them through the engine. Data passes
 * through two sets of members: ReadFile fills the file set that the row functions show, and
 * LeaveListPage copies the chosen part into a second set, the one Finish builds from. The calls
 * therefore run in the order FileChosen, LeaveKindPage, ReadFile, LeaveListPage, Finish, TellDone.
 * The kind selects the branch at nearly every step, and the failing checks tell the user
 * themselves before they return false. The free functions resolve paths on the card and make route
 * and track spots without touching the model.
 */
#include "devsync/app/navi_import_model.h"

#include "chartview/chartview_ids.h"
#include "devsync/app/picture_date_folder.h"
#include "devsync/app/user_database.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/dcf_map_set.h"
#include "geostore/coord_unit.h"
#include "platform/com/class_registry.h"
#include "platform/com/handle_table.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/text/ascii_case.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/engine/spot_obj_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

// Behaviour the wizard's description leaves open, decided here once:
// - A card file that cannot be read lists nothing; the user then finds the list empty.
// - A picture reference whose file is missing, unreadable, or outside the card's picture folder
//   gives a spot without picture and without a copy; the point itself is still imported.
// - Pictures are looked for on the card the imported file lies on, even when the path was typed
//   and the program's card drive names another card.
// - A picture that loads but cannot be copied keeps its picture field and gets no link; the end
//   of the import says how many and why instead of only that it is done. Without a pictures folder
//   (the folder object gave none) no picture can be copied: the import goes on, as the spots hold
//   their pictures, and its end says so the same way.
// - When the engine refuses the new records the user is told, the copies made for them are removed
//   and the wizard stays on its page with the database open.

namespace devsync {

namespace fs = std::filesystem;
namespace S = chartview::spot;

namespace {

constexpr int32_t kPerDegree = geostore::kUnitsPerDegree;
constexpr int32_t kPerMinute = geostore::kUnitsPerMinute;
constexpr int32_t kPerSecond = geostore::kUnitsPerSecond;
// Written with forward slashes because CardPictureFile converts backslashes before it compares.
// The leading slash counts towards the length, and the walk there skips it by starting at index 1.
constexpr const char* kPictureFolderPrefix = "/NAVI_IMG/SRAM_IMG/";

// Serves both directions: CardDriveOfFile recognises these names ignoring case, and CardKindFolder
// falls back to this spelling when the card has no such folder yet. A value outside the three
// kinds gives an empty name.
const char* kindFolder(NaviDataKind kind) {
    switch (kind) {
    case kNaviPoints: return "point";
    case kNaviRoutes: return "route";
    case kNaviTracks: return "trace";
    }
    return "";
}

std::string coordinateText(char positive, char negative, int32_t value) {
    // Widened before the sign is dropped, since the smallest int32_t has no positive counterpart
    // in 32 bits. Zero counts as positive and gets E or N.
    const int64_t v = value < 0 ? -static_cast<int64_t>(value) : value;
    char text[64];
    // The four fields are degrees, minutes, seconds and the units left below one second. The last
    // is a plain count, neither padded nor a decimal fraction. A longitude of minus (2 degrees + 3
    // minutes + 4 seconds + 5 units) reads W2.3.4.5.
    std::snprintf(text, sizeof text, "%c%ld.%ld.%ld.%ld", value < 0 ? negative : positive,
                  static_cast<long>(v / kPerDegree), static_cast<long>(v / kPerMinute % 60),
                  static_cast<long>(v / kPerSecond % 60), static_cast<long>(v % kPerSecond));
    return text;
}

// Interleaves the coordinates, longitude first: longitudes {10, 20} and latitudes {1, 2} become
// 10, 1, 20, 2. If the lists differ in length the surplus of the longer one is dropped, so the
// array always holds whole pairs.
com::Variant pointArray(const std::vector<int32_t>& longitudes, const std::vector<int32_t>& latitudes) {
    const std::size_t n = std::min(longitudes.size(), latitudes.size());
    com::SafeArray a(com::VT_I4, static_cast<uint32_t>(n * 2));
    for (std::size_t i = 0; i < n; ++i) {
        a.set(static_cast<int32_t>(2 * i), com::Variant(longitudes[i]));
        a.set(static_cast<int32_t>(2 * i + 1), com::Variant(latitudes[i]));
    }
    return com::Variant(std::move(a));
}

// Turns a failed creation into a null pointer. Each caller must test for it before setting
// properties.
com::Ptr<com::IDispatch> newSpotObject() {
    try {
        return com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
    } catch (const std::exception&) { return {}; }
}

void refuse(const char* text) { ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning); }

}  // namespace

// ---- free functions -------------------------------------------------------------------------------

std::string CardDriveOfFile(std::string_view path) {
    // Drops the file name, then at most one kind folder. /mnt/card/POINT/a.pnt and /mnt/card/a.pnt
    // both give /mnt/card, while a folder with any other name is kept and is itself taken as the
    // card.
    fs::path folder = fs::path(std::string(path)).parent_path();
    const std::string last = folder.filename().string();
    for (NaviDataKind kind : {kNaviPoints, kNaviRoutes, kNaviTracks}) {
        if (text::equalsIgnoreAsciiCase(last, kindFolder(kind))) {
            folder = folder.parent_path();
            break;
        }
    }
    // Trailing slashes go so that the same card yields the same text, but a lone "/" stays, as an
    // empty string would mean that no card is known.
    std::string drive = folder.string();
    while (drive.size() > 1 && drive.back() == '/') drive.pop_back();
    return drive;
}

// Prefers the spelling found on the card, so that a folder named POINT is used as it is on a file
// system that tells case apart. The result need not exist: without a match the default name is
// appended and nothing is created. An empty drive gives an empty path instead of one relative to
// the current directory.
std::string CardKindFolder(std::string_view cardDrive, NaviDataKind kind) {
    if (cardDrive.empty()) return {};
    std::string name = FindNameIgnoringCase(cardDrive, kindFolder(kind));
    if (name.empty()) name = kindFolder(kind);
    return (fs::path(std::string(cardDrive)) / name).string();
}

std::string NaviLongitudeText(int32_t longitude) { return coordinateText('E', 'W', longitude); }
std::string NaviLatitudeText(int32_t latitude) { return coordinateText('N', 'S', latitude); }
std::string TrackPointText(int32_t longitude, int32_t latitude) {
    return NaviLongitudeText(longitude) + "/" + NaviLatitudeText(latitude);
}

// Resolves a reference such as \NAVI_IMG\SRAM_IMG\A.JPG to a real file on the card. It checks the
// prefix, matches each level against the names on disk ignoring case, and finally confirms that
// the resolved file lies below the card. Any step that fails gives nullopt, which MakePointSpots
// takes as a point without picture.
std::optional<fs::path> CardPictureFile(const fs::path& card, std::string_view reference) {
    if (card.empty()) return std::nullopt;  // never below the current directory
    std::string ref(reference);
    std::replace(ref.begin(), ref.end(), '\\', '/');
    const std::string_view prefix = kPictureFolderPrefix;
    // The length test also rejects a reference that is only the prefix, since that names a folder
    // and no file.
    if (ref.size() <= prefix.size() ||
        !text::equalsIgnoreAsciiCase(std::string_view(ref).substr(0, prefix.size()), prefix))
        return std::nullopt;
    fs::path found = card;
    std::size_t at = 1;
    // One path level per turn. For the last level end is ref.size(), so at becomes one past it and
    // the loop stops.
    while (at <= ref.size()) {
        std::size_t end = ref.find('/', at);
        if (end == std::string::npos) end = ref.size();
        const std::string level = ref.substr(at, end - at);
        at = end + 1;
        // Doubled slashes leave empty levels, which are skipped like a file system would. Dot
        // levels end the search, because they could climb out of the folder the prefix has just
        // established.
        if (level.empty()) continue;
        if (level == "." || level == "..") return std::nullopt;
        const std::string name = FindNameIgnoringCase(found.string(), level);
        if (name.empty()) return std::nullopt;
        found /= name;
    }
    std::error_code ec;
    // canonical needs an existing path and follows symbolic links, so the comparison below sees
    // where the file really lies and not how it was spelled.
    const fs::path file = fs::canonical(found, ec);
    if (ec) return std::nullopt;
    // The card is resolved too. If it were reached through a link and left unresolved, no file on
    // it would appear to lie inside it.
    const fs::path root = fs::canonical(card, ec);
    if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
    // A relative path that starts with ".." has left the card, for instance through a link on it,
    // and is refused.
    const fs::path inside = file.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") return std::nullopt;
    return file;
}

// Returns null when the route has no points, the object cannot be created, CreateRoute returns
// false or any call throws; a half-filled object is dropped. Finish gives up the whole import on
// one null.
com::Ptr<com::IDispatch> MakeRouteSpot(const NaviRoute& route) {
    if (route.points().empty()) return {};
    com::Ptr<com::IDispatch> spot = newSpotObject();
    if (!spot) return {};
    std::vector<int32_t> longitudes, latitudes;
    for (const NaviRoutePoint& p : route.points()) {
        longitudes.push_back(p.longitude);
        latitudes.push_back(p.latitude);
    }
    try {
        com::putProperty(spot.get(), S::Label, route.name);
        if (!com::call(spot.get(), S::CreateRoute, pointArray(longitudes, latitudes)).toBool()) return {};
        // The spot's own position is the first point of the route, the same point RowPosition
        // reports for its row.
        com::putProperty(spot.get(), S::Longitude, longitudes.front());
        com::putProperty(spot.get(), S::Latitude, latitudes.front());
        com::putProperty(spot.get(), S::ForeColor, static_cast<int32_t>(kNaviObjectForeColor));
        com::putProperty(spot.get(), S::LineColor, static_cast<int32_t>(kNaviRouteLineColor));
        com::putProperty(spot.get(), S::DrawWidth, int32_t{100});
        com::putProperty(spot.get(), S::FillStyle, int32_t{0});
        com::putProperty(spot.get(), S::DrawStyle, int32_t{0});
    } catch (const std::exception&) { return {}; }
    return spot;
}

// Follows the same null rule as MakeRouteSpot. Lists of unequal length are accepted, as pointArray
// cuts them to the shorter one; only an empty list is turned away here.
com::Ptr<com::IDispatch> MakeTrackSpot(const NaviTrackFile& track) {
    if (track.longitudes.empty() || track.latitudes.empty()) return {};
    com::Ptr<com::IDispatch> spot = newSpotObject();
    if (!spot) return {};
    try {
        com::putProperty(spot.get(), S::Label, track.name);
        if (!com::call(spot.get(), S::CreatePolypoints, pointArray(track.longitudes, track.latitudes)).toBool())
            return {};
        com::putProperty(spot.get(), S::EdgeBegin, int32_t{2});
        com::putProperty(spot.get(), S::EdgeEnd, int32_t{0});
        com::putProperty(spot.get(), S::EdgeBeginWidth, int32_t{200});
        com::putProperty(spot.get(), S::EdgeBeginHeight, int32_t{200});
        com::putProperty(spot.get(), S::Longitude, track.longitudes.front());
        com::putProperty(spot.get(), S::Latitude, track.latitudes.front());
        com::putProperty(spot.get(), S::ForeColor, static_cast<int32_t>(kNaviObjectForeColor));
        com::putProperty(spot.get(), S::LineColor, static_cast<int32_t>(kNaviTrackLineColor));
        com::putProperty(spot.get(), S::FillStyle, int32_t{0});
    } catch (const std::exception&) { return {}; }
    return spot;
}

// An engine that throws midway does not lose everything: the attributes read completely before the
// exception are still returned. No engine, or a result that is not an array, gives an empty list.
std::vector<NaviImportAttribute> ReadAttributes(com::IDispatch* engine) {
    std::vector<NaviImportAttribute> out;
    if (!engine) return out;
    try {
        const com::Variant ids = com::call(engine, recgrid::engine::GetAttribID);
        if (!(ids.type() & com::VT_ARRAY) || !ids.parray) return out;
        const com::SafeArray list = com::SafeArray::copyOf(ids.parray);
        for (uint32_t i = 0; i < list.size(); ++i) {
            NaviImportAttribute a;
            // Array indexes count from the lower bound, which need not be 0. With a lower bound of
            // 1 and three entries this reads 1, 2 and 3.
            a.id = list.at(list.lowerBound() + static_cast<int32_t>(i)).toInt32();
            a.name = com::call(engine, recgrid::engine::GetAttribName, a.id).toString();
            a.icon = com::call(engine, recgrid::engine::GetAttribIcon, a.id).toDispatch();
            out.push_back(std::move(a));
        }
    } catch (const std::exception&) {}
    return out;
}

// ---- page 1 -------------------------------------------------------------------------------------

std::string NaviImportModel::FileFilter() const {
    switch (kind_) {
    case kNaviPoints: return "地点情報ファイル(*.pnt *.v01)";
    case kNaviRoutes: return "登録ルートファイル(*.rot *.v01)";
    case kNaviTracks: return "軌跡ファイル(*.trc *.v01)";
    }
    return {};
}

std::string NaviImportModel::DefaultExtension() const {
    switch (kind_) {
    case kNaviPoints: return "PNT";
    case kNaviRoutes: return "ROT";
    case kNaviTracks: return "TRC";
    }
    return {};
}

// An empty path leaves the earlier choice standing. The drive is derived anew with every accepted
// path, so the two members always belong together.
void NaviImportModel::FileChosen(const std::string& path) {
    if (path.empty()) return;
    filePath_ = path;
    cardDrive_ = CardDriveOfFile(path);
}

bool NaviImportModel::LeaveKindPage() const {
    if (!filePath_.empty()) return true;
    refuse(kNoFileNameText);
    return false;
}

// ---- page 2 -------------------------------------------------------------------------------------

bool NaviImportModel::ReadFile() {
    // Cleared first, so that rows of a file read earlier cannot show up beside or instead of the
    // new ones.
    ClearFile();
    const fs::path path(filePath_);
    // Two attempts: the reader opens the file by its path, and if that is not Ok the raw bytes are
    // fetched and parsed. The container flag set by ReadNaviFileBytes is handed on to the second
    // parser. The byte parser is not run when the bytes themselves cannot be had.
    const auto read = [&](auto byName, auto byBytes) {
        if (byName() == NaviRead::Ok) return true;
        std::vector<uint8_t> bytes;
        bool container = false;
        return ReadNaviFileBytes(path, bytes, container) && byBytes(bytes, container) == NaviRead::Ok;
    };
    bool ok = false;
    switch (kind_) {
    case kNaviPoints:
        ok = read([&] { return filePoints_.Read(path, model_); },
                  [&](const std::vector<uint8_t>& b, bool c) { return filePoints_.ReadBytes(b, c, model_); });
        break;
    case kNaviRoutes:
        ok = read([&] { return fileRoutes_.Read(path); },
                  [&](const std::vector<uint8_t>& b, bool c) { return fileRoutes_.ReadBytes(b, c); });
        break;
    case kNaviTracks:
        ok = read([&] { return fileTrack_.Read(path); },
                  [&](const std::vector<uint8_t>& b, bool c) { return fileTrack_.ReadBytes(b, c); });
        break;
    }
    // A failed parse may have filled some of the lists already, so they are emptied again before
    // the user is told.
    if (!ok) {
        ClearFile();
        refuse((std::string(kUnreadableNaviFileText) + "\n" + filePath_).c_str());
        return false;
    }
    // Only a notice, in spite of the helper's name: the file has been read and the function still
    // returns true.
    if (kind_ == kNaviPoints && filePoints_.pictureOnMainMedia()) refuse(kPictureOnMainMediaText);
    return true;
}

// Resets what ReadFile fills. The selection held in points_, routes_ and track_ is not touched;
// LeaveListPage replaces it.
void NaviImportModel::ClearFile() {
    model_ = 0;
    filePoints_.clear();
    fileRoutes_.routes.clear();
    fileTrack_ = NaviTrackFile{};
}

std::string NaviImportModel::GroupCaption() const {
    return kind_ == kNaviPoints ? "グループ名：" + filePoints_.groupName : std::string{};
}

std::string NaviImportModel::ListTitle() const {
    switch (kind_) {
    case kNaviPoints: return "登録地点一覧";
    case kNaviRoutes: return "ルート一覧";
    case kNaviTracks: return "ポイント一覧";
    }
    return {};
}

// The picture column appears under the same container() test as the extra cell in RowTexts. Change
// both together, or rows and headings no longer have the same number of columns.
std::vector<std::string> NaviImportModel::Columns() const {
    if (kind_ != kNaviPoints) return {"名称"};
    std::vector<std::string> columns = {"名称", "名称ヨミ", "電話番号"};
    if (container()) columns.emplace_back("画像");
    return columns;
}

std::size_t NaviImportModel::RowCount() const {
    switch (kind_) {
    case kNaviPoints: return filePoints_.size();
    case kNaviRoutes: return fileRoutes_.routes.size();
    // The shorter list decides, so a row below this count can index both coordinate lists.
    // RowTexts and RowPosition rely on that.
    case kNaviTracks: return std::min(fileTrack_.longitudes.size(), fileTrack_.latitudes.size());
    }
    return 0;
}

std::vector<std::string> NaviImportModel::RowTexts(std::size_t row) const {
    if (row >= RowCount()) return {};
    switch (kind_) {
    case kNaviPoints: {
        std::vector<std::string> texts = {filePoints_.names[row], filePoints_.readings[row], filePoints_.phones[row]};
        // The cell is left without text; whether the row has a picture is answered by
        // RowHasPicture.
        if (container()) texts.emplace_back();
        return texts;
    }
    case kNaviRoutes: return {fileRoutes_.routes[row].name};
    case kNaviTracks: return {TrackPointText(fileTrack_.longitudes[row], fileTrack_.latitudes[row])};
    }
    return {};
}

int32_t NaviImportModel::RowMark(std::size_t row) const {
    return kind_ == kNaviPoints && row < filePoints_.size() ? filePoints_.marks[row] : 0;
}

bool NaviImportModel::RowHasPicture(std::size_t row) const {
    return kind_ == kNaviPoints && row < filePoints_.size() && !filePoints_.pictures[row].empty();
}

std::string NaviImportModel::RowDetails(std::size_t row) const {
    if (kind_ != kNaviPoints || row >= filePoints_.size()) return {};
    static constexpr const char* kSounds[] = {"",           "アラーム音", "鐘の音",      "鈴の音",
                                              "犬の鳴き声", "鳥の鳴き声", "シャッター音"};
    // The no-sound value is tested first, then 1 to 6 index the table, whose entry 0 only fills
    // the place. Sound 3 gives 鈴の音, and a number outside the table is shown as digits rather than
    // used as an index.
    const uint8_t sound = filePoints_.sounds[row];
    std::string soundText = sound == kNaviNoSound      ? "効果音無し"
                            : sound >= 1 && sound <= 6 ? kSounds[sound]
                                                       : std::to_string(sound);
    return "マーク " + std::to_string(filePoints_.marks[row]) + " / 立体マーク " +
           std::to_string(filePoints_.marks3d[row]) + " / 効果音 " + soundText;
}

// The position a row stands for: the point itself, or the first point of a route. A route without
// points and a row out of range both have none, so callers must test the result.
std::optional<std::pair<int32_t, int32_t>> NaviImportModel::RowPosition(std::size_t row) const {
    if (row >= RowCount()) return std::nullopt;
    switch (kind_) {
    case kNaviPoints: return std::pair{filePoints_.longitudes[row], filePoints_.latitudes[row]};
    case kNaviRoutes: {
        const auto& points = fileRoutes_.routes[row].points();
        if (points.empty()) return std::nullopt;
        return std::pair{points.front().longitude, points.front().latitude};
    }
    case kNaviTracks: return std::pair{fileTrack_.longitudes[row], fileTrack_.latitudes[row]};
    }
    return std::nullopt;
}

// Normalises the selection, then copies the chosen rows into the members Finish uses. With six
// rows, {5, 2, 2, 9} becomes {2, 5}: file order, no duplicates, nothing out of range. Sorting has
// to come first, because unique only removes neighbours that are equal.
bool NaviImportModel::LeaveListPage(std::vector<std::size_t> selected) {
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    std::erase_if(selected, [this](std::size_t row) { return row >= RowCount(); });
    switch (kind_) {
    case kNaviPoints:
        if (selected.empty()) {
            refuse(kNoPointSelectedText);
            return false;
        }
        // Emptied before filling, so that leaving the page a second time replaces the earlier
        // choice instead of adding to it.
        points_.clear();
        points_.groupName = filePoints_.groupName;
        for (std::size_t i : selected) {
            points_.add(filePoints_.names[i], filePoints_.readings[i], filePoints_.phones[i], filePoints_.marks[i],
                        filePoints_.marks3d[i], filePoints_.sounds[i], filePoints_.longitudes[i],
                        filePoints_.latitudes[i], container() ? filePoints_.pictures[i] : std::string{});
        }
        return true;
    case kNaviRoutes:
        if (selected.empty()) {
            refuse(kNoRouteSelectedText);
            return false;
        }
        routes_.routes.clear();
        for (std::size_t i : selected) routes_.routes.push_back(fileRoutes_.routes[i]);
        return true;
    case kNaviTracks:
        // A track is taken whole, whatever rows are selected, and needs two points to make a line.
        if (RowCount() < 2) {
            refuse(kShortTrackText);
            return false;
        }
        track_ = fileTrack_;
        return true;
    }
    return false;
}

// ---- Finish -------------------------------------------------------------------------------------

std::vector<com::Ptr<com::IDispatch>> NaviImportModel::MakePointSpots(com::IDispatch* engine,
                                                                      const FinishRequest& request,
                                                                      std::vector<fs::path>& copies,
                                                                      std::vector<PictureCopy>& notCopied) const {
    // The result holds one spot for each point, in the same order, or is empty if any spot could
    // not be made or filled. The copies made up to then remain listed in the caller's vector even
    // after such a failure, which is how Finish can delete them.
    std::vector<com::Ptr<com::IDispatch>> spots;
    const std::size_t n = points_.size();
    if (request.progress) request.progress(0);
    for (std::size_t i = 0; i < n; ++i) {
        com::Ptr<com::IDispatch> spot = newSpotObject();
        if (!spot) return {};
        auto info = std::make_shared<recgrid::SpotObjInfo>();
        info->kind = recgrid::kKindSpot;
        recgrid::SpotObjInfoSpot& s = info->spot;
        s.attrib_id = request.attribute;
        s.name = points_.names[i];
        s.reading = points_.readings[i];
        s.tel = points_.phones[i];
        s.longitude = points_.longitudes[i];
        s.latitude = points_.latitudes[i];
        // Worked out from the coordinates, as the point lists carry no prefecture.
        s.pref_code = PrefectureOfPosition(s.longitude, s.latitude);
        if (container() && !points_.pictures[i].empty()) {
            if (const auto file = CardPictureFile(CardDriveOfFile(filePath_), points_.pictures[i])) {
                com::Variant field;
                // The picture is loaded before it is copied, so a file that cannot be loaded
                // leaves nothing behind in the pictures folder.
                if (LoadPictureField(file->string(), field) == kPictureDone) {
                    s.ole_object[0] = field;
                    const PictureCopy copy = CopyIntoPicturesFolder(*file, request.picturesFolder);
                    if (copy) {
                        // Recorded at once, before the engine call below that can still fail, so
                        // that no copy escapes the clean-up.
                        copies.push_back(copy.copy);
                        com::SafeArray links(com::VT_VARIANT, 1);
                        links.set(0, com::Variant(copy.copy.string()));
                        s.hyper_text = com::Variant(std::move(links));
                    } else {
                        notCopied.push_back(copy);
                    }
                }
            }
        }
        // The engine takes the record as an integer, so it is registered in the handle table for
        // the length of one call. The exception is caught here so that the handle is removed on
        // every outcome.
        const uint32_t id = com::handles().add(info);
        bool filled = false;
        try {
            filled = com::call(engine, recgrid::engine::SetSpotObjectInfo, spot, static_cast<int32_t>(id)).toBool();
        } catch (const std::exception&) {}
        com::handles().remove(id);
        if (!filled) return {};
        spots.push_back(std::move(spot));
        // Percent of finished points, rounded down: three points report 33, 66 and 100 after the
        // initial 0.
        if (request.progress) request.progress(static_cast<int>((i + 1) * 100 / n));
    }
    return spots;
}

// Gives the path of the database the engine has open, for use in the failure message. Null engine,
// zero handle, unknown handle and exceptions all give an empty string, so it can be called while
// another error is being reported.
std::string OpenDatabaseFile(com::IDispatch* engine) {
    if (!engine) return {};
    try {
        const int32_t handle = com::call(engine, recgrid::engine::GetDaoDatabase).toInt32();
        if (const dao::Database* db = handle ? dao::Database::fromHandle(handle) : nullptr) return db->path().string();
    } catch (const std::exception&) {
    }
    return {};
}

// Builds all spots first and stores them with one call. Results stay in local variables until the
// store succeeds, so after a failure stored_ and notCopied_ are both empty.
bool NaviImportModel::Finish(const FinishRequest& request) {
    stored_.clear();
    notCopied_.clear();
    std::vector<com::Ptr<com::IDispatch>> spots;
    std::vector<fs::path> copies;
    std::vector<PictureCopy> notCopied;
    bool made = request.engine != nullptr;
    if (made) {
        switch (kind_) {
        case kNaviPoints:
            spots = MakePointSpots(request.engine, request, copies, notCopied);
            // An empty vector is how MakePointSpots reports failure, and no selected points leads
            // to the same result.
            made = spots.size() == points_.size() && !spots.empty();
            break;
        case kNaviRoutes:
            for (const NaviRoute& route : routes_.routes) {
                com::Ptr<com::IDispatch> spot = MakeRouteSpot(route);
                if (!spot) {
                    made = false;
                    break;
                }
                spots.push_back(std::move(spot));
            }
            made = made && !spots.empty();
            break;
        case kNaviTracks:
            if (com::Ptr<com::IDispatch> spot = MakeTrackSpot(track_)) spots.push_back(std::move(spot));
            made = !spots.empty();
            break;
        }
    }
    bool stored = false;
    if (made) {
        // All spots travel in one array, so the engine gives a single answer for the whole import.
        com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
        for (std::size_t i = 0; i < spots.size(); ++i) array.set(static_cast<int32_t>(i), com::Variant(spots[i]));
        try {
            stored =
                com::call(request.engine, recgrid::engine::CreateSpotObject, com::Variant(std::move(array))).toBool();
        } catch (const std::exception&) {}
    }
    // Reached by every failure, including a missing engine and spots that could not be made. The
    // error_code form of remove does not throw on a file system error, so one stubborn file
    // neither stops the others nor suppresses the message.
    if (!stored) {
        std::error_code ec;
        // write-check remove: copies this import made, taken back when the store refused them (told)
        for (const fs::path& copy : copies) fs::remove(copy, ec);
        refuse(StoreFailureText(kImportFailedText, OpenDatabaseFile(request.engine)).c_str());
        return false;
    }
    stored_ = std::move(spots);
    notCopied_ = std::move(notCopied);
    return true;
}

// Belongs after a Finish that returned true. A failed one leaves notCopied_ empty as well, which
// would select the message for success. With several failed pictures the text gets their number
// but only the first one's details.
void NaviImportModel::TellDone() const {
    if (notCopied_.empty()) {
        ui::messageBox(kImportDoneText, ui::Buttons::Ok, ui::Icon::Information);
        return;
    }
    refuse(PicturesNotCopiedText(notCopied_.size(), notCopied_.front()).c_str());
}

}  // namespace devsync
