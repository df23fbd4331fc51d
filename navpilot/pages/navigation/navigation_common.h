#pragma once
// CNavigationCommon: the base of every page of the navigation mode. It gives those pages one look
// (the skin background, the title painted over control 1019, buttons drawn transparent in the
// skin's colours, texts in the skin's colour) and one keyboard behaviour: Enter presses the focused
// button as Space would, releasing Esc runs the page's command 1004 ("戻る"), "+" and "-" zoom the
// map and, in key mode 3, the arrows scroll it. The page reaches the program's objects through its
// page site. GUI thread only.
#include "navpilot/shell/map_key_handler.h"
#include "navpilot/shell/page_controls.h"
#include "navpilot/shell/page_view.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

class QAbstractButton;
class QEvent;
class QObject;
class QPainter;

namespace navpilot {

class CPageSite;
class CPageSkin;
class CSkinTable;

// The control IDs every navigation template shares.
inline constexpr int32_t kBackButtonId = 1004;
inline constexpr int32_t kPageTitleId = 1019;
// The empty static the controls below it follow when the page grows.
inline constexpr int32_t kLayoutAnchorId = 1046;
// The forward button ("次へ >", "完了") and the page's text of the record and configuration templates.
inline constexpr int32_t kNextButtonId = 1012;
inline constexpr int32_t kPageTextId = 1041;
// The progress bar of the pages that show a job's progress.
inline constexpr int32_t kPageProgressId = 1166;

// The family's template pieces at the design width: the title across the top, the hidden anchor
// above the foot and the foot's one button ("戻る", "完了", "中断") at the right. A body control
// is kPageBodyWidth wide.
PageItem NavigationTitle(const char* text);
PageItem NavigationAnchor();
PageItem NavigationFootButton(int32_t id, const char* text);
// A body button across the page at y.
PageItem NavigationWideButton(int32_t id, const char* text, int32_t y);

// The key modes: which map keys a page takes.
inline constexpr int32_t kKeyModeZoom = 2;
inline constexpr int32_t kKeyModeZoomAndScroll = 3;

// The skin's button colour slots (face, text, frame) of each transparent button state.
struct ButtonColorSlots {
    int state;
    int face, text, frame;
};
inline constexpr ButtonColorSlots kButtonColorSlots[] = {
    {kStateNormal, 0, 5, 10},   {kStatePressed, 1, 6, 11}, {kStateFocused, 2, 7, 12},
    {kStateDisabled, 4, 9, 14}, {kStateHot, 3, 8, 13},
};

class CNavigationCommon : public CPageView {
public:
    CNavigationCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner);
    // For dynamic creation only: no site, no owner.
    CNavigationCommon();
    ~CNavigationCommon() override;

    void SetKeyMode(int32_t mode) { keyMode_ = mode; }
    int32_t GetKeyMode() const { return keyMode_; }
    CPageSite* GetSite() const { return site_; }
    CPageTitle& GetTitle() { return title_; }
    const CMapKeyHandler& GetKeyState() const { return keyState_; }

    // Makes the window, then hooks its keys, its buttons' commands and its background.
    bool CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) override;
    // Takes over the painting of the title 1019.
    bool OnEnterPage(CPageTransitionData* incoming) override;
    // Every button is a transparent one in the skin's colours.
    QAbstractButton* CreateButton(uint32_t* style) override;
    bool SetupButton(QAbstractButton* button) override;
    void DestroyButton(QAbstractButton* button) override;

    // A button of the page was pressed (or Esc released: 1004). True when the page handled it.
    virtual bool OnCommand(int32_t id);
    // The background of kind 1; the answer of DrawPageBackground.
    virtual bool OnEraseBackground(QPainter& painter);
    // The skin text colour (0 or 1) of a static or button: 0 unless a page says otherwise.
    virtual int TextColorOf(int32_t id) const;
    // The key filter of the page window and its buttons; true when the key was used up. Pages with
    // keys of their own (a button list) take them first and pass the rest on.
    virtual bool FilterKey(QObject* target, QEvent* event);

protected:
    // Gives a button made after CreatePage (a generated list button) the page's keys and makes its
    // press the page's command id.
    void HookButton(QAbstractButton* button, int32_t id);

private:
    class KeyFilter;

    bool translateMapKey(QEvent* event);
    CSkinTable* skinTable() const;

    CMapKeyHandler keyState_;
    int32_t keyMode_ = kKeyModeZoom;
    CPageSite* site_ = nullptr;
    CPageTitle title_;
    std::unique_ptr<KeyFilter> keyFilter_;
    std::unique_ptr<CPageSkin> skin_;
};

// The layout of a navigation page for a larger pane: the controls below the anchor 1046 keep to the
// bottom edge, and the controls given stretch with the width.
void LayOutBelowAnchor(CPageView& page, std::initializer_list<int32_t> rightEdges);

}  // namespace navpilot
