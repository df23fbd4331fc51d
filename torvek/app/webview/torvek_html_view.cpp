// The application's web view: the frame's navigation, the dial-up notifications and the page commands
// over the engine's view.
#include "appservices/appservices_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/com/variant.h"
#include "platform/docview/frame.h"
#include "platform/docview/print.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "platform/ui/test_report.h"
#include "programkit/favorites.h"
#include "programkit/start_page.h"
#include "programkit/tk_url.h"
#include "torvek/app/dialogs/page_setup_dialogs.h"
#include "torvek/app/dialogs/qt_printer_codes.h"
#include "torvek/app/viewhost/frame_commands.h"
#include "torvek/app/viewhost/view_classes.h"
#include "torvek/app/webview/web_view.h"
#include "torvek/app/webview/web_view_object.h"
#include "webconnect/webconnect_interfaces.h"

#include <QFileInfo>
#include <QHideEvent>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace torvek {
namespace {

constexpr const char* kViewInfoProgId = "qRC.Cartix.Core.CoreBagObject.5";

// Files a page may link to that the view shows itself; any other local file is the desktop's.
constexpr std::array kPageFileExtensions{".htm", ".html", ".shtml", ".xml", ".txt", ".jpg",
                                         ".jpeg", ".gif", ".png", ".spx", ".rml"};

// The schemes the busy indicator runs for: those that reach a server or a file.
bool isKnownScheme(const QString& scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file";
}

bool isAboutAddress(const std::string& url) {
    return url.size() >= 6 && QString::fromStdString(url.substr(0, 6)).compare("about:", Qt::CaseInsensitive) == 0;
}

// The page setup's margins are hundredths of a millimetre.
int32_t hundredthsOf(double millimetres) { return static_cast<int32_t>(std::lround(millimetres * 100.0)); }

bool isPageFile(const QString& path) {
    if (QFileInfo(path).isDir())
        return true;
    return std::any_of(kPageFileExtensions.begin(), kPageFileExtensions.end(),
                       [&](const char* ext) { return path.endsWith(QLatin1String(ext), Qt::CaseInsensitive); });
}

}  // namespace

CTorvekHtmlView::CTorvekHtmlView() : object_(com::make<CTorvekHtmlViewObject>(this)) {
    CustomUIHandler::SetUpApplicationWebView(UIHandler());
    // Without a bag the view works on; only its ViewInfo fails.
    try {
        viewInfo_ = com::tryCreateInstance<com::IPropertyBag>(kViewInfoProgId);
    } catch (const std::exception&) {
        viewInfo_ = nullptr;
    }
}

CTorvekHtmlView::~CTorvekHtmlView() { object_->Detach(); }

bool CTorvekHtmlView::Register() {
    if (!WebEngineCanStart()) {
        std::fputs("Torvek: the web view needs the browser engine's sandbox turned off to run as the "
                   "super-user (QTWEBENGINE_DISABLE_SANDBOX=1); it is left out.\n",
                   stderr);
        return false;
    }
    RegisterViewClass(kViewKindWeb, {[] { return std::make_unique<CTorvekHtmlDoc>(); },
                                     []() -> docview::View* { return new CTorvekHtmlView; }});
    return true;
}

com::IUnknown* CTorvekHtmlView::GetAutomationObject() { return object_->identity(); }

bool CTorvekHtmlView::OnCreate(const docview::CreateContext& context) {
    if (!CTKHtmlView::OnCreate(context))
        return false;
    // The page's context menu is the host window's, so its commands take the host's routing.
    UIHandler().menuOwner = HostWindow();
    registerCommands();
    if (Browser()) {
        connect(Browser(), &QWebEngineView::printFinished, this, [this](bool ok) { printEnded(ok); });
        connect(Browser()->page(), &QWebEnginePage::pdfPrintingFinished, this,
                [this](const QString&, bool ok) { printEnded(ok); });
    }
    return true;
}

void CTorvekHtmlView::registerCommands() {
    onCommand(kCmdPageSetup, [this] { pageSetup(); });
    onCommand(docview::kFilePrint, [this] { print(); });
    onUpdate(docview::kFilePrint, [this](docview::CommandUi& ui) { ui.Enable(!printing_); });
    for (unsigned id = kCmdTextSizeLargest; id <= kCmdTextSizeSmallest; ++id) {
        const int level = static_cast<int>(kCmdTextSizeSmallest - id);
        onCommand(id, [this, level] { SetTextSize(level); });
        onUpdate(id, [this, level](docview::CommandUi& ui) { ui.SetCheck(GetTextSize() == level ? 1 : 0); });
    }
    for (unsigned id : {kCmdAddFavorite, kCmdAddFavoriteMenu})
        onCommand(id, [this] { addToFavorites(); });
    // The desktop keeps no subscriptions.
    for (unsigned id : {kCmdShowSubscriptions, kCmdUpdateSubscriptions})
        onUpdate(id, [](docview::CommandUi& ui) { ui.Enable(false); });
}

int CTorvekHtmlView::NavigateUrl(const CTKUrl& url, bool addHistory) {
    std::string target;
    if (!ResolveStartPageUrl(url.GetUrl(), target))
        return 1;
    addHistory_ = addHistory;
    Navigate2(target);
    return 0;
}

std::string CTorvekHtmlView::LocationName() const {
    std::string title = GetPageTitle();
    if (title.empty() && GetDocument())
        title = GetDocument()->GetTitle();
    return title;
}

com::Ptr<com::IUnknown> CTorvekHtmlView::ViewInfo() {
    if (!viewInfo_)
        throw com::OleException(com::E_FAIL);
    auto write = [this](const char* name, const std::string& text) {
        com::Variant value(text);
        com::check(viewInfo_->Write(name, &value));
    };
    write("Name", LocationName());
    write("URL", LocationUrl());
    com::Ptr<com::IUnknown> unknown;
    com::check(viewInfo_->QueryInterface(com::IUnknown::iid, unknown.putVoid()));
    return unknown;
}

void CTorvekHtmlView::Stop() {
    ViewHost* host = Host();
    if (host)
        host->StartBusy();
    // The indicator stops whatever the engine does.
    struct StopBusy {
        ViewHost* host;
        ~StopBusy() {
            if (host)
                host->StopBusy();
        }
    } guard{host};
    StopLoading();
}

QPrinter& CTorvekHtmlView::Printer() {
    if (!printer_) printer_ = docview::jobPrinter(LocationName());
    return *printer_;
}

void CTorvekHtmlView::pageSetup() {
    // The program's own page setup: the system's refuses the PDF file printer of a machine without
    // a printer, and would open nothing there.
    QPrinter& printer = Printer();
    const QPageLayout layout = printer.pageLayout();
    CPageSetupDialogEx dialog(0, 0, this);
    dialog.setWindowTitle(QString::fromUtf8(kWebPageSetupTitle));
    if (const int16_t paper = PaperCodeOf(layout.pageSize())) dialog.SetPaperSize(paper);
    dialog.SetOrientation(layout.orientation() == QPageLayout::Landscape ? kOrientationLandscape
                                                                         : kOrientationPortrait);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    dialog.SetMarginRect({hundredthsOf(margins.left()), hundredthsOf(margins.top()), hundredthsOf(margins.right()),
                          hundredthsOf(margins.bottom())});
    if (dialog.DoModal() != QDialog::Accepted) return;
    ApplyPageSettings(printer, dialog.GetPaperSize(), dialog.GetOrientation(), std::nullopt);
    MarginRect chosen;
    dialog.GetMarginRect(chosen);
    printer.setPageMargins(
        QMarginsF(chosen.left / 100.0, chosen.top / 100.0, chosen.right / 100.0, chosen.bottom / 100.0),
        QPageLayout::Millimeter);
}

void CTorvekHtmlView::print() {
    // The engine keeps the printer until its print has ended.
    if (printing_ || !Browser()) return;
    // Each print starts as the map's does: on the printer the print commands use now (for a file,
    // "<page title>.pdf" in the user's documents), with the page set up here.
    std::unique_ptr<QPrinter> job = docview::jobPrinter(LocationName());
    if (printer_) job->setPageLayout(printer_->pageLayout());
    printer_ = std::move(job);
    // From the dialog on, the page stays what the print is for: a link handed over meanwhile may
    // put the view away behind the dialog, and the page it then lets go would print blank.
    printing_ = true;
    QPrintDialog dialog(printer_.get(), this);
    if (ui::runDialog(dialog) != QDialog::Accepted) {
        printEnded(std::nullopt);
        return;
    }
    // A file gets the engine's own PDF, laid out on the page set up (its orientation and margins),
    // written beside the one chosen and put in its place only whole; a printer gets the engine's
    // pages drawn on its sheets.
    if (printer_->outputFormat() == QPrinter::PdfFormat && !printer_->outputFileName().isEmpty()) {
        pdfJob_ = std::make_unique<docview::FilePrintJob>(*printer_);
        if (!pdfJob_->ready()) {
            printEnded(false);
            return;
        }
        // write-check printer: the browser engine's PDF goes to the print job's temporary file, put in place only whole
        Browser()->page()->printToPdf(printer_->outputFileName(), printer_->pageLayout(), printer_->pageRanges());
    } else {
        Browser()->print(printer_.get());
    }
}

void CTorvekHtmlView::printEnded(std::optional<bool> engineOk) {
    printing_ = false;
    if (engineOk) {
        bool ok = *engineOk;
        // The engine tells neither why a file is empty or cut short (a full disk), nor that a print
        // could not begin: the job judges the file it wrote and tells. One that could not begin
        // was told when it was made.
        if (pdfJob_ && !pdfJob_->ready()) {
            ok = false;
        } else if (pdfJob_ && pdfJob_->redirected()) {
            ok = pdfJob_->finish(ok);
        } else if (!ok) {
            ui::messageBox(docview::kPrintFailed, ui::Buttons::Ok, ui::Icon::Warning);
        }
        ui::reportTestEvent(std::string(kEventWebPagePrinted) + (ok ? " ok" : " failed"));
    }
    pdfJob_.reset();
    // The view was put away while the page printed: it lets the page go now.
    if (blankWhenPrinted_) {
        blankWhenPrinted_ = false;
        if (!isVisible()) showBlankPage();
    }
}

std::string CTorvekHtmlView::favoritesFolder() const {
    appservices::IApplication* application = object_->Application();
    if (!application)
        return {};
    com::Ptr<com::IUnknown> unknown;
    if (com::FAILED(application->get_TorvekFolder(unknown.put())) || !unknown)
        return {};
    com::Ptr<appservices::ITorvekFolder> folders = unknown.query<appservices::ITorvekFolder>();
    com::Bstr folder;
    if (!folders || com::FAILED(folders->get_FavoritesFolder(folder.put())))
        return {};
    return std::string(com::bstrView(folder.get()));
}

void CTorvekHtmlView::addToFavorites() {
    std::string title = GetDocument() ? GetDocument()->GetTitle() : std::string();
    // In: the favourites folder the dialog offers with its sub-folders; out: the shortcut written.
    std::string folder = favoritesFolder();
    // Not written: the user was told why; the links bar has nothing new to show.
    if (!AddToFavorites(this, GetLocationURL(), title, folder)) return;
    if (ViewHost* host = Host())
        host->RebuildLinksBar();
}

void CTorvekHtmlView::hideEvent(QHideEvent* event) {
    CTKHtmlView::hideEvent(event);
    // A minimised window keeps its page; a view the frame put away lets its page go, once a print
    // of it has ended.
    if (event->spontaneous() || !Browser())
        return;
    if (printing_) {
        blankWhenPrinted_ = true;
        return;
    }
    showBlankPage();
}

void CTorvekHtmlView::showEvent(QShowEvent* event) {
    CTKHtmlView::showEvent(event);
    // Shown again before its print ended: the page stays.
    if (!event->spontaneous()) blankWhenPrinted_ = false;
}

void CTorvekHtmlView::showBlankPage() {
    const QUrl shown = Browser() ? Browser()->url() : QUrl();
    if (shown.isEmpty() || shown.scheme() == "about")
        return;
    addHistory_ = false;
    Navigate2(kBlankPage);
}

bool CTorvekHtmlView::OnNavigationRequest(const QUrl& url, bool) {
    const QString scheme = url.scheme().toLower();
    const std::string text = url.toString().toStdString();
    // Requests arrive from inside the engine: whatever goes elsewhere goes on the next turn.
    auto later = [this](std::function<void()> step) { QTimer::singleShot(0, this, std::move(step)); };
    if (scheme == "tk") {
        std::string page;
        if (ResolveStartPageUrl(text, page) && page != text) {
            later([this, page] { Navigate2(page); });
        } else {
            later([this, text] {
                if (ViewHost* host = Host()) host->Navigation().NavigateTo(text, std::nullopt, 1);
            });
        }
        return false;
    }
    if (scheme == "about") {
        if (std::optional<std::string> page = LookUpAboutUrl(text)) {
            later([this, page = *page] { Navigate2(page); });
            return false;
        }
        return true;
    }
    if (scheme == "mailto" || (scheme == "file" && !isPageFile(url.toLocalFile()))) {
        // The frame's rules decide: mail goes to the desktop, other files only when the user says so.
        later([this, text] {
            if (ViewHost* host = Host()) host->Navigation().NavigateTo(text, std::nullopt, 1);
        });
        return false;
    }
    // What no page shows is refused rather than handed to other programs unasked.
    return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ftp" || scheme == "data" ||
           scheme == "blob";
}

void CTorvekHtmlView::notifyConnection(bool complete, const std::string& url) {
    appservices::IApplication* application = object_->Application();
    if (!application)
        throw com::OleException(com::E_POINTER);
    com::Ptr<com::IUnknown> unknown;
    com::check(application->get_INetConnectObject(unknown.put()));
    com::Ptr<webconnect::IINetConnect> connection = unknown ? unknown.query<webconnect::IINetConnect>() : nullptr;
    if (!connection)
        throw com::OleException(com::E_POINTER);
    int32_t window = 0;
    com::check(application->get_HWND(&window));
    const com::Bstr address(url);
    if (complete)
        com::check(connection->OnNavigateComplete(static_cast<uint32_t>(window), address.get()));
    else
        com::check(connection->OnBeforeNavigate(static_cast<uint32_t>(window), address.get()));
}

void CTorvekHtmlView::OnBeforeNavigate2(const std::string& url) {
    if (isKnownScheme(QUrl(QString::fromStdString(url)).scheme().toLower())) {
        if (ViewHost* host = Host())
            host->StartBusy();
    }
    try {
        notifyConnection(false, url);
    } catch (const com::OleException&) {
        // No site or no dial-up object: the page loads all the same.
    }
}

void CTorvekHtmlView::OnNavigateComplete2(const std::string& url) {
    try {
        notifyConnection(true, url);
    } catch (const com::OleException&) {
    }
}

void CTorvekHtmlView::OnDocumentComplete(const std::string& url, bool ok) {
    ViewHost* host = Host();
    // A refused or failed request leaves the page shown as it was: nothing to record.
    if (ok && !IsLoading() && host) {
        if (addHistory_) host->Navigation().AddToHistory(CTKUrl(LocationName(), LocationUrl()));
        if (!isAboutAddress(url) && !showingFailure_) host->Navigation().SetAddressText(LocationUrl(), true);
    }
    if (ok && !IsLoading()) {
        addHistory_ = true;
        showingFailure_ = false;
    }
    if (host)
        host->StopBusy();
    if (ok && !IsLoading() && ui::testReportAsked()) {
        ui::reportTestEvent(std::string(kEventWebPageLoaded) + " " + LocationUrl(), window());
        drawReports_ = 10;
    }
}

void CTorvekHtmlView::OnNavigateError(const std::string& url) {
    // The registration's not-found page stands in for the engine's own error page; the address box
    // keeps the address that failed, so that the user can correct it.
    const std::optional<std::string> page = LookUpAboutUrl(kNavigateFailureAddress);
    if (!page)
        return;
    if (ViewHost* host = Host())
        host->Navigation().SetAddressText(QUrl::fromPercentEncoding(QByteArray::fromStdString(url)).toStdString(),
                                          true);
    QTimer::singleShot(0, this, [this, target = *page] {
        addHistory_ = false;
        showingFailure_ = true;
        Navigate2(target);
    });
}

void CTorvekHtmlView::OnPagePainted() {
    if (drawReports_ <= 0 || !ui::testReportAsked())
        return;
    --drawReports_;
    ui::reportTestEvent(kEventWebPageDrawn, window());
}

void CTorvekHtmlView::OnTitleChange(const std::string& title) {
    CTKHtmlView::OnTitleChange(title);
    ViewHost* host = Host();
    if (host && isVisible())
        host->UpdateFrameTitle();
}

}  // namespace torvek
