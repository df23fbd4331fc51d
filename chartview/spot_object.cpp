/*
 * Implements a spot on the map: a set of properties and, for kinds other than a plain point, a
 * GeoStore shape in object_. The creating methods turn an array of coordinates into a shape and
 * set type_ to match; measuring, painting and hit testing then go by whether object_ exists and by
 * type_. Shapes are used under the global map lock, which is recursive because these methods call
 * one another. Property puts through Invoke, among them those made by Write, mark the spot dirty
 * and call the watchers.
 */
#include "chartview/spot_object.h"

#include "chartview/spot_shapes.h"
#include "geostore/drawing/mom_graphic.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "geostore/shapes/mom_string.h"
#include "geostore/shapes/polypoints.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/framework/exceptions.h"
#include "platform/text/ascii_case.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace chartview {

// The sheet's dialog is built with the control's widgets (chartview/control/spots/spot_sheet.cpp);
// a module built without them has no sheet to show.
__attribute__((weak)) bool runSpotPropertySheet(com::IDispatch* spot, int32_t ownerWindow);

namespace {

using MapLock = std::lock_guard<std::recursive_mutex>;

// Bag names that differ from the automation names; every other name is the property's own.
struct BagAlias {
    std::string_view bagName;
    std::string_view propertyName;
};
constexpr BagAlias kBagAliases[] = {
    {"Name", "Label"},
    {"NamePronounce", "LabelPronounce"},
    {"Icon", "Picture"},
};

// Ignores case, so "icon" gives "Picture"; a name that is not listed comes back as it is. The
// result may point into the argument and is then valid only as long as the caller's string.
std::string_view propertyNameOf(std::string_view bagName) {
    for (const BagAlias& a : kBagAliases)
        if (text::equalsIgnoreAsciiCase(a.bagName, bagName)) return a.propertyName;
    return bagName;
}

// The point kinds whose ends carry edge marks.
bool hasEdges(int32_t type) {
    return type == lumvixObjectPolyline || type == lumvixObjectPolypoints || type == lumvixObjectRoute;
}

// No values give an empty variant, not an array of length zero, so a caller has to look at the
// type before reading elements.
com::Variant int32Array(const std::vector<int32_t>& values) {
    if (values.empty()) return com::Variant();
    return com::Variant(com::SafeArray::fromInt32s(values));
}

}  // namespace

// Both fonts exist from the start, so that reading them changes nothing (not even what a save writes).
SpotObject::SpotObject()
    : font_(com::createFont(com::FontDescription{})), textFont_(com::createFont(com::FontDescription{})) {}

SpotObject::~SpotObject() {
    MapLock lock(*GetGlobalSyncObject());
    object_ = nullptr;  // released under the map lock, as every change to it is
}

// ---- properties ---------------------------------------------------------------------------------

com::Ptr<com::IDispatch> SpotObject::font() { return font_; }

// A null font puts the default back.
void SpotObject::setFont(com::Ptr<com::IDispatch> font) {
    // Copied, so that later changes to the caller's font object do not reach the spot.
    font_ = font ? com::copyFont(font.get()) : com::createFont(com::FontDescription{});
}

com::Ptr<com::IDispatch> SpotObject::textFont() { return textFont_; }

void SpotObject::setTextFont(com::Ptr<com::IDispatch> font) {
    textFont_ = font ? com::copyFont(font.get()) : com::createFont(com::FontDescription{});
}

com::Ptr<com::IDispatch> SpotObject::picture() const { return picture_; }

// Converts and checks the value before any field changes, so a value that is no picture throws and
// the old icon stays. An empty or null variant, or a null object pointer, clears the icon and its
// size.
void SpotObject::setPicture(const com::Variant& value) {
    if (lock_) return;  // a locked spot keeps its icon, and the put still succeeds
    com::Ptr<com::IDispatch> picture;
    if (value.vt != com::VT_EMPTY && value.vt != com::VT_NULL) {
        com::Variant asDispatch;
        if (com::FAILED(com::detail::changeTo(value, com::VT_DISPATCH, asDispatch)))
            throw com::OleException(com::DISP_E_TYPEMISMATCH);
        picture = asDispatch.pdispVal;
    }
    if (!picture) {
        picture_ = nullptr;
        iconWidth_ = iconHeight_ = 0;
        return;
    }
    int32_t width = 0, height = 0;
    // Reading the two sizes doubles as the test for a picture object: whatever goes wrong in it is
    // reported as a type mismatch.
    try {
        width = com::getProperty(picture.get(), com::DISPID_PICT_WIDTH).toInt32();
        height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT).toInt32();
    } catch (const std::exception&) {
        throw com::OleException(com::DISP_E_TYPEMISMATCH);  // not a picture object
    }
    picture_ = std::move(picture);
    // Sizes are kept in HIMETRIC. pointBoxes turns them into pixels, and uses the image's own size
    // for one that is zero or less.
    iconWidth_ = width;
    iconHeight_ = height;
}

int32_t SpotObject::type() const { return type_; }

// Gives null for a plain point, which has no shape. The reference that GetPointArray returns is
// handed on to the caller through adopt.
com::Ptr<com::IDispatch> SpotObject::pointArray() {
    MapLock lock(*GetGlobalSyncObject());
    if (!object_) return nullptr;
    return com::Ptr<com::IDispatch>::adopt(object_->GetPointArray());
}

// The edge setters below store their value whatever the kind, so it is already there when a shape
// with edges is created later. applyEdges then carries it to the present shape, if that takes
// edges.
int16_t SpotObject::edgeBegin() const { return edgeBegin_; }
void SpotObject::setEdgeBegin(int16_t style) {
    edgeBegin_ = style;
    applyEdges();
}
int16_t SpotObject::edgeEnd() const { return edgeEnd_; }
void SpotObject::setEdgeEnd(int16_t style) {
    edgeEnd_ = style;
    applyEdges();
}
int32_t SpotObject::edgeBeginWidth() const { return edgeBeginWidth_; }
void SpotObject::setEdgeBeginWidth(int32_t width) {
    edgeBeginWidth_ = width;
    applyEdges();
}
int32_t SpotObject::edgeBeginHeight() const { return edgeBeginHeight_; }
void SpotObject::setEdgeBeginHeight(int32_t height) {
    edgeBeginHeight_ = height;
    applyEdges();
}

// Copies the stored edge settings to the shape. It runs after each edge setter and whenever a
// shape is installed by createShape or setMapObject, as a new shape does not know the spot's
// settings. It takes the map lock itself, which is fine for callers that already hold it. A spot
// without a fitting shape is left alone.
void SpotObject::applyEdges() {
    MapLock lock(*GetGlobalSyncObject());
    auto* shape = hasEdges(type_) ? dynamic_cast<CMomPolypoints*>(object_.get()) : nullptr;
    if (!shape) return;
    shape->SetBeginEdge(static_cast<CMomPointArray::EdgeStyle>(edgeBegin_));
    shape->SetEndEdge(static_cast<CMomPointArray::EdgeStyle>(edgeEnd_));
    // The spot has one mark size: both ends (and every dot of a track) take it.
    shape->SetEdgeBeginWidth(edgeBeginWidth_);
    shape->SetEdgeBeginHeight(edgeBeginHeight_);
    shape->SetEdgeEndWidth(edgeBeginWidth_);
    shape->SetEdgeEndHeight(edgeBeginHeight_);
}

// ---- creating methods ---------------------------------------------------------------------------

bool SpotObject::positionsOf(const com::Variant& value, Positions& out) {
    // Reads a one-dimensional array as x, y pairs: {10, 20, 30, 40} gives (10, 20) and (30, 40).
    // The array may come by value, by reference or inside a variant passed by reference. An odd
    // count or an element that does not convert to a 32-bit integer fails, and out may then hold
    // the pairs read before it. An empty array succeeds with no positions, which leaves the
    // decision to makeShape.
    const com::VARIANT* v = &value;
    if (v->vt == (com::VT_VARIANT | com::VT_BYREF) && v->pvarVal) v = v->pvarVal;
    if (!(v->vt & com::VT_ARRAY)) return false;
    // With VT_BYREF the variant holds a pointer to the array pointer, and either of the two can be
    // null.
    com::SAFEARRAY* psa = (v->vt & com::VT_BYREF) ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    if (!psa || com::SafeArrayGetDim(psa) != 1) return false;
    com::SafeArray array = com::SafeArray::copyOf(psa);
    const uint32_t n = array.size();
    if (n % 2 != 0) return false;
    out.clear();
    for (uint32_t i = 0; i < n; i += 2) {
        com::Variant x, y;
        if (com::FAILED(com::detail::changeTo(array.at(static_cast<int32_t>(i)), com::VT_I4, x)) ||
            com::FAILED(com::detail::changeTo(array.at(static_cast<int32_t>(i + 1)), com::VT_I4, y)))
            return false;
        out.emplace_back(x.lVal, y.lVal);
    }
    return true;
}

// Builds the new shape completely before touching the old one. A locked spot, an unreadable array
// or positions that makeShape turns down give false and leave the spot as it was.
bool SpotObject::createShape(int32_t type, const com::Variant& points) {
    if (lock_) return false;
    Positions positions;
    if (!positionsOf(points, positions)) return false;
    MapLock lock(*GetGlobalSyncObject());
    auto shape = com::Ptr<CMomObject>::adopt(makeShape(type, positions));
    if (!shape) return false;
    object_ = std::move(shape);
    // Has to be set before applyEdges, which reads type_ to decide whether the shape takes edge
    // marks.
    type_ = type;
    applyEdges();
    dirty_ = true;
    return true;
}

bool SpotObject::createPolyline(const com::Variant& points) { return createShape(lumvixObjectPolyline, points); }
bool SpotObject::createEllipse(const com::Variant& corners) { return createShape(lumvixObjectEllipse, corners); }
bool SpotObject::createPolypoints(const com::Variant& points) {
    return createShape(lumvixObjectPolypoints, points);
}
bool SpotObject::createRoute(const com::Variant& points) { return createShape(lumvixObjectRoute, points); }

// ---- measures and geometry ----------------------------------------------------------------------

double SpotObject::getDistance(int32_t realScale) {
    MapLock lock(*GetGlobalSyncObject());
    return object_ ? object_->GetDistance(realScale) : 0.0;
}

double SpotObject::getSurface(int32_t realScale) {
    MapLock lock(*GetGlobalSyncObject());
    return object_ ? object_->GetSurface(realScale) : 0.0;
}

// Returns one flat list x, y, x, y, the layout that positionsOf reads. A plain point answers with
// its own longitude and latitude; a shape that yields no points gives an empty variant. A scale of
// zero or less is replaced by the default.
com::Variant SpotObject::getCoordinates(int32_t realScale) {
    MapLock lock(*GetGlobalSyncObject());
    if (!object_) return int32Array({longitude_, latitude_});
    if (realScale <= 0) realScale = kSpotDefaultScale;
    std::vector<int32_t> values;
    if (auto points = com::Ptr<CMomPointArray>::adopt(object_->GetPoints(realScale))) {
        for (int32_t i = 0; i < points->GetSize(); ++i) {
            const CMomPoint* p = points->GetAt(i);
            if (!p) continue;
            values.push_back(p->Get256X(realScale));
            values.push_back(p->Get256Y(realScale));
        }
    }
    return int32Array(values);
}

// Answers for the kinds made of a list of points. Others, a plain point included, give an empty
// variant, although getCoordinates would return something for a plain point.
com::Variant SpotObject::getObject() {
    switch (type_) {
    case lumvixObjectPolyline:
    case lumvixObjectPolygon:
    case lumvixObjectPolypoints:
    case lumvixObjectRoute:
        return getCoordinates(kSpotDefaultScale);
    default:
        return com::Variant();
    }
}

bool SpotObject::deletePoint(int32_t index) {
    if (lock_) return false;
    MapLock lock(*GetGlobalSyncObject());
    // Zero marks a kind whose points cannot be edited. For a kind that needs 2, a shape with 2
    // points is refused because 2 - 1 is less than 2, while one with 3 may lose a point.
    const int32_t fewest = fewestPoints(type_);
    if (!object_ || fewest == 0) return false;
    const int32_t count = object_->GetPointCount();
    if (index < 0 || index >= count || count - 1 < fewest) return false;
    object_->RemovePoint(index, 1);
    dirty_ = true;
    return true;
}

bool SpotObject::addPoint(int32_t index, int32_t realScale) {
    if (lock_) return false;
    MapLock lock(*GetGlobalSyncObject());
    if (!object_ || fewestPoints(type_) == 0) return false;
    // Kept to compare with the count after AddPoint, which is how the method learns whether a
    // point was really added.
    const int32_t count = object_->GetPointCount();
    if (index < 0 || index >= count) return false;
    if (realScale <= 0) realScale = kSpotDefaultScale;
    object_->AddPoint(realScale, index);
    dirty_ = true;
    return object_->GetPointCount() > count;
}

// North is the larger y value, so top is at least bottom for extents worked out here. A plain
// point succeeds with a rectangle of no size at its own position. When the result is false the
// four outputs have not been written.
bool SpotObject::getWholeRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
    MapLock lock(*GetGlobalSyncObject());
    if (!object_) {
        left = right = longitude_;
        top = bottom = latitude_;
        return true;
    }
    int32_t w = longitude_, n = latitude_, e = longitude_, s = latitude_;
    try {
        object_->GetWholeRect(kSpotDefaultScale, &w, &n, &e, &s);
    } catch (const framework::NotSupportedException&) {
        // A callout has no rectangle of its own: the extent of its leader line stands for it.
        const auto points = com::Ptr<CMomPointArray>::adopt(object_->GetPoints(kSpotDefaultScale));
        if (!points || points->GetSize() == 0) return false;
        // The first point starts all four sides and the others widen them. Points (10, 50) and
        // (30, 20) give west 10, north 50, east 30 and south 20.
        w = e = points->GetAt(0)->Get256X(kSpotDefaultScale);
        n = s = points->GetAt(0)->Get256Y(kSpotDefaultScale);
        for (int32_t i = 1; i < points->GetSize(); ++i) {
            const int32_t x = points->GetAt(i)->Get256X(kSpotDefaultScale), y = points->GetAt(i)->Get256Y(kSpotDefaultScale);
            w = std::min(w, x), e = std::max(e, x), s = std::min(s, y), n = std::max(n, y);
        }
    }
    left = w, top = n, right = e, bottom = s;
    return true;
}

bool SpotObject::doPropertySheet(int32_t ownerWindow) {
    // The function is declared weak, so its address is null when nothing defines it; calling it
    // without this test would crash.
    if (!&runSpotPropertySheet) return false;
    return runSpotPropertySheet(static_cast<ISpotObject*>(this), ownerWindow);
}

// ---- ICoreBag -----------------------------------------------------------------------------------

com::HRESULT SpotObject::Read(const char* name, com::VARIANT* value, com::IErrorLog*) {
    if (!name || !value) return com::E_POINTER;
    // Frees what the caller's variant held, so it has to be initialised on entry. It also means
    // that a read which fails later leaves it empty.
    com::VariantClear(value);
    const com::MemberEntry* entry = dispatchTable()->findName(propertyNameOf(name));
    if (!entry || entry->kind != com::MemberKind::Property || !entry->canGet) return com::E_FAIL;
    com::DISPPARAMS none{};
    com::Variant result;
    // Going through Invoke gives the bag the same value a script would read. Its error codes are
    // not passed on: a failure becomes E_FAIL.
    com::HRESULT hr = Invoke(entry->id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (com::FAILED(hr)) return com::E_FAIL;
    // Hands the value over to the caller's variant, so that result no longer frees it on return.
    result.detach(value);
    return com::S_OK;
}

com::HRESULT SpotObject::Write(const char* name, com::VARIANT* value) {
    if (!name || !value) return com::E_POINTER;
    const com::MemberEntry* entry = dispatchTable()->findName(propertyNameOf(name));
    if (!entry || entry->kind != com::MemberKind::Property || !entry->canPut) return com::E_FAIL;
    // Automation expects the value of a put to be named with this id. params points at the local
    // variable, so it has to live until Invoke returns. A write that succeeds also sets dirty_ and
    // calls the watchers, since that happens in Invoke.
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{value, &named, 1, 1};
    com::HRESULT hr = Invoke(entry->id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    return com::FAILED(hr) ? com::E_FAIL : com::S_OK;
}

// ---- ISpotObjectAccess --------------------------------------------------------------------------

com::HRESULT SpotObject::setMapObject(int32_t type, CMomObject* object) {
    {
        MapLock lock(*GetGlobalSyncObject());
        // Ownership moves only on success: after E_INVALIDARG the object still belongs to the
        // caller, whereas adopt below takes over the caller's reference without adding one.
        if (!shapeFitsType(type, object)) return com::E_INVALIDARG;
        object_ = com::Ptr<CMomObject>::adopt(object);
        type_ = type;
        applyEdges();
        dirty_ = true;
    }
    // Stands outside the block so that the lock taken here is released before the watchers run.
    changed();
    return com::S_OK;
}

namespace {
// The text object of a text spot (null for every other kind). Told by its class tag: the module
// and GeoStore do not share run-time type records.
CMomString* wordsOf(CMomObject* object) {
    if (!object || object->GetMomName() != CMomString::GetStaticName()) return nullptr;
    return static_cast<CMomString*>(object);
}
}  // namespace

// The words in a text shape take precedence over text_, which answers for the other kinds.
std::string SpotObject::text() const {
    MapLock lock(*GetGlobalSyncObject());
    if (CMomString* words = wordsOf(object_.get())) return words->GetText();
    return text_;
}

// Writes text_ for every kind and the shape as well when it is a text, which keeps the two in
// step.
void SpotObject::setText(const std::string& text) {
    MapLock lock(*GetGlobalSyncObject());
    text_ = text;
    if (CMomString* words = wordsOf(object_.get())) words->SetText(text);
}

// A key has one callback. Watching again with the same key replaces the function in place, so that
// watcher is not called twice for a change. The key is compared and never dereferenced.
void SpotObject::watch(const void* key, std::function<void()> fn) {
    std::lock_guard lock(watchersMutex_);
    for (auto& w : watchers_) {
        if (w.first == key) {
            w.second = std::move(fn);
            return;
        }
    }
    watchers_.emplace_back(key, std::move(fn));
}

void SpotObject::unwatch(const void* key) {
    std::lock_guard lock(watchersMutex_);
    std::erase_if(watchers_, [&](const auto& w) { return w.first == key; });
}

// Copies the callbacks and runs them with the mutex released, so a callback may itself call watch
// or unwatch without blocking or upsetting the loop. A watcher removed while the round is under
// way can still be called in that round.
void SpotObject::changed() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(watchersMutex_);
        for (const auto& w : watchers_) calls.push_back(w.second);
    }
    for (const auto& call : calls) call();
}

com::HRESULT SpotObject::Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags,
                                com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excepInfo,
                                uint32_t* argErr) {
    com::HRESULT hr = Base::Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    // Success is the test, not a changed value: a picture put on a locked spot changes nothing but
    // succeeds, and so still notifies. Gets and failed puts do not.
    if (com::SUCCEEDED(hr) && (flags & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF))) {
        dirty_ = true;
        changed();
    }
    return hr;
}

// ---- Clone --------------------------------------------------------------------------------------

void SpotObject::copyFrom(const SpotObject& o, bool withUserData) {
    // Names the fields one by one, so a field added to the class has to be added here too or
    // clones keep its default. dirty_ and the watchers are not copied.
    MapLock lock(*GetGlobalSyncObject());
    lock_ = o.lock_;
    if (withUserData) userData_ = o.userData_;
    // A font is an object with its own state. Sharing the pointer would let a change to one spot's
    // font show in the other.
    font_ = o.font_ ? com::copyFont(o.font_.get()) : com::createFont(com::FontDescription{});
    textFont_ = o.textFont_ ? com::copyFont(o.textFont_.get()) : com::createFont(com::FontDescription{});
    textAlign_ = o.textAlign_;
    drawStyle_ = o.drawStyle_;
    fillStyle_ = o.fillStyle_;
    backColor_ = o.backColor_;
    foreColor_ = o.foreColor_;
    lineColor_ = o.lineColor_;
    drawWidth_ = o.drawWidth_;
    offsetX_ = o.offsetX_;
    offsetY_ = o.offsetY_;
    textColor_ = o.textColor_;
    longitude_ = o.longitude_;
    latitude_ = o.latitude_;
    text_ = o.text_;
    visible_ = o.visible_;
    labelVisible_ = o.labelVisible_;
    iconVisible_ = o.iconVisible_;
    picture_ = nullptr;
    if (o.picture_) {
        // Pictures of another kind cannot be copied; the copy then shares the picture.
        picture_ = com::copyPicture(o.picture_.get());
        if (!picture_) picture_ = o.picture_;
    }
    iconWidth_ = o.iconWidth_;
    iconHeight_ = o.iconHeight_;
    code_ = o.code_;
    label_ = o.label_;
    prefCode_ = o.prefCode_;
    edgeBegin_ = o.edgeBegin_;
    edgeEnd_ = o.edgeEnd_;
    edgeBeginWidth_ = o.edgeBeginWidth_;
    edgeBeginHeight_ = o.edgeBeginHeight_;
    attribute_ = o.attribute_;
    order_ = o.order_;
    labelPronounce_ = o.labelPronounce_;
    zipCode_ = o.zipCode_;
    address_ = o.address_;
    tel_ = o.tel_;
    fax_ = o.fax_;
    url_ = o.url_;
    mail_ = o.mail_;
    highwayCode_ = o.highwayCode_;
    genreCode_ = o.genreCode_;
    addressPronounce_ = o.addressPronounce_;
    id_ = o.id_;
    object_ = com::Ptr<CMomObject>::adopt(o.object_ ? o.object_->Clone() : nullptr);
    const bool copied = static_cast<bool>(object_);
    // If the shape could not be cloned the copy becomes a plain point, so that it does not name a
    // kind for which it has no shape.
    type_ = o.object_ && !copied ? lumvixObjectNone : o.type_;
}

com::Ptr<com::IDispatch> SpotObject::clone() {
    auto copy = com::make<SpotObject>();
    copy->copyFrom(*this, true);
    // The returned pointer takes its own reference before copy gives up the first one at the end
    // of the method.
    return com::Ptr<com::IDispatch>(static_cast<ISpotObject*>(copy.get()));
}

// ---- drawing ------------------------------------------------------------------------------------

namespace {

// How far a route's back colour shows on each side of its line.
constexpr double kRouteEdgePixels = 1.5;

// An OLE colour as drawn: system colours (high bit) have no meaning off Windows and draw black;
// palette-relative colours (0x02BBGGRR) draw their RGB value; "no colour" gives an invalid colour.
QColor colourOf(int32_t ole) {
    const uint32_t c = static_cast<uint32_t>(ole);
    if (c == static_cast<uint32_t>(kNoColor)) return QColor();
    if (c & 0x80000000u) return QColor(Qt::black);
    // OLE keeps red in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

Qt::PenStyle penStyleOf(int16_t style) {
    switch (style) {
    case lumvixDrawStyleDash: return Qt::DashLine;
    case lumvixDrawStyleDot: return Qt::DotLine;
    case lumvixDrawStyleDashDot: return Qt::DashDotLine;
    case lumvixDrawStyleDashDotDot: return Qt::DashDotDotLine;
    case lumvixDrawStyleInvisible: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Densities go from sparse to dense; the land-use patterns have no pictures of their own here and
// draw as a middle density.
QBrush brushOf(int16_t style, const QColor& fore) {
    if (!fore.isValid()) return Qt::NoBrush;
    switch (style) {
    case lumvixFillStyleSolid: return QBrush(fore);
    case lumvixFillStyleTransparent: return Qt::NoBrush;
    case lumvixFillStyleHorizontal: return QBrush(fore, Qt::HorPattern);
    case lumvixFillStyleVertical: return QBrush(fore, Qt::VerPattern);
    // The names cross over here: Qt's BDiagPattern slants like a forward slash, and its
    // FDiagPattern like a backslash.
    case lumvixFillStyleForwardDiagonal: return QBrush(fore, Qt::BDiagPattern);
    case lumvixFillStyleBackwardDiagonal: return QBrush(fore, Qt::FDiagPattern);
    case lumvixFillStyleCross: return QBrush(fore, Qt::CrossPattern);
    case lumvixFillStyleDiagonalCross: return QBrush(fore, Qt::DiagCrossPattern);
    default: break;
    }
    if (style >= lumvixFillStyleDensityFirst && style <= lumvixFillStyleDensityLast) {
        // 13 densities onto Qt's seven, sparse (Dense7) to dense (Dense1).
        const int step = (style - lumvixFillStyleDensityFirst) * 7 / 13;
        // Qt numbers these patterns upwards from Dense1, so a denser one is reached by
        // subtracting. Integer division keeps step between 0 and 6: the first density gives 0, the
        // seventh 6 * 7 / 13 = 3, and the last 12 * 7 / 13 = 6.
        return QBrush(fore, static_cast<Qt::BrushStyle>(Qt::Dense7Pattern - step));
    }
    return QBrush(fore, Qt::Dense4Pattern);
}

}  // namespace

// Draws in stages linked by marks. The branch for the spot's kind draws it and records its corners
// or points there; a figure's label is then centred on the box round them, and the selection
// handles are drawn on them. A kind that leaves marks empty gets neither.
void SpotObject::paint(const SpotPaint& how) {
    if (!how.painter || !how.graphic || !visible_) return;
    MapLock lock(*GetGlobalSyncObject());
    QPainter& painter = *how.painter;
    CMomGraphic& graphic = *how.graphic;
    const int32_t scale = how.realScale > 0 ? how.realScale : kSpotDefaultScale;
    const MomExtent resolution = graphic.GetResolution();
    const int32_t zoom = std::max(graphic.GetScalingFactor().cx, 1);
    // HIMETRIC on paper into device pixels at the context's resolution and zoom.
    auto paperX = [&](int32_t himetric) {
        // An inch is 2540 HIMETRIC and zoom is a percentage. 254 HIMETRIC at a resolution of 100
        // and zoom 200 give 254 * 100 * 200 / 254000 = 20 pixels. The product is formed in 64 bits
        // because it can outgrow 32 before the division.
        return static_cast<int>(int64_t{himetric} * resolution.cx * zoom / (2540 * 100));
    };
    auto pixelOf = [&](const CMomPoint& p) {
        MomPt d{p.GetLometricX(scale), p.GetLometricY(scale)};
        graphic.LPtoDP(&d, 1);
        return QPoint(d.x, d.y);
    };
    auto pixelAt = [&](int32_t lon, int32_t lat) { return pixelOf(CMomPoint256(lon, lat)); };

    // Paired with the restore at the end. A return added in between would leave this spot's pen,
    // brush and font in the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colourOf(lineColor_), std::max(paperX(drawWidth_), 1), penStyleOf(drawStyle_));
    // An invalid colour stands for "no colour", which has to switch the line off. The branches
    // below test for NoPen and for a valid pen colour.
    if (!pen.color().isValid()) pen.setStyle(Qt::NoPen);
    const QBrush brush = brushOf(fillStyle_, colourOf(foreColor_));
    std::vector<QPoint> marks;  // where the selection handles go
    // What this paint can show: its context's drawing area.
    QRect shown;
    // The clip's right and bottom lie just past the area, while both corner points of a QRect
    // belong to it, hence the - 1. With an empty clip shown stays empty, and drawLabel then skips
    // nothing.
    if (MomRect clip; graphic.GetClipBox(&clip), !clip.isEmpty())
        shown = QRect(QPoint(clip.left, clip.top), QPoint(clip.right - 1, clip.bottom - 1));
    auto drawLabel = [&](const QRect& label, const QFont& font) {
        // A label's outline is the dearest part of a spot; one lying wholly outside what is shown
        // (its white edge included) is not built at all.
        if (!shown.isEmpty() && !shown.intersects(label.adjusted(-8, -8, 8, 8))) return;
        const QString text = QString::fromStdString(label_);
        // Text is placed by its baseline, not by the top of its box, so the ascent is added. The
        // outline and the letters share this point and therefore line up.
        const QPoint base = label.topLeft() + QPoint(0, QFontMetrics(font).ascent());
        // A white edge keeps the label readable over any map.
        QPainterPath path;
        path.addText(base, font, text);
        // The white stroke has to come before the letters: half of its width falls inside them and
        // is covered again by the text drawn afterwards.
        painter.setPen(QPen(Qt::white, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setPen(colourOf(textColor_).isValid() ? colourOf(textColor_) : QColor(Qt::black));
        painter.setFont(font);
        painter.drawText(base, text);
    };

    auto pointsOf = [&]() {
        QPolygon polygon;
        if (const auto points = com::Ptr<CMomPointArray>::adopt(object_->GetPoints(scale))) {
            for (int32_t i = 0; i < points->GetSize(); ++i)
                if (const CMomPoint* p = points->GetAt(i)) polygon << pixelOf(*p);
        }
        return polygon;
    };

    // Without a shape the spot is drawn as a point whatever type_ says, so the other branches can
    // use object_ without a check.
    switch (object_ ? type_ : lumvixObjectNone) {
    case lumvixObjectNone: {
        QRect icon, label;
        QFont font;
        // hitTest uses the same boxes, which keeps what is drawn and what answers a click
        // together.
        pointBoxes(how, icon, label, font);
        if (!icon.isEmpty()) {
            const QImage image = picture_ ? com::pictureImage(picture_.get()) : QImage();
            if (!image.isNull()) {
                painter.drawImage(icon, image);
            } else {
                // A spot without a picture is marked by a small ring.
                painter.setPen(QPen(Qt::red, 2));
                painter.setBrush(Qt::white);
                painter.drawEllipse(icon);
            }
        }
        if (!label.isEmpty()) drawLabel(label, font);
        const QRect all = icon.united(label);
        if (!all.isEmpty()) marks = {all.topLeft(), all.topRight(), all.bottomLeft(), all.bottomRight()};
        break;
    }
    case lumvixObjectRectangle:
    case lumvixObjectEllipse: {
        int32_t w = 0, n = 0, e = 0, s = 0;
        object_->GetWholeRect(scale, &w, &n, &e, &s);
        // normalized puts the corners in order whichever way the drawing context's axes run.
        const QRect box = QRect(pixelAt(w, n), pixelAt(e, s)).normalized();
        painter.setPen(pen);
        painter.setBrush(brush);
        if (type_ == lumvixObjectRectangle)
            painter.drawRect(box);
        else
            painter.drawEllipse(box);
        marks = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
        break;
    }
    case lumvixObjectPolygon: {
        const QPolygon polygon = pointsOf();
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.drawPolygon(polygon);
        marks.assign(polygon.begin(), polygon.end());
        break;
    }
    case lumvixObjectPolyline:
    case lumvixObjectRoute:
    case lumvixObjectPolypoints: {
        const QPolygon line = pointsOf();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const int dot = paperX(edgeBeginWidth_);
        // When the mark width comes to zero pixels the track is drawn as a plain line by the last
        // branch.
        if (type_ == lumvixObjectPolypoints && dot > 0) {
            // A track drawn as dots, each as large as the start mark: filled as the spot's areas
            // are, outlined by its line.
            painter.setBrush(brush);
            // The last two arguments are radii: a dot of 6 pixels gives 4, and even one of 1 pixel
            // gets a radius of 1.
            for (const QPoint& p : line) painter.drawEllipse(p, dot / 2 + 1, dot / 2 + 1);
        } else if (type_ == lumvixObjectRoute && line.size() >= 2) {
            // A route: edged in its back colour (when it has one), its line pen over that, the
            // fore colour along its middle at half the width, so it stands out over a pale map
            // and over roads of any colour.
            const QColor back = colourOf(backColor_);
            if (back.isValid() && pen.style() != Qt::NoPen) {
                // Drawn from the widest line to the narrowest, as each covers the middle of the
                // one before. Under a line of 4 pixels this one is 4 + 2 * 1.5 = 7 wide.
                painter.setPen(QPen(back, pen.widthF() + 2 * kRouteEdgePixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                painter.drawPolyline(line);
                painter.setPen(pen);
            }
            painter.drawPolyline(line);
            const QColor fore = colourOf(foreColor_);
            if (fore.isValid() && pen.style() != Qt::NoPen) {
                // On a line of 4 pixels the middle is 2 wide, which leaves 1 pixel of the line's
                // own colour on each side.
                QPen inner(fore, std::max(1.0, pen.widthF() / 2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                painter.setPen(inner);
                painter.drawPolyline(line);
            }
        } else {
            painter.drawPolyline(line);
        }
        if (type_ != lumvixObjectPolypoints && line.size() >= 2) {
            // The start and goal marks (arrow or ellipse) at the two ends.
            const int w = std::max(paperX(edgeBeginWidth_), 1), h = std::max(paperX(edgeBeginHeight_), 1);
            const QColor fill = colourOf(foreColor_).isValid() ? colourOf(foreColor_) : pen.color();
            // from is the neighbour of the end point, so at - from points outwards along the line
            // and gives the arrow its direction.
            auto edge = [&](int16_t style, QPoint at, QPoint from) {
                if (style == lumvixEdgeEllipse) {
                    painter.setPen(QPen(pen.color().isValid() ? pen.color() : QColor(Qt::black), 1));
                    painter.setBrush(fill);
                    painter.drawEllipse(QRect(at - QPoint(w / 2, h / 2), QSize(w, h)));
                } else if (style == lumvixEdgeArrow) {
                    const QPointF d = at - from;
                    const double length = std::hypot(d.x(), d.y());
                    // Two equal points give no direction, and the division below would be by zero,
                    // so no arrow is drawn.
                    if (length <= 0) return;
                    const QPointF u = d / length, n(-u.y(), u.x());
                    // The base is centred on the end point and the tip lies h beyond it. A line
                    // running right to (100, 50) with w 6 and h 8 has its tip at (108, 50) and its
                    // base corners at (100, 53) and (100, 47).
                    const QPointF tip = at + u * h, left = QPointF(at) + n * (w / 2.0), right = QPointF(at) - n * (w / 2.0);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(pen.color().isValid() ? pen.color() : QColor(Qt::black));
                    painter.drawPolygon(QPolygonF({tip, left, right}));
                }
            };
            edge(edgeBegin(), line.first(), line.at(1));
            edge(edgeEnd(), line.last(), line.at(line.size() - 2));
        }
        marks.assign(line.begin(), line.end());
        break;
    }
    default: {
        // Texts and pictures draw themselves through the map's drawing context; a text in the
        // spot's text font and colour, its leader in the spot's line pen.
        std::optional<CFontSelect> fontSelect;
        // Both selections are declared outside the block below, so that they are still alive when
        // the shape's Draw runs.
        std::optional<CPenSelect> penSelect;
        if (CMomString* words = wordsOf(object_.get())) {
            // The mask keeps the three colour bytes and drops the high one, where OLE marks system
            // and palette colours.
            words->SetColour(static_cast<uint32_t>(textColor_) & 0xFFFFFF);
            const com::FontDescription fd = com::fontDescriptionOf(textFont_.get());
            // The font size is a currency value, which is scaled by 10000: 12 points are 120000.
            // At a resolution of 96 and zoom 100 this gives 120000 * 96 * 100 / 72000000 = 16
            // pixels.
            const int height = std::max(1, static_cast<int>(fd.size.int64 * resolution.cy * zoom / (72 * 10000 * 100)));
            if (CFont* font = graphic.CreateFont(-height, fd.name.c_str(), fd.weight >= 600, fd.italic, fd.underline,
                                                 fd.strikethrough, 0, 0, 0, 0))
                fontSelect.emplace(&graphic, font);
            // From hundredths to tenths of a millimetre, dropping the remainder: 35 becomes 3, and
            // widths under 10 become 0.
            const int32_t lometricWidth = static_cast<int32_t>(drawWidth_ / 10);
            if (CPen* line = graphic.CreatePen(drawStyle_ == lumvixDrawStyleInvisible ? -1 : 0, lometricWidth,
                                               static_cast<uint32_t>(lineColor_) & 0xFFFFFF))
                penSelect.emplace(&graphic, line);
        }
        // A UserException ends this shape's drawing only; the marks, the handles and the painter's
        // restore still follow.
        try {
            object_->Draw(scale, &graphic, nullptr, 0, 0);
        } catch (const framework::UserException&) {
        }
        if (int32_t w = 0, n = 0, e = 0, s = 0; getWholeRect(w, n, e, s)) {
            const QRect box = QRect(pixelAt(w, n), pixelAt(e, s)).normalized();
            marks = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
        }
        break;
    }
    }
    // A figure's label: the contract places only a point spot's, so a figure's sits centred on
    // the middle of its outline (texts carry their own words and have none).
    if (type_ != lumvixObjectNone && type_ != lumvixObjectText && type_ != lumvixObjectTextWithoutArrow &&
        how.labels && labelVisible_ && !label_.empty() && !marks.empty()) {
        QRect box(marks.front(), QSize(1, 1));
        // A mark is added as a rectangle of one pixel because uniting with a null QRect would
        // leave the box unchanged.
        for (const QPoint& m : marks) box |= QRect(m, QSize(1, 1));
        QFont font = labelFont(graphic);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(QString::fromStdString(label_));
        drawLabel(QRect(box.center() - QPoint(width / 2, metrics.height() / 2), QSize(width, metrics.height())), font);
    }
    // Comes last, so that the handles lie over the figure and its label.
    if (how.selected) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        for (const QPoint& m : marks) painter.drawRect(QRect(m - QPoint(3, 3), QSize(6, 6)));
    }
    painter.restore();
}

QFont SpotObject::labelFont(const CMomGraphic& graphic) const {
    const MomExtent resolution = graphic.GetResolution();
    const int32_t zoom = std::max(graphic.GetScalingFactor().cx, 1);
    const com::FontDescription fd = com::fontDescriptionOf(font_.get());
    QFont font = com::toQFont(fd);
    // Set in pixels so that the label follows the context's resolution and zoom: 9 points at 96
    // and zoom 100 give 90000 * 96 * 100 / 72000000 = 12. Qt does not accept a pixel size of zero,
    // hence the lower limit of 1.
    font.setPixelSize(std::max(1, static_cast<int>(fd.size.int64 * resolution.cy * zoom / (72 * 10000 * 100))));
    return font;
}

// Lays out a plain point for both paint and hitTest, which have checked where.graphic. A hidden
// icon or an absent label leaves its box empty. font is set only along with a label, so the label
// box has to be tested before the font is used.
void SpotObject::pointBoxes(const SpotPaint& where, QRect& icon, QRect& label, QFont& font) const {
    icon = label = QRect();
    CMomGraphic& graphic = *where.graphic;
    const int32_t scale = where.realScale > 0 ? where.realScale : kSpotDefaultScale;
    const MomExtent resolution = graphic.GetResolution();
    const int32_t zoom = std::max(graphic.GetScalingFactor().cx, 1);
    auto paperX = [&](int32_t himetric) { return static_cast<int>(int64_t{himetric} * resolution.cx * zoom / 254000); };
    auto paperY = [&](int32_t himetric) { return static_cast<int>(int64_t{himetric} * resolution.cy * zoom / 254000); };
    const CMomPoint256 position(longitude_, latitude_);
    MomPt d{position.GetLometricX(scale), position.GetLometricY(scale)};
    graphic.LPtoDP(&d, 1);
    const QPoint at(d.x, d.y);
    if (iconVisible_) {
        const QImage image = picture_ ? com::pictureImage(picture_.get()) : QImage();
        if (!image.isNull()) {
            const QSize size(iconWidth_ > 0 ? std::max(paperX(iconWidth_), 1) : image.width(),
                             iconHeight_ > 0 ? std::max(paperY(iconHeight_), 1) : image.height());
            icon = QRect(at - QPoint(size.width() / 2, size.height() / 2), size);
        } else {
            // The place is the middle pixel of the nine: at x 50 the ring's box runs from 46 to
            // 54, at any zoom.
            icon = QRect(at - QPoint(4, 4), QSize(9, 9));
        }
    }
    if (where.labels && labelVisible_ && !label_.empty()) {
        font = labelFont(graphic);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(QString::fromStdString(label_));
        // Below the icon whatever the offset says: a label over its icon would hide the pin's tip
        // and the ring that mark the place.
        const int top = std::max(at.y() + paperY(offsetY_), icon.isEmpty() ? at.y() : icon.bottom() + 2);
        // Half the width is taken off, so offsetX_ moves the label's centre and not its left edge.
        label = QRect(QPoint(at.x() + paperX(offsetX_) - width / 2, top), QSize(width, metrics.height()));
    }
}

// Returns bits that can be combined, and sets index to the point or side hit, counted from zero,
// or to -1. A plain point is tested in pixels against the boxes that paint draws; most of the work
// for a shape is done on the model plane, with a small square round the pixel.
int32_t SpotObject::hitTest(const SpotPaint& where, QPoint pixel, int32_t& index) {
    index = -1;
    if (!where.graphic || !visible_) return lumvixHitNone;
    MapLock lock(*GetGlobalSyncObject());
    CMomGraphic& graphic = *where.graphic;
    const int32_t scale = where.realScale > 0 ? where.realScale : kSpotDefaultScale;
    if (!object_) {
        QRect icon, label;
        QFont font;
        pointBoxes(where, icon, label, font);
        int32_t hit = lumvixHitNone;
        if (icon.contains(pixel)) hit |= lumvixHitInIcon;
        if (label.contains(pixel)) hit |= lumvixHitInLabel;
        return hit;
    }
    // A few pixels round the point, on the model plane.
    constexpr int kSlack = 2;
    MomPt corners[2] = {{pixel.x() - kSlack, pixel.y() - kSlack}, {pixel.x() + kSlack, pixel.y() + kSlack}};
    graphic.DPtoLP(corners, 2);
    const int32_t left = std::min(corners[0].x, corners[1].x), right = std::max(corners[0].x, corners[1].x);
    // top takes the larger y because the model plane counts upwards. Sorting both corners makes
    // the result independent of the direction in which DPtoLP maps the axes.
    const int32_t top = std::max(corners[0].y, corners[1].y), bottom = std::min(corners[0].y, corners[1].y);
    const CMomRectangle area(new CMomLometricPoint(left, top), new CMomLometricSize(right - left, top - bottom), 0x20);
    int32_t hit = lumvixHitNone;
    // If a shape's test throws a framework exception, the search ends and the bits found up to
    // then are returned.
    try {
        switch (type_) {
        case lumvixObjectRectangle:
        case lumvixObjectEllipse:
        case lumvixObjectPolygon:
            if (object_->HitTestInside(scale, &area, &graphic)) hit |= lumvixHitInObject;
            break;
        // Lines have no inside, so the node and side tests below decide alone.
        case lumvixObjectPolyline:
        case lumvixObjectPolypoints:
        case lumvixObjectRoute:
            break;
        default: {
            // Texts and pictures: their box.
            int32_t w = 0, n = 0, e = 0, s = 0;
            if (getWholeRect(w, n, e, s)) {
                const CMomPoint256 a(w, n), b(e, s);
                MomPt p[2] = {{a.GetLometricX(scale), a.GetLometricY(scale)}, {b.GetLometricX(scale), b.GetLometricY(scale)}};
                // Compared in pixels, so the slack is added to the box here and not taken from the
                // square built above.
                graphic.LPtoDP(p, 2);
                if (QRect(QPoint(p[0].x, p[0].y), QPoint(p[1].x, p[1].y)).normalized().adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(pixel))
                    hit |= lumvixHitInObject;
            }
            // Leaves before the node and side tests, so index stays -1 for texts and pictures.
            return hit;
        }
        }
        // Nodes are counted from 1 and zero or less is a miss, so node 3 gives index 2.
        if (const int32_t node = object_->HitTestNode(scale, &area, &graphic); node > 0) {
            hit |= lumvixHitInObjectNodes;
            index = node - 1;
        }
        if (const int32_t side = object_->HitTestSide(scale, &area, &graphic); side != 0) {
            hit |= lumvixHitInObjectSide;
            // A side number can be negative, so 2 and -2 both give index 1. A node found above
            // keeps its index, since a click near a point usually touches a side that meets there
            // too.
            if (index < 0) index = std::abs(side) - 1;
        }
        // On the outline the node and side bits say it all: hosts compare the result with 8, 16 and
        // 24 to offer adding or deleting a point.
        if (hit & (lumvixHitInObjectNodes | lumvixHitInObjectSide)) hit &= ~lumvixHitInObject;
    } catch (const framework::Exception&) {
    }
    return hit;
}

}  // namespace chartview
