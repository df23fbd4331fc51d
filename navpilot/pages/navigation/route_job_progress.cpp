/*
 * Carries a search's percentage from the worker to the GUI thread, and the user's stop the other
 * way. Begin numbers the entry, Callback binds that number into each report, and show compares it
 * with the current one. Begin therefore has to run before the job that carries its number is
 * queued.
 */
#include "navpilot/pages/navigation/route_job_progress.h"

#include "navpilot/shell/page_view.h"

#include <QMetaObject>
#include <QObject>
#include <QProgressBar>

#include <utility>

namespace navpilot {

RouteJobProgress::RouteJobProgress(CPageView& page, int32_t barId, int32_t textId)
    : page_(page), barId_(barId), textId_(textId), gui_(std::make_unique<QObject>()) {}

RouteJobProgress::~RouteJobProgress() = default;

std::string RouteJobProgress::WithPercent(const std::string& text, uint32_t percent) {
    return text + "（" + std::to_string(percent) + "%）";
}

uint64_t RouteJobProgress::Begin() {
    ++entry_;
    if (barId_ != 0) {
        if (auto* bar = qobject_cast<QProgressBar*>(page_.GetItem(barId_))) {
            bar->setRange(0, 100);
            bar->setValue(0);
        }
    } else {
        // Read once per entry, because show overwrites this same item: appending to its current
        // text would pile up as "（10%）（20%）".
        text_ = page_.GetItemText(textId_);
    }
    return entry_;
}

com::Ptr<pathfinder::IRouteSearchStatusCallback> RouteJobProgress::Callback(uint64_t entry) {
    QObject* gui = gui_.get();
    return stop_.Callback(
        [this, gui, entry](uint32_t, uint32_t percent) {
            // The worker only posts, since entry_ and the widgets belong to the GUI thread. Qt
            // discards calls still queued when their context object is destroyed.
            QMetaObject::invokeMethod(gui, [this, entry, percent] { show(entry, percent); }, Qt::QueuedConnection);
        },
        [this] { return page_.IsWorkCanceled(); });
}

void RouteJobProgress::Stop() {
    // The cancel first: a search that hands its handle over after the Abort below finds its job
    // cancelled and is aborted as it starts.
    page_.CancelWork();
    stop_.Abort();
}

void RouteJobProgress::show(uint64_t entry, uint32_t percent) {
    // A report queued by entry 1 may arrive after Begin made entry_ 2.
    if (entry != entry_ || !page_.GetWindow()) return;
    if (barId_ == 0) {
        page_.SetItemTextRedraw(textId_, WithPercent(text_, percent));
        return;
    }
    if (auto* bar = qobject_cast<QProgressBar*>(page_.GetItem(barId_))) bar->setValue(static_cast<int>(percent));
}

}  // namespace navpilot
