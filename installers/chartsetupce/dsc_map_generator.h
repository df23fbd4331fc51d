#pragma once
// The camera map set made from a map package: the title picture (a wide-area inset or the user's
// own picture under the set's title), and the set's pictures, one JPEG with Exif tags per tile of
// every level the package holds, each 320 x 256: the tile in rows 0 to 239 and the strip below.
//
// Threads: Open and ComposeTitle run on the GUI thread (the hidden map control draws the inset
// there); Generate runs on one worker while nothing else touches the generator, and reaches the
// user only through its progress object (whose questions the GUI thread answers).
#include "installers/chartsetupce/map_package.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chartsetupce {

class SaveProgress;

inline constexpr int kCameraPictureWidth = 320;
inline constexpr int kCameraPictureHeight = 256;
inline constexpr int kCameraContentHeight = 240;  // rows 240 to 255 hold the strip
inline constexpr const char* kCameraProgressCaption = "デジカメ用マップデータを作成中";
inline constexpr const char* kCameraMake = "QUARROW CORP.";
inline constexpr const char* kCameraModel = "Torvek";
inline constexpr const char* kCameraTitleFace = "ＭＳ Ｐゴシック";

class CDscMapGenerator {
public:
    CDscMapGenerator();
    ~CDscMapGenerator();
    CDscMapGenerator(const CDscMapGenerator&) = delete;
    CDscMapGenerator& operator=(const CDscMapGenerator&) = delete;

    // Reads the package and makes the hidden map control; false when either fails. The default
    // title and the Exif texts come from the control here.
    bool Open(const std::filesystem::path& package);
    // Prefecture name, "\r\n", city name at the package's centre.
    const std::string& DefaultTitle() const { return defaultTitle_; }
    // The title picture with `title` over the wide-area inset (no own picture), or over the own
    // picture stretched into the inset; an own picture that does not load leaves the background.
    void ComposeTitle(const std::string& title, const std::string& ownPicture);
    // The composed picture, 320 x 256 (RGB888).
    const QImage& TitlePicture() const { return picture_; }
    // About the kilobytes the set takes: each picture encoded as Generate writes it (the tiles read
    // from the package, the title as composed now) with its Exif tags; the rule of thumb of
    // CameraEstimateKilobytes when the package's tiles cannot be read.
    int32_t EstimateKilobytes();
    // The bytes of each picture as the last EstimateKilobytes found them, the title first.
    const std::vector<int64_t>& PictureBytes() const { return pictureBytes_; }
    int32_t PictureCount() const;
    int CoarsestLevel() const { return coarsest_; }

    // Writes the set into `setFolder` (made here); false when the folder cannot be made, a tile
    // cannot be read or a picture written, or the user confirmed a cancel (Failure() says which).
    // A failed run leaves the folder for the caller (see GenerateInto).
    bool Generate(const std::string& setFolder, SaveProgress* progress);
    // Generate, and on failure the set folder removed again when it lies below `cardRoot`, with the
    // card's MAP folder when this run made it and nothing else is in it. A set folder that could not
    // be removed is named in the failure's `leftBehind`.
    bool GenerateInto(const std::string& cardRoot, const std::string& setFolder, SaveProgress* progress);

    // What stopped the last Generate.
    struct Failure {
        enum Kind { None, Folder, Picture, Tile, Cancelled };
        Kind kind = None;
        int systemError = 0;  // the system's error number, 0 when it gave none
        std::string path;     // the folder or picture it concerns
        std::string leftBehind;  // the half-written set folder that stays on the card, "" for none
    };
    const Failure& LastFailure() const { return failure_; }

    // The first tile picture's image description and GPS texts.
    const std::string& Description() const { return description_; }
    const std::string& GpsLongitude() const { return gpsLongitude_; }
    const std::string& GpsLatitude() const { return gpsLatitude_; }

    // The strip below every picture, 320 x 16.
    static QImage Strip();

private:
    struct Control;
    bool writePicture(const std::string& path, const QImage& picture, bool withTags);
    bool fail(Failure::Kind kind, int systemError, const std::string& path);
    // Every picture of the set but the title, in the order Generate writes them: `name` gives the
    // picture's path (none: ""), `before` runs before its tile is read, `picture` gets it composed
    // in the caller's buffer. False when a tile cannot be read or a callback answers false.
    struct TileVisit {
        std::function<std::string(int k, int column, int row)> name;
        std::function<bool(const std::string& path)> before;
        std::function<bool(const std::string& path, const QImage& picture, bool first)> picture;
    };
    bool forEachTilePicture(QImage& buffer, const TileVisit& visit);

    CMapPackage package_;
    std::unique_ptr<Control> control_;
    QImage picture_;
    int coarsest_ = 0;
    std::string defaultTitle_;
    std::string description_;
    std::string gpsLongitude_;
    std::string gpsLatitude_;
    Failure failure_;
    std::vector<int64_t> pictureBytes_;
};

}  // namespace chartsetupce
