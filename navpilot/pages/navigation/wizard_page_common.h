#pragma once
// CWizardPageCommon: what the page families of the framework's plain buttons (record and
// configuration) share. Every such page has the title painted over control 1019, the skin's
// background of its family's kind with its texts in the skin's colour 0, and plain buttons whose
// clicks come to OnCommand; a pane larger than the design keeps the wizard's layout. GUI thread only.
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_view.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

class QPainter;

namespace navpilot {

class CPageSite;
class CPageSkin;

// Connects every button of the page's current window to command(its control ID). The connections
// live as long as the answer (and the buttons); null for a page without a window.
std::unique_ptr<QObject> ConnectButtonCommands(CPageView& page, std::function<void(int32_t)> command);

class CWizardPageCommon : public CPageView {
public:
    CWizardPageCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner,
                      int backgroundKind);
    ~CWizardPageCommon() override;

    CPageSite* GetSite() const { return site_; }
    const CPageTitle& GetTitle() const { return title_; }

    // Makes the window, then hooks its background, its text colour and its buttons' commands.
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // Takes over the painting of the title 1019; never refuses.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // Leaves nothing behind.
    void OnLeavePage(CPageTransitionData* outgoing) override;

    // A button of the page was clicked. True when the page handled it.
    virtual bool OnCommand(int32_t id);
    // The background of the family's kind; the answer of DrawPageBackground.
    bool OnEraseBackground(QPainter& painter);

protected:
    // The rules of a wizard page for a larger pane: the controls below the anchor 1046 keep to the
    // bottom edge, the title 1019, the text 1041, Back 1004 and the forward button 1012 (and the
    // controls given) stretch with the width, and the two buttons keep their width at the right edge.
    void LayOutPage(std::initializer_list<int32_t> alsoStretched = {});

private:
    CPageSite* site_ = nullptr;
    int backgroundKind_ = 0;
    CPageTitle title_;
    std::unique_ptr<CPageSkin> skin_;
    std::unique_ptr<QObject> commands_;  // the context of the buttons' connections
};

}  // namespace navpilot
