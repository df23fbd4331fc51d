#include "torvek/app/mapview/torvek_map_view.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"
#include "platform/docview/command.h"
#include "platform/docview/document.h"
#include "platform/docview/frame.h"
#include "platform/docview/print.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_report.h"
#include "programkit/coordinate_text.h"
#include "programkit/installed_map_folders.h"
#include "programkit/tk_url.h"
#include "torvek/app/mapview/map_control_load_text.h"
#include "torvek/app/mapview/map_spot_commands.h"
#include "torvek/app/mapview/map_view_events.h"
#include "torvek/app/mapview/route_bar.h"
#include "torvek/app/mapview/torvek_map_view_object.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/view_classes.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

namespace torvek {

namespace {
namespace L = chartview::lumvix;
constexpr int32_t kMapHost = 1;  // the map program
constexpr const char* kViewInfoProgId = "qRC.Cartix.Core.CoreBagObject.5";
// The header and footer templates: their keys, defaults and places in the page settings.
struct PrintTemplateKey {
    const char* entry;
    const char* fallback;
    std::string MapPageSettings::*field;
};
const PrintTemplateKey kPrintTemplateKeys[] = {
    {"Print.HeaderLeft", "", &MapPageSettings::headerLeft},
    {"Print.HeaderCenter", "", &MapPageSettings::headerCenter},
    {"Print.HeaderRight", "%d %t", &MapPageSettings::headerRight},
    {"Print.FooterLeft", "%s", &MapPageSettings::footerLeft},
    {"Print.FooterCenter", "%l", &MapPageSettings::footerCenter},
    {"Print.FooterRight", "%c", &MapPageSettings::footerRight},
};
}  // namespace

CTorvekMapView::CTorvekMapView() : object_(com::make<CTorvekMapViewObject>(this)) {
    constexpr int32_t kLabelPoints[kLabelFontCount] = {18, 16, 12, 11, 9};
    for (int i = 0; i < kLabelFontCount; ++i)
        labelFonts_[i] = CreateFontObject("ＭＳ Ｐゴシック", kLabelPoints[i], 400, false, false, false);
    // The map printer's own jobs: its preview draws every repaint from one picture of the map.
    onCommand(docview::kFilePrint, [this] { printer_.FilePrint(); });
    onCommand(docview::kFilePrintPreview, [this] { printer_.FilePrintPreview(); });
    addSpotCommands();
    addViewCommands();
    // Without a bag the view works on; only its ViewInfo fails.
    try {
        viewInfo_ = com::tryCreateInstance<com::IPropertyBag>(kViewInfoProgId);
    } catch (const std::exception&) {
        viewInfo_ = nullptr;
    }
}

com::IUnknown* CTorvekMapView::GetAutomationObject() { return object_->identity(); }

CTorvekMapViewObject& CTorvekMapView::Object() const { return *object_; }

com::IFontDisp* CTorvekMapView::LabelFont(int index) const {
    return index >= 0 && index < kLabelFontCount ? labelFonts_[index].get() : nullptr;
}

void CTorvekMapView::LoadSettings() {
    CTKMapView::LoadSettings();
    com::IDispatch* map = GetControl().get();
    auto number = [](const char* entry, int32_t fallback) {
        return profile::GetProfileInt(kMapSettingsSection, entry, fallback);
    };
    auto text = [](const char* entry, const char* fallback) {
        return profile::GetProfileString(kMapSettingsSection, entry, fallback);
    };
    com::putProperty(map, L::TextColor, number("Spot.TextColor", 255));
    com::putProperty(map, L::ForeColor, number("Spot.ForeColor", 65535));
    com::putProperty(map, L::BackColor, int32_t{chartview::kNoColor});
    com::putProperty(map, L::LineColor, number("Spot.LineColor", 0xFFFFFF));
    com::putProperty(map, L::FillStyle, static_cast<int16_t>(number("Spot.FillStyle", chartview::lumvixFillStyle050)));
    com::putProperty(map, L::DrawStyle, static_cast<int16_t>(number("Spot.DrawStyle", chartview::lumvixDrawStyleSolid)));
    com::putProperty(map, L::LineWidth, static_cast<int16_t>(number("Spot.LineWidth", 2)));
    com::putProperty(map, L::TextAlign, static_cast<int16_t>(number("Spot.TextAlign", chartview::lumvixAlignTopLeft)));
    labelFontIndex_ = number("Spot.LabelSize", 2);
    // The library's default text font takes the five values only when the library gives one.
    if (const com::Ptr<com::IUnknown> fontObject = MapControlGetDefaultTextFont()) {
        if (const com::Ptr<com::IDispatch> font = fontObject.query<com::IDispatch>()) {
            com::putProperty(font.get(), com::DISPID_FONT_NAME, text("TextFont.Name", "ＭＳ Ｐゴシック"));
            com::putProperty(font.get(), com::DISPID_FONT_SIZE, com::CY{number("TextFont.Size", 120000)});
            com::putProperty(font.get(), com::DISPID_FONT_BOLD, number("TextFont.Bold", 0) != 0);
            com::putProperty(font.get(), com::DISPID_FONT_ITALIC, number("TextFont.Italic", 0) != 0);
            com::putProperty(font.get(), com::DISPID_FONT_UNDER, number("TextFont.Underline", 0) != 0);
        }
    }
    MapPageSettings& page = printer_.settings();
    page.paperSize = static_cast<int16_t>(number("Print.PaperSize", kPaperA4));
    page.orientation = static_cast<int16_t>(number("Print.Orientation", kOrientationPortrait));
    page.printQuality = number("Print.PrintQualityIndex", 1);
    page.leftMargin = number("Print.MarginLeft", 100);
    page.rightMargin = number("Print.MarginRight", 100);
    page.topMargin = number("Print.MarginTop", 150);
    page.bottomMargin = number("Print.MarginBottom", 150);
    for (const PrintTemplateKey& key : kPrintTemplateKeys)
        page.*key.field = text(key.entry, key.fallback);
}

void CTorvekMapView::SaveSettings() {
    CTKMapView::SaveSettings();
    com::IDispatch* map = GetControl().get();
    auto write = [](const char* entry, int32_t value) { profile::WriteProfileInt(kMapSettingsSection, entry, value); };
    write("Spot.TextColor", com::getProperty(map, L::TextColor).toInt32());
    write("Spot.ForeColor", com::getProperty(map, L::ForeColor).toInt32());
    write("Spot.LineColor", com::getProperty(map, L::LineColor).toInt32());
    write("Spot.FillStyle", com::getProperty(map, L::FillStyle).toInt16());
    write("Spot.DrawStyle", com::getProperty(map, L::DrawStyle).toInt16());
    write("Spot.LineWidth", com::getProperty(map, L::LineWidth).toInt16());
    write("Spot.TextAlign", com::getProperty(map, L::TextAlign).toInt16());
    write("Spot.LabelSize", labelFontIndex_);
    if (const com::Ptr<com::IUnknown> fontObject = MapControlGetDefaultTextFont()) {
        if (const com::Ptr<com::IDispatch> font = fontObject.query<com::IDispatch>()) {
            auto flag = [&font](com::DISPID id) { return com::getProperty(font.get(), id).toBool() ? 1 : 0; };
            profile::WriteProfileString(kMapSettingsSection, "TextFont.Name",
                                        com::getProperty(font.get(), com::DISPID_FONT_NAME).toString());
            write("TextFont.Size",
                  static_cast<int32_t>(com::getProperty(font.get(), com::DISPID_FONT_SIZE).toCurrency().int64));
            write("TextFont.Bold", flag(com::DISPID_FONT_BOLD));
            write("TextFont.Italic", flag(com::DISPID_FONT_ITALIC));
            write("TextFont.Underline", flag(com::DISPID_FONT_UNDER));
        }
    }
    const MapPageSettings& page = printer_.settings();
    write("Print.PaperSize", page.paperSize);
    write("Print.Orientation", page.orientation);
    write("Print.PrintQualityIndex", page.printQuality);
    write("Print.MarginLeft", page.leftMargin);
    write("Print.MarginRight", page.rightMargin);
    write("Print.MarginTop", page.topMargin);
    write("Print.MarginBottom", page.bottomMargin);
    for (const PrintTemplateKey& key : kPrintTemplateKeys)
        profile::WriteProfileString(kMapSettingsSection, key.entry, page.*key.field);
}

CTorvekMapView::~CTorvekMapView() {
    // The settings outlive the window: they are read back at the next start.
    if (created_ && GetControl()) {
        try {
            SaveSettings();
        } catch (const std::exception&) {
        }
    }
    // Clients still holding the view's object find it answering E_FAIL from here on.
    object_->Detach();
    routeBar_.reset();
}

void CTorvekMapView::Register() {
    RegisterViewClass(kViewKindMap, {[] { return std::make_unique<CTorvekMapDoc>(); },
                                     []() -> docview::View* { return new CTorvekMapView; }});
}

bool CTorvekMapView::OnCreate(const docview::CreateContext& context) {
    if (!CTKMapView::OnCreate(context))
        return false;
    if (!LoadMapControlLibrary(kMapControlModuleName, kMapControlLoadFailedText))
        return false;
    MapControlSetHost(kMapHost);

    routeBar_ = std::make_unique<CRouteBar>();
    CRouteBar::Links links;
    links.navigate = [this](const CTKUrl& url, int addHistory) {
        ViewHost* host = Host();
        return host && host->Navigation().Navigate(&url, addHistory);
    };
    links.mapView = [this]() -> CTKMapView* { return this; };
    // The bar's buttons take their state from the frame's routing, which reaches this view.
    links.chain = [this]() -> docview::RouteChain {
        auto* frame = dynamic_cast<docview::Frame*>(window());
        return frame ? frame->routeChain() : docview::RouteChain{this};
    };
    if (!routeBar_->Create(this, links))
        return false;

    com::IDispatch* map = GetControl().get();
    if (!map)
        return true;  // the view lives on without a map, as its base does
    // A control that refuses its set-up fails the view's creation rather than the program.
    try {
        setUpControl(map);
    } catch (const std::exception&) {
        return false;
    }
    created_ = true;
    watchIdle();
    return true;
}

void CTorvekMapView::setUpControl(com::IDispatch* map) {
    com::putProperty(map, L::RouteControl, com::Variant(routeBar_->GetRouteList().get()));
    com::putProperty(map, L::EditMode, int32_t{chartview::lumvixEditNormal});
    com::putProperty(map, L::bDrawInterrupt, true);
    com::putProperty(map, L::OLEDragMode, int32_t{chartview::lumvixOLEDragAutomatic});
    com::putProperty(map, L::OLEDropMode, int32_t{chartview::lumvixOLEDropAutomatic});
    com::putProperty(map, L::bAutoRedirectScale, true);
    com::putProperty(map, L::bContainerMenu, true);
    com::putProperty(map, L::ScrollBars, false);
    LoadSettings();
    restoreLastPosition();
}

void CTorvekMapView::restoreLastPosition() {
    ViewHost* host = Host();
    appservices::ICommonSettings* settings = host ? host->CommonSettings() : nullptr;
    if (!settings)
        return;
    com::Variant longitude, latitude;
    int32_t scale = 0;
    if (com::FAILED(settings->GetLastPosition(&longitude, &latitude)) || com::FAILED(settings->get_LastScale(&scale)))
        return;
    com::IDispatch* map = GetControl().get();
    com::putProperty(map, L::nRealScale, scale);
    com::call(map, L::SetCenter, longitude.toInt32(), latitude.toInt32());
}

std::string CTorvekMapView::StatusText() {
    if (drawing_)
        return "地図を描画しています。";
    com::IDispatch* map = GetControl().get();
    const int32_t selected = com::call(map, L::GetSelectedSpotObjectCount).toInt32();
    if (selected < 1)
        return ExpandPrintTemplate("%c  %s  :  %l");
    const int32_t all = com::call(map, L::GetSpotObjectCount).toInt32();
    return std::to_string(all) + "個中、" + std::to_string(selected) + "個を選択しています。";
}

void CTorvekMapView::UpdateStatusText() {
    ViewHost* host = Host();
    if (!host || !GetControl())
        return;
    // The same text again would repaint the bar, and the repaint bring the next idle update.
    const std::string text = StatusText();
    if (host->GetMessageText() != text)
        host->SetMessageText(text);
}

void CTorvekMapView::UpdateDocumentTitle() {
    docview::Document* document = GetDocument();
    if (!document)
        return;
    const std::string place = com::call(GetControl().get(), L::GetLandName).toString();
    if (place != document->GetTitle())
        document->SetTitle(place);
}

void CTorvekMapView::OnLocationChanged() {
    if (!isVisible() || !GetControl())
        return;
    com::IDispatch* map = GetControl().get();
    int32_t longitude = 0;
    int32_t latitude = 0;
    GetMapCentre(map, longitude, latitude);
    const int32_t scale = com::getProperty(map, L::nRealScale).toInt32();
    const std::string place = com::call(map, L::GetLandName).toString();
    if (ViewHost* host = Host()) {
        host->Navigation().SetAddressText(CTKUrl(place, longitude, latitude, scale).GetUrl(), false);
        if (appservices::ICommonSettings* settings = host->CommonSettings()) {
            settings->SetLastPosition(longitude, latitude);
            settings->put_LastScale(scale);
        }
    }
    UpdateDocumentTitle();
}

void CTorvekMapView::OnMapScaleChanged(int32_t) { OnLocationChanged(); }

void CTorvekMapView::OnMapCenterPosition(const std::string&, const std::string&) { OnLocationChanged(); }

void CTorvekMapView::OnMapDrawBegin() {
    drawing_ = true;
    UpdateStatusText();
}

void CTorvekMapView::OnMapDrawComplete() {
    drawing_ = false;
    if (navigating_) {
        if (ViewHost* host = Host())
            host->StopBusy();
        navigating_ = false;
    }
    UpdateStatusText();
    if (ui::testReportAsked())
        ui::reportTestEvent(kEventMapDrawn, window());
}

int CTorvekMapView::NavigateUrl(const CTKUrl& url, bool addHistory) {
    if (!url.GetPosition())
        return 1;
    auto [longitude, latitude, scale] = *url.GetPosition();
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    ViewHost* host = Host();
    navigating_ = true;
    if (host)
        host->StartBusy();
    if (longitude == 0 || latitude == 0)
        GetMapCentre(map, longitude, latitude);
    if (scale == 0)
        scale = com::getProperty(map, L::nRealScale).toInt32();
    com::call(map, L::SetCenter, longitude, latitude);
    com::putProperty(map, L::nRealScale, scale);
    com::call(map, L::Refresh);
    std::string title = url.GetTitle();
    if (title.empty())
        title = com::call(map, L::GetLandName).toString();
    // The control settles on the available scale nearest the one asked for.
    const CTKUrl reached(title, longitude, latitude, com::getProperty(map, L::nRealScale).toInt32());
    if (host) {
        if (addHistory) host->Navigation().AddToHistory(reached);
        host->Navigation().SetAddressText(reached.GetUrl(), true);
    }
    UpdateDocumentTitle();
    tellMissingMapFoldersOnce();
    return 0;
}

void CTorvekMapView::tellMissingMapFoldersOnce() {
    if (missingMapFoldersTold_) return;
    missingMapFoldersTold_ = true;
    const std::vector<std::string> missing = MissingMapFolders();
    if (missing.empty()) return;
    // Over the map it speaks of, once the navigation that shows it has ended: a start waits for
    // nothing, and the map behind the box is the white one.
    QTimer::singleShot(
        0, this, [text = MissingMapFoldersText(missing)] { ui::messageBox(text, ui::Buttons::Ok, ui::Icon::Warning); });
}

void CTorvekMapView::RefreshMap() {
    if (!refreshReady_)
        return;
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    refreshReady_ = false;
    bool reset = false;
    try {
        reset = com::call(map, L::ResetMap).toBool();
    } catch (...) {
        // A call that failed reset nothing: the next refresh may try again.
        refreshReady_ = true;
        throw;
    }
    // Not reset: the control's AfterResetMap makes the view ready again.
    if (!reset)
        return;
    refreshReady_ = true;
    com::call(map, L::Refresh);
}

void CTorvekMapView::OnMapAfterResetMap() {
    refreshReady_ = true;
    if (com::IDispatch* map = GetControl().get())
        com::call(map, L::Refresh);
}

std::string CTorvekMapView::LocationUrl() {
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    int32_t longitude = 0, latitude = 0;
    GetMapCentre(map, longitude, latitude);
    return CTKUrl("", longitude, latitude, com::getProperty(map, L::nRealScale).toInt32()).GetUrl();
}

com::Ptr<com::IUnknown> CTorvekMapView::ViewInfo() {
    com::IDispatch* map = GetControl().get();
    if (!map || !viewInfo_)
        throw com::OleException(com::E_POINTER);
    int32_t longitude = 0, latitude = 0;
    GetMapCentre(map, longitude, latitude);
    auto write = [this](const char* name, com::Variant value) { com::check(viewInfo_->Write(name, &value)); };
    write("Name", com::Variant(com::call(map, L::GetLandName).toString()));
    write("Longitude", com::Variant(longitude));
    write("Latitude", com::Variant(latitude));
    write("Scale", com::Variant(com::getProperty(map, L::nRealScale).toInt32()));
    com::Ptr<com::IUnknown> unknown;
    com::check(viewInfo_->QueryInterface(com::IUnknown::iid, unknown.putVoid()));
    return unknown;
}

void CTorvekMapView::DatabaseRefresh() {
    // Reading a large list's every spot and putting them on the map takes long: a change of the
    // list must not keep its first page from showing, so the reload waits behind the paint.
    spotReload_ = SpotReload::Read;
    spotReadBegun_ = false;
    spotPart_.clear();
    postSpotReloadStep();
}

void CTorvekMapView::watchIdle() {
    // The event loop runs dry: the moment the frame brings its bars up to date.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdleUpdateCmdUI(); });
}

void CTorvekMapView::OnIdleUpdateCmdUI() {
    // A message box shown from inside runs a loop of its own, which must not come back here.
    if (inIdle_)
        return;
    inIdle_ = true;
    try {
        // The zoom slider's moves reach the map here, as they come: at most once per burst of input.
        if (isVisible() && GetControl()) {
            docview::CommandUi slider(kZoomSliderId);
            updateZoomSlider(slider);
        }
        if (routeBar_ && routeBar_->isVisible())
            routeBar_->OnIdleUpdateCmdUI();
        else if (isVisible() && GetControl() && rect().contains(mapFromGlobal(QCursor::pos())))
            UpdateStatusText();
    } catch (const std::exception&) {
        // The next idle tries again.
    }
    inIdle_ = false;
}

void CTorvekMapView::OnMapMousePosition(const std::string& longitude, const std::string& latitude) {
    mouseLongitude_ = InternalConvertLongitude(longitude.c_str());
    mouseLatitude_ = InternalConvertLatitude(latitude.c_str());
}

void CTorvekMapView::OnMapContextMenu(int32_t, int32_t, com::VARIANT*, int32_t hitResult, int32_t hitIndex) {
    hitResult_ = hitResult;
    hitIndex_ = hitIndex;
    RunMapCommand([this] { ShowShortcutMenu(); });
}

}  // namespace torvek
