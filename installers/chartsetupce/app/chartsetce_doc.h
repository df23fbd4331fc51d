#pragma once
// A map range document: the range with its levels and colour mode, the view's centre and level,
// the display settings, and the package it is saved as and opened from.
#include "installers/chartsetupce/package_document.h"
#include "platform/docview/document.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace chartsetupce {

class CChartSetCEApp;

class CChartSetCEDoc : public docview::Document {
public:
    explicit CChartSetCEDoc(CChartSetCEApp& app);

    // Colour mode from "Color" (-1 gives 1), the view at the home position and at the level of the
    // home scale with only that level selected, the display settings from the application; false
    // when the annotation font cannot be made from them.
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    // Synchronous save (the program's own save runs on a worker, see SaveAsync).
    bool OnSaveDocument(const std::string& path) override;
    // A changed range that can be saved is kept as a package of its own; the document's own file
    // and path stay as they were.
    std::vector<std::string> KeepModified(const std::string& folder) override;
    void SetTitle(const std::string& title) override;
    // Saves to the path; a document without one asks for a name first (empty: refused).
    bool DoFileSave() override;
    std::function<std::string()> askSavePath;
    // The package's own title stays the document's title; a package without one takes the file's name.
    void SetPathName(const std::string& path) override;
    // The title a chosen range gives (the place at its centre): the document is modified when it
    // has a range and levels.
    void SetRangeTitle(const std::string& title);

    // Stores the range (its centre too): with width and height the range is set and the document
    // modified, else cleared and unmodified; update hint 1.
    void SetMapRange(const MapRange& range);
    bool HasRange() const { return state_.hasRange; }
    const MapRange& Range() const { return state_.range; }
    // Range set and some level selected: saving, sending and the export need both.
    bool CanSave() const { return state_.hasRange && state_.levelMask != 0; }
    uint16_t LevelMask() const { return state_.levelMask; }
    void SetLevelMask(uint16_t mask) { state_.levelMask = mask; }
    int ColorMode() const { return state_.colorMode; }
    void SetColorMode(int mode) { state_.colorMode = mode; }

    int32_t CenterLongitude() const { return state_.centerLongitude; }
    int32_t CenterLatitude() const { return state_.centerLatitude; }
    // True when the centre moved.
    bool SetCenter(int32_t longitude, int32_t latitude);
    int ViewLevel() const { return state_.viewLevel; }
    int32_t RealScale() const { return state_.realScale; }
    // The scale and the level it falls in; true when the level changed.
    bool SetRealScale(int32_t realScale);
    void SetViewLevel(int level);

    PackageDocument& State() { return state_; }
    const PackageDocument& State() const { return state_; }
    CChartSetCEApp& App() { return app_; }

    // The information text of the properties dialog: the colour mode and the four edges as the
    // control writes coordinates.
    std::string InformationText(const std::function<std::string(int32_t)>& formatLongitude,
                                const std::function<std::string(int32_t)>& formatLatitude) const;

    // The message of the last failed open or save ("" when none).
    const DocumentMessage& LastMessage() const { return message_; }

private:
    CChartSetCEApp& app_;
    PackageDocument state_;
    DocumentMessage message_;
};

}  // namespace chartsetupce
