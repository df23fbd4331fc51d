#pragma once
// CSkinTable: the day and night looks of NavPilot. Per scheme: the colours of page texts and page
// buttons, the background pictures of the pages with the colours that continue them, and the
// colour-set code the map control takes. Pictures are files in "NavPilot" below the product's web
// folder, loaded on first use and kept for the table's life. GUI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace navpilot {

using COLORREF = uint32_t;

class CLoadedPicture;

struct SkinScheme {
    std::array<COLORREF, 2> textColors{};
    // Three per button state s (0 to 4): face s, text 5 + s, frame 10 + s.
    std::array<COLORREF, 15> buttonColors{};
    std::array<std::unique_ptr<CLoadedPicture>, 4> backgroundPictures;
    std::array<std::unique_ptr<CLoadedPicture>, 2> framePictures;
    std::array<std::string, 4> backgroundNames;
    std::array<std::string, 2> frameNames;
    std::array<COLORREF, 4> backgroundFills{};
    int32_t schemeCode = 0;
    // The windows' own colours, for a scheme that does not keep the desktop's: the face of the
    // frame and its bars with its text, and the inside of lists and fields with their text.
    bool ownWindowColors = false;
    std::array<COLORREF, 4> windowColors{};
};

class CSkinTable {
public:
    static constexpr int32_t kDayScheme = 1;
    static constexpr int32_t kNightScheme = 2;

    CSkinTable();
    CSkinTable(const CSkinTable&) = delete;
    CSkinTable& operator=(const CSkinTable&) = delete;
    ~CSkinTable();

    // The scheme the getters answer from: 0, 1 (day) or 2 (night). Its users store it directly.
    int32_t currentScheme = kDayScheme;

    // The getters trust their index: callers stay within the ranges of the fields.
    COLORREF GetColor(int i) const { return schemes_[currentScheme].textColors[i]; }
    COLORREF GetButtonColor(int i) const { return schemes_[currentScheme].buttonColors[i]; }
    COLORREF GetBackgroundValue(int i) const { return schemes_[currentScheme].backgroundFills[i]; }
    int32_t GetSchemeCode() const { return schemes_[currentScheme].schemeCode; }

    // The picture of the current scheme, loaded on the first request and then kept (the table owns
    // it); null when the folder object or the file is missing or unreadable, and then the next
    // request looks again.
    CLoadedPicture* GetBackgroundBitmap(int i);
    CLoadedPicture* GetFrameBitmap(int i);

    // The first of path + ".bmp", ".gif", ".jpg" that exists, loaded into a new holder; null when
    // none exists or it cannot be read.
    static std::unique_ptr<CLoadedPicture> LoadSkinPicture(const std::string& path);

    const SkinScheme& GetScheme(int i) const { return schemes_[i]; }

private:
    CLoadedPicture* cached(std::unique_ptr<CLoadedPicture>& slot, const std::string& name);

    std::array<SkinScheme, 3> schemes_;
};

// Gives the window and everything in it that keeps no colours of its own (the status bar, lists,
// fields, hosted lists) the current scheme's window colours, or the desktop's when the scheme has
// none: a white list or a light grey bar glares beside the night's dark pages.
void ApplyWindowColors(const CSkinTable& skin, QWidget* window);

}  // namespace navpilot
