#pragma once
// CRecordCommon: the base of the record mode's pages, the wizard that exports the guided route or
// the driven track and imports a route or a track, through the user's spot database or exchange
// files. Every record page has the title painted over control 1019, the skin's background of kind 2
// with its texts in the skin's colour 0, and the framework's plain buttons, whose clicks come to
// OnCommand. The pages hand each other their task under the record keys of page_keys.h. GUI thread
// only.
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_view.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class QPainter;

namespace navpilot {

class CPageSite;
class CPageSkin;

// The skin's background kind of the record pages.
inline constexpr int kRecordBackground = 2;

class CRecordCommon : public CPageView {
public:
    CRecordCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner);
    // For dynamic creation only: no site, no owner.
    CRecordCommon();
    ~CRecordCommon() override;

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
    // The background of kind 2; the answer of DrawPageBackground.
    bool OnEraseBackground(QPainter& painter);

protected:
    // The rules of a record page for a larger pane: the controls below the anchor 1046 keep to the
    // bottom edge, the title, the text, Back and Next (and the controls given) stretch with the
    // width, and Back and Next keep their width at the right edge.
    void LayOutPage(std::initializer_list<int32_t> alsoStretched = {});

private:
    CPageSite* site_ = nullptr;
    CPageTitle title_;
    std::unique_ptr<CPageSkin> skin_;
    std::unique_ptr<QObject> commands_;  // the context of the buttons' connections
};

}  // namespace navpilot
