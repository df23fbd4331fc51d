#pragma once
// CNaviFileExchange: routes and tracks between NavPilot and the car-navigation exchange files (plain
// .rot and .trc files, .v01 containers), for the record pages. The files themselves are the exchange
// codec's (devsync/exchange/navi_files.h); this class turns the codec's routes into route-point
// lists (route_holder.h) and back, and its tracks into track logs and back.
//
// Models as the record pages number them: 0 and 1 the plain files, 2 the container; any other model
// is refused. Reading picks the plain or the container reader by the file's ending, whatever the
// model. Files from a memory card are untrusted: the codec checks them, and a file it refuses reads
// as false with nothing taken. Paths are UTF-8.
//
// One object per page job; no lock.
#include "devsync/exchange/navi_files.h"
#include "navpilot/core/route_holder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace navpilot {

class CTrackLog;

// The name a route exported from NavPilot carries in the file.
inline constexpr const char* kExportedRouteName = "ルート";

class CNaviFileExchange {
public:
    CNaviFileExchange() = default;
    CNaviFileExchange(const CNaviFileExchange&) = delete;
    CNaviFileExchange& operator=(const CNaviFileExchange&) = delete;

    // Empties the route list and reads the file's routes into it. False for a model outside 0 to 2
    // (the list then stays as it was), an ending other than ROT or V01, a file that cannot be read
    // or one the codec refuses (the list then empty).
    bool ReadRouteFile(const std::filesystem::path& path, int32_t model);
    // Writes every route of the list, replacing the file as a whole. False for a model outside 0
    // to 2 (no file touched) or when the file could not be written (nothing left behind).
    bool WriteRouteFile(const std::filesystem::path& path, int32_t model) const;
    int32_t GetRecordCount() const;
    // A holder of a new route-point list with route index's points in order, each a node bag of its
    // name and position; an empty holder for an index outside the list or when a list or bag
    // cannot be made.
    CRouteHolder GetTripObject(int32_t index) const;
    // Appends a route named kExportedRouteName with the holder's route points, start first and goal
    // last. The file format holds seven points: later ones are not carried. False, with the list
    // unchanged, when a point cannot be read (an empty holder among them).
    bool FromTripObject(const CRouteHolder& holder);

    // Reads a .trc or .v01 track (the model is not looked at), gives its name and adds its points
    // to the log: position only, date, time, direction and velocity 0. False when the file is not
    // read, or when the log refuses a point (the points added before it stay).
    bool ImportTrack(const std::filesystem::path& path, int32_t model, std::string& name, CTrackLog& log);
    // Writes the log's points, oldest first, under the name. False for a model outside 0 to 2 or
    // when the file could not be written (a track too long for a container among them); no file is
    // then left behind.
    bool ExportTrack(const std::filesystem::path& path, int32_t model, std::string_view name,
                     const CTrackLog& log) const;

    // The codec's route list, as read or as it will be written.
    const devsync::NaviRouteFile& routeList() const { return routes_; }

private:
    devsync::NaviRouteFile routes_;
};

}  // namespace navpilot
