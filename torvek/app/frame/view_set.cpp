/*
 * Keeps a document and a view per kind alive side by side and brings one view to the front at a
 * time. AddView makes the pair through a template, without a frame, and appends it to entries_;
 * kinds_ maps the kind to its index there. SwitchTo exchanges control ids and then informs the
 * frame, the menu loader and the switch handler. Host and site are read during AddView, so SetHost
 * and SetSite have to come before it. CloseAll asks the documents before it destroys any of them.
 */
#include "torvek/app/frame/view_set.h"

#include "platform/art/art.h"
#include "platform/com/object_with_site.h"
#include "platform/docview/document.h"
#include "platform/docview/frame.h"
#include "platform/docview/view.h"
#include "torvek/app/frame/single_doc_template_ex.h"
#include "torvek/app/viewhost/view_automation.h"

#include <QLayout>
#include <QPixmap>

#include <new>

namespace torvek {

CViewSet::CViewSet(docview::Frame* frame, QWidget* viewArea) : frame_(frame), viewArea_(viewArea) {}

CViewSet::~CViewSet() {
    // Views still here when the frame goes (creation failed half-way) go with their documents.
    for (Entry& e : entries_) {
        // The site is withdrawn while the view and its automation object still exist; the
        // documents go afterwards, with entries_.
        setViewSite(e.view, nullptr);
        delete e.view;
    }
}

// The pointer leads into entries_ and holds only until AddView or CloseAll changes that vector.
const CViewSet::Entry* CViewSet::find(int kind) const {
    auto it = kinds_.find(kind);
    return it == kinds_.end() ? nullptr : &entries_[it->second];
}

// A null site takes the earlier one away. A view that is no CViewAutomation, or whose object has
// no IObjectWithSite, is passed over.
void CViewSet::setViewSite(docview::View* view, com::IUnknown* site) {
    auto* automation = dynamic_cast<CViewAutomation*>(view);
    com::IUnknown* object = automation ? automation->GetAutomationObject() : nullptr;
    if (!object)
        return;
    com::Ptr<com::IObjectWithSite> withSite;
    if (com::SUCCEEDED(object->QueryInterface(com::IObjectWithSite::iid, withSite.putVoid())) && withSite)
        withSite->SetSite(site);
}

bool CViewSet::AddView(int kind, unsigned resourceId, DocumentFactory document, ViewFactory view, std::string name) {
    if (kinds_.count(kind))
        return false;
    Entry e;
    e.resourceId = resourceId;
    // The view knows its host from its creation on: what it does while being created may need it.
    ViewFactory hosted = [view = std::move(view), host = host_]() -> docview::View* {
        // A null result passes the cast and goes back as null, which CreateView turns into
        // std::bad_alloc.
        docview::View* made = view();
        if (auto* hostedView = dynamic_cast<HostedView*>(made))
            hostedView->SetHost(host);
        return made;
    };
    e.docTemplate = std::make_unique<CSingleDocTemplateEx>(resourceId, std::move(document), nullptr, std::move(hosted));
    e.document = e.docTemplate->CreateNewDocument();
    if (!e.document)
        return false;
    e.document->SetTitle("無題");
    try {
        e.view = e.docTemplate->CreateView(viewArea_, e.document.get());
    } catch (const std::bad_alloc&) {
        // The view class made no object: the kind stays out of the set.
        e.view = nullptr;
    }
    if (!e.view)
        return false;
    e.view->hide();
    if (QLayout* layout = viewArea_ ? viewArea_->layout() : nullptr)
        layout->addWidget(e.view);
    e.document->OnNewDocument();
    e.view->SetDlgCtrlID(kFirstViewId + static_cast<int>(entries_.size()));
    e.icon = ViewKindIcon(resourceId);
    e.name = std::move(name);
    docview::View* made = e.view;
    entries_.push_back(std::move(e));
    // An index, unlike a pointer, stays right when the vector grows; entries are never removed
    // singly, so it does not shift either.
    kinds_[kind] = entries_.size() - 1;
    setViewSite(made, site_);
    return true;
}

bool CViewSet::SwitchTo(int kind) {
    if (kind == current_)
        return true;
    const Entry* next = find(kind);
    if (!next)
        return false;
    docview::View* previous = frame_ ? frame_->GetActiveView() : nullptr;
    for (Entry& e : entries_) {
        if (e.view != next->view)
            e.view->hide();
    }
    next->view->show();
    // The two views trade ids, so that they do not both hold the pane id. With views made as 59649
    // and 59650 and the first one shown, switching to the second gives it the pane id and leaves
    // the first with 59650.
    const int nextId = next->view->GetDlgCtrlID();
    next->view->SetDlgCtrlID(docview::kFirstPaneId);
    if (previous && previous != next->view)
        previous->SetDlgCtrlID(nextId);
    if (frame_)
        frame_->SetActiveView(next->view);
    if (menuLoader_)
        menuLoader_(next->resourceId);
    // Set before the handler runs, so that a title built from GetCurrentKind names the new kind.
    current_ = kind;
    if (switched_)
        switched_();
    return true;
}

bool CViewSet::CloseAll() {
    docview::View* active = frame_ ? frame_->GetActiveView() : nullptr;
    // The frame lets go of the active view before anything is deleted and would otherwise keep a
    // pointer to a dead one.
    if (frame_)
        frame_->SetActiveView(nullptr);
    // Asking is a pass of its own: when the third document refuses, the first two still have their
    // views.
    for (Entry& e : entries_) {
        if (!e.document->SaveModified()) {
            // The user stays with the view: its commands are routed to it again.
            if (frame_)
                frame_->SetActiveView(active);
            return false;
        }
    }
    for (Entry& e : entries_) {
        setViewSite(e.view, nullptr);
        delete e.view;
        e.view = nullptr;
        e.document.reset();
    }
    entries_.clear();
    kinds_.clear();
    return true;
}

std::vector<std::string> CViewSet::KeepModified(const std::string& folder) const {
    std::vector<std::string> kept;
    for (const Entry& e : entries_) {
        std::vector<std::string> files = e.document->KeepModified(folder);
        kept.insert(kept.end(), files.begin(), files.end());
    }
    return kept;
}

docview::Document* CViewSet::GetDocument(int kind) const {
    const Entry* e = find(kind);
    return e ? e->document.get() : nullptr;
}

docview::View* CViewSet::GetView(int kind) const {
    const Entry* e = find(kind);
    return e ? e->view : nullptr;
}

std::string CViewSet::GetName(int kind) const {
    const Entry* e = find(kind);
    return e ? e->name : std::string();
}

QIcon CViewSet::GetIcon(int kind) const {
    const Entry* e = find(kind);
    return e ? e->icon : QIcon();
}

unsigned CViewSet::GetResourceId(int kind) const {
    const Entry* e = find(kind);
    return e ? e->resourceId : 0;
}

QIcon ViewKindIcon(unsigned resourceId) {
    const char* name = nullptr;
    switch (resourceId) {
    case 130: name = "torvek/view-map"; break;
    case 133: name = "torvek/view-web"; break;
    case 134: name = "torvek/view-card"; break;
    default: return {};
    }
    QIcon icon;
    for (int side : {16, 32})
        icon.addPixmap(QPixmap::fromImage(art::picture(name, side, side)));
    return icon;
}

}  // namespace torvek
