/*
 * Gives the navigation pages their shared window hooks, skin drawing and keyboard handling.
 * CreatePage lets CPageView build the window first, then installs one key filter on the window and
 * its children, connects the buttons to OnCommand and attaches the skin. Key events run from the
 * filter through the virtual FilterKey, which turns Enter into Space, Esc into the back command
 * and the remaining presses into map zoom or scroll. Clicks, drawing and text colours also go
 * through virtual methods, so a derived page changes them by overriding. Buttons made after
 * CreatePage must be passed to HookButton to get the same treatment.
 */
#include "navpilot/pages/navigation/navigation_common.h"

#include "navpilot/pages/navigation/page_background.h"
#include "navpilot/shell/key_message.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_site.h"
#include "navpilot/shell/skin_table.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <exception>

namespace navpilot {

// Hands the key events of the page window and its controls to the page before they are handled.
class CNavigationCommon::KeyFilter : public QObject {
public:
    explicit KeyFilter(CNavigationCommon& page) : page_(page) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // FilterKey casts its event to QKeyEvent without checking, so other event types must stop
        // here.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        return page_.FilterKey(watched, event);
    }

private:
    CNavigationCommon& page_;
};

PageItem NavigationTitle(const char* text) {
    return {kPageTitleId, PageItemKind::Static, text, 0, 0, kPageDesignWidth, 28};
}

// The anchor spans 244 to 248 and the foot button starts at 256, so the button counts as below it
// when the page is laid out.
PageItem NavigationAnchor() { return {kLayoutAnchorId, PageItemKind::Static, "", 0, 244, kPageDesignWidth, 4}; }

// Starting 80 before the right edge with a width of 72 leaves a margin of 8.
PageItem NavigationFootButton(int32_t id, const char* text) {
    return {id, PageItemKind::Button, text, kPageDesignWidth - 80, 256, 72, 36};
}

PageItem NavigationWideButton(int32_t id, const char* text, int32_t y) {
    return {id, PageItemKind::Button, text, 8, y, kPageBodyWidth, 36};
}

CNavigationCommon::CNavigationCommon(CPageSite* site, std::string pageId, PageTemplate pageTemplate, QObject* owner)
    : CPageView(std::move(pageId), std::move(pageTemplate), owner), site_(site) {
    // The focus goes to the default push button when the page is entered.
    SetDefaultButtonFlag(true);
}

CNavigationCommon::CNavigationCommon() : CNavigationCommon(nullptr, "CNavigationCommon", PageTemplate{}, nullptr) {}

CNavigationCommon::~CNavigationCommon() {
    // The window's buttons come back through DestroyButton while this class still stands.
    DestroyPage();
    title_.Detach();
}

CSkinTable* CNavigationCommon::skinTable() const {
    // Null when the page has no site, as after the default constructor, or the site has no data
    // objects; callers must test for it.
    return site_ && site_->dataObjects ? site_->dataObjects->skinTable : nullptr;
}

bool CNavigationCommon::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CPageView::CreatePage(parent, rect, controlId)) return false;
    keyFilter_ = std::make_unique<KeyFilter>(*this);
    QWidget* window = GetWindow();
    window->installEventFilter(keyFilter_.get());
    // Reaches only the children that exist now.
    for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(keyFilter_.get());
    for (const PageItem& item : GetTemplate().items) {
        if (item.kind != PageItemKind::Button) continue;
        auto* button = qobject_cast<QAbstractButton*>(GetItem(item.id));
        if (!button) continue;
        const int32_t id = item.id;
        // The filter is the connection's context object, so the connection ends with the filter.
        // OnCommand is virtual, so the derived page gets the click.
        QObject::connect(button, &QAbstractButton::clicked, keyFilter_.get(), [this, id] { OnCommand(id); });
    }
    skin_ = std::make_unique<CPageSkin>(
        skinTable(), [this](QPainter& painter) { return OnEraseBackground(painter); },
        [this](int32_t id) { return TextColorOf(id); });
    skin_->Attach(*this);
    return true;
}

bool CNavigationCommon::OnEnterPage(CPageTransitionData*) {
    if (QWidget* title = GetItem(kPageTitleId)) title_.Attach(title);
    return true;
}

QAbstractButton* CNavigationCommon::CreateButton(uint32_t* style) {
    *style |= kItemOwnerDraw;
    return new CTransparentButton;
}

bool CNavigationCommon::SetupButton(QAbstractButton* button) {
    auto* transparent = dynamic_cast<CTransparentButton*>(button);
    // A button of another class, from a page that overrides CreateButton, gets the base setup.
    // Without a skin the colours are left as they are, but the buffers are still made and decide
    // the result.
    if (!transparent) return CPageView::SetupButton(button);
    if (const CSkinTable* skin = skinTable())
        for (const ButtonColorSlots& slots : kButtonColorSlots)
            transparent->SetColors(slots.state, skin->GetButtonColor(slots.face), skin->GetButtonColor(slots.text),
                                   skin->GetButtonColor(slots.frame));
    return transparent->CreateBuffers();
}

void CNavigationCommon::DestroyButton(QAbstractButton* button) {
    // The buffers are released before the button is deleted; a null button passes through both
    // steps without effect.
    if (auto* transparent = dynamic_cast<CTransparentButton*>(button)) transparent->ReleaseBuffers();
    delete button;
}

void CNavigationCommon::HookButton(QAbstractButton* button, int32_t id) {
    // Before CreatePage there is no filter to hook to, so the call does nothing.
    if (!button || !keyFilter_) return;
    button->installEventFilter(keyFilter_.get());
    QObject::connect(button, &QAbstractButton::clicked, keyFilter_.get(), [this, id] { OnCommand(id); });
}

bool CNavigationCommon::OnCommand(int32_t) { return false; }

int CNavigationCommon::TextColorOf(int32_t) const { return 0; }

bool CNavigationCommon::OnEraseBackground(QPainter& painter) {
    CSkinTable* skin = skinTable();
    return skin && DrawPageBackground(*this, painter, *skin, kNavigationBackground);
}

bool CNavigationCommon::FilterKey(QObject* target, QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter presses the focused button as Space would.
        QKeyEvent space(key->type(), Qt::Key_Space, key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                        key->nativeModifiers(), QStringLiteral(" "), key->isAutoRepeat(), key->count());
        // The copy keeps the press or release type, so a button sees a full Space press and
        // release. It is delivered at once and passes this filter again as Space, which neither
        // the Enter nor the Esc branch takes.
        QCoreApplication::sendEvent(target, &space);
        return true;
    }
    if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyRelease) {
        // Held down, the key repeats as press and release pairs: only the real release counts.
        if (!key->isAutoRepeat()) OnCommand(kBackButtonId);
        // The release is used up even when the page does not handle the command.
        return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    return translateMapKey(event);
}

bool CNavigationCommon::translateMapKey(QEvent* event) {
    CMapPaneControl* pane = site_ && site_->systemObjects ? site_->systemObjects->mapPane : nullptr;
    if (!pane) return false;
    try {
        // The scale is read from the map for each key, so a zoom step starts from what the map
        // shows now, not from the last key's result.
        keyState_.scale = pane->GetScale();
        keyState_.keyMask = static_cast<uint32_t>(keyMode_);
        // The first record that asks for something is the key's only effect: a key taken on its
        // key-down never types its character.
        for (const PageKeyMessage& m : KeyMessagesOf(*static_cast<QKeyEvent*>(event))) {
            if (!keyState_.TranslateKey(m.message, m.key, m.data, keyState_.keyMask)) continue;
            // Zoom and scroll are tested separately, and the pane is touched only for what the
            // handler reports as changed.
            if (keyState_.scaleChanged) pane->SetScale(0, keyState_.scale);
            if (keyState_.scrolled) pane->ScrollBy(0, keyState_.dx, keyState_.dy);
            return true;
        }
    } catch (const std::exception&) {
        // A map that cannot answer leaves the key to the page, as a key asking for nothing.
    }
    return false;
}

// Pages that call this get both layout steps together; the ids given have their right edges tied
// to the page's right edge.
void LayOutBelowAnchor(CPageView& page, std::initializer_list<int32_t> rightEdges) {
    page.LayoutBelow(kLayoutAnchorId);
    page.AddLayoutRules(kPageRecordId, kSideRight, kSideRight, rightEdges);
}

}  // namespace navpilot
