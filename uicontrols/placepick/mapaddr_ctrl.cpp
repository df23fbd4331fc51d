#include "uicontrols/placepick/mapaddr_ctrl.h"

#include "chartview/chartview_ids.h"
#include "chartview/shared/safe_categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"
#include "uicontrols/placepick/address_code.h"
#include "uicontrols/placepick/coordinate_text.h"
#include "uicontrols/placepick/mapaddr_art.h"
#include "uicontrols/spotpick/object_path.h"
#include "uicontrols/spotpick/restriction_builders.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>
#include <optional>

// Behaviour chosen here where the control's callers leave it open:
//   - Every search first sets Level to mapadrsDepthNONE and clears Longitude, Latitude and their
//     texts: the import takes any Level but NONE as a found address and places the record at
//     Longitude/Latitude, so a search that finds nothing must not leave the previous hit's
//     position there. Address, Yomi and ZipCode keep the host's text.
//   - A hit is taken only when all five of its values can be read; otherwise nothing changes, so
//     the properties never mix two hits.
//   - An entry ID that does not convert to text is not an address point: nothing changes.

namespace placepick {

namespace {

using spotdir::OBJECTPATH;

constexpr com::CLSID kPages[] = {CLSID_MapaddrPropPage};
// No stock property is persisted; the extent is.
constexpr std::span<const control::StockProperty> kNoStock{};

// 24 x 24 pixels in HIMETRIC (96 pixels to the inch).
constexpr int kInitialExtentHimetric = 24 * 2540 / 96;

// The system's edge around a push button: the picture is drawn inside it.
constexpr int kButtonEdge = 2;

constexpr const char* kDbNames[11] = {"db1", "db2", "db3", "db4", "db5", "db6", "db7", "db8", "db9", "db10", "db11"};

struct FreeSet {
    void operator()(spotdir::RESTRICTIONSET* set) const { dirclient::FreeRestrictionSet(set, 1); }
};
struct FreeRestriction {
    void operator()(spotdir::RESTRICTION* r) const { dirclient::FreeRestriction(r); }
};

// The entry's ID as text; nothing when it does not convert.
std::optional<std::string> idTextOf(const com::VARIANT& id) {
    com::Variant copy(id);
    if (copy.vt != com::VT_BSTR && com::FAILED(copy.tryChangeType(com::VT_BSTR))) return std::nullopt;
    return copy.toString();
}

}  // namespace

const control::ControlInfo CMapaddrCtrl::controlInfo{.propertyPages = kPages,
                                                     .version = kPropertyVersion,
                                                     .persistedStock = kNoStock};

// The control's window: a push button that draws through the control and fires only Click.
class AddressButton : public QWidget {
public:
    AddressButton(CMapaddrCtrl& control, QWidget* parent) : QWidget(parent), control_(control) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui::guarded(ui::silentBecause("a failing paint runs again at the next one; a report per frame would flood"),
                    [&] { control_.draw(painter, rect(), [] { return true; }); });
    }
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        pressed_ = false;
        if (!click) return;
        ui::guarded(control::kHostEventHandler, [&] { control_.fireClick(); });
    }

private:
    CMapaddrCtrl& control_;
    bool pressed_ = false;
};

CMapaddrCtrl::CMapaddrCtrl() {
    com::CLSID clsid;
    if (com::SUCCEEDED(com::CLSIDFromProgID(kStreetDirectoryProgId, &clsid)))
        (void)com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER |
                                                        com::CLSCTX_LOCAL_SERVER,
                                    spotdir::ISpotSearch::iid, directory_.putVoid());
    loadExtent(QSize(kInitialExtentHimetric, kInitialExtentHimetric));
}

CMapaddrCtrl::~CMapaddrCtrl() {
    ClearResults();
    directory_ = nullptr;
}

void CMapaddrCtrl::setAddress(const std::string& text) { putText(address_, "Address", text); }
void CMapaddrCtrl::setYomi(const std::string& text) { putText(yomi_, "AddressPronounce", text); }
void CMapaddrCtrl::setZipCode(const std::string& text) { putText(zipCode_, "ZipCode", text); }

void CMapaddrCtrl::putText(std::string& property, const char* directoryProperty, const std::string& text) {
    property = text;
    setModified();
    if (!userMode()) return;
    ui::WaitCursor wait;
    Search(directoryProperty, text);
    SetIndexNumber(1);
}

void CMapaddrCtrl::ClearResults() {
    result_ = nullptr;
    if (entries_) dirclient::FreeObjectPathArray(entries_, entryCount_);
    entries_ = nullptr;
    entryCount_ = 0;
}

void CMapaddrCtrl::Search(const char* propertyName, const std::string& text) {
    number_ = 0;
    ClearResults();
    level_ = mapadrsDepthNONE;
    longitude_ = 0;
    latitude_ = 0;
    szLongitude_.clear();
    szLatitude_.clear();
    if (!directory_) return;
    try {
        std::unique_ptr<spotdir::RESTRICTION, FreeRestriction> item(
            dirclient::NewStringPropertyRestriction(0, propertyName, spotdir::IS_BEGIN, text.c_str()));
        spotdir::RESTRICTION* const items[] = {item.get()};
        std::unique_ptr<spotdir::RESTRICTIONSET, FreeSet> set(dirclient::NewRestrictionSet(1, items));
        item.release();  // the set owns it now

        com::Ptr<spotdir::ISpotContainer> found;
        if (com::FAILED(directory_->Search(set.get(), nullptr, found.put())) || !found) return;
        OBJECTPATH** array = nullptr;
        int32_t count = 0;
        if (com::FAILED(found->EnumObjectPath(&array, &count))) return;
        if (!array || count < 0) {
            if (array) com::CoTaskMemFree(array);
            count = 0;
            array = nullptr;
        }
        result_ = std::move(found);
        entries_ = array;
        entryCount_ = count;
        number_ = count;
    } catch (const std::exception&) {
        // Out of memory or a directory that throws: no result.
        ClearResults();
        number_ = 0;
    }
}

void CMapaddrCtrl::SetIndexNumber(int32_t n) {
    indexNumber_ = n;
    setModified();
    if (!userMode() || n <= 0 || n > number_ || !result_ || n > entryCount_) return;
    OBJECTPATH* entry = entries_[n - 1];
    if (!entry) return;
    com::Ptr<com::IUnknown> object;
    if (com::FAILED(result_->GetObject(entry, object.put())) || !object) return;
    const std::optional<std::string> id = idTextOf(entry->ID);
    if (!id) return;
    const CAddressCode code = CAddressCode::parse(*id);
    if (code.className() != kSpotObjectClass) return;  // a folder of the directory
    com::Ptr<com::IDispatch> spot = object.query<com::IDispatch>();
    if (!spot) return;
    try {
        namespace S = chartview::spot;
        std::string address = com::getProperty(spot.get(), S::Address).toString();
        std::string yomi = com::getProperty(spot.get(), S::AddressPronounce).toString();
        std::string zipCode = com::getProperty(spot.get(), S::ZipCode).toString();
        const int32_t latitude = com::getProperty(spot.get(), S::Latitude).toInt32();
        const int32_t longitude = com::getProperty(spot.get(), S::Longitude).toInt32();
        address_ = std::move(address);
        yomi_ = std::move(yomi);
        zipCode_ = std::move(zipCode);
        latitude_ = latitude;
        longitude_ = longitude;
        szLatitude_ = InternalFormatLatitude(latitude_);
        szLongitude_ = InternalFormatLongitude(longitude_);
        level_ = code.level();
    } catch (const std::exception&) {
        // A spot that does not answer all five changes nothing.
    }
}

void CMapaddrCtrl::refuseWrite(const com::Variant&) { throw com::OleException(com::CTL_E_SETNOTSUPPORTED); }

void CMapaddrCtrl::aboutBox() {
    ui::messageBox({.text = std::string(kAboutTitle) + ", Version 4.0",
                    .caption = kAboutTitle,
                    .buttons = ui::Buttons::Ok,
                    .icon = ui::Icon::Information});
}

QWidget* CMapaddrCtrl::createWidget(QWidget* parent) { return new AddressButton(*this, parent); }

void CMapaddrCtrl::draw(QPainter& painter, const QRect& bounds, const control::ContinueDraw&) {
    // Without a widget application there is no button style to draw the frame with, and then
    // nothing is drawn.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QStyle* style = app ? QApplication::style() : nullptr;
    if (!style) return;
    painter.save();
    QStyleOptionButton frame;
    frame.rect = bounds;
    frame.state = QStyle::State_Enabled | QStyle::State_Raised;
    frame.palette = widget() ? widget()->palette() : QApplication::palette();
    style->drawControl(QStyle::CE_PushButtonBevel, &frame, &painter, widget());
    const QRect inside = bounds.adjusted(kButtonEdge, kButtonEdge, -kButtonEdge, -kButtonEdge);
    if (inside.isValid()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(inside, twoHousesBitmap());
    }
    painter.restore();
}

void CMapaddrCtrl::exchangeProperties(control::PropertyExchange& px) {
    ControlCore::exchangeProperties(px);
    px.exchange("Address", address_, std::string());
    px.exchange("Latitude", latitude_, int32_t(0));
    px.exchange("Longitude", longitude_, int32_t(0));
    px.exchange("szLatitude", szLatitude_, std::string());
    px.exchange("szLongitude", szLongitude_, std::string());
    for (int i = 0; i < 11; ++i) px.exchange(kDbNames[i], db_[i], true);
    px.exchange("Level", level_, int32_t(mapadrsDepthNONE));
    if (px.isLoading() && px.version() < kPropertyVersionWithZipCode) {
        // Saved before these existed.
        zipCode_.clear();
        number_ = 0;
        indexNumber_ = 0;
        yomi_.clear();
        return;
    }
    px.exchange("ZipCode", zipCode_, std::string());
    px.exchange("Number", number_, int32_t(0));
    px.exchange("IndexNumber", indexNumber_, int32_t(0));
    px.exchange("Yomi", yomi_, std::string());
}

com::HRESULT CMapaddrCtrl::updateRegistry(bool registering, const std::string& modulePath) {
    if (!registering) return com::S_OK;  // the class's key takes the control's entries with it
    if (com::FAILED(control::registerControl(classInfo, controlInfo, modulePath))) return com::SELFREG_E_CLASS;
    // The shared helper gives both categories descriptions of its own; this module's go in last.
    if (com::FAILED(chartview::RegisterSafeCategories(CLSID_MapAdrs))) return com::SELFREG_E_CLASS;
    if (com::FAILED(chartview::RegisterComponentCategory(chartview::CATID_SafeForScripting,
                                                         kSafeForScriptingDescription)) ||
        com::FAILED(chartview::RegisterComponentCategory(chartview::CATID_SafeForInitializing,
                                                         kSafeForInitializingDescription)))
        return com::SELFREG_E_CLASS;
    return com::S_OK;
}

}  // namespace placepick
