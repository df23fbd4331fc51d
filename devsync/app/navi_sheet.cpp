#include "devsync/app/navi_sheet.h"

#include "chartview/chartview_ids.h"
#include "devsync/app/devsync_settings.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "torvek/shared/control_helpers.h"

#include <QResizeEvent>
#include <QWidget>

namespace devsync {

namespace {

namespace L = chartview::lumvix;

// The scale the sheets' maps open at, as the program has always asked for it.
constexpr int32_t kSheetMapScale = 0x20000000;

// A frame that keeps a hosted control over its whole area.
class SiteFrame : public QWidget {
public:
    SiteFrame(QWidget* parent, QSize minimum) : QWidget(parent) { setMinimumSize(minimum); }
    control::ControlSite* site = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (site) site->setRect(rect());
    }
};

}  // namespace

struct CNaviSheet::Hosted {
    SiteFrame* frame;
    std::unique_ptr<control::ControlSite> site;
};

CNaviSheet::CNaviSheet(CDevSyncApp& app, UserDatabaseEngine& engine, com::IDispatch* engineControl, const char* title,
                       QWidget* parent)
    : QWizard(parent), app_(app), engine_(engine), engineControl_(engineControl) {
    setWindowTitle(QString::fromUtf8(title));
    setWizardStyle(QWizard::ClassicStyle);
    // Room for the lists, the map and the route editor side by side.
    resize(760, 540);
}

CNaviSheet::~CNaviSheet() { EndSheet(); }

void CNaviSheet::EndSheet() {
    CloseUserDatabase(engine_);
    for (Hosted& h : hosted_) h.frame->site = nullptr;
    // The controls go in the order they came.
    for (Hosted& h : hosted_) h.site.reset();
    hosted_.clear();
}

void CNaviSheet::AddDatabasePage(int id) {
    database_ = new CDatabasePage(engine_, app_.recent);
    setPage(id, database_);
}


QWidget* CNaviSheet::NewSiteFrame(QWidget* parent, QSize minimum) { return new SiteFrame(parent, minimum); }

control::ControlSite* CNaviSheet::Host(const char* progId, QWidget* frame, int id) {
    torvek::ControlOptions options;
    options.id = id;
    options.rect = frame->rect();
    options.visible = true;
    std::unique_ptr<control::ControlSite> site = torvek::CreateControlFromText(progId, frame, options);
    if (!site) return nullptr;
    auto* siteFrame = static_cast<SiteFrame*>(frame);
    siteFrame->site = site.get();
    hosted_.push_back({siteFrame, std::move(site)});
    return hosted_.back().site.get();
}

com::IDispatch* CNaviSheet::DispatchOf(const control::ControlSite* site) {
    return site ? site->dispatch().get() : nullptr;
}

void CNaviSheet::SetUpMap(com::IDispatch* map, bool cursor) {
    if (!map) return;
    try {
        com::putProperty(map, L::bCursor, cursor);
        com::putProperty(map, L::bAutoRedirectScale, true);
        com::putProperty(map, L::EditMode, int32_t{0});
        com::putProperty(map, L::Appearance, int16_t{1});
        com::call(map, L::SetScale, kSheetMapScale);
    } catch (const std::exception&) {}
}

void CNaviSheet::CentreMap(com::IDispatch* map, int32_t longitude, int32_t latitude) {
    if (!map) return;
    try {
        com::call(map, L::SetCenter, longitude, latitude);
    } catch (const std::exception&) {}
}

}  // namespace devsync
