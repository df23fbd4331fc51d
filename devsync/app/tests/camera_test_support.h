#pragma once
// Cards, pictures and a spot store for the camera function tests.
#include "devsync/app/camera_spot_store.h"
#include "devsync/camera/tests/camera_fixture.h"

#include "platform/ui/message_box.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace camera_testing {

namespace fs = std::filesystem;

// The area of every test set: E139.0.0.0 to E139.1.0.0, N35.1.0.0 to N35.0.0.0.
inline constexpr const char* kArea = "E139.0.0.0N35.1.0.0E139.1.0.0N35.0.0.0";

// A GPS position of degrees, minutes and seconds (north and east).
GpsTags gpsAt(int lonDegrees, int lonMinutes, int lonSeconds, int latDegrees, int latMinutes, int latSeconds);
// The same position in map units (1/256 arc-second).
int32_t mapUnits(int degrees, int minutes, int seconds);

// A card root with the sets given by number (directory picture with the area, title picture with a
// blue thumbnail).
fs::path makeCard(const std::string& name, const std::vector<int>& sets, const std::string& area = kArea);
fs::path setFolder(const fs::path& card, int number);

// Every message box recorded and answered by `answer` (OK when empty).
struct Messages {
    std::vector<ui::MessageBoxRequest> boxes;
    std::function<int(const ui::MessageBoxRequest&)> answer;
    Messages();
    ~Messages();
    std::vector<std::string> texts() const;
};

// A spot store in memory.
class MemorySpotStore final : public devsync::CameraSpotStore {
public:
    struct Entry {
        devsync::CameraSpot spot;
        std::vector<std::vector<uint8_t>> pictures;
    };
    std::vector<Entry> entries;
    std::vector<devsync::SpotAttribute> attributes;
    std::vector<std::vector<recgrid::SpotObjInfoSpot>> created;  // one element per call

    std::vector<devsync::CameraSpot> Spots() override;
    std::vector<std::vector<uint8_t>> Pictures(size_t index) override;
    std::vector<devsync::SpotAttribute> Attributes() override { return attributes; }
    bool CreateSpots(const std::vector<recgrid::SpotObjInfoSpot>& spots) override;
};

// A packed 24-bit bitmap of one colour.
std::vector<uint8_t> solidDib(int width, int height, QColor color);
// An Exif text tag of a file, "" when missing.
std::string exifText(const fs::path& file, const std::string& key);
// Sorted names of a folder's entries.
std::vector<std::string> namesIn(const fs::path& folder);

}  // namespace camera_testing
