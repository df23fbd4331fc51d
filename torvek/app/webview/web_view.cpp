#include "torvek/app/webview/web_view.h"

#include "platform/paths/stored_path.h"
#include "platform/registry/registry.h"
#include "platform/text/ascii_case.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace torvek {
namespace {

// Zoom factors of the text sizes, smallest first.
constexpr double kTextSizeZoom[CTKHtmlView::kTextSizeCount] = {0.75, 0.9, 1.0, 1.2, 1.5};

// "http://...", "file:..."; a path has none (a home's pages are stored relative to it).
bool hasUrlScheme(std::string_view text) {
    const auto letter = [](char c) { return text::toLowerAscii(c) >= 'a' && text::toLowerAscii(c) <= 'z'; };
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !letter(text[0])) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

bool isArrowKey(int key) { return key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down; }

}  // namespace

std::optional<std::string> LookUpAboutUrl(const std::string& address) {
    constexpr std::string_view scheme = "about:";
    if (address.size() <= scheme.size() || !text::equalsIgnoreAsciiCase(std::string_view(address).substr(0, scheme.size()), scheme))
        return std::nullopt;
    const std::string_view name = std::string_view(address).substr(scheme.size());
    registry::Key key;
    if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kAboutUrlsKey, registry::KEY_READ, key) != registry::ERROR_SUCCESS)
        return std::nullopt;
    std::vector<std::string> names;
    if (key.valueNames(names) != registry::ERROR_SUCCESS)
        return std::nullopt;
    for (const std::string& entry : names) {
        if (!text::equalsIgnoreAsciiCase(entry, name))
            continue;
        std::string target;
        if (key.getString(entry, target) == registry::ERROR_SUCCESS && !target.empty())
            return hasUrlScheme(target) ? target : paths::resolveStoredPath(target);
    }
    return std::nullopt;
}

QString ExtendedUserAgent(const QString& engineAgent) {
    const QString suffix = QString::fromLatin1(kUserAgentSuffix);
    return engineAgent.endsWith(suffix) ? engineAgent : engineAgent + suffix;
}

bool WebEngineCanStart() {
    if (::geteuid() != 0)
        return true;
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (disabled && *disabled && std::string_view(disabled) != "0")
        return true;
    const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    return flags && std::string_view(flags).find("--no-sandbox") != std::string_view::npos;
}

// ---- the engine's page and view

class CTKHtmlView::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, CTKHtmlView* view) : QWebEnginePage(profile, view), view_(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        // Frames inside a page are the page's own business.
        if (!isMainFrame)
            return true;
        const bool userStarted = type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted;
        if (!view_->OnNavigationRequest(url, userStarted))
            return false;
        view_->OnBeforeNavigate2(url.toString(QUrl::FullyEncoded).toStdString());
        return true;
    }

private:
    CTKHtmlView* view_;
};

class CTKHtmlView::Surface : public QWebEngineView {
public:
    Surface(CTKHtmlView* view) : QWebEngineView(view), view_(view) {}

protected:
    // The engine asks for its menu here; the view's handler decides whose menu it is.
    void contextMenuEvent(QContextMenuEvent* event) override {
        const QPoint point = event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : event->globalPos();
        if (view_->site_ && view_->site_->ShowContextMenu(0, &point) == com::S_OK)
            return;
        QWebEngineView::contextMenuEvent(event);
    }

private:
    CTKHtmlView* view_;
};

// ---- CTKHtmlView

CTKHtmlView::CTKHtmlView() { CustomUIHandler::SetUpBaseWebView(uiHandler_); }

CTKHtmlView::~CTKHtmlView() {
    // The page goes before the view that it reports to.
    if (browser_) {
        QWebEnginePage* page = browser_->page();
        page->disconnect(this);
        browser_->disconnect(this);
    }
}

bool CTKHtmlView::OnCreate(const docview::CreateContext& context) {
    if (!docview::View::OnCreate(context))
        return false;
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    // Set before the first request, so that every request carries it and no page loads twice.
    profile->setHttpUserAgent(ExtendedUserAgent(profile->httpUserAgent()));
    auto* surface = new Surface(this);
    auto* page = new Page(profile, this);
    surface->setPage(page);
    surface->setObjectName(QStringLiteral("webBrowser"));
    surface->setGeometry(rect());
    browser_ = surface;
    site_ = container_.CreateSite(surface);
    site_->SetHandler(&uiHandler_);
    setFocusProxy(surface);

    connect(page, &QWebEnginePage::loadStarted, this, [this] { loading_ = true; });
    connect(page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        watchFocusProxy();
        if (url == committed_ || url.isEmpty())
            return;
        committed_ = url;
        OnNavigateComplete2(url.toString(QUrl::FullyEncoded).toStdString());
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        loading_ = false;
        watchFocusProxy();
        OnDocumentComplete(browser_->url().toString(QUrl::FullyEncoded).toStdString(), ok);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
            return;
        const auto domain = info.errorDomain();
        if (domain == QWebEngineLoadingInfo::ConnectionErrorDomain || domain == QWebEngineLoadingInfo::DnsErrorDomain)
            OnNavigateError(info.url().toString(QUrl::FullyEncoded).toStdString());
    });
    connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) { OnTitleChange(title.toStdString()); });

    // The edit commands the page answers; the others have nothing to act on in a page.
    onCommand(kCmdEditCopy, [this] { browser_->page()->triggerAction(QWebEnginePage::Copy); });
    onUpdate(kCmdEditCopy, [this](docview::CommandUi& ui) { ui.Enable(HasSelection()); });
    onCommand(kCmdEditSelectAll, [this] { browser_->page()->triggerAction(QWebEnginePage::SelectAll); });
    onUpdate(kCmdEditSelectAll, [](docview::CommandUi& ui) { ui.Enable(true); });
    for (unsigned id : {kCmdEditClear, kCmdEditCut, kCmdEditPaste, kCmdEditUndo})
        onUpdate(id, [](docview::CommandUi& ui) { ui.Enable(false); });
    return true;
}

void CTKHtmlView::watchFocusProxy() {
    // The engine makes the widget that takes the keys with its first page.
    QWidget* proxy = browser_ ? browser_->focusProxy() : nullptr;
    if (proxy && proxy != keyWidget_) {
        keyWidget_ = proxy;
        proxy->installEventFilter(this);
    }
}

bool CTKHtmlView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (browser_)
            browser_->setGeometry(rect());
        break;
    case QEvent::ShortcutOverride: {
        // The arrow keys scroll the page: no accelerator of the frame may take them first.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isArrowKey(key->key()) || key->key() == Qt::Key_Menu) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return docview::View::event(event);
}

bool CTKHtmlView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keyWidget_ && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, [this] { OnPagePainted(); });
    if (watched == keyWidget_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu) {
        showContextMenu(QPoint(-1, -1), true);
        return true;
    }
    return docview::View::eventFilter(watched, event);
}

void CTKHtmlView::showContextMenu(const QPoint& globalPoint, bool keyboard) {
    QContextMenuEvent request(keyboard ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                              browser_->mapFromGlobal(globalPoint), globalPoint);
    QCoreApplication::sendEvent(browser_, &request);
}

void CTKHtmlView::Navigate2(const std::string& url) {
    if (!browser_)
        return;
    std::string target = url;
    if (std::optional<std::string> page = LookUpAboutUrl(url))
        target = *page;
    QUrl address(QString::fromStdString(target));
    if (address.scheme().isEmpty() || target.starts_with('/'))
        address = QUrl::fromUserInput(QString::fromStdString(target));
    browser_->load(address);
}

std::string CTKHtmlView::GetLocationURL() const {
    if (!browser_ || browser_->url().isEmpty())
        return {};
    return QUrl::fromPercentEncoding(browser_->url().toEncoded()).toStdString();
}

std::string CTKHtmlView::GetPageTitle() const {
    if (!browser_ || browser_->url().isEmpty())
        return {};
    // The engine stands in the address while a page has no title of its own.
    const QString title = browser_->title();
    if (title == browser_->url().toString() || title == browser_->url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority))
        return {};
    return title.toStdString();
}

void CTKHtmlView::Reload() {
    if (browser_)
        browser_->reload();
}

void CTKHtmlView::StopLoading() {
    if (browser_)
        browser_->stop();
}

void CTKHtmlView::SetTextSize(int level) {
    if (browser_ && level >= 0 && level < kTextSizeCount)
        browser_->setZoomFactor(kTextSizeZoom[level]);
}

int CTKHtmlView::GetTextSize() const {
    if (!browser_)
        return -1;
    const double zoom = browser_->zoomFactor();
    for (int level = 0; level < kTextSizeCount; ++level) {
        if (std::abs(zoom - kTextSizeZoom[level]) < 0.001)
            return level;
    }
    return -1;
}

bool CTKHtmlView::HasSelection() const { return browser_ && browser_->page()->hasSelection(); }

bool CTKHtmlView::OnNavigationRequest(const QUrl&, bool) { return true; }
void CTKHtmlView::OnBeforeNavigate2(const std::string&) {}
void CTKHtmlView::OnNavigateComplete2(const std::string&) {}
void CTKHtmlView::OnDocumentComplete(const std::string&, bool) {}
void CTKHtmlView::OnTitleChange(const std::string& title) {
    if (docview::Document* document = GetDocument())
        document->SetTitle(title);
}

}  // namespace torvek
