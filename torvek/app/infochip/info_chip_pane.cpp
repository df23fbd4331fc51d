/*
 * Shows a generated HTML page about the current subject in a tool window and keeps the window's
 * height fitted to it. While the pane is visible a timer calls the idle handler, through which the
 * owner can choose a subject with ChooseInfoChipSubject and pass it to Update. Update has the
 * generator build the body, PageWith puts it into the background page, and the browser fetches the
 * pictures from the program's resources. Create has to succeed first, since it makes the generator
 * and the browser.
 */
#include "torvek/app/infochip/info_chip_pane.h"

#include "platform/com/exceptions.h"
#include "platform/com/input_object.h"
#include "programkit/object_model.h"
#include "torvek/app/dialogs/dialog_units.h"
#include "torvek/app/infochip/info_chip_resources.h"
#include "torvek/app/infochip/spot_info_page.h"

#include <QApplication>
#include <QScreen>
#include <QTextDocument>
#include <QEvent>
#include <QTimerEvent>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace torvek {
namespace {

// Dialog units, turned into pixels by DialogUnits with the pane's font, so the pane grows with the
// font.
constexpr int kPaneWidthUnits = 166;
constexpr int kPaneHeightUnits = 220;
// The background page's body margins.
constexpr int kPageMargin = 2;
// The least height of the pane, and the background shown below its page.
constexpr int kPaneMinimumHeightUnits = 40;
constexpr int kBelowContent = 12;

// The pane's page surface: its pictures come from the program's own resources, and links are
// handed to the pane instead of opening inside it.
class InfoChipBrowser : public QTextBrowser {
public:
    // With link opening off, a click still emits anchorClicked, which OnInitDialog forwards to the
    // link handler.
    explicit InfoChipBrowser(QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
        document()->setDocumentMargin(kPageMargin);
    }

    // An unknown picture or page name gives an empty value and does not fall through to
    // QTextBrowser, whose own lookup would go on to files. Other resource types, such as style
    // sheets, do take that way.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource || type == QTextDocument::HtmlResource) {
            if (std::optional<QByteArray> bytes = InfoChipResource(name.path()))
                return *bytes;
            return {};
        }
        return QTextBrowser::loadResource(type, name);
    }
};

}  // namespace

CInfoChipPane::CInfoChipPane(std::unique_ptr<CSpotInfoPage> generator) : generator_(std::move(generator)) {}

CInfoChipPane::~CInfoChipPane() = default;

bool CInfoChipPane::Create(QWidget* frame) {
    if (!generator_) {
        // Making the generator may throw; it is done here and not in the constructor, so that the
        // failure becomes a plain false.
        try {
            generator_ = std::make_unique<CSpotInfoPage>();
        } catch (...) {
            return false;
        }
    }
    handler_.menuOwner = frame ? frame->window() : nullptr;
    // The flags have to go in with the parent: without Qt::Tool the dialog would lose its tool
    // window type.
    setParent(frame ? frame->window() : nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                      Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("インフォチップ"));
    setModal(false);
    resize(DialogUnits(font()).size(kPaneWidthUnits, kPaneHeightUnits));
    OnInitDialog();
    hide();
    created_ = true;
    return true;
}

void CInfoChipPane::OnInitDialog() {
    browser_ = new InfoChipBrowser(this);
    browser_->setProperty("controlId", kInfoChipBrowserId);
    browser_->setGeometry(rect());
    // The handler is set up before the site gets it, so the site does not see it half configured.
    CustomUIHandler::SetUpInfoChipPane(handler_);
    site_ = container_.CreateSite(browser_);
    site_->SetHandler(&handler_);
    // The handler is looked up at each click, so it may be set or replaced after Create.
    QObject::connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (linkHandler_)
            linkHandler_(url.toString().toStdString());
    });
    browser_->setHtml(PageWith(std::string()));
}

QString CInfoChipPane::PageWith(const std::string& body) {
    QString page = QString::fromUtf8(InfoChipResource(QString::fromLatin1(kInfoChipPageName)).value_or(QByteArray()));
    // In the built-in background page the closing body tag starts at index 63, and the body goes
    // in there. A page without that tag gets the body at its end.
    const qsizetype end = page.indexOf(QLatin1String("</body>"), 0, Qt::CaseInsensitive);
    page.insert(end < 0 ? page.size() : end, QString::fromStdString(body));
    return page;
}

void CInfoChipPane::Update(const com::VARIANT& subject, int32_t realScale) {
    if (!created_ || !generator_ || subject.vt == com::VT_EMPTY || subject.vt == com::VT_NULL || IsActive())
        return;
    generator_->SetSpots(subject, realScale);
    std::string html = generator_->GetHtml(nullptr);
    // Setting the same page again on every idle pass would throw away the scroll position. An
    // empty result after a filled page does differ, and clears the pane to its background.
    if (html == lastHtml_)
        return;
    lastHtml_ = std::move(html);
    browser_->setHtml(PageWith(lastHtml_));
    FitToContent();
}

void CInfoChipPane::FitToContent() {
    if (!browser_)
        return;
    // The page laid out at the pane's width gives the height; a strip of the background stays
    // below it, and the screen bounds it (the page scrolls beyond that).
    QTextDocument* page = browser_->document();
    page->setTextWidth(width() - 2 * browser_->frameWidth());
    // A page 200.4 pixels high without a frame gives 201 + 12 = 213. On a screen with 1000 usable
    // pixels the limit is 750, so a page of 900 is cut to that and scrolls. The least height is
    // applied last and wins over the screen limit.
    const int wanted = static_cast<int>(std::ceil(page->size().height())) + 2 * browser_->frameWidth() + kBelowContent;
    const QScreen* screen = this->screen();
    const int most = screen ? screen->availableGeometry().height() * 3 / 4 : wanted;
    const int least = DialogUnits(font()).size(0, kPaneMinimumHeightUnits).height();
    resize(width(), std::max(least, std::min(wanted, most)));
    // A hidden pane gets its resize event only when shown: the page follows at once.
    browser_->setGeometry(rect());
}

void CInfoChipPane::ShowWithoutActivation() {
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
}

bool CInfoChipPane::IsActive() const {
    // Only the pane's own activation counts: a tool window also reads as active while its owner is.
    return QApplication::activeWindow() == this;
}

void CInfoChipPane::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The browser is made only in OnInitDialog, and a resize event may come before that.
    if (browser_)
        browser_->setGeometry(rect());
}

void CInfoChipPane::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can get further show events without a hide event between them; the check keeps a
    // second timer from starting.
    if (!idleTimer_)
        idleTimer_ = startTimer(kIdleInterval);
}

void CInfoChipPane::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (idleTimer_)
        killTimer(std::exchange(idleTimer_, 0));
}

void CInfoChipPane::timerEvent(QTimerEvent* event) {
    if (event->timerId() == idleTimer_ && idleHandler_)
        idleHandler_();
    QDialog::timerEvent(event);
}

com::Variant ChooseInfoChipSubject(com::IUnknown* band, ITKView* view) {
    com::Variant subject;
    if (band) {
        com::Ptr<com::IInputObject> input;
        com::Ptr<ITKExplorerBand> explorer;
        // HasFocusIO also succeeds with S_FALSE when the band lacks the focus, so the test is for
        // S_OK itself. A focused band decides alone: its array is returned even if nothing is
        // selected in it.
        if (com::SUCCEEDED(band->QueryInterface(com::IInputObject::iid, input.putVoid())) && input &&
            input->HasFocusIO() == com::S_OK &&
            com::SUCCEEDED(band->QueryInterface(ITKExplorerBand::iid, explorer.putVoid())) && explorer) {
            com::check(explorer->get_SelectedSpotObjectArray(subject.put()));
            return subject;
        }
    }
    if (!view)
        return subject;
    int32_t selected = 0;
    // A failing call on the view throws out of here through com::check; only a missing view gives
    // the empty subject.
    com::check(view->get_SelectedSpotObjectCount(&selected));
    if (selected > 0) {
        com::check(view->get_SelectedSpotObjectArray(subject.put()));
        return subject;
    }
    com::Ptr<com::IUnknown> info;
    com::check(view->get_ViewInfo(info.put()));
    return com::Variant(info.get());
}

}  // namespace torvek
