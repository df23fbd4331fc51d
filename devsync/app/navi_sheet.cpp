#include "devsync/app/navi_sheet.h"

#include "chartview/chartview_ids.h"
#include "devsync/app/devsync_settings.h"
#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "programkit/control_helpers.h"
#include "recgrid/engine/recgrid_ids.h"
#include "recgrid/views/dbm_list_ctrl.h"
#include "recgrid/views/dbm_tree_ctrl.h"

#include <QResizeEvent>
#include <QWidget>

#include <optional>

namespace devsync {

namespace {

namespace L = chartview::lumvix;

// The scale the sheets' maps open at, as the program has always asked for it.
constexpr int32_t kSheetMapScale = 0x20000000;

// The ten figure types the list can show.
constexpr std::size_t kObjectTypeCount = 10;

// A list's selection array: every element chosen, or only one (`count` or more: none).
com::Variant flags(std::size_t count, std::optional<std::size_t> only) {
    com::SafeArray a(com::VT_BOOL, static_cast<uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        // The list takes the elements holding 1 as chosen, as the kind tree sends them.
        com::Variant v(false);
        v.boolVal = !only || *only == i ? 1 : 0;
        a.set(static_cast<int32_t>(i), v);
    }
    return com::Variant(std::move(a));
}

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

CNaviSheet::KindLists CNaviSheet::HostKindLists(QWidget* treeFrame, QWidget* listFrame, int treeId, int listId,
                                                bool spotsOnly, std::function<void()> changed) {
    KindLists hosted;
    hosted.tree = Host(recgrid::kDBMTreeProgId, treeFrame, treeId);
    if (hosted.tree && spotsOnly) {
        // The kinds' branch alone; it shows when the database opens and the tree is built.
        try {
            com::putProperty(DispatchOf(hosted.tree), recgrid::tree::ViewPattern, int16_t{2});
        } catch (const std::exception&) {}
    }
    hosted.list = Host(recgrid::kDBMListProgId, listFrame, listId);
    if (!hosted.list) return hosted;
    hosted.list->onEvent(recgrid::list::Reflection, [changed = std::move(changed)](control::EventArgs&) {
        if (changed) changed();
    });
    if (hosted.tree && hosted.list->dispatch()) {
        try {
            com::putProperty(DispatchOf(hosted.tree), recgrid::tree::AttachList,
                             com::getProperty(DispatchOf(hosted.list), recgrid::list::hWnd).toInt32());
        } catch (const std::exception&) {}
    }
    return hosted;
}

void CNaviSheet::ListSpotsOfEveryKind(com::IDispatch* list) {
    if (!list || !engineControl_) return;
    namespace LL = recgrid::list;
    try {
        const com::Variant ids = com::call(engineControl_, recgrid::engine::GetAttribID);
        const std::size_t count =
            (ids.type() & com::VT_ARRAY) && ids.parray ? com::SafeArray::copyOf(ids.parray).size() : 0;
        com::putProperty(list, LL::ViewPattern, int16_t{3});
        com::putProperty(list, LL::SelectAttrib, flags(count, std::nullopt));
        com::putProperty(list, LL::SelectObjectType, flags(kObjectTypeCount, kObjectTypeCount));
        com::call(list, control::DISPID_REFRESH);
    } catch (const std::exception&) {}
}

void CNaviSheet::ListObjectsOfType(com::IDispatch* list, int type) {
    if (!list) return;
    namespace LL = recgrid::list;
    try {
        com::putProperty(list, LL::ViewPattern, int16_t{5});
        com::putProperty(list, LL::SelectObjectType, flags(kObjectTypeCount, static_cast<std::size_t>(type)));
        com::call(list, control::DISPID_REFRESH);
    } catch (const std::exception&) {}
}

std::vector<com::Ptr<com::IDispatch>> CNaviSheet::ListedObjects(com::IDispatch* list) {
    std::vector<com::Ptr<com::IDispatch>> out;
    if (!list) return out;
    try {
        const com::Variant v = com::call(list, recgrid::list::GetSpotObject);
        if (!(v.type() & com::VT_ARRAY) || !v.parray) return out;
        const com::SafeArray a = com::SafeArray::copyOf(v.parray);
        for (uint32_t i = 0; i < a.size(); ++i)
            if (com::Ptr<com::IDispatch> d = a.at(a.lowerBound() + static_cast<int32_t>(i)).toDispatch())
                out.push_back(d);
    } catch (const std::exception&) { out.clear(); }
    return out;
}

void CNaviSheet::CentreMap(com::IDispatch* map, int32_t longitude, int32_t latitude) {
    if (!map) return;
    try {
        com::call(map, L::SetCenter, longitude, latitude);
    } catch (const std::exception&) {}
}

}  // namespace devsync
