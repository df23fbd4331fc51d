/*
 * Builds the inputs of the camera tests and records what the code under test does with them. Cards
 * are real folders with real JPEG files, while message boxes and the spot store are replaced by
 * objects that keep what they were given. The message box hook is global, so one Messages object
 * should live at a time: destroying it clears the hook for everybody.
 */
#include "devsync/app/tests/camera_test_support.h"

#include "devsync/camera/camera_pictures.h"

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>

namespace camera_testing {

GpsTags gpsAt(int lonDegrees, int lonMinutes, int lonSeconds, int latDegrees, int latMinutes, int latSeconds) {
    GpsTags gps;
    // Seconds are stored in hundredths, so 30 seconds become the fraction 3000/100.
    gps.longitude = {{lonDegrees, 1}, {lonMinutes, 1}, {lonSeconds * 100, 100}};
    gps.latitude = {{latDegrees, 1}, {latMinutes, 1}, {latSeconds * 100, 100}};
    return gps;
}

// A degree is 3600 * 256 units and a minute 60 * 256. 139 degrees 45 minutes give 128102400 +
// 691200 = 128793600, and even 180 degrees fit in 32 bits.
int32_t mapUnits(int degrees, int minutes, int seconds) { return degrees * 921600 + minutes * 15360 + seconds * 256; }

fs::path setFolder(const fs::path& card, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "MAP%05d", number);
    return card / "MAP" / name;
}

fs::path makeCard(const std::string& name, const std::vector<int>& sets, const std::string& area) {
    const fs::path card = cardsRoot() / name;
    fs::create_directories(card);
    for (int number : sets) {
        const fs::path folder = setFolder(card, number);
        writePicture(folder / "M0100000.JPG", {.description = area});
        writePicture(folder / "MAPTITLE.JPG", {.thumbnail = QSize(160, 120)});
        writePicture(folder / "M0102030.JPG", {});  // a map picture
    }
    return card;
}

Messages::Messages() {
    ui::setMessageBoxHook([this](const ui::MessageBoxRequest& r) {
        // Recorded before it is answered, so an answer function can already find the request in
        // boxes.
        boxes.push_back(r);
        return answer ? answer(r) : ui::IDOK;
    });
}

Messages::~Messages() { ui::setMessageBoxHook({}); }

std::vector<std::string> Messages::texts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes) out.push_back(b.text);
    return out;
}

std::vector<devsync::CameraSpot> MemorySpotStore::Spots() {
    std::vector<devsync::CameraSpot> out;
    for (const Entry& e : entries) out.push_back(e.spot);
    return out;
}

std::vector<std::vector<uint8_t>> MemorySpotStore::Pictures(size_t index) {
    return index < entries.size() ? entries[index].pictures : std::vector<std::vector<uint8_t>>{};
}

bool MemorySpotStore::CreateSpots(const std::vector<recgrid::SpotObjInfoSpot>& spots) {
    // Keeps the batch apart from entries, so Spots() does not list spots created here.
    created.push_back(spots);
    return true;
}

std::vector<uint8_t> solidDib(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return devsync::PackedDib24(image);
}

std::string exifText(const fs::path& file, const std::string& key) {
    auto image = Exiv2::ImageFactory::open(file.string());
    // The Exif data stays empty until the metadata is read.
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    return it == image->exifData().end() ? std::string() : it->toString();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace camera_testing
