/*
 * Takes a navigation export from the chosen kind of data to a file on the card. The calls follow
 * the pages: ChooseKind and LeaveKindPage settle kind and model, LeaveSpotPage, LeaveRoutePage or
 * LeaveTrackPage checks the selection, and Finish writes the record of that kind. Points need two
 * steps more: FillPointFile turns the selected spots into device records, and LeavePointPage puts
 * their pictures on the card before the point file exists. Rows of spots_ and points_ correspond
 * by index, so neither may be reordered alone. Refusals are shown or beeped here, and the caller
 * just gets false.
 */
#include "devsync/app/navi_export_model.h"

#include "chartview/chartview_ids.h"
#include "devsync/app/camera_spot_store.h"
#include "devsync/app/navi_mark_icons.h"
#include "devsync/camera/camera_pictures.h"
#include "devsync/camera/exif_writer.h"
#include "devsync/exchange/navi_card.h"
#include "devsync/exchange/navi_text_code.h"
#include "devsync/files/file_helpers.h"
#include "platform/com/safearray.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/engine/spot_obj_info.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

// Behaviour the wizard's description leaves open, decided here once:
// - A cancelled in-place rename keeps the route's old name.
// - Every route in the route list is exported; the list is the selection.
// - A write the codec refuses is reported and keeps the wizard on its page; the completion message
//   comes only after the file is in place.

namespace devsync {

namespace fs = std::filesystem;
namespace S = chartview::spot;

namespace {

void warn(const std::string& text) { ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning); }

NaviCardFile cardFileOf(NaviDataKind kind) {
    switch (kind) {
    case kNaviPoints: return NaviCardFile::Points;
    case kNaviRoutes: return NaviCardFile::Routes;
    case kNaviTracks: break;
    }
    return NaviCardFile::Tracks;
}

// The packed bitmap of the spot's first picture field, read through the engine.
std::vector<uint8_t> EnginePicture(com::IDispatch* engine, const NaviExportSpot& spot) {
    // The record is loaded again when the picture is needed, because NaviExportSpot keeps a flag
    // and the spot object but no bitmap. An empty result means no record or no picture, and
    // WritePictures skips such a spot.
    const std::optional<recgrid::SpotObjInfoSpot> record = LoadSpotRecord(engine, spot.object.get());
    if (!record) return {};
    std::vector<std::vector<uint8_t>> pictures = PictureFieldBitmaps(*record);
    return pictures.empty() ? std::vector<uint8_t>() : std::move(pictures.front());
}

}  // namespace

std::optional<NaviExportSpot> LoadExportSpot(com::IDispatch* engine, com::IDispatch* spot, bool pictures) {
    const std::optional<recgrid::SpotObjInfoSpot> record = LoadSpotRecord(engine, spot);
    if (!record) return std::nullopt;
    NaviExportSpot out;
    out.name = record->name;
    out.reading = record->reading;
    out.phone = record->tel;
    out.attribute = record->attrib_id;
    out.longitude = record->longitude;
    out.latitude = record->latitude;
    // The picture fields are looked at just when the caller asks; otherwise the flag is false even
    // for a spot that has one.
    out.hasPicture = pictures && !PictureFieldBitmaps(*record).empty();
    out.object = com::Ptr<com::IDispatch>(spot);
    return out;
}

// Never throws: a null spot gives a default point, and a property that fails ends the reading, so
// that field and those after it keep their defaults.
NaviRoutePoint RoutePointOfSpot(com::IDispatch* spot) {
    NaviRoutePoint point;
    if (!spot) return point;
    try {
        point.name = com::getProperty(spot, S::Label).toString();
        point.longitude = com::getProperty(spot, S::Longitude).toInt32();
        point.latitude = com::getProperty(spot, S::Latitude).toInt32();
    } catch (const std::exception&) {}
    return point;
}

// All or nothing: a failure halfway clears the pairs already read, so a caller never sees part of
// a track. LeaveTrackPage refuses a track whose list is empty.
std::vector<std::pair<int32_t, int32_t>> TrackCoordinates(com::IDispatch* object) {
    std::vector<std::pair<int32_t, int32_t>> out;
    if (!object) return out;
    try {
        const com::Variant v = com::call(object, S::GetCoordinates, kTrackCoordinateScale);
        if (!(v.type() & com::VT_ARRAY) || !v.parray) return out;
        const com::SafeArray a = com::SafeArray::copyOf(v.parray);
        // Elements are addressed from the array's own lower bound, which need not be 0 in a
        // SAFEARRAY.
        const int32_t first = a.lowerBound();
        const int32_t count = static_cast<int32_t>(a.size());
        // The array is flat: longitude, latitude, longitude, latitude. The bound i + 1 < count
        // drops an unpaired last value, so 5 elements give 2 points.
        for (int32_t i = 0; i + 1 < count; i += 2)
            out.emplace_back(a.at(first + i).toInt32(), a.at(first + i + 1).toInt32());
    } catch (const std::exception&) { out.clear(); }
    return out;
}

// ---- page 1 -------------------------------------------------------------------------------------
std::vector<std::string> NaviExportModel::KindNames() { return {"地点", "ルート", "軌跡"}; }

NaviExportModel::ModelButtons NaviExportModel::ChooseKind(NaviDataKind kind) {
    kind_ = kind;
    if (kind == kNaviPoints) {
        buttons_.label1011 = "ロードディスク Vol.1";
        buttons_.show1012 = true;
    } else {
        // Routes and tracks use one plain file for models 1 and 2.
        buttons_.label1011 = "ロードディスク Vol.1/2/3";
        buttons_.show1012 = false;
        // Button 1012 is hidden for these kinds and must not stay checked, or LeaveKindPage would
        // pick model 2 from it. A check on 1012 moves to 1011, while 1013 stays. Going back to
        // points shows 1012 again but does not check it again.
        buttons_.checked = buttons_.checked == kButtonTypeII ? kButtonTypeII : kButtonVol1;
    }
    return buttons_;
}

// The model changes here and not when a button is clicked, so RouteLimit, SpotColumns and the file
// format keep the old model until Next. A button id other than 1011 and 1012 counts as model 3.
void NaviExportModel::LeaveKindPage() {
    switch (buttons_.checked) {
    case kButtonVol1: model_ = kNaviModel1; break;
    case kButtonVol23: model_ = kNaviModel2; break;
    default: model_ = kNaviModel3; break;
    }
}

// The same page number can differ by kind: page 4 offers Back and Next for points, but Back and
// Finish for routes and tracks, whose last page it is.
NaviExportModel::WizardButtons NaviExportModel::ButtonsOf(int page) const {
    if (page <= 1) return {false, true, false};
    if (page >= LastPage()) return {true, false, true};
    return {true, true, false};
}

int NaviExportModel::DatabaseBitmap() const {
    switch (kind_) {
    case kNaviPoints: return kDatabaseBitmapPoints;
    case kNaviRoutes: return kDatabaseBitmapRoutes;
    case kNaviTracks: break;
    }
    return kDatabaseBitmapTracks;
}

// ---- page 3 -------------------------------------------------------------------------------------
std::string NaviExportModel::ListCaption() const { return kind_ == kNaviTracks ? "Torvekの軌跡" : "Torvekのスポット"; }

std::vector<std::string> NaviExportModel::SpotColumns() const {
    if (kind_ != kNaviPoints) return {"名称"};
    std::vector<std::string> columns{"名称", "名称ヨミ", "電話番号"};
    if (model_ == kNaviModel3) columns.push_back("画像");
    return columns;
}

// A row past the end clears the selection instead of being kept, so code that finds route_ set may
// index routes_ with it. The point selection is dropped each time because its row belonged to the
// route selected before.
void NaviExportModel::SelectRoute(std::optional<std::size_t> row) {
    route_ = row && *row < routes_.size() ? row : std::nullopt;
    point_.reset();
}

void NaviExportModel::SelectPoint(std::optional<std::size_t> row) {
    // The test of route_ must come first, as the size is read from the selected route.
    point_ = route_ && row && *row < routes_[*route_].points().size() ? row : std::nullopt;
}

int NaviExportModel::RouteIcon(const NaviRoute& route) {
    return route.complete ? kIconRouteComplete : kIconRouteIncomplete;
}

int NaviExportModel::PointIcon(const NaviRoutePoint& point) {
    switch (point.kind) {
    case kNaviStart: return kIconStart;
    case kNaviGoal: return kIconGoal;
    default: return kIconVia;
    }
}

// Answers from the current selection without changing anything. With 3 points and row 2 selected,
// up and deletePoint are on and down is off; with 2 points deletePoint is off, so a route keeps a
// start and a goal.
NaviExportModel::Commands NaviExportModel::Enabled(std::size_t selectedSpots) const {
    Commands c;
    c.newRoute = routes_.size() < RouteLimit();
    if (!route_) return c;
    const NaviRoute& r = routes_[*route_];
    const std::size_t n = r.points().size();
    c.rename = c.deleteRoute = true;
    c.addFromMap = n < kNaviRouteMaxPoints;
    c.addFromSpot = c.addFromMap && selectedSpots == 1;
    if (point_) {
        c.up = *point_ > 0;
        c.down = *point_ + 1 < n;
        c.deletePoint = n > 2;
    }
    return c;
}

// Answers false so that a command can beep and return in one statement.
bool NaviExportModel::Refuse() {
    ui::beep(ui::Icon::Warning);
    return false;
}

bool NaviExportModel::NewRoute() {
    if (routes_.size() >= RouteLimit()) return Refuse();
    char name[32];
    // The number is the length of the list plus one: with two routes present the new one is called
    // ルート003.
    std::snprintf(name, sizeof name, "ルート%03ld", static_cast<long>(routes_.size() + 1));
    NaviRoute r;
    r.name = name;
    // A new route has no points and counts as incomplete until AddPoint brings it to two;
    // LeaveRoutePage refuses the export while one is incomplete.
    r.complete = 0;
    routes_.push_back(std::move(r));
    SelectRoute(routes_.size() - 1);
    return true;
}

// A cancelled edit or a row that no longer exists answers false without the beep the other
// commands give.
bool NaviExportModel::RenameRoute(std::size_t row, const std::string& text, bool accepted) {
    if (row >= routes_.size() || !accepted) return false;
    routes_[row].name = text;
    return true;
}

bool NaviExportModel::DeleteRoute() {
    if (!route_) return Refuse();
    routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(*route_));
    const std::size_t row = *route_;
    // The selection stays on the same row, which now holds the following route, or falls back to
    // the new last one. Deleting row 2 of 3 selects row 1; deleting the sole route selects
    // nothing.
    SelectRoute(routes_.empty() ? std::nullopt : std::optional<std::size_t>(std::min(row, routes_.size() - 1)));
    return true;
}

bool NaviExportModel::AddPoint(NaviRoutePoint point) {
    if (!route_) return Refuse();
    NaviRoute& r = routes_[*route_];
    // With points A, B, C and B selected (row 1), adding X gives A, X, B, C and the selection
    // moves to row 2, which is still B. Without a selection the point goes to the end and none
    // becomes selected.
    const std::size_t at = point_ ? *point_ : r.points().size();
    if (!r.insert(at, std::move(point))) return Refuse();
    if (r.points().size() > 1) r.complete = 1;
    // The selected point moved down by one; it stays selected, so further adds go before it too.
    if (point_) ++*point_;
    return true;
}

bool NaviExportModel::AddFromMap(int32_t longitude, int32_t latitude, const std::string& landName) {
    return AddPoint({landName.empty() ? std::string("地点") : landName, longitude, latitude, kNaviVia});
}

// The selection follows the moved point. The route's moveUp has to refuse row 0, since the
// decrement below would wrap the unsigned row; MoveDown leans on moveDown in the same way for the
// last row.
bool NaviExportModel::MoveUp() {
    if (!route_ || !point_ || !routes_[*route_].moveUp(*point_)) return Refuse();
    --*point_;
    return true;
}

bool NaviExportModel::MoveDown() {
    if (!route_ || !point_ || !routes_[*route_].moveDown(*point_)) return Refuse();
    ++*point_;
    return true;
}

bool NaviExportModel::DeletePoint() {
    if (!route_ || !point_ || !routes_[*route_].remove(*point_)) return Refuse();
    const std::size_t n = routes_[*route_].points().size();
    // Deleting the last of 4 points (row 3) leaves 3, so the selection becomes min(3, 2) = 2;
    // elsewhere the row stays and names the following point.
    point_ = std::min(*point_, n - 1);
    return true;
}

// A refused selection leaves the spots of an earlier pass in place. Exactly 100 spots pass, 101 do
// not.
bool NaviExportModel::LeaveSpotPage(std::vector<NaviExportSpot> selected) {
    if (selected.empty()) {
        warn(kNoSpotToExportText);
        return false;
    }
    if (selected.size() > kMaxExportSpots) {
        warn(kTooManySpotsText);
        return false;
    }
    // A spot may arrive with its picture flag set, but models 1 and 2 take no pictures, so the
    // flag is cleared before the spots are stored.
    if (model_ != kNaviModel3)
        for (auto& s : selected) s.hasPicture = false;
    spots_ = std::move(selected);
    return true;
}

bool NaviExportModel::LeaveRoutePage() {
    if (routes_.empty()) {
        warn(kNoRouteToExportText);
        return false;
    }
    // NewRoute already keeps the limit, but the model can change afterwards: ten routes made for
    // model 1 are still in the list when the user goes back and picks model 3, whose limit is 1.
    if (routes_.size() > RouteLimit()) {
        char text[128];
        std::snprintf(text, sizeof text, kRouteLimitFormat, static_cast<long>(RouteLimit()));
        warn(text);
        return false;
    }
    for (const NaviRoute& r : routes_)
        if (!r.complete) {
            warn(kIncompleteRouteText);
            return false;
        }
    const CNaviTextCode code;
    // The device text goes into a copy built afresh on each pass. routes_ keeps the names as
    // typed, so coming back to the page shows them unchanged and they are not converted twice.
    routeFile_.routes.clear();
    for (const NaviRoute& r : routes_) {
        NaviRoute out;
        out.name = code.ToDeviceText(r.name);
        out.complete = r.complete;
        for (const NaviRoutePoint& p : r.points()) {
            NaviRoutePoint q = p;
            q.name = code.ToDeviceText(p.name);
            out.insert(out.points().size(), std::move(q));
        }
        routeFile_.routes.push_back(std::move(out));
    }
    return true;
}

bool NaviExportModel::LeaveTrackPage(const std::vector<TrackChoice>& selected) {
    if (selected.empty()) {
        warn(kNoTrackToExportText);
        return false;
    }
    if (selected.size() > 1) {
        warn(kOneTrackOnlyText);
        return false;
    }
    const TrackChoice& t = selected.front();
    if (t.points.empty()) {
        warn(kTrackWithoutPointsText);
        return false;
    }
    // Starts from an empty track, as the coordinates are appended below and a second pass would
    // otherwise add to the first.
    track_ = {};
    track_.name = CNaviTextCode().ToDeviceText(t.name);
    // A longer track is cut, not refused: of 750 points the first 600 are kept, the user is told,
    // and the page is still left.
    const std::size_t n = std::min(t.points.size(), kMaxTrackPoints);
    for (std::size_t i = 0; i < n; ++i) {
        track_.longitudes.push_back(t.points[i].first);
        track_.latitudes.push_back(t.points[i].second);
    }
    if (t.points.size() > kMaxTrackPoints) warn(kTrackCutText);
    return true;
}

void NaviExportModel::FillPointFile() {
    const CNaviTextCode code;
    points_.clear();
    points_.groupName = "Ｔｏｒｖｅｋ";
    bool home = false;
    for (const NaviExportSpot& s : spots_) {
        const std::string name = code.ToDeviceText(s.name);
        // The device reads hiragana only; the database's readings are often katakana.
        std::string reading = DeviceReading(s.reading);
        std::string phone = s.phone;
        code.ToPhoneDigits(phone);
        int32_t mark = 0;
        // Compared after the conversion, so a reading stored in katakana can match too. Order
        // matters: the first spot that is both 自宅 and じたく becomes the home point, and a じたく after
        // it loses its reading. One with another name that comes before the home point keeps its
        // reading and mark 0.
        if (reading == "じたく") {
            if (home) {
                reading.clear();
            } else if (name == "自宅") {
                home = true;
                mark = 1;
            }
        }
        points_.add(name, reading, phone, mark, 0, kNaviNoSound, s.longitude, s.latitude);
    }
    homeFlag_ = home;
}

// ---- the points page ----------------------------------------------------------------------------
std::vector<int> NaviExportModel::AvoidNumbersTaken(std::optional<std::size_t> except) const {
    std::vector<int> taken;
    for (std::size_t i = 0; i < points_.size(); ++i)
        if ((!except || *except != i) && IsAvoidMark(points_.marks[i]))
            taken.push_back(points_.marks[i] - kFirstAvoidMark + 1);
    return taken;
}

NaviExportModel::PointCommands NaviExportModel::PointEnabled(std::size_t selected) const {
    return {selected == 1, selected > 0, selected > 0 && model_ != kNaviModel1};
}

// Writing over the home mark here would leave homeFlag_ set with no home point behind it. That
// mark and the avoid marks are changed through ApplyPointDialog, which sets the flag as well. Rows
// past the end are ignored.
void NaviExportModel::ApplyMark(const std::vector<std::size_t>& rows, int32_t mark) {
    for (std::size_t r : rows)
        if (r < points_.size() && points_.marks[r] != kHomeMark && !IsAvoidMark(points_.marks[r]))
            points_.marks[r] = mark;
}

// Unlike ApplyMark, this also changes the home point, since the 3-D mark has no part in the home
// flag.
void NaviExportModel::Apply3dMark(const std::vector<std::size_t>& rows, int32_t mark3d) {
    for (std::size_t r : rows)
        if (r < points_.size() && !IsAvoidMark(points_.marks[r])) points_.marks3d[r] = mark3d;
}

NaviPointFields NaviExportModel::PointFields(std::size_t row) const {
    if (row >= points_.size()) return {};
    return {points_.names[row], points_.readings[row], points_.phones[row],
            points_.marks[row], points_.marks3d[row],  points_.sounds[row]};
}

// The dialog model gets the row's fields as they are now; the row itself changes when
// ApplyPointDialog is called with the result.
NaviPointDialogModel NaviExportModel::PointDialog(std::size_t row) const {
    return NaviPointDialogModel(PointFields(row), model_, homeFlag_, AvoidNumbersTaken(row));
}

void NaviExportModel::ApplyPointDialog(std::size_t row, const NaviPointDialogModel& dialog) {
    if (row >= points_.size()) return;
    const NaviPointFields& f = dialog.fields();
    points_.names[row] = f.name;
    points_.readings[row] = f.reading;
    points_.phones[row] = f.phone;
    points_.marks[row] = f.mark;
    points_.marks3d[row] = f.mark3d;
    points_.sounds[row] = f.sound;
    homeFlag_ = dialog.home();
}

bool NaviExportModel::LeavePointPage(const std::string& groupName) {
    if (groupName.empty()) {
        warn(kNoGroupNameText);
        return false;
    }
    points_.groupName = CNaviTextCode().ToDeviceText(groupName);
    // Set before the attempt and whatever comes of it: without a card drive WritePictures writes
    // nothing now, and DriveChosen makes up for it later. Pictures that fail do not hold the user
    // on this page.
    picturesDue_ = true;
    WritePictures();
    return true;
}

void NaviExportModel::WritePictures() {
    // Old files and names go first, even when the next test returns early, so a change of kind,
    // model or card leaves no point naming a picture of the earlier run.
    RemovePictures();
    for (std::string& p : points_.pictures) p.clear();
    if (kind_ != kNaviPoints || model_ != kNaviModel3 || cardDrive_.empty()) return;
    // Once the card gives no name (its picture folder cannot be made, or every name is taken), the
    // pictures after it get none either: each is counted, and Finish names the folder and why.
    std::optional<NaviCardNameRefusal> noName;
    for (std::size_t i = 0; i < spots_.size() && i < points_.size(); ++i) {
        const NaviExportSpot& spot = spots_[i];
        if (!spot.hasPicture) continue;
        const std::vector<uint8_t> dib = pictureSource_ ? pictureSource_(spot) : EnginePicture(engine, spot);
        if (dib.empty()) continue;
        NaviCardNameRefusal refusal;
        // The name is looked up one picture at a time because each file written takes the name
        // found for it. After the first refusal the card is not asked again.
        const fs::path target =
            noName ? fs::path() : NextNaviCardFile(fs::path(cardDrive_), NaviCardFile::Picture, model_, &refusal);
        if (target.empty()) {
            if (!noName) noName = refusal;
            // Both kinds of failure share this counter, and the step from 0 records the first one.
            // With three pictured points and no usable folder the count ends at 3 and the folder
            // is noted once.
            if (picturesNotWritten_++ == 0) {
                firstNotWritten_ = noName->folder;
                firstNotWrittenError_ = noName->error;
                // An error number of 0 means that the names ran out, which no system error
                // describes, so a text stands in for it.
                firstNotWrittenReason_ = noName->error == 0 ? kNaviNoPictureNameText : "";
            }
            continue;
        }
        int systemError = 0;
        const int written = WriteSpotPicture(target.string(), spot.longitude, spot.latitude, spot.name, dib,
                                             kNaviPictureWidth, kNaviPictureHeight, false, &systemError);
        if (written != kExifOk) {
            std::error_code ec;
            // write-check remove: a picture the card did not take whole, taken back; told at the end
            fs::remove(target, ec);
            // The point keeps no picture; one the card refused is told at the end.
            if (written != kExifBadArgument && picturesNotWritten_++ == 0) {
                firstNotWritten_ = target;
                firstNotWrittenError_ = systemError;
                firstNotWrittenReason_.clear();
            }
            continue;
        }
        // The path is kept twice: pictures_ lets RemovePictures take the file back, and the
        // point's own entry names it in the record.
        pictures_.push_back(target);
        points_.pictures[i] = target.string();
    }
}

void NaviExportModel::DiscardPictures() {
    RemovePictures();
    // Without this a drive chosen afterwards would write the pictures again; passing
    // LeavePointPage sets it anew.
    picturesDue_ = false;
}

void NaviExportModel::RemovePictures() {
    // With the count back at 0 the details of the first failure are out of date but are not read,
    // since Finish looks at them just when the count is above 0.
    picturesNotWritten_ = 0;
    for (const fs::path& p : pictures_) {
        // The error_code form does not throw for a file system error, so a card pulled out
        // meanwhile cannot stop the clean-up. The list is emptied whether or not the files could
        // be deleted.
        std::error_code ec;
        // write-check remove: pictures this export wrote, taken back before a new export or when it is dropped
        fs::remove(p, ec);
    }
    pictures_.clear();
}

// ---- the destination page -----------------------------------------------------------------------
void NaviExportModel::ComputeDestination() {
    destination_.clear();
    if (cardDrive_.empty()) return;
    const fs::path file = NextNaviCardFile(fs::path(cardDrive_), cardFileOf(kind_), model_);
    destination_ = file.string();
}

void NaviExportModel::DriveChosen(const std::string& drive) {
    // "/media/card//" becomes "/media/card", while a lone "/" is kept because the loop stops at
    // one character.
    std::string d = drive;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // cardDrive_ refers to the program's setting, so this assignment changes the setting itself
    // and must come before the destination and the pictures are worked out from it.
    cardDrive_ = d;
    ComputeDestination();
    // Pictures belong on the card the point file goes to.
    if (kind_ == kNaviPoints && picturesDue_) WritePictures();
}

// A false answer leaves the records and the pictures on the card as they are, so the user can
// choose another place or make room and try again.
bool NaviExportModel::Finish(const std::function<void()>& written) {
    if (destination_.empty()) {
        warn(kNoFileNameText);
        return false;
    }
    // The readers choose the codec by the ending: a name typed without it (or with another one)
    // gets the one of the format written, and the page shows the name the file got.
    const fs::path path = WithNaviFileEnding(fs::path(destination_), kind_, model_);
    destination_ = path.string();
    if (kind_ == kNaviPoints) {
        // The pictures are already on the card (and in the measured free space); their companions
        // are still to come.
        const uint64_t need = points_.EstimateSize(model_) + kNaviPictureLinkBytes * pictures_.size();
        const uint64_t free = freeSpace ? freeSpace(destination_) : GetDiskFreeBytes(destination_);
        if (free < need) {
            // The file and why, so the user knows which card to make room on.
            warn(ipc::fileErrorMessage(kNaviDiskFullText, destination_, ENOSPC));
            return false;
        }
    }
    // Cleared first because a successful call need not reset errno, and an old number would then
    // be given as the reason for this failure.
    errno = 0;  // the codec tells why the card refused the file by the system's error number
    int ok = 0;
    switch (kind_) {
    case kNaviPoints: ok = points_.Write(model_, path); break;
    case kNaviRoutes: ok = routeFile_.Write(model_, path); break;
    case kNaviTracks: ok = track_.Write(model_, path); break;
    }
    if (!ok) {
        warn(ipc::fileErrorMessage(kNaviWriteFailedText, destination_, errno));
        return false;
    }
    // Runs once the file is written and before either closing message. After a failed write it
    // does not run, so the database it closes is still open for another try.
    if (written) written();
    if (kind_ == kNaviPoints && picturesNotWritten_ > 0) {
        char sentence[512];
        std::snprintf(sentence, sizeof sentence, kNaviPicturesNotWrittenFormat, picturesNotWritten_);
        // Takes the place of the plain completion message, and the answer is still true because
        // the point file itself was written. The reason comes from the error number, or from the
        // stored text when that number is 0.
        warn(firstNotWrittenError_ != 0
                 ? ipc::fileErrorMessage(sentence, firstNotWritten_.string(), firstNotWrittenError_)
                 : ipc::fileMessage(sentence, firstNotWritten_.string(), firstNotWrittenReason_));
        return true;
    }
    ui::messageBox(kNaviExportDoneText, ui::Buttons::Ok, ui::Icon::Information);
    return true;
}

}  // namespace devsync
