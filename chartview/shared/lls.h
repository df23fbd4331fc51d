#pragma once
// The map shortcut (.lls file): a position and real scale kept in an INI file,
//   [MapShortcut]
//   LLS=<latitude>,<longitude>,<scale>
// with signed 32-bit decimal numbers (positions in 1/256 arc-second). The display name is the
// file's title without its extension.
#include <cstdint>
#include <filesystem>
#include <string>

namespace chartview {

inline constexpr const char* kLlsSection = "MapShortcut";
inline constexpr const char* kLlsKey = "LLS";

class CLls {
public:
    CLls() = default;
    CLls(int32_t longitude, int32_t latitude, int32_t realScale, std::string name = {})
        : longitude_(longitude), latitude_(latitude), realScale_(realScale), name_(std::move(name)) {}
    virtual ~CLls() = default;

    // Reads the key with the record's current text as the default, so a missing file or key keeps
    // the values; a number that cannot be read keeps its previous value too. Answers 1 in every case.
    int LoadFromFile(const std::filesystem::path& path);
    // Writes the position and scale only (the file, section and key are made when missing); false
    // when the file cannot be written.
    bool SaveToFile(const std::filesystem::path& path) const;

    // "latitude,longitude,scale".
    std::string ToText() const;
    // Parses the three numbers; each one that is missing or not a number keeps its value. True
    // when all three were read.
    bool FromText(std::string_view text);

    int32_t GetLongitude() const { return longitude_; }
    int32_t GetLatitude() const { return latitude_; }
    int32_t GetRealScale() const { return realScale_; }
    const std::string& GetName() const { return name_; }
    void SetLongitude(int32_t v) { longitude_ = v; }
    void SetLatitude(int32_t v) { latitude_ = v; }
    void SetRealScale(int32_t v) { realScale_ = v; }
    void SetName(std::string name) { name_ = std::move(name); }

    // The display name of a shortcut file: its title without the extension.
    static std::string DisplayNameOf(const std::filesystem::path& path);

private:
    int32_t longitude_ = 0;
    int32_t latitude_ = 0;
    int32_t realScale_ = 0;
    std::string name_;
};

// A shortcut together with its name and the file it came from (the favourites' entries and jump
// marks).
class CLlsn : public CLls {
public:
    CLlsn() = default;
    CLlsn(int32_t longitude, int32_t latitude, int32_t realScale, std::string name,
          std::filesystem::path file = {})
        : CLls(longitude, latitude, realScale, std::move(name)), file_(std::move(file)) {}

    // Loads the file and takes its display name.
    int LoadFromFile(const std::filesystem::path& path);
    const std::filesystem::path& GetFile() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace chartview
