#pragma once
// The info-chip pane ("インフォチップ"): a small floating tool window of the main frame that shows,
// as a page, what the user is looking at: the spots selected in the focused side pane, else those
// selected in the current view, else the current view's place. The frame makes it once, hidden,
// shows and hides it, and feeds it when idle; the page comes from the spot-information page.
#include "platform/com/variant.h"
#include "torvek/app/viewhost/custom_ui_handler.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QTextBrowser;

namespace torvek {

class CSpotInfoPage;
struct ITKView;

inline constexpr int kInfoChipBrowserId = 1001;

// The pane's answers to its surface: no context menu, no border, no scroll bars, and no
// replacement drop target (S_FALSE rather than E_NOTIMPL).
class CInfoChipHostUIHandler : public CustomUIHandler {
public:
    com::HRESULT GetDropTarget() override { return com::S_FALSE; }
};

class CInfoChipPane : public QDialog {
public:
    // The generator given (null: the program's own, which needs EmptyDir).
    explicit CInfoChipPane(std::unique_ptr<CSpotInfoPage> generator = nullptr);
    ~CInfoChipPane() override;

    // Makes the pane as a tool window owned by the frame's window, hidden, with its page loaded.
    // False when the spot-information page cannot be made.
    bool Create(QWidget* frame);

    // Shows a new subject (a spot array or a view-information object) at the view's real scale.
    // Nothing happens before Create, for an empty or null subject, or while the pane is active (the
    // user is reading or selecting in it); an unchanged page is not set again.
    void Update(const com::VARIANT& subject, int32_t realScale);

    // Shown without taking the activation from the frame.
    void ShowWithoutActivation();
    // The pane's height follows its page (within the screen), its width stays.
    void FitToContent();
    // True while the pane is the active window (the user is reading or selecting in it).
    bool IsActive() const;
    const std::string& LastHtml() const { return lastHtml_; }

    // Runs every kIdleInterval milliseconds while the pane is visible: the frame's idle pass, which
    // feeds the pane.
    static constexpr int kIdleInterval = 250;
    void SetIdleHandler(std::function<void()> handler) { idleHandler_ = std::move(handler); }

    // Where clicked links go (the frame's navigation); a link does nothing without it.
    void SetLinkHandler(std::function<void(const std::string& url)> handler) { linkHandler_ = std::move(handler); }

    QTextBrowser* Browser() const { return browser_; }
    CustomControlSite* BrowserSite() const { return site_; }
    CInfoChipHostUIHandler& UIHandler() { return handler_; }

    // The page the pane shows for a body: the background page with the body put in.
    static QString PageWith(const std::string& body);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnInitDialog();

    std::unique_ptr<CSpotInfoPage> generator_;
    CInfoChipHostUIHandler handler_;
    CustomControlContainer container_;
    CustomControlSite* site_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    std::string lastHtml_;
    bool created_ = false;
    std::function<void(const std::string&)> linkHandler_;
    std::function<void()> idleHandler_;
    int idleTimer_ = 0;
};

// What the info-chip pane shows: the focused band's selected spots, else the view's selected spots,
// else the view's information object; empty without a view. band may be null (no band shown).
com::Variant ChooseInfoChipSubject(com::IUnknown* band, ITKView* view);

}  // namespace torvek
