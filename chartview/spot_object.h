#pragma once
// The spot object "lumvix.SpotObject": a named place with its address fields and display style,
// wrapping one GeoStore map object (rectangle, ellipse, polyline, polygon, point set, text,
// picture or route) for the figure spots; a point spot wraps none.
//
// It is free-threaded and makes no widget: page workers create and fill spots and hand them to
// the GUI thread. The wrapped map object is only touched under GeoStore's global lock.
#include "chartview/chartview_ids.h"
#include "geostore/scale_level.h"
#include "platform/com/com.h"
#include "platform/com/property_bag.h"
#include "platform/com/stream.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QPoint>
#include <QRect>

class CMomGraphic;
class CMomObject;
class QFont;
class QPainter;

namespace chartview {

// How a spot is drawn into a view: the device and the map's drawing context on it, placed for the
// view (origins, resolution, zoom), so the spot lands where the map under it is drawn.
struct SpotPaint {
    QPainter* painter = nullptr;
    CMomGraphic* graphic = nullptr;
    int32_t realScale = geostore::kDefaultRealScale;
    bool labels = true;     // the control shows spot labels
    bool selected = false;  // selection marks around the spot
};

// In-process access to the map object behind a spot (route nodes included, through the point
// array of a route). Answered by QueryInterface; no automation.
struct ISpotObjectAccess : com::IUnknown {
    static constexpr com::IID iid = com::guid("{6C2E4B71-93A5-4D0E-8F16-2B7A9C05D3E8}");
    // The wrapped object without a reference (null for a point spot). Hold GetGlobalSyncObject()
    // while using it.
    virtual CMomObject* mapObject() = 0;
    // Replaces the wrapped object and the spot's Type, taking over the caller's reference (null with
    // lumvixObjectNone makes a point spot). E_INVALIDARG when the object's class does not fit the type.
    virtual com::HRESULT setMapObject(int32_t type, CMomObject* object) = 0;
    // Draws the spot (nothing while it is not Visible): a figure in its own line and fill style, a
    // text or picture by its map object's drawing, a point spot as its icon with the label under
    // it. Takes the global lock.
    virtual void paint(const SpotPaint& how) = 0;
    // What of the spot lies at a device pixel of a view placed as for paint: lumvixHitResults bits
    // (icon, label, inside, node, side; 0 for nothing or a spot not Visible), with the index of the
    // node met, else of the side met (the side from node `index` to the next), else -1.
    virtual int32_t hitTest(const SpotPaint& where, QPoint pixel, int32_t& index) = 0;
    // Calls `changed` after every successful put of a property and every change of the map object,
    // on the thread that made the change, until unwatch with the same key. A spot on a map tells
    // its control this way that what it shows is out of date.
    virtual void watch(const void* key, std::function<void()> changed) = 0;
    virtual void unwatch(const void* key) = 0;
};

// The real scale at which the spot reads positions that are anchored on paper, where a member
// takes none (the scale of the automation point arrays).
inline constexpr int32_t kSpotDefaultScale = geostore::kDefaultRealScale;

class SpotObject
    : public com::Object<SpotObject, ISpotObject, com::IPropertyBag, com::IPersistStream, ISpotObjectAccess> {
    using Base = com::Object<SpotObject, ISpotObject, com::IPropertyBag, com::IPersistStream, ISpotObjectAccess>;

public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_SpotObject,
        .name = "SpotObject",
        .interfaceName = "ISpotObject",
        .progId = "lumvix.SpotObject.1",
        .versionIndependentProgId = "lumvix.SpotObject",
        .description = "SpotObject Class",
        .threadingModel = "Both",
    };

    SpotObject();
    ~SpotObject() override;

    // ---- properties ----
    bool lock() const { return lock_; }
    void setLock(bool on) { lock_ = on; }
    com::Ptr<com::IDispatch> font();
    void setFont(com::Ptr<com::IDispatch> font);
    com::Ptr<com::IDispatch> textFont();
    void setTextFont(com::Ptr<com::IDispatch> font);
    com::Ptr<com::IDispatch> picture() const;
    // A text spot's text is the words its text object shows; other spots keep a memo.
    std::string text() const;
    void setText(const std::string& text);
    void setPicture(const com::Variant& picture);
    int32_t type() const;
    com::Ptr<com::IDispatch> pointArray();
    int16_t edgeBegin() const;
    void setEdgeBegin(int16_t style);
    int16_t edgeEnd() const;
    void setEdgeEnd(int16_t style);
    int32_t edgeBeginWidth() const;
    void setEdgeBeginWidth(int32_t width);
    int32_t edgeBeginHeight() const;
    void setEdgeBeginHeight(int32_t height);

    // ---- methods ----
    bool createPolyline(const com::Variant& points);
    bool createEllipse(const com::Variant& corners);
    bool createPolypoints(const com::Variant& points);
    bool createRoute(const com::Variant& points);
    double getDistance(int32_t realScale);
    double getSurface(int32_t realScale);
    com::Variant getCoordinates(int32_t realScale);
    com::Variant getObject();
    bool deletePoint(int32_t index);
    bool addPoint(int32_t index, int32_t realScale);
    bool getWholeRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
    // The property sheet over the spot (GUI thread only): true when the user confirmed it.
    bool doPropertySheet(int32_t ownerWindow);
    // A deep copy made without the stream: every property and the map object.
    com::Ptr<com::IDispatch> clone();

    // The icon's size in HIMETRIC, taken from the picture when it is put.
    int32_t iconWidth() const { return iconWidth_; }
    int32_t iconHeight() const { return iconHeight_; }

    // ---- IPropertyBag (ICoreBag): the automation properties by name ----
    com::HRESULT Read(const char* name, com::VARIANT* value, com::IErrorLog* log) override;
    com::HRESULT Write(const char* name, com::VARIANT* value) override;

    // ---- IPersistStream: the stream layout is in spot_stream.cpp ----
    com::HRESULT GetClassID(com::CLSID* out) override;
    com::HRESULT IsDirty() override { return dirty_ ? com::S_OK : com::S_FALSE; }
    // A failed load leaves the spot as it was.
    com::HRESULT Load(com::IStream* stream) override;
    com::HRESULT Save(com::IStream* stream, bool clearDirty) override;
    com::HRESULT GetSizeMax(uint64_t* size) override;

    // Puts mark the spot modified.
    com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* excepInfo, uint32_t* argErr) override;

    // ---- ISpotObjectAccess ----
    CMomObject* mapObject() override { return object_.get(); }
    com::HRESULT setMapObject(int32_t type, CMomObject* object) override;
    void paint(const SpotPaint& how) override;
    int32_t hitTest(const SpotPaint& where, QPoint pixel, int32_t& index) override;
    void watch(const void* key, std::function<void()> changed) override;
    void unwatch(const void* key) override;

    // clang-format off
    static auto members() {
        return com::members(
        com::property(spot::Lock, "Lock", &SpotObject::lock, &SpotObject::setLock),
        com::field(spot::UserData, "UserData", &SpotObject::userData_),
        com::property(spot::Font, "Font", &SpotObject::font, &SpotObject::setFont),
        com::property(spot::TextFont, "TextFont", &SpotObject::textFont, &SpotObject::setTextFont),
        com::field(spot::TextAlign, "TextAlign", &SpotObject::textAlign_),
        com::field(spot::DrawStyle, "DrawStyle", &SpotObject::drawStyle_),
        com::field(spot::FillStyle, "FillStyle", &SpotObject::fillStyle_),
        com::field(spot::BackColor, "BackColor", &SpotObject::backColor_),
        com::field(spot::ForeColor, "ForeColor", &SpotObject::foreColor_),
        com::field(spot::LineColor, "LineColor", &SpotObject::lineColor_),
        com::field(spot::DrawWidth, "DrawWidth", &SpotObject::drawWidth_),
        com::field(spot::OffsetX, "OffsetX", &SpotObject::offsetX_),
        com::field(spot::OffsetY, "OffsetY", &SpotObject::offsetY_),
        com::field(spot::TextColor, "TextColor", &SpotObject::textColor_),
        com::field(spot::Longitude, "Longitude", &SpotObject::longitude_),
        com::field(spot::Latitude, "Latitude", &SpotObject::latitude_),
        com::property(spot::Text, "Text", &SpotObject::text, &SpotObject::setText),
        com::field(spot::Visible, "Visible", &SpotObject::visible_),
        com::field(spot::LabelVisible, "LabelVisible", &SpotObject::labelVisible_),
        com::field(spot::IconVisible, "IconVisible", &SpotObject::iconVisible_),
        com::property(spot::Picture, "Picture", &SpotObject::picture, &SpotObject::setPicture),
        com::field(spot::Code, "Code", &SpotObject::code_),
        com::field(spot::Label, "Label", &SpotObject::label_),
        com::property(spot::Type, "Type", &SpotObject::type),
        com::field(spot::PrefCode, "PrefCode", &SpotObject::prefCode_),
        com::property(spot::EdgeBegin, "EdgeBegin", &SpotObject::edgeBegin, &SpotObject::setEdgeBegin),
        com::property(spot::EdgeEnd, "EdgeEnd", &SpotObject::edgeEnd, &SpotObject::setEdgeEnd),
        com::property(spot::EdgeBeginWidth, "EdgeBeginWidth", &SpotObject::edgeBeginWidth,
                      &SpotObject::setEdgeBeginWidth),
        com::property(spot::EdgeBeginHeight, "EdgeBeginHeight", &SpotObject::edgeBeginHeight,
                      &SpotObject::setEdgeBeginHeight),
        com::method(spot::CreatePolyline, "CreatePolyline", &SpotObject::createPolyline),
        com::method(spot::DoPropertySheet, "DoPropertySheet", &SpotObject::doPropertySheet),
        com::method(spot::Clone, "Clone", &SpotObject::clone),
        com::method(spot::CreateEllipse, "CreateEllipse", &SpotObject::createEllipse),
        com::method(spot::CreatePolypoints, "CreatePolypoints", &SpotObject::createPolypoints),
        com::method(spot::GetDistance, "GetDistance", &SpotObject::getDistance),
        com::method(spot::GetSurface, "GetSurface", &SpotObject::getSurface),
        com::method(spot::GetCoordinates, "GetCoordinates", &SpotObject::getCoordinates),
        com::method(spot::GetObject, "GetObject", &SpotObject::getObject),
        com::method(spot::CreateRoute, "CreateRoute", &SpotObject::createRoute),
        com::method(spot::DeletePoint, "DeletePoint", &SpotObject::deletePoint),
        com::method(spot::AddPoint, "AddPoint", &SpotObject::addPoint),
        com::method(spot::GetWholeRect, "GetWholeRect", &SpotObject::getWholeRect),
        com::property(spot::PointArray, "PointArray", &SpotObject::pointArray),
        com::field(spot::Attribute, "Attribute", &SpotObject::attribute_),
        com::field(spot::Order, "Order", &SpotObject::order_),
        com::field(spot::LabelPronounce, "LabelPronounce", &SpotObject::labelPronounce_),
        com::field(spot::ZipCode, "ZipCode", &SpotObject::zipCode_),
        com::field(spot::Address, "Address", &SpotObject::address_),
        com::field(spot::Tel, "Tel", &SpotObject::tel_),
        com::field(spot::Fax, "Fax", &SpotObject::fax_),
        com::field(spot::URL, "URL", &SpotObject::url_),
        com::field(spot::Mail, "Mail", &SpotObject::mail_),
        com::field(spot::HighwayCode, "HighwayCode", &SpotObject::highwayCode_),
        com::field(spot::GenreCode, "GenreCode", &SpotObject::genreCode_),
        com::field(spot::AddressPronounce, "AddressPronounce", &SpotObject::addressPronounce_),
        com::field(spot::ID, "ID", &SpotObject::id_));
    }
    // clang-format on

private:
    using Positions = std::vector<std::pair<int32_t, int32_t>>;
    // Longitude-latitude pairs from a one-dimensional array of numbers; false for anything else.
    static bool positionsOf(const com::Variant& array, Positions& out);
    // Replaces the wrapped object by a new shape of `type` over the positions (the lock checked).
    bool createShape(int32_t type, const com::Variant& points);
    // Carries the spot's edge settings into a wrapped point shape.
    void applyEdges();
    // Every property and a deep copy of the map object, fonts and picture of `from`; UserData too
    // when asked (the stream leaves it out).
    void copyFrom(const SpotObject& from, bool withUserData);
    // Where a point spot's icon and label fall in a view (empty rectangles for what is not shown),
    // and the label's font at the view's resolution.
    void pointBoxes(const SpotPaint& where, QRect& icon, QRect& label, QFont& font) const;
    // The label font at the view's resolution and zoom.
    QFont labelFont(const CMomGraphic& graphic) const;
    void save(std::vector<uint8_t>& out);
    void load(com::IStream* stream);

    bool lock_ = false;
    com::Variant userData_;
    com::Ptr<com::IDispatch> font_;
    com::Ptr<com::IDispatch> textFont_;
    int16_t textAlign_ = lumvixAlignBottomLeft;
    int16_t drawStyle_ = lumvixDrawStyleSolid;
    int16_t fillStyle_ = lumvixFillStyleSolid;
    int32_t backColor_ = kNoColor;
    int32_t foreColor_ = 0x00FFFFFF;
    int32_t lineColor_ = 0;
    int32_t drawWidth_ = 0;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    int32_t textColor_ = 0;
    int32_t longitude_ = 0;
    int32_t latitude_ = 0;
    std::string text_;
    bool visible_ = true;
    bool labelVisible_ = true;
    bool iconVisible_ = true;
    com::Ptr<com::IDispatch> picture_;
    int32_t iconWidth_ = 0;
    int32_t iconHeight_ = 0;
    int32_t code_ = 0;
    std::string label_;
    int32_t type_ = lumvixObjectNone;
    int32_t prefCode_ = 0;
    int16_t edgeBegin_ = lumvixEdgeNone;
    int16_t edgeEnd_ = lumvixEdgeNone;
    int32_t edgeBeginWidth_ = 0;
    int32_t edgeBeginHeight_ = 0;
    int32_t attribute_ = 0;
    int32_t order_ = 0;
    std::string labelPronounce_;
    std::string zipCode_;
    std::string address_;
    std::string tel_;
    std::string fax_;
    std::string url_;
    std::string mail_;
    int32_t highwayCode_ = 0;
    std::string genreCode_;
    std::string addressPronounce_;
    com::Variant id_;
    com::Ptr<CMomObject> object_;
    std::atomic<bool> dirty_{false};
    // Tells the watchers (outside the lock) that the spot changed.
    void changed();
    std::mutex watchersMutex_;
    std::vector<std::pair<const void*, std::function<void()>>> watchers_;
};

}  // namespace chartview
