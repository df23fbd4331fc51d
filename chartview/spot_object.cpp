#include "chartview/spot_object.h"

#include "chartview/spot_shapes.h"
#include "geostore/global_sync.h"
#include "geostore/mom_object.h"
#include "geostore/mom_point_array.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"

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

SpotObject::SpotObject() = default;

SpotObject::~SpotObject() {
    MapLock lock(*GetGlobalSyncObject());
    if (object_) object_->Release();
}

// ---- properties ---------------------------------------------------------------------------------

com::Ptr<com::IDispatch> SpotObject::font() {
    if (!font_) font_ = com::createFont(com::FontDescription{});
    return font_;
}

void SpotObject::setFont(com::Ptr<com::IDispatch> font) {
    if (font) font_ = com::copyFont(font.get());
    else font_ = nullptr;
}

com::Ptr<com::IDispatch> SpotObject::textFont() {
    if (!textFont_) textFont_ = com::createFont(com::FontDescription{});
    return textFont_;
}

void SpotObject::setTextFont(com::Ptr<com::IDispatch> font) {
    if (font) textFont_ = com::copyFont(font.get());
    else textFont_ = nullptr;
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
    if (!object_ || !hasEdges(type_)) return;
    CMomPointArray* points = object_->GetPoints(kSpotDefaultScale);
    if (!points) return;
    points->SetEdges(static_cast<CMomPointArray::EdgeStyle>(edgeBegin_),
                     static_cast<CMomPointArray::EdgeStyle>(edgeEnd_));
    points->Release();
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
    object_->GetWholeRect(kSpotDefaultScale, &w, &n, &e, &s);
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
    return com::S_OK;
}

}  // namespace chartview
