#pragma once
// The map control's windowless core: the one centre, the one scale level, the pixel model, the
// display switches, the layer flag blocks, the colour set and the members that are only stored.
// It works before (and without) a window: hidden instances use it for place names and coordinate
// texts on any one thread.
//
// THE REQUEST HOOK. Nothing draws inside a member call. Every change that alters the picture ends
// in requestPass(reasons), the one hook; the reasons of several changes made before a pass runs
// are merged (OR) by whoever answers the hook. The drawing side installs its answer with
// setPassHandler(). Every request is also counted and its reasons collected (passRequests(),
// pendingReasons(); a starting pass takes them with takePendingReasons()). The handler is called
// on the calling thread, outside the core's lock.
//
// THE VIEW STATE. view() answers a copy of MapViewState, taken under the core's lock, so a pass on
// a worker thread reads one consistent picture of the control (centre, level and real scale,
// zoom, pixel model, switches, layer flags, effective colours). PixelModel (pixel_model.h) turns
// map positions into pixels of a view exactly where the drawing part draws the map.
//
// Events (CenterPosition, ScaleChanged) are fired through fireCoreEvent() during the call that
// made the change, after the state changed and before the pass is requested.
#include "chartview/chartview_ids.h"
#include "chartview/control/pixel_model.h"
#include "geostore/scale_level.h"
#include "platform/com/com.h"

#include <QList>
#include <QPointF>
#include <QRgb>
#include <QSize>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace control {
class PropertyExchange;
}

namespace chartview {

// Why a pass is asked for (bits; merged when several changes come before one pass).
enum PassReason : uint32_t {
    kPassView = 0x01,     // centre, level or zoom moved: place the map anew
    kPassStyle = 0x02,    // switches, layer flags, colours, font, cursor: draw the map anew
    kPassData = 0x04,     // the map data changed (ResetMap, monochrome): drop every loaded set
    kPassReset = 0x08,    // ResetMap: fire AfterResetMap after the next complete pass
    kPassRefresh = 0x10,  // the host asked for Refresh
    kPassSpots = 0x20,    // the spots changed: alone, the map picture drawn is reused
};

// Sixteen 16-bit masks of one map kind. All ones draws everything, all zeros hides the kind.
using LayerFlags = std::array<uint16_t, 16>;
inline constexpr LayerFlags kAllLayers = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                          0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// The display switches (what the settings sheet edits, with the colour set number).
struct DisplaySwitches {
    bool dispChar = true;       // text notes (map kind 3)
    bool dispMark = true;       // marks and road numbers (kind 2)
    bool dispMono = false;      // black-and-white map
    bool dispKunsen = false;    // the shaded raster class where the data has one
    bool invertColor = false;   // inverted colours
    bool hasCharEdge = true;    // map texts drawn with an edge
    bool cursor = true;         // centre cursor
    bool drawInterrupt = true;  // a newer request abandons a running pass
    bool lGage = false;         // a scale gauge in a corner
    bool operator==(const DisplaySwitches&) const = default;
};

// One consistent picture of the control for a drawing pass.
struct MapViewState {
    int32_t longitude = 0;  // centre, 1/256 arc-second
    int32_t latitude = 0;
    int32_t level = geostore::kDefaultScaleLevel;  // 0 (least detailed) .. 13
    int32_t realScale = geostore::kDefaultRealScale;  // of the level
    uint32_t scaleMask = geostore::kDefaultScaleMask;
    int16_t zoomX = 100;  // percent
    int16_t zoomY = 100;
    QSize viewSize;       // the window's pixels (the last known size while there is no window)
    DisplaySwitches switches;
    LayerFlags charFlags = kAllLayers;    // kind 3
    LayerFlags markFlags = kAllLayers;    // kind 2
    LayerFlags vectorFlags = kAllLayers;  // kind 1
    int32_t paletteNumber = 0;  // built-in colour set, or -1 for the custom set
    QList<QRgb> colours;        // the effective colour set (256 entries)
    int16_t printQuality = -1;  // dots per inch when printing; -1 the device's own
    int16_t ditherPattern = 0;
    int32_t cursorWidth = 1000;  // HIMETRIC
    int32_t cursorHeight = 1000;
    int32_t cursorType = 0;
    uint64_t sourceGeneration = 0;  // changes when the installed map sources were made anew
};

// The placement of the view's pixels (pixel_model.h), made from the control's state.
inline PixelModel::PixelModel(const MapViewState& v, int dpi)
    : PixelModel(v.longitude, v.latitude, v.realScale, v.viewSize, dpi, dpi, v.zoomX, v.zoomY) {}

class MapSources;  // map_sources.h

class MapCore {
public:
    MapCore();
    virtual ~MapCore();
    MapCore(const MapCore&) = delete;
    MapCore& operator=(const MapCore&) = delete;

    // ---- the request hook and the view state
    void requestPass(uint32_t reasons);
    void setPassHandler(std::function<void(uint32_t reasons)> handler);
    uint64_t passRequests() const { return passRequests_.load(); }
    // Reasons requested since the last takePendingReasons().
    uint32_t pendingReasons() const { return pending_.load(); }
    uint32_t takePendingReasons() { return pending_.exchange(0); }
    MapViewState view() const;
    // The size of the view in pixels; the control keeps it current from its window.
    void setViewSize(QSize size);

    // ---- centre (1/256 arc-second) and coordinate texts
    std::string latitudeText() const;                  // szLatitude
    void setLatitudeText(const std::string& text);     // 380 when the text does not convert
    std::string longitudeText() const;                 // szLongitude
    void setLongitudeText(const std::string& text);
    bool GetCenter(int32_t* longitude, int32_t* latitude) const;
    bool SetCenter(int32_t longitude, int32_t latitude);
    std::string FormatLongitude(int32_t longitude) const;
    std::string FormatLatitude(int32_t latitude) const;
    int32_t ConvertLongitude(const std::string& text) const;
    int32_t ConvertLatitude(const std::string& text) const;

    // ---- scales
    int32_t level() const;                 // nScale
    void setLevel(int32_t level);          // only to a level available at the centre
    int32_t realScale() const;             // nRealScale
    void setRealScale(int32_t realScale);  // the nearest level, then the availability rule
    int32_t GetScale() const;              // mask of the current level
    int32_t GetScaleMask() const;          // levels with data at the centre; 0xFFFF0000 without sources
    int32_t SetScale(int32_t mask);        // 0 on failure, else the new mask
    bool autoRedirectScale() const;
    void setAutoRedirectScale(bool on);
    // The wheel's zoom: `levels` steps more detailed (negative: less), keeping the map position under
    // the view pixel where it is. It stops before the first level without data at that position and
    // at the finest and coarsest levels; false when the level stays. Fires ScaleChanged and
    // CenterPosition as they apply, then asks for one pass.
    bool zoomAt(QPoint pixel, int32_t levels);

    // ---- pixels: zoom in percent, view in the window's pixels
    int16_t zoomX() const;
    void setZoomX(int16_t percent);
    int16_t zoomY() const;
    void setZoomY(int16_t percent);
    bool PixelScroll(int32_t x, int32_t y, bool refresh);
    bool GetMapRect(int32_t& west, int32_t& north, int32_t& east, int32_t& south) const;
    bool ExchangePoint(com::Variant* x, com::Variant* y) const;       // pixel in, position out
    bool ExchangeCoordinate(com::Variant* lon, com::Variant* lat) const;  // position in, pixel out

    // ---- map data
    bool ResetMap();
    std::string GetLandName() const;
    std::string GetLandNameEx(int32_t longitude, int32_t latitude) const;
    int32_t GetPrefCode(int32_t longitude, int32_t latitude) const;
    std::string GetPrefName(int32_t code) const;
    std::string GetCityName(int32_t code) const;

    // ---- display switches
    DisplaySwitches switches() const;
    void setSwitches(const DisplaySwitches& s);  // all at once (the settings sheet)
    bool dispChar() const { return switches().dispChar; }
    void setDispChar(bool on);
    bool dispMark() const { return switches().dispMark; }
    void setDispMark(bool on);
    bool dispMono() const { return switches().dispMono; }
    void setDispMono(bool on);
    bool dispKunsen() const { return switches().dispKunsen; }
    void setDispKunsen(bool on);
    bool invertColor() const { return switches().invertColor; }
    void setInvertColor(bool on);
    bool hasCharEdge() const { return switches().hasCharEdge; }
    void setHasCharEdge(bool on);
    bool cursor() const { return switches().cursor; }
    void setCursor(bool on);
    bool drawInterrupt() const { return switches().drawInterrupt; }
    void setDrawInterrupt(bool on);
    bool lGage() const { return switches().lGage; }
    void setLGage(bool on);
    int16_t printQuality() const;
    void setPrintQuality(int16_t dpi);  // 4 to 95 are stored as -1

    // ---- layer flag blocks: a VT_ARRAY of 16 integers in, VT_ARRAY of 16 VT_I2 out
    bool SetCharFlags(const com::Variant& block);
    bool SetMarkFlags(const com::Variant& block);
    bool SetVectorFlags(const com::Variant& block);
    void GetCharFlags(com::Variant* out) const;
    void GetMarkFlags(com::Variant* out) const;
    void GetVectorFlags(com::Variant* out) const;

    // ---- colour sets
    bool SetColorSet(com::Variant* colours);  // an array: the custom set; a number: a built-in set
    int32_t paletteNumber() const;            // -1 while the custom set is in effect
    void setPaletteNumber(int32_t number);
    // S_OK with the custom set's colours, S_FALSE while a built-in set is in effect.
    com::HRESULT customColorSet(QList<QRgb>& colours) const;

    // ---- stored and read back
    int32_t cursorWidth() const;
    void setCursorWidth(int32_t v);
    int32_t cursorHeight() const;
    void setCursorHeight(int32_t v);
    int32_t cursorType() const;
    void setCursorType(int32_t v);
    int16_t ditherPattern() const;
    void setDitherPattern(int16_t v);

    // Saves or loads the persisted state (centre, level, zoom, switches, colour set number, stored
    // members); loading fires no event and asks for one pass.
    void exchangeCoreProperties(control::PropertyExchange& px);

    // The installed map sources this core (and its passes) ask: the process's one wrapper, or
    // what a test handed in.
    MapSources& mapSources() const;
    void setSourcesForTests(MapSources* sources);

protected:
    // The control fires its events here (dispatch id, arguments left to right).
    virtual void fireCoreEvent(com::DISPID id, const com::Variant* args, uint32_t count) = 0;
    // Marks the control modified (persisted properties changed).
    virtual void coreModified() {}
    // The window's size while there is one and the caller may ask it (its thread); else invalid,
    // and the last size given to setViewSize() counts.
    virtual QSize liveViewSize() const { return QSize(); }

private:
    uint32_t maskAt(int32_t longitude, int32_t latitude) const;
    // Moves the centre; fires CenterPosition and ScaleChanged as they apply; requests a pass.
    bool moveCentre(int32_t longitude, int32_t latitude, bool requestRedraw);
    // Changes the level and fires ScaleChanged when it changed; true when it changed.
    bool changeLevel(int32_t level);
    void fireCentre(int32_t longitude, int32_t latitude);
    void fireScale(int32_t level);
    bool setFlags(LayerFlags MapViewState::*which, const com::Variant& block);
    template <class F>
    void changeSwitches(F&& f);
    template <class T>
    void store(T MapViewState::*field, T value, uint32_t reasons);
    PixelModel pixelModel() const;

    mutable std::mutex mutex_;
    MapViewState state_;
    bool autoRedirect_ = false;
    QList<QRgb> custom_;  // the custom colour set, while paletteNumber is -1
    std::function<void(uint32_t)> passHandler_;
    std::atomic<uint64_t> passRequests_{0};
    std::atomic<uint32_t> pending_{0};
    MapSources* sourcesForTests_ = nullptr;
};

}  // namespace chartview
