#include "chartview/control/map_core.h"

#include "chartview/control/colour_sets.h"
#include "chartview/control/map_sources.h"
#include "geostore/coord_text.h"
#include "geostore/coord_unit.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/model/global_sync.h"
#include "geostore/scale_level.h"
#include "platform/com/control/property_exchange.h"
#include "platform/text/utf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

// Where the callers leave the control's behaviour open, these are its rules (each is applied in
// one place below):
//  - nRealScale put: the level whose real scale is nearest by difference (a tie goes to the more
//    detailed level); when the data has levels at the centre but not that one, the nearest of
//    those; where it has none, the nearest level all the same.
//  - SetScale with several level bits takes the least detailed one; success answers its mask.
//  - bAutoRedirectScale TRUE: a centre move to a place without the current level goes to the
//    nearest level there in steps (a tie to the more detailed).
//  - SetCenter answers FALSE only for -1 in either coordinate or a place beyond 180 / 90 degrees.
//  - GetMapRect answers west, north, east, south.
//  - Layer blocks: an array of exactly 16 integers (each taken as 16 bits); anything else raises
//    E_INVALIDARG. They only travel into the view state; the passes decide what bits hide.
//  - A built-in colour set replaces the custom one (GetColorSet then answers S_FALSE).
//  - The wheel zooms one level per notch, forward more detailed, about the point under the pointer;
//    a level without data at that point is not entered (zoomAt).
namespace chartview {
namespace {

using geostore::kMaxLatitude;
using geostore::kMaxLongitude;
constexpr uint32_t kLevelBits = 0xFFFC0000u;  // the low 18 bits of a mask carry no level
constexpr uint32_t kNoSourcesMask = 0xFFFF0000u;

int32_t roundHalfAway(double v) {
    double r = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
    return static_cast<int32_t>(std::clamp(r, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

bool available(uint32_t mask, int32_t level) { return (mask & geostore::scaleMaskOfLevel(level)) != 0; }

// Among the levels of `mask`, the one whose real scale lies nearest `realScale` (ties go to the
// more detailed level); -1 when the mask has none.
int32_t nearestLevel(uint32_t mask, int64_t realScale) {
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (int32_t level = 0; level < geostore::kScaleLevelCount; ++level) {
        if (!available(mask, level)) continue;
        int64_t d = std::llabs(int64_t{GetMomScaleFromScaleLevel(level)} - realScale);
        if (best < 0 || d <= bestDistance) {  // later levels are more detailed: ties move on
            best = level;
            bestDistance = d;
        }
    }
    return best;
}

// Among the levels of `mask`, the one nearest `level` in steps (ties to the more detailed).
int32_t nearestAvailableStep(uint32_t mask, int32_t level) {
    for (int32_t step = 1; step < geostore::kScaleLevelCount; ++step) {
        if (level + step < geostore::kScaleLevelCount && available(mask, level + step)) return level + step;
        if (level - step >= 0 && available(mask, level - step)) return level - step;
    }
    return -1;
}

// A coordinate text that reads as zero on purpose: a hemisphere letter and only zeros and points.
bool isZeroText(const std::string& text, std::u32string_view letters) {
    std::u32string cps;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = text::nextCodePoint(text, i);
        if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;  // full-width forms
        if (cp == U' ' || cp == 0x3000) continue;
        cps.push_back(cp);
    }
    if (cps.size() < 2 || letters.find(cps[0]) == std::u32string_view::npos) return false;
    bool digit = false;
    for (std::size_t i = 1; i < cps.size(); ++i) {
        if (cps[i] == U'0') digit = true;
        else if (cps[i] != U'.') return false;
    }
    return digit;
}

LayerFlags flagsOf(const com::Variant& block) {
    com::Variant v;
    if (com::FAILED(com::VariantCopyInd(&v, &block)) || !(v.vt & com::VT_ARRAY) || !v.parray)
        throw com::OleException(com::E_INVALIDARG);
    com::SafeArray a = com::SafeArray::copyOf(v.parray);
    if (a.size() != 16) throw com::OleException(com::E_INVALIDARG);
    LayerFlags out{};
    for (uint32_t i = 0; i < 16; ++i) {
        com::Variant e = a.at(a.lowerBound() + static_cast<int32_t>(i));
        int64_t value = 0;
        try {
            value = e.toInt64();
        } catch (...) {
            throw com::OleException(com::E_INVALIDARG);
        }
        out[i] = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
    }
    return out;
}

com::Variant blockOf(const LayerFlags& flags) {
    com::SafeArray a(com::VT_I2, 16, 0);
    for (int32_t i = 0; i < 16; ++i) a.set(i, com::Variant(static_cast<int16_t>(flags[static_cast<std::size_t>(i)])));
    return com::Variant(std::move(a));
}

// A value given in a variant as a whole number of pixels or 1/256 arc-seconds.
bool numberOf(const com::Variant* v, int32_t& out) {
    if (!v) return false;
    try {
        out = roundHalfAway(v->toDouble());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---- MapCore ------------------------------------------------------------------------------------------

MapCore::MapCore() { state_.colours = builtInColourSet(0); }

MapCore::~MapCore() = default;

void MapCore::requestPass(uint32_t reasons) {
    passRequests_.fetch_add(1);
    std::function<void(uint32_t)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = passHandler_;
    }
    // Collected with a handler too: the pass that starts next takes them (takePendingReasons).
    pending_.fetch_or(reasons);
    if (handler) handler(reasons);
}

void MapCore::setPassHandler(std::function<void(uint32_t)> handler) {
    std::lock_guard lock(mutex_);
    passHandler_ = std::move(handler);
}

MapViewState MapCore::view() const {
    MapViewState copy;
    {
        std::lock_guard lock(mutex_);
        copy = state_;
    }
    copy.sourceGeneration = mapSources().generation();
    const QSize live = liveViewSize();
    if (live.isValid()) copy.viewSize = live;
    return copy;
}

void MapCore::setViewSize(QSize size) {
    std::lock_guard lock(mutex_);
    state_.viewSize = size;
}

MapSources& MapCore::mapSources() const { return sourcesForTests_ ? *sourcesForTests_ : processMapSources(); }

void MapCore::setSourcesForTests(MapSources* sources) { sourcesForTests_ = sources; }

uint32_t MapCore::maskAt(int32_t longitude, int32_t latitude) const {
    MapSources& s = mapSources();
    std::lock_guard global(*GetGlobalSyncObject());
    CMomIOWrap* io = s.wrap();
    if (!io || !s.isOpen()) return kNoSourcesMask;
    return io->GetExistScale(longitude, latitude);
}

PixelModel MapCore::pixelModel() const {
    const QSize live = liveViewSize();
    std::lock_guard lock(mutex_);
    MapViewState s = state_;
    if (live.isValid()) s.viewSize = live;
    return PixelModel(s);
}

// ---- events -------------------------------------------------------------------------------------------

void MapCore::fireCentre(int32_t longitude, int32_t latitude) {
    com::Variant args[2] = {com::Variant(geostore::InternalFormatLongitude(longitude)),
                            com::Variant(geostore::InternalFormatLatitude(latitude))};
    fireCoreEvent(lumvix_events::CenterPosition, args, 2);
}

void MapCore::fireScale(int32_t level) {
    com::Variant args[1] = {com::Variant(lumvixScaleMask(level))};
    fireCoreEvent(lumvix_events::ScaleChanged, args, 1);
}

// ---- centre -------------------------------------------------------------------------------------------

bool MapCore::moveCentre(int32_t longitude, int32_t latitude, bool requestRedraw) {
    longitude = std::clamp(longitude, -kMaxLongitude, kMaxLongitude);
    latitude = std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
    int32_t level;
    bool redirect;
    {
        std::lock_guard lock(mutex_);
        if (state_.longitude == longitude && state_.latitude == latitude) return false;
        state_.longitude = longitude;
        state_.latitude = latitude;
        level = state_.level;
        redirect = autoRedirect_;
    }
    coreModified();
    fireCentre(longitude, latitude);
    if (redirect) {
        const uint32_t mask = maskAt(longitude, latitude);
        if ((mask & kLevelBits) && !available(mask, level)) changeLevel(nearestAvailableStep(mask, level));
    }
    if (requestRedraw) requestPass(kPassView);
    return true;
}

bool MapCore::changeLevel(int32_t level) {
    if (level < 0 || level >= geostore::kScaleLevelCount) return false;
    {
        std::lock_guard lock(mutex_);
        if (state_.level == level) return false;
        state_.level = level;
        state_.realScale = GetMomScaleFromScaleLevel(level);
        state_.scaleMask = geostore::scaleMaskOfLevel(level);
    }
    coreModified();
    fireScale(level);
    return true;
}

std::string MapCore::latitudeText() const {
    std::lock_guard lock(mutex_);
    return geostore::InternalFormatLatitude(state_.latitude);
}

std::string MapCore::longitudeText() const {
    std::lock_guard lock(mutex_);
    return geostore::InternalFormatLongitude(state_.longitude);
}

void MapCore::setLatitudeText(const std::string& text) {
    int32_t latitude = geostore::InternalConvertLatitude(text.c_str());
    if (latitude == 0 && !isZeroText(text, U"NS")) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    int32_t longitude;
    {
        std::lock_guard lock(mutex_);
        longitude = state_.longitude;
    }
    moveCentre(longitude, latitude, true);
}

void MapCore::setLongitudeText(const std::string& text) {
    int32_t longitude = geostore::InternalConvertLongitude(text.c_str());
    if (longitude == 0 && !isZeroText(text, U"EW")) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    int32_t latitude;
    {
        std::lock_guard lock(mutex_);
        latitude = state_.latitude;
    }
    moveCentre(longitude, latitude, true);
}

bool MapCore::GetCenter(int32_t* longitude, int32_t* latitude) const {
    std::lock_guard lock(mutex_);
    if (longitude) *longitude = state_.longitude;
    if (latitude) *latitude = state_.latitude;
    return true;
}

bool MapCore::SetCenter(int32_t longitude, int32_t latitude) {
    // -1 is what hosts pass for "no position".
    if (longitude == -1 || latitude == -1) return false;
    if (longitude < -kMaxLongitude || longitude > kMaxLongitude || latitude < -kMaxLatitude || latitude > kMaxLatitude)
        return false;
    moveCentre(longitude, latitude, true);
    return true;
}

std::string MapCore::FormatLongitude(int32_t longitude) const { return geostore::InternalFormatLongitude(longitude); }
std::string MapCore::FormatLatitude(int32_t latitude) const { return geostore::InternalFormatLatitude(latitude); }
int32_t MapCore::ConvertLongitude(const std::string& text) const {
    return geostore::InternalConvertLongitude(text.c_str());
}
int32_t MapCore::ConvertLatitude(const std::string& text) const {
    return geostore::InternalConvertLatitude(text.c_str());
}

// ---- scales -------------------------------------------------------------------------------------------

int32_t MapCore::level() const {
    std::lock_guard lock(mutex_);
    return state_.level;
}

void MapCore::setLevel(int32_t level) {
    if (level < 0 || level >= geostore::kScaleLevelCount) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    int32_t lon, lat;
    GetCenter(&lon, &lat);
    if (!available(maskAt(lon, lat), level)) return;  // a level without data at the centre is not taken
    if (changeLevel(level)) requestPass(kPassView);
}

int32_t MapCore::realScale() const {
    std::lock_guard lock(mutex_);
    return state_.realScale;
}

void MapCore::setRealScale(int32_t realScale) {
    if (realScale <= 0) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    int32_t lon, lat;
    GetCenter(&lon, &lat);
    const uint32_t mask = maskAt(lon, lat);
    // The nearest level; where the data has levels at the centre but not that one, the nearest
    // of those it has; where it has none, the nearest level all the same (nothing to draw there).
    int32_t level = nearestLevel(kLevelBits, realScale);
    if ((mask & kLevelBits) && !available(mask, level)) level = nearestLevel(mask, realScale);
    if (changeLevel(level)) requestPass(kPassView);
}

int32_t MapCore::GetScale() const {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(state_.scaleMask);
}

int32_t MapCore::GetScaleMask() const {
    int32_t lon, lat;
    GetCenter(&lon, &lat);
    return static_cast<int32_t>(maskAt(lon, lat));
}

int32_t MapCore::SetScale(int32_t mask) {
    const uint32_t bits = static_cast<uint32_t>(mask) & kLevelBits;
    if (!bits) return 0;
    // Of several level bits, the least detailed one.
    int32_t level = 0;
    while (!available(bits, level)) ++level;
    int32_t lon, lat;
    GetCenter(&lon, &lat);
    if (!available(maskAt(lon, lat), level)) return 0;
    if (changeLevel(level)) requestPass(kPassView);
    return lumvixScaleMask(level);
}

bool MapCore::autoRedirectScale() const {
    std::lock_guard lock(mutex_);
    return autoRedirect_;
}

void MapCore::setAutoRedirectScale(bool on) {
    {
        std::lock_guard lock(mutex_);
        autoRedirect_ = on;
    }
    coreModified();
}

bool MapCore::zoomAt(QPoint pixel, int32_t levels) {
    MapViewState s;
    {
        std::lock_guard lock(mutex_);
        s = state_;
    }
    if (const QSize live = liveViewSize(); live.isValid()) s.viewSize = live;
    const PixelModel before(s);
    // The point under the middle pixel is the centre itself, unrounded.
    int32_t lon = s.longitude, lat = s.latitude;
    if (pixel != before.middle()) before.toMap(pixel.x(), pixel.y(), lon, lat);
    const uint32_t mask = maskAt(lon, lat);
    const int32_t step = levels > 0 ? 1 : -1;
    int32_t level = s.level;
    for (int32_t n = 0; n != levels; n += step) {
        const int32_t next = level + step;
        if (next < 0 || next >= geostore::kScaleLevelCount || !available(mask, next)) break;
        level = next;
    }
    if (level == s.level) return false;
    // Around the same centre the new scale puts the point elsewhere; the centre moves by as many
    // pixels, which brings it back under the pointer. As in PixelScroll, the move is the difference
    // of two pixels' positions, so no move leaves the centre exactly where it was.
    s.realScale = GetMomScaleFromScaleLevel(level);
    const PixelModel zoomed(s);
    const QPoint middle = zoomed.middle();
    const QPoint moved = middle + zoomed.toPixel(lon, lat) - pixel;
    int32_t lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
    zoomed.toMap(middle.x(), middle.y(), lon0, lat0);
    zoomed.toMap(moved.x(), moved.y(), lon1, lat1);
    changeLevel(level);
    moveCentre(
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{s.longitude} + lon1 - lon0, -kMaxLongitude, kMaxLongitude)),
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{s.latitude} + lat1 - lat0, -kMaxLatitude, kMaxLatitude)),
        false);
    requestPass(kPassView);
    return true;
}

// ---- pixels -------------------------------------------------------------------------------------------

int16_t MapCore::zoomX() const {
    std::lock_guard lock(mutex_);
    return state_.zoomX;
}
int16_t MapCore::zoomY() const {
    std::lock_guard lock(mutex_);
    return state_.zoomY;
}
void MapCore::setZoomX(int16_t percent) {
    if (percent <= 0) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    store(&MapViewState::zoomX, percent, kPassView);
}
void MapCore::setZoomY(int16_t percent) {
    if (percent <= 0) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
    store(&MapViewState::zoomY, percent, kPassView);
}

bool MapCore::PixelScroll(int32_t x, int32_t y, bool refresh) {
    // The move is the difference of two pixels' positions, so a scroll by (0, 0) or there and
    // back leaves the centre exactly where it was.
    const PixelModel model = pixelModel();
    const QPoint middle = model.middle();
    int32_t lon0, lat0, lon1, lat1, lon, lat;
    model.toMap(middle.x(), middle.y(), lon0, lat0);
    model.toMap(middle.x() + x, middle.y() + y, lon1, lat1);
    GetCenter(&lon, &lat);
    moveCentre(static_cast<int32_t>(std::clamp<int64_t>(int64_t{lon} + lon1 - lon0, -kMaxLongitude, kMaxLongitude)),
               static_cast<int32_t>(std::clamp<int64_t>(int64_t{lat} + lat1 - lat0, -kMaxLatitude, kMaxLatitude)), refresh);
    return true;
}

bool MapCore::GetMapRect(int32_t& west, int32_t& north, int32_t& east, int32_t& south) const {
    const PixelModel model = pixelModel();
    QSize size = liveViewSize();
    if (!size.isValid()) {
        std::lock_guard lock(mutex_);
        size = state_.viewSize.isValid() ? state_.viewSize : QSize(0, 0);
    }
    model.toMap(0, 0, west, north);
    model.toMap(size.width(), size.height(), east, south);
    return true;
}

bool MapCore::ExchangePoint(com::Variant* x, com::Variant* y) const {
    int32_t px, py;
    if (!numberOf(x, px) || !numberOf(y, py)) return false;
    int32_t lon, lat;
    pixelModel().toMap(px, py, lon, lat);
    *x = com::Variant(lon);
    *y = com::Variant(lat);
    return true;
}

bool MapCore::ExchangeCoordinate(com::Variant* lon, com::Variant* lat) const {
    int32_t longitude, latitude;
    if (!numberOf(lon, longitude) || !numberOf(lat, latitude)) return false;
    const QPoint p = pixelModel().toPixel(longitude, latitude);
    *lon = com::Variant(int32_t(p.x()));
    *lat = com::Variant(int32_t(p.y()));
    return true;
}

// ---- map data -----------------------------------------------------------------------------------------

bool MapCore::ResetMap() {
    bool ok;
    {
        std::lock_guard global(*GetGlobalSyncObject());
        ok = mapSources().reset();
        if (ok && dispMono()) {
            if (CMomIOWrap* io = mapSources().wrap()) io->SetMonocrome(true);
        }
    }
    requestPass(kPassData | kPassReset | kPassView);
    return ok;
}

std::string MapCore::GetLandName() const {
    int32_t lon, lat;
    GetCenter(&lon, &lat);
    return GetLandNameEx(lon, lat);
}

std::string MapCore::GetLandNameEx(int32_t longitude, int32_t latitude) const {
    MapSources& s = mapSources();
    std::lock_guard global(*GetGlobalSyncObject());
    CMomIOWrap* io = s.wrap();
    return io ? io->GetLandName(longitude, latitude) : std::string();
}

int32_t MapCore::GetPrefCode(int32_t longitude, int32_t latitude) const {
    MapSources& s = mapSources();
    std::lock_guard global(*GetGlobalSyncObject());
    CMomIOWrap* io = s.wrap();
    return io ? io->GetPrefCode(longitude, latitude) : 0;
}

std::string MapCore::GetPrefName(int32_t code) const {
    if (code == 0) return {};
    MapSources& s = mapSources();
    std::lock_guard global(*GetGlobalSyncObject());
    CMomIOWrap* io = s.wrap();
    return io ? io->GetPrefName(code) : std::string();
}

std::string MapCore::GetCityName(int32_t code) const {
    if (code == 0) return {};
    MapSources& s = mapSources();
    std::lock_guard global(*GetGlobalSyncObject());
    CMomIOWrap* io = s.wrap();
    return io ? io->GetCityName(code) : std::string();
}

// ---- display switches ---------------------------------------------------------------------------------

DisplaySwitches MapCore::switches() const {
    std::lock_guard lock(mutex_);
    return state_.switches;
}

template <class F>
void MapCore::changeSwitches(F&& f) {
    DisplaySwitches before, after;
    {
        std::lock_guard lock(mutex_);
        before = state_.switches;
        f(state_.switches);
        after = state_.switches;
    }
    if (before == after) return;
    coreModified();
    uint32_t reasons = kPassStyle;
    if (before.dispMono != after.dispMono) {
        // The one wrapper of the process serves every control: the switch is applied to it here
        // and again by each pass that finds it different.
        std::lock_guard global(*GetGlobalSyncObject());
        if (CMomIOWrap* io = mapSources().wrap()) io->SetMonocrome(after.dispMono);
        reasons |= kPassData;
    }
    if (before.dispKunsen != after.dispKunsen) reasons |= kPassData;
    // The interrupt switch changes how passes run, not what they draw.
    DisplaySwitches drawn = before;
    drawn.drawInterrupt = after.drawInterrupt;
    if (drawn == after) return;
    requestPass(reasons);
}

void MapCore::setSwitches(const DisplaySwitches& s) {
    changeSwitches([&](DisplaySwitches& d) { d = s; });
}
void MapCore::setDispChar(bool on) { changeSwitches([&](DisplaySwitches& d) { d.dispChar = on; }); }
void MapCore::setDispMark(bool on) { changeSwitches([&](DisplaySwitches& d) { d.dispMark = on; }); }
void MapCore::setDispMono(bool on) { changeSwitches([&](DisplaySwitches& d) { d.dispMono = on; }); }
void MapCore::setDispKunsen(bool on) { changeSwitches([&](DisplaySwitches& d) { d.dispKunsen = on; }); }
void MapCore::setInvertColor(bool on) { changeSwitches([&](DisplaySwitches& d) { d.invertColor = on; }); }
void MapCore::setHasCharEdge(bool on) { changeSwitches([&](DisplaySwitches& d) { d.hasCharEdge = on; }); }
void MapCore::setCursor(bool on) { changeSwitches([&](DisplaySwitches& d) { d.cursor = on; }); }
void MapCore::setDrawInterrupt(bool on) { changeSwitches([&](DisplaySwitches& d) { d.drawInterrupt = on; }); }
void MapCore::setLGage(bool on) { changeSwitches([&](DisplaySwitches& d) { d.lGage = on; }); }

int16_t MapCore::printQuality() const {
    std::lock_guard lock(mutex_);
    return state_.printQuality;
}

void MapCore::setPrintQuality(int16_t dpi) {
    // Resolutions from 4 to 95 dots per inch are too coarse to print with: the device's own is used.
    if (dpi >= 4 && dpi <= 95) dpi = -1;
    store(&MapViewState::printQuality, dpi, 0);
}

template <class T>
void MapCore::store(T MapViewState::*field, T value, uint32_t reasons) {
    {
        std::lock_guard lock(mutex_);
        if (state_.*field == value) return;
        state_.*field = value;
    }
    coreModified();
    if (reasons) requestPass(reasons);
}

// ---- layer flags --------------------------------------------------------------------------------------

bool MapCore::setFlags(LayerFlags MapViewState::*which, const com::Variant& block) {
    store(which, flagsOf(block), kPassStyle);
    return true;
}

bool MapCore::SetCharFlags(const com::Variant& block) { return setFlags(&MapViewState::charFlags, block); }
bool MapCore::SetMarkFlags(const com::Variant& block) { return setFlags(&MapViewState::markFlags, block); }
bool MapCore::SetVectorFlags(const com::Variant& block) { return setFlags(&MapViewState::vectorFlags, block); }

void MapCore::GetCharFlags(com::Variant* out) const {
    if (!out) throw com::OleException(com::E_POINTER);
    std::lock_guard lock(mutex_);
    *out = blockOf(state_.charFlags);
}
void MapCore::GetMarkFlags(com::Variant* out) const {
    if (!out) throw com::OleException(com::E_POINTER);
    std::lock_guard lock(mutex_);
    *out = blockOf(state_.markFlags);
}
void MapCore::GetVectorFlags(com::Variant* out) const {
    if (!out) throw com::OleException(com::E_POINTER);
    std::lock_guard lock(mutex_);
    *out = blockOf(state_.vectorFlags);
}

// ---- colour sets --------------------------------------------------------------------------------------

bool MapCore::SetColorSet(com::Variant* colours) {
    if (!colours) return false;
    com::Variant v;
    if (com::FAILED(com::VariantCopyInd(&v, colours))) return false;
    if (v.vt & com::VT_ARRAY) {
        if (!v.parray) return false;
        com::SafeArray a = com::SafeArray::copyOf(v.parray);
        if (a.size() == 0) return false;
        QList<QRgb> set;
        for (uint32_t i = 0; i < a.size(); ++i) {
            uint32_t c;
            try {
                c = static_cast<uint32_t>(a.at(a.lowerBound() + static_cast<int32_t>(i)).toInt64());
            } catch (...) {
                return false;
            }
            // Palette-relative colours 0x02BBGGRR: the low three bytes are the colour.
            set.push_back(qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
        {
            std::lock_guard lock(mutex_);
            custom_ = set;
            state_.paletteNumber = -1;
            state_.colours = set;
        }
        coreModified();
        requestPass(kPassStyle);
        return true;
    }
    int32_t number;
    switch (v.vt) {
    case com::VT_I1: case com::VT_UI1: case com::VT_I2: case com::VT_UI2: case com::VT_I4: case com::VT_UI4:
    case com::VT_INT: case com::VT_UINT: case com::VT_I8: case com::VT_UI8:
        number = static_cast<int32_t>(v.toInt64());
        break;
    default: return false;
    }
    if (number < 0 || number >= kBuiltInColourSets) return false;
    setPaletteNumber(number);
    return true;
}

int32_t MapCore::paletteNumber() const {
    std::lock_guard lock(mutex_);
    return state_.paletteNumber;
}

void MapCore::setPaletteNumber(int32_t number) {
    {
        std::lock_guard lock(mutex_);
        if (number == -1) {
            if (custom_.isEmpty()) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
            if (state_.paletteNumber == -1) return;
            state_.colours = custom_;
        } else {
            if (number < 0 || number >= kBuiltInColourSets) throw com::OleException(com::CTL_E_INVALIDPROPERTYVALUE);
            if (state_.paletteNumber == number) return;
            // The custom set is in effect only while it is chosen; a built-in set replaces it.
            custom_.clear();
            state_.colours = builtInColourSet(number);
        }
        state_.paletteNumber = number;
    }
    coreModified();
    requestPass(kPassStyle);
}

com::HRESULT MapCore::customColorSet(QList<QRgb>& colours) const {
    std::lock_guard lock(mutex_);
    if (state_.paletteNumber != -1 || custom_.isEmpty()) return com::S_FALSE;
    colours = custom_;
    return com::S_OK;
}

// ---- stored and read back -----------------------------------------------------------------------------

int32_t MapCore::cursorWidth() const {
    std::lock_guard lock(mutex_);
    return state_.cursorWidth;
}
void MapCore::setCursorWidth(int32_t v) { store(&MapViewState::cursorWidth, v, kPassStyle); }
int32_t MapCore::cursorHeight() const {
    std::lock_guard lock(mutex_);
    return state_.cursorHeight;
}
void MapCore::setCursorHeight(int32_t v) { store(&MapViewState::cursorHeight, v, kPassStyle); }
int32_t MapCore::cursorType() const {
    std::lock_guard lock(mutex_);
    return state_.cursorType;
}
void MapCore::setCursorType(int32_t v) { store(&MapViewState::cursorType, v, kPassStyle); }
int16_t MapCore::ditherPattern() const {
    std::lock_guard lock(mutex_);
    return state_.ditherPattern;
}
void MapCore::setDitherPattern(int16_t v) { store(&MapViewState::ditherPattern, v, kPassStyle); }

// ---- persistence --------------------------------------------------------------------------------------

void MapCore::exchangeCoreProperties(control::PropertyExchange& px) {
    const MapViewState defaults;
    MapViewState s;
    bool autoRedirect;
    {
        std::lock_guard lock(mutex_);
        s = state_;
        autoRedirect = autoRedirect_;
    }
    px.exchange("Longitude", s.longitude, defaults.longitude);
    px.exchange("Latitude", s.latitude, defaults.latitude);
    px.exchange("ScaleLevel", s.level, defaults.level);
    px.exchange("AutoRedirectScale", autoRedirect, false);
    px.exchange("ZoomX", s.zoomX, defaults.zoomX);
    px.exchange("ZoomY", s.zoomY, defaults.zoomY);
    px.exchange("DispChar", s.switches.dispChar, defaults.switches.dispChar);
    px.exchange("DispMark", s.switches.dispMark, defaults.switches.dispMark);
    px.exchange("DispMono", s.switches.dispMono, defaults.switches.dispMono);
    px.exchange("DispKunsen", s.switches.dispKunsen, defaults.switches.dispKunsen);
    px.exchange("InvertColor", s.switches.invertColor, defaults.switches.invertColor);
    px.exchange("HasCharEdge", s.switches.hasCharEdge, defaults.switches.hasCharEdge);
    px.exchange("Cursor", s.switches.cursor, defaults.switches.cursor);
    px.exchange("DrawInterrupt", s.switches.drawInterrupt, defaults.switches.drawInterrupt);
    px.exchange("LGage", s.switches.lGage, defaults.switches.lGage);
    px.exchange("PrintQuality", s.printQuality, defaults.printQuality);
    px.exchange("DitherPattern", s.ditherPattern, defaults.ditherPattern);
    px.exchange("CursorWidth", s.cursorWidth, defaults.cursorWidth);
    px.exchange("CursorHeight", s.cursorHeight, defaults.cursorHeight);
    px.exchange("CursorType", s.cursorType, defaults.cursorType);
    // The custom colour set belongs to the host (it saves GetColorSet itself): a saved -1 loads as
    // the standard set until the host gives its colours again.
    int32_t palette = s.paletteNumber < 0 ? 0 : s.paletteNumber;
    px.exchange("PaletteNumber", palette, 0);
    if (!px.isLoading()) return;

    // Loaded values outside their ranges take the defaults.
    if (s.level < 0 || s.level >= geostore::kScaleLevelCount) s.level = defaults.level;
    if (s.longitude < -kMaxLongitude || s.longitude > kMaxLongitude) s.longitude = defaults.longitude;
    if (s.latitude < -kMaxLatitude || s.latitude > kMaxLatitude) s.latitude = defaults.latitude;
    if (s.zoomX <= 0) s.zoomX = defaults.zoomX;
    if (s.zoomY <= 0) s.zoomY = defaults.zoomY;
    if (palette < 0 || palette >= kBuiltInColourSets) palette = 0;
    s.realScale = GetMomScaleFromScaleLevel(s.level);
    s.scaleMask = geostore::scaleMaskOfLevel(s.level);
    s.paletteNumber = palette;
    s.colours = builtInColourSet(palette);
    {
        std::lock_guard lock(mutex_);
        s.viewSize = state_.viewSize;
        state_ = s;
        custom_.clear();
        autoRedirect_ = autoRedirect;
    }
    requestPass(kPassView | kPassStyle | kPassData);
}

}  // namespace chartview
