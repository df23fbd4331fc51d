#include "chartview/spot_object.h"

#include "chartview/spot_shapes.h"
#include "geostore/global_sync.h"
#include "geostore/mom_object.h"
#include "geostore/mom_point_array.h"
#include "geostore/shapes/polypoints.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/framework/exceptions.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace chartview {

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

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view propertyNameOf(std::string_view bagName) {
    for (const BagAlias& a : kBagAliases)
        if (sameName(a.bagName, bagName)) return a.propertyName;
    return bagName;
}

// The point kinds whose ends carry edge marks.
bool hasEdges(int32_t type) {
    return type == lumvixObjectPolyline || type == lumvixObjectPolypoints || type == lumvixObjectRoute;
}

com::Variant int32Array(const std::vector<int32_t>& values) {
    if (values.empty()) return com::Variant();
    com::SafeArray array(com::VT_I4, static_cast<uint32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        array.set(static_cast<int32_t>(i), com::Variant(values[i]));
    return com::Variant(std::move(array));
}

}  // namespace

// Both fonts exist from the start, so that reading them changes nothing (not even what a save writes).
SpotObject::SpotObject()
    : font_(com::createFont(com::FontDescription{})), textFont_(com::createFont(com::FontDescription{})) {}

SpotObject::~SpotObject() {
    MapLock lock(*GetGlobalSyncObject());
    if (object_) object_->Release();
}

// ---- properties ---------------------------------------------------------------------------------

com::Ptr<com::IDispatch> SpotObject::font() { return font_; }

// A null font puts the default back.
void SpotObject::setFont(com::Ptr<com::IDispatch> font) {
    font_ = font ? com::copyFont(font.get()) : com::createFont(com::FontDescription{});
}

com::Ptr<com::IDispatch> SpotObject::textFont() { return textFont_; }

void SpotObject::setTextFont(com::Ptr<com::IDispatch> font) {
    textFont_ = font ? com::copyFont(font.get()) : com::createFont(com::FontDescription{});
}

com::Ptr<com::IDispatch> SpotObject::picture() const { return picture_; }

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
    try {
        width = com::getProperty(picture.get(), com::DISPID_PICT_WIDTH).toInt32();
        height = com::getProperty(picture.get(), com::DISPID_PICT_HEIGHT).toInt32();
    } catch (const std::exception&) {
        throw com::OleException(com::DISP_E_TYPEMISMATCH);  // not a picture object
    }
    picture_ = std::move(picture);
    iconWidth_ = width;
    iconHeight_ = height;
}

int32_t SpotObject::type() const { return type_; }

com::Ptr<com::IDispatch> SpotObject::pointArray() {
    MapLock lock(*GetGlobalSyncObject());
    if (!object_) return nullptr;
    return com::Ptr<com::IDispatch>::adopt(object_->GetPointArray());
}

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

void SpotObject::applyEdges() {
    MapLock lock(*GetGlobalSyncObject());
    auto* shape = hasEdges(type_) ? dynamic_cast<CMomPolypoints*>(object_) : nullptr;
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
    const com::VARIANT* v = &value;
    if (v->vt == (com::VT_VARIANT | com::VT_BYREF) && v->pvarVal) v = v->pvarVal;
    if (!(v->vt & com::VT_ARRAY)) return false;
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

bool SpotObject::createShape(int32_t type, const com::Variant& points) {
    if (lock_) return false;
    Positions positions;
    if (!positionsOf(points, positions)) return false;
    MapLock lock(*GetGlobalSyncObject());
    CMomObject* shape = makeShape(type, positions);
    if (!shape) return false;
    if (object_) object_->Release();
    object_ = shape;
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

com::Variant SpotObject::getCoordinates(int32_t realScale) {
    MapLock lock(*GetGlobalSyncObject());
    if (!object_) return int32Array({longitude_, latitude_});
    if (realScale <= 0) realScale = kSpotDefaultScale;
    std::vector<int32_t> values;
    if (CMomPointArray* points = object_->GetPoints(realScale)) {
        for (int32_t i = 0; i < points->GetSize(); ++i) {
            const CMomPoint* p = points->GetAt(i);
            if (!p) continue;
            values.push_back(p->Get256X(realScale));
            values.push_back(p->Get256Y(realScale));
        }
        points->Release();
    }
    return int32Array(values);
}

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
    const int32_t count = object_->GetPointCount();
    if (index < 0 || index >= count) return false;
    if (realScale <= 0) realScale = kSpotDefaultScale;
    object_->AddPoint(realScale, index);
    dirty_ = true;
    return object_->GetPointCount() > count;
}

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
        CMomPointArray* points = object_->GetPoints(kSpotDefaultScale);
        if (!points || points->GetSize() == 0) {
            if (points) points->Release();
            return false;
        }
        w = e = points->GetAt(0)->Get256X(kSpotDefaultScale);
        n = s = points->GetAt(0)->Get256Y(kSpotDefaultScale);
        for (int32_t i = 1; i < points->GetSize(); ++i) {
            const int32_t x = points->GetAt(i)->Get256X(kSpotDefaultScale), y = points->GetAt(i)->Get256Y(kSpotDefaultScale);
            w = std::min(w, x), e = std::max(e, x), s = std::min(s, y), n = std::max(n, y);
        }
        points->Release();
    }
    left = w, top = n, right = e, bottom = s;
    return true;
}

// ---- ICoreBag -----------------------------------------------------------------------------------

com::HRESULT SpotObject::Read(const char* name, com::VARIANT* value, com::IErrorLog*) {
    if (!name || !value) return com::E_POINTER;
    com::VariantClear(value);
    const com::MemberEntry* entry = dispatchTable()->findName(propertyNameOf(name));
    if (!entry || entry->kind != com::MemberKind::Property || !entry->canGet) return com::E_FAIL;
    com::DISPPARAMS none{};
    com::Variant result;
    com::HRESULT hr = Invoke(entry->id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (com::FAILED(hr)) return com::E_FAIL;
    result.detach(value);
    return com::S_OK;
}

com::HRESULT SpotObject::Write(const char* name, com::VARIANT* value) {
    if (!name || !value) return com::E_POINTER;
    const com::MemberEntry* entry = dispatchTable()->findName(propertyNameOf(name));
    if (!entry || entry->kind != com::MemberKind::Property || !entry->canPut) return com::E_FAIL;
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{value, &named, 1, 1};
    com::HRESULT hr = Invoke(entry->id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    return com::FAILED(hr) ? com::E_FAIL : com::S_OK;
}

// ---- ISpotObjectAccess --------------------------------------------------------------------------

com::HRESULT SpotObject::setMapObject(int32_t type, CMomObject* object) {
    MapLock lock(*GetGlobalSyncObject());
    if (!shapeFitsType(type, object)) return com::E_INVALIDARG;
    if (object_) object_->Release();
    object_ = object;
    type_ = type;
    applyEdges();
    dirty_ = true;
    return com::S_OK;
}

com::HRESULT SpotObject::Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags,
                                com::DISPPARAMS* params, com::VARIANT* result, com::EXCEPINFO* excepInfo,
                                uint32_t* argErr) {
    com::HRESULT hr = Base::Invoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
    if (com::SUCCEEDED(hr) && (flags & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF))) dirty_ = true;
    return hr;
}

// ---- Clone --------------------------------------------------------------------------------------

void SpotObject::copyFrom(const SpotObject& o, bool withUserData) {
    MapLock lock(*GetGlobalSyncObject());
    lock_ = o.lock_;
    if (withUserData) userData_ = o.userData_;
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
    CMomObject* copy = o.object_ ? o.object_->Clone() : nullptr;
    if (object_) object_->Release();
    object_ = copy;
    type_ = o.object_ && !copy ? lumvixObjectNone : o.type_;
}

com::Ptr<com::IDispatch> SpotObject::clone() {
    auto copy = com::make<SpotObject>();
    copy->copyFrom(*this, true);
    return com::Ptr<com::IDispatch>(static_cast<ISpotObject*>(copy.get()));
}

}  // namespace chartview
