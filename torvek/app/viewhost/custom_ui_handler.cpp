/*
 * Answers a page surface's host questions from a handler's plain fields, and turns Qt context-menu
 * events and widget properties into those questions. A container creates the site, a SetUp
 * function fills the handler, and SetHandler links the two. Linking applies the host flags at
 * once, so flags changed later take effect only after another SetHandler; the menu fields and the
 * external object are read again at each request.
 */
#include "torvek/app/viewhost/custom_ui_handler.h"

#include "platform/com/dispatch.h"
#include "programkit/resource_menu.h"
#include "torvek/app/viewhost/edit_commands.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>

#include <algorithm>

namespace torvek {
namespace {

// The table has a single popup, matching the subMenu 0 that SetUpApplicationWebView stores.
std::unique_ptr<dirclient::ContextMenuTable> webMenu() {
    auto table = std::make_unique<dirclient::ContextMenuTable>();
    QMenu* popup = table->addPopup(QStringLiteral("WEB"));
    dirclient::addMenuCommand(popup, QStringLiteral("前に戻る(&B)\tAlt+←"), kCmdGoBack);
    dirclient::addMenuCommand(popup, QStringLiteral("次に進む(&F)\tAlt+→"), kCmdGoForward);
    popup->addSeparator();
    // Takes the "here" command, for the place the pointer last was, not kCmdAddFavorite, which is
    // for what the view shows.
    dirclient::addMenuCommand(popup, QStringLiteral("お気に入りに追加(&A)..."), kCmdAddFavoriteHere);
    // The favourites menu fills the list's placeholder when the popup opens.
    QMenu* favorites = popup->addMenu(QStringLiteral("お気に入り一覧(&J)"));
    dirclient::addMenuCommand(favorites, QStringLiteral("お気に入り一覧"), kCmdFavoritesList);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("コピー(&C)\tCtrl+C"), kCmdEditCopy);
    dirclient::addMenuCommand(popup, QStringLiteral("すべて選択(&A)\tCtrl+A"), kCmdEditSelectAll);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("印刷(&P)...\tCtrl+P"), kCmdPrint);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("最新の情報に更新(&R)\tF5"), kCmdRefresh);
    return table;
}

}  // namespace

com::HRESULT CustomUIHandler::ShowContextMenu(uint32_t, const QPoint* point, com::IUnknown*, com::IUnknown*) {
    // Tested before the mode, so Ask, which passes no point, gets E_POINTER in either mode and
    // opens no menu.
    if (!point)
        return com::E_POINTER;
    if (contextMenuMode == 1)
        return com::S_FALSE;
    // S_OK without a menu still makes eventFilter consume the request, so the info-chip pane shows
    // no menu at all.
    if (menuId == 0)
        return com::S_OK;
    // A QPointer, so it turns null when the owner window is destroyed and the active window steps
    // in. With neither, nothing is shown but the request still counts as handled.
    QWidget* window = menuOwner;
    if (!window)
        window = QApplication::activeWindow();
    if (window)
        TrackResourceMenu(window, menuId, subMenu, *point);
    return com::S_OK;
}

com::HRESULT CustomUIHandler::GetHostInfo(DocHostUIInfo* info) {
    if (!info)
        return com::E_POINTER;
    info->cbSize = sizeof(DocHostUIInfo);
    info->dwFlags = hostFlags;
    info->dwDoubleClick = doubleClick;
    return com::S_OK;
}

com::HRESULT CustomUIHandler::GetExternal(com::IDispatch** out) {
    if (!out)
        return com::E_POINTER;
    // `out` is left unwritten here; callers must check the result before reading it.
    if (!external)
        return com::E_NOTIMPL;
    // This reference belongs to the caller, who releases it. The handler holds none, so the owner
    // must keep the object alive while it is set.
    external->AddRef();
    *out = external;
    return com::S_OK;
}

// menuId may keep an old value, because mode 1 returns before it is read.
void CustomUIHandler::SetUpBaseWebView(CustomUIHandler& handler) {
    handler.contextMenuMode = 1;
    handler.hostFlags = 0;
    handler.external = nullptr;
}

// Clears the external object, so an owner that offers one must set it after this call.
void CustomUIHandler::SetUpApplicationWebView(CustomUIHandler& handler) {
    handler.contextMenuMode = 0;
    handler.menuId = kWebMenuResourceId;
    handler.subMenu = 0;
    handler.hostFlags = 0;
    handler.external = nullptr;
}

// Mode 0 with menu id 0 suppresses the menu, and subMenu is then never read. The flags combine to
// 0x4 | 0x8 = 0xC: no border and no scroll bars.
void CustomUIHandler::SetUpInfoChipPane(CustomUIHandler& handler) {
    handler.contextMenuMode = 0;
    handler.menuId = 0;
    handler.hostFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO;
    handler.external = nullptr;
}

// ---- CustomControlSite

CustomControlSite::CustomControlSite(QWidget* surface) : surface_(surface) {
    if (!surface)
        return;
    surface->installEventFilter(this);
    // A scroll area takes its context-menu requests on its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(surface))
        area->viewport()->installEventFilter(this);
}

CustomControlSite::~CustomControlSite() = default;

// A null handler unlinks: later questions get E_NOTIMPL, but a border or scroll bars already
// removed are not restored.
void CustomControlSite::SetHandler(CustomUIHandler* handler) {
    handler_ = handler;
    applyHostInfo();
}

// Yes-or-no questions are asked with true. The switch has no default, so a new enumerator needs
// its own case or it falls through to E_NOTIMPL.
com::HRESULT CustomControlSite::Ask(HostQuestion question) {
    if (!handler_)
        return com::E_NOTIMPL;
    switch (question) {
    case HostQuestion::ShowContextMenu: return handler_->ShowContextMenu(0, nullptr, nullptr, nullptr);
    case HostQuestion::GetHostInfo: return handler_->GetHostInfo(nullptr);
    case HostQuestion::GetExternal: return handler_->GetExternal(nullptr);
    case HostQuestion::ShowUI: return handler_->ShowUI();
    case HostQuestion::HideUI: return handler_->HideUI();
    case HostQuestion::UpdateUI: return handler_->UpdateUI();
    case HostQuestion::EnableModeless: return handler_->EnableModeless(true);
    case HostQuestion::OnDocWindowActivate: return handler_->OnDocWindowActivate(true);
    case HostQuestion::OnFrameWindowActivate: return handler_->OnFrameWindowActivate(true);
    case HostQuestion::ResizeBorder: return handler_->ResizeBorder();
    case HostQuestion::TranslateAccelerator: return handler_->TranslateAccelerator();
    case HostQuestion::GetOptionKeyPath: return handler_->GetOptionKeyPath();
    case HostQuestion::GetDropTarget: return handler_->GetDropTarget();
    case HostQuestion::TranslateUrl: return handler_->TranslateUrl();
    case HostQuestion::FilterDataObject: return handler_->FilterDataObject();
    }
    return com::E_NOTIMPL;
}

com::HRESULT CustomControlSite::ShowContextMenu(uint32_t id, const QPoint* point) {
    return handler_ ? handler_->ShowContextMenu(id, point, nullptr, nullptr) : com::E_NOTIMPL;
}

com::HRESULT CustomControlSite::GetHostInfo(DocHostUIInfo* info) {
    return handler_ ? handler_->GetHostInfo(info) : com::E_NOTIMPL;
}

com::HRESULT CustomControlSite::GetExternal(com::IDispatch** out) {
    return handler_ ? handler_->GetExternal(out) : com::E_NOTIMPL;
}

// Flags only take things away: a clear bit leaves the widget's present setting alone. A scroll
// area is also a QFrame, so it can get both changes.
void CustomControlSite::applyHostInfo() {
    QWidget* surface = surface_.data();
    DocHostUIInfo info;
    if (!surface || GetHostInfo(&info) != com::S_OK)
        return;
    if (auto* frame = qobject_cast<QFrame*>(surface); frame && (info.dwFlags & DOCHOSTUIFLAG_NO3DBORDER))
        frame->setFrameShape(QFrame::NoFrame);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(surface); area && (info.dwFlags & DOCHOSTUIFLAG_SCROLL_NO)) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// Returning true stops the event before the widget sees it; without a handler the event passes on
// untouched.
bool CustomControlSite::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu || !handler_)
        return QObject::eventFilter(watched, event);
    auto* request = static_cast<QContextMenuEvent*>(event);
    // A keyboard request has no meaningful pointer position, so the agreed marker point stands in
    // for it.
    const QPoint point =
        request->reason() == QContextMenuEvent::Keyboard ? dirclient::kKeyboardMenuPoint : request->globalPos();
    // S_FALSE (or no answer) lets the surface show its own menu.
    return ShowContextMenu(0, &point) == com::S_OK;
}

// ---- CustomControlContainer

CustomControlContainer::CustomControlContainer() = default;
CustomControlContainer::~CustomControlContainer() = default;

// The container owns the site; the returned pointer survives growth of the vector because each
// site is allocated separately.
CustomControlSite* CustomControlContainer::CreateSite(QWidget* surface) {
    sites_.push_back(std::make_unique<CustomControlSite>(surface));
    return sites_.back().get();
}

// A site whose surface was destroyed reports null, so it no longer matches a live widget.
CustomControlSite* CustomControlContainer::SiteOf(const QWidget* surface) const {
    auto it = std::find_if(sites_.begin(), sites_.end(), [&](const auto& site) { return site->Surface() == surface; });
    return it == sites_.end() ? nullptr : it->get();
}

// Hands over the builder function, not a finished table.
void RegisterWebContextMenu() { registerResourceMenu(kWebMenuResourceId, webMenu); }

}  // namespace torvek
