#pragma once
// The frame's persistent views: one document and one view per view kind (1 map, 2 web, 0 card),
// made once, shown one at a time. The view shown carries the frame's first pane id; the others keep
// the ids they were made with (59649 + their index).
#include "platform/docview/doc_template.h"
#include "platform/com/unknown.h"
#include "torvek/app/viewhost/view_host.h"

#include <QIcon>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace docview {
class Document;
class Frame;
class View;
}  // namespace docview

namespace torvek {

class CSingleDocTemplateEx;

inline constexpr int kFirstViewId = 59649;

class CViewSet {
public:
    using DocumentFactory = docview::SingleDocTemplate::DocumentFactory;
    using ViewFactory = docview::SingleDocTemplate::ViewFactory;

    // Views are made inside `viewArea`, a widget of the frame.
    CViewSet(docview::Frame* frame, QWidget* viewArea);
    ~CViewSet();
    CViewSet(const CViewSet&) = delete;
    CViewSet& operator=(const CViewSet&) = delete;

    // Makes the kind's document and view (hidden until switched to), hands the view the host before
    // it is created and gives the view's automation object the site. False when the view cannot be made or the kind is there already.
    bool AddView(int kind, unsigned resourceId, DocumentFactory document, ViewFactory view, std::string name);
    // Shows the kind's view and makes it the frame's active view, loads the kind's menu and tells
    // the frame that its layout and title changed. Nothing happens for the current kind; false for
    // a kind not in the set.
    bool SwitchTo(int kind);
    // Asks every document in turn whether it may close; the first refusal ends it with false and
    // nothing is destroyed. Otherwise every view and document goes and the set is empty.
    bool CloseAll();
    // At the session's end: every document keeps what was not saved in `folder`; the files written.
    std::vector<std::string> KeepModified(const std::string& folder) const;

    docview::Document* GetDocument(int kind) const;
    docview::View* GetView(int kind) const;
    std::string GetName(int kind) const;
    QIcon GetIcon(int kind) const;
    unsigned GetResourceId(int kind) const;
    int GetCurrentKind() const { return current_; }
    bool Has(int kind) const { return kinds_.count(kind) != 0; }
    std::size_t size() const { return entries_.size(); }

    // The application object the views' automation objects are sited with (null: none yet).
    void SetSite(com::IUnknown* site) { site_ = site; }
    // The host the views made from here on are handed (null: none).
    void SetHost(ViewHost* host) { host_ = host; }
    // The menu bar's loading of a kind's menu resource.
    void SetMenuLoader(std::function<void(unsigned resourceId)> loader) { menuLoader_ = std::move(loader); }
    // Called after a switch: the frame recalculates its layout and title.
    void SetSwitchedHandler(std::function<void()> handler) { switched_ = std::move(handler); }

private:
    struct Entry {
        unsigned resourceId = 0;
        std::unique_ptr<CSingleDocTemplateEx> docTemplate;
        std::unique_ptr<docview::Document> document;
        docview::View* view = nullptr;
        QIcon icon;
        std::string name;
    };
    const Entry* find(int kind) const;
    static void setViewSite(docview::View* view, com::IUnknown* site);

    docview::Frame* frame_;
    QWidget* viewArea_;
    std::vector<Entry> entries_;
    std::map<int, std::size_t> kinds_;
    int current_ = kViewKindNone;
    com::IUnknown* site_ = nullptr;
    ViewHost* host_ = nullptr;
    std::function<void(unsigned)> menuLoader_;
    std::function<void()> switched_;
};

// The icon of a view kind's resource id (a map, the globe of the web, a card), at 16 and 32 pixels;
// none for another id.
QIcon ViewKindIcon(unsigned resourceId);

}  // namespace torvek
