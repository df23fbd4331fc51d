#pragma once
// The records of the car-navigation exchange files and their codec: points, routes and tracks in the
// plain big-endian files of models 1 and 2 and the little-endian containers of model 3, and the
// picture companion of a container point. The byte layouts are tabled at the top of navi_files.cpp.
//
// Texts are UTF-8 here and CP932 in the files. Writers answer 1 only when the whole file is in
// place (written beside the path and renamed over it), 0 on any failure. Readers empty the records
// first and leave them empty on any failure.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace devsync {

// The target model: 1 and 2 plain files (point versions "1.01" and "1.02"), 3 containers.
enum NaviModel : int { kNaviModel1 = 1, kNaviModel2 = 2, kNaviModel3 = 3 };
enum NaviDataKind : int { kNaviPoints = 1, kNaviRoutes = 2, kNaviTracks = 3 };
enum NaviPointKind : int32_t { kNaviStart = 1, kNaviVia = 2, kNaviGoal = 3 };

inline constexpr std::size_t kNaviRouteMaxPoints = 7;
inline constexpr std::size_t kNaviContainerRoutes = 11;
inline constexpr std::size_t kNaviContainerPoints = 100;
// The track container's body size is a 16-bit field: 60 + 8 × points must stay below 65,536.
inline constexpr std::size_t kNaviContainerTrackPoints = (0xFFFF - 60) / 8;
inline constexpr uint8_t kNaviNoSound = 0xFF;

// How a read ended: the codec's callers tell a damaged card file from a file of another kind.
enum class NaviRead {
    Ok,
    NotRead,     // missing or unreadable file, or an ending the kind does not read
    WrongKind,   // another magic or version
    Damaged,     // a head, index, count, offset or record that does not fit the bytes
};

struct NaviRoutePoint {
    std::string name;
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t kind = kNaviVia;
    friend bool operator==(const NaviRoutePoint&, const NaviRoutePoint&) = default;
};

class NaviRoute {
public:
    int32_t complete = 0;
    std::string name;

    const std::vector<NaviRoutePoint>& points() const { return points_; }
    int32_t viaCount() const { return viaCount_; }
    // Each answers 1 when the route changed, 0 when refused; kinds and via count follow positions.
    int insert(std::size_t index, NaviRoutePoint point);
    int moveUp(std::size_t index);
    int moveDown(std::size_t index);
    int remove(std::size_t index);

private:
    void renumber();
    std::vector<NaviRoutePoint> points_;
    int32_t viaCount_ = 0;
};

class NaviRouteFile {
public:
    std::vector<NaviRoute> routes;

    int Write(int model, const std::filesystem::path& path) const;
    NaviRead Read(const std::filesystem::path& path);
    // The same decoding over bytes already in memory.
    NaviRead ReadBytes(std::span<const uint8_t> bytes, bool container);
};

class NaviPointFile {
public:
    std::string groupName;
    // Parallel lists indexed by point; the number of points is names.size().
    std::vector<std::string> names, readings, phones;
    std::vector<int32_t> marks, marks3d;
    std::vector<uint8_t> sounds;
    std::vector<int32_t> longitudes, latitudes;
    // "/NAVI_IMG/SRAM_IMG/TK000001.jpg" under the card when writing (any prefix before it); the
    // card-relative reference after reading; empty when the point has no picture.
    std::vector<std::string> pictures;

    // Appends one point to all nine lists.
    void add(std::string name, std::string reading, std::string phone, int32_t mark, int32_t mark3d,
             uint8_t sound, int32_t longitude, int32_t latitude, std::string picture = {});
    std::size_t size() const { return names.size(); }
    void clear();

    int Write(int model, const std::filesystem::path& path) const;
    // `model` receives 1 ("1.01"), 2 ("1.02") or 3 (container), 0 when nothing was read.
    NaviRead Read(const std::filesystem::path& path, int& model);
    NaviRead ReadBytes(std::span<const uint8_t> bytes, bool container, int& model);
    std::size_t EstimateSize(int model) const;
    // Set by the last read when a container slot's picture lies on the device's main media, so it
    // could not be taken; the caller tells the user once.
    bool pictureOnMainMedia() const { return pictureOnMainMedia_; }

private:
    bool pictureOnMainMedia_ = false;
};

class NaviTrackFile {
public:
    std::string name;
    std::vector<int32_t> longitudes, latitudes;

    int Write(int model, const std::filesystem::path& path) const;
    NaviRead Read(const std::filesystem::path& path);
    NaviRead ReadBytes(std::span<const uint8_t> bytes, bool container);
};

// The ending the readers choose a file's codec by: "V01" for a container (model 3), otherwise
// "PNT", "ROT" or "TRC" by kind.
const char* NaviFileEnding(NaviDataKind kind, int model);
// The path a file of the kind and model is written to so that it reads back: the path itself when
// it ends in "." and that ending (any case), else the path with it added.
std::filesystem::path WithNaviFileEnding(const std::filesystem::path& path, NaviDataKind kind, int model);
// The whole file, and whether its bytes begin as a container's do (whatever its name): for a file
// whose ending names no codec, or the other one. False when it cannot be read.
bool ReadNaviFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool& container);

// Writes the 52-byte "PCLK" companion of a point picture beside it ("TK000001.jpg" gets
// "TK000001.CTL"); 1 when written.
int WritePictureLink(const std::filesystem::path& picture);

// The dates of writing as the files hold them (0xYYYYMMDD, 0xHHMMSS00), from the suite's clock.
uint32_t naviDateCode(int year, int month, int day);
uint32_t naviTimeCode(int hour, int minute, int second);

}  // namespace devsync
