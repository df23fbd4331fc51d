#pragma once
// The main program's web view: real web pages with their own scripts, the web folder's pages and the
// files the frame hands over, shown by the browser engine. Only this view and its tests link the
// engine (library TorvekWebView); the frame reaches the view through its document/view classes and
// its object (web_view_object.h), so nothing else needs the engine's headers.
//
// Two layers: CTKHtmlDoc/CTKHtmlView host the engine, give it the extended User-Agent, keep the
// arrow keys for the page and carry the edit commands; CTorvekHtmlDoc/CTorvekHtmlView add the
// frame's navigation (history, address box, busy indicator), the dial-up notifications, the about:
// pages of the registry store, the program's context menu and the page commands.
#include "platform/com/unknown.h"
#include "platform/docview/document.h"
#include "platform/docview/print.h"
#include "platform/docview/view.h"
#include "torvek/app/viewhost/custom_ui_handler.h"
#include "torvek/app/viewhost/edit_commands.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/view_automation.h"
#include "torvek/app/viewhost/view_host.h"

#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

class QPrinter;
class QWebEngineView;

namespace com {
struct IPropertyBag;
}  // namespace com

namespace torvek {

class CTKUrl;
class CTorvekHtmlViewObject;

// What the engine's own agent is followed by in every request of the program's web views.
inline constexpr const char* kUserAgentSuffix = " hosted by qRC Torvek 5.0";
// The registry store's about-address entries the registration writes.
inline constexpr const char* kAboutUrlsKey = "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLs";
// What the view reports to a test that started the program: a page finished loading (with its
// address), and the engine drew it afterwards.
inline constexpr const char* kEventWebPageLoaded = "web-page-loaded";
inline constexpr const char* kEventWebPageDrawn = "web-page-drawn";
// A print of the page ended: followed by " ok", or by " failed" once the user was told (a file the
// disk did not take among them).
inline constexpr const char* kEventWebPagePrinted = "web-page-printed";
// The title of the page's page setup.
inline constexpr const char* kWebPageSetupTitle = "ページ設定";
// The about address of the page shown when an address cannot be reached.
inline constexpr const char* kNavigateFailureAddress = "about:Torvek.NavigateFailure";
// The page a hidden web view shows.
inline constexpr const char* kBlankPage = "about:blank";

// The web view's own commands (the edit commands are edit_commands.h's).
// Text sizes, largest first; level 4 is the largest, 0 the smallest.
inline constexpr unsigned kCmdTextSizeLargest = 32819;
inline constexpr unsigned kCmdTextSizeSmallest = 32823;
// The page menu's favourite (kCmdAddFavorite, of the page, is frame_commands.h's).
inline constexpr unsigned kCmdAddFavoriteMenu = kCmdAddFavoriteHere;
inline constexpr unsigned kCmdShowSubscriptions = 32878;
inline constexpr unsigned kCmdUpdateSubscriptions = 32879;

// The target of an about: address in the registry store's entries ("about:torvek.startpage" names
// the entry "Torvek.StartPage", compared without regard to case); nothing when there is none. A
// target that is a path is read as a stored path of the home (platform/paths/stored_path.h).
std::optional<std::string> LookUpAboutUrl(const std::string& address);
// The engine's agent with the program's suffix (once, however often it is asked).
QString ExtendedUserAgent(const QString& engineAgent);
// Whether the browser engine can start in this process: as the super-user it needs its sandbox
// turned off explicitly (QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox), or it ends the process.
bool WebEngineCanStart();

class CTKHtmlDoc : public docview::Document {};

class CTKHtmlView : public docview::View {
public:
    CTKHtmlView();
    ~CTKHtmlView() override;

    // The engine's view (null before creation).
    QWebEngineView* Browser() const { return browser_; }
    CustomUIHandler& UIHandler() { return uiHandler_; }

    // Every navigation the view starts goes through here; about: addresses with an entry in the
    // registry store go to their page.
    void Navigate2(const std::string& url);
    // The address of the page shown, decoded; empty without one.
    std::string GetLocationURL() const;
    // The page's title; empty without one.
    std::string GetPageTitle() const;
    bool IsLoading() const { return loading_; }
    void Reload();
    void StopLoading();

    // Text sizes: 0 (smallest) to 4 (largest); 2 is the page's own size.
    static constexpr int kTextSizeCount = 5;
    void SetTextSize(int level);
    // The level of the current zoom; -1 when it is none of them.
    int GetTextSize() const;
    bool HasSelection() const;

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The engine's navigation steps. A main-frame request is offered to OnNavigationRequest first;
    // false refuses it (the view or the frame takes it elsewhere).
    virtual bool OnNavigationRequest(const QUrl& url, bool userStarted);
    virtual void OnBeforeNavigate2(const std::string& url);
    virtual void OnNavigateComplete2(const std::string& url);
    virtual void OnDocumentComplete(const std::string& url, bool ok);
    virtual void OnTitleChange(const std::string& title);
    // The page at url could not be reached (no connection, no such host).
    virtual void OnNavigateError(const std::string& url) {}
    // The engine drew the page (after the drawing is on the widget).
    virtual void OnPagePainted() {}

private:
    class Page;
    class Surface;
    friend class Page;
    friend class Surface;
    void showContextMenu(const QPoint& globalPoint, bool keyboard);
    void watchFocusProxy();

    QWebEngineView* browser_ = nullptr;
    CustomUIHandler uiHandler_;
    CustomControlContainer container_;
    CustomControlSite* site_ = nullptr;
    QPointer<QWidget> keyWidget_;
    QUrl committed_;
    bool loading_ = false;
};

class CTorvekHtmlDoc : public CTKHtmlDoc {
public:
    // Nothing in a page is the user's to save.
    bool SaveModified() override { return true; }
};

class CTorvekHtmlView : public CTKHtmlView, public CViewAutomation, public HostedView {
public:
    CTorvekHtmlView();
    ~CTorvekHtmlView() override;

    // Makes the frame show this view as its web kind (when the engine can start here).
    static bool Register();

    com::IUnknown* GetAutomationObject() override;
    CTorvekHtmlViewObject& Object() const { return *object_; }

    // A link given to the view: the special page links become the web folder's pages. 0 when the
    // navigation started, 1 when the link could not be resolved (nothing changes then).
    int NavigateUrl(const CTKUrl& url, bool addHistory);
    // The page title, else the document's title.
    std::string LocationName() const;
    std::string LocationUrl() const { return GetLocationURL(); }
    // The view's information bag with "Name" and "URL"; throws com::OleException(E_FAIL) without a bag.
    com::Ptr<com::IUnknown> ViewInfo();
    // The browser stops and so does the frame's busy indicator.
    void Stop();
    bool WillAddHistory() const { return addHistory_; }

    // The printer of the page setup and of the last print (made as the print commands make theirs).
    // The page setup (paper, orientation, margins) is the program's own, which works on the file
    // printer of a machine without a printer. A print begins on the printer the print commands use
    // then, with the page set up here; while its dialog is open and while it runs the print command
    // is disabled and the page stays (a view put away meanwhile lets it go after the print), and a
    // print that ended without its pages, or whose file the disk did not take, is told.
    QPrinter& Printer();

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool OnNavigationRequest(const QUrl& url, bool userStarted) override;
    void OnBeforeNavigate2(const std::string& url) override;
    void OnNavigateComplete2(const std::string& url) override;
    void OnDocumentComplete(const std::string& url, bool ok) override;
    void OnTitleChange(const std::string& title) override;
    void OnPagePainted() override;
    void OnNavigateError(const std::string& url) override;

private:
    void registerCommands();
    void addToFavorites();
    // The application's favourites folder; empty without a site or a folder object.
    std::string favoritesFolder() const;
    void pageSetup();
    void print();
    // The print's end: the engine's answer, or none for a print dialog cancelled.
    void printEnded(std::optional<bool> engineOk);
    // The hidden view's page: about:blank (without history), unless it shows an about: page already.
    void showBlankPage();
    // Tells the site's dial-up object of a navigation (before or complete).
    void notifyConnection(bool complete, const std::string& url);

    com::Ptr<CTorvekHtmlViewObject> object_;
    com::Ptr<com::IPropertyBag> viewInfo_;
    std::unique_ptr<QPrinter> printer_;
    // A print into a file: written beside it until the engine has ended.
    std::unique_ptr<docview::FilePrintJob> pdfJob_;
    bool printing_ = false;
    // Put away while printing: the page goes once the print has ended.
    bool blankWhenPrinted_ = false;
    bool addHistory_ = true;
    // The not-found page in place of an address that could not be reached: the address box keeps it.
    bool showingFailure_ = false;
    // Drawings still to report after a page loaded, while a test listens.
    int drawReports_ = 0;
};

}  // namespace torvek
