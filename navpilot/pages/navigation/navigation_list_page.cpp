#include "navpilot/pages/navigation/navigation_list_page.h"

#include "navpilot/pages/navigation/navigation_icons.h"
#include "navpilot/shell/key_message.h"
#include "navpilot/shell/page_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

#include <QPointer>

namespace navpilot {

// Notes which list button has the focus, and which list buttons went with the window.
class CNavigationListPage::ListWatcher : public QObject {
public:
    QPointer<QAbstractButton> lastFocus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) lastFocus = qobject_cast<QAbstractButton*>(watched);
        return false;
    }
};

CNavigationListPage::CNavigationListPage(CPageSite* site, std::string pageId, PageTemplate pageTemplate,
                                         QObject* owner)
    : CNavigationCommon(site, std::move(pageId), std::move(pageTemplate), owner),
      watcher_(std::make_unique<ListWatcher>()) {}

CNavigationListPage::~CNavigationListPage() {
    // The list buttons go back through DestroyButton while this class still stands.
    clearList();
}

QAbstractButton* CNavigationListPage::CreateButton(uint32_t* style) { return CNavigationCommon::CreateButton(style); }
bool CNavigationListPage::SetupButton(QAbstractButton* button) { return CNavigationCommon::SetupButton(button); }
void CNavigationListPage::DestroyButton(QAbstractButton* button) {
    // A list button the window took with it is only forgotten.
    if (gone_.erase(button)) return;
    CNavigationCommon::DestroyButton(button);
}

QAbstractButton* CNavigationListPage::GetLastListFocus() const { return watcher_->lastFocus.data(); }

bool CNavigationListPage::CreateList() {
    clearList();
    PageRect step;
    QWidget* surface = GetSurface();
    if (!surface || !GetItemRect(kListStepMarkerId, &step)) return false;
    const QRect size(0, 0, step.right - step.left, step.bottom - step.top);
    if (!Create(surface, size, kFirstListCommand, kLastListCommand)) return false;
    gone_.clear();
    for (int i = 0; i < kButtonCount; ++i) {
        QAbstractButton* button = GetButton(i);
        HookButton(button, kFirstListCommand + i);
        button->installEventFilter(watcher_.get());
        QObject::connect(button, &QObject::destroyed, watcher_.get(), [this, button] { gone_.insert(button); });
    }
    return true;
}

void CNavigationListPage::ShowList() {
    SetLayout(this, kListStartMarkerId, kListEndMarkerId, kListStepMarkerId);
    Relayout();
    OnListMoved();
    // The page manager gives the entry focus to a template control; the first list button takes it
    // over once the entry is complete (a button gone by then takes nothing).
    if (QAbstractButton* first = GetButton(0))
        QMetaObject::invokeMethod(
            first, [first] { first->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void CNavigationListPage::OnClosePage() { clearList(); }

void CNavigationListPage::SetupScrollArrows() {
    const std::pair<int32_t, int32_t> arrows[] = {{kScrollUpButtonId, kScrollUpIcon}, {kScrollDownButtonId, kScrollDownIcon}};
    for (auto [id, icon] : arrows)
        if (auto* button = dynamic_cast<CTransparentButton*>(GetItem(id))) {
            button->SetImage(NavigationIcon(icon));
            button->SetImagePosition(1);
            button->SetContent(2);
        }
}

void CNavigationListPage::OnListMoved() {
    bool up = false, down = false;
    GetScrollState(&up, &down);
    if (QWidget* w = GetItem(kScrollUpButtonId)) w->setEnabled(up);
    if (QWidget* w = GetItem(kScrollDownButtonId)) w->setEnabled(down);
}

void CNavigationListPage::ScrollListBy(int32_t delta) {
    // The list button the user was on, taken before an arrow that turns disabled hands the focus on.
    QAbstractButton* back = GetLastListFocus();
    Scroll(delta);
    OnListMoved();
    // Back to it (when it scrolled out of sight: to the list's first visible one).
    if (!back || !back->isEnabled()) {
        int32_t position = 0;
        GetState(&position, nullptr, nullptr);
        back = GetButton(position);
    }
    if (back) back->setFocus(Qt::OtherFocusReason);
}

bool CNavigationListPage::OnScrollCommand(int32_t id) {
    if (id == kScrollUpButtonId) ScrollListBy(-1);
    else if (id == kScrollDownButtonId) ScrollListBy(1);
    else return false;
    return true;
}

void CNavigationListPage::clearList() {
    // The buttons the list destroys itself are no longer watched.
    for (int i = 0; i < kButtonCount; ++i)
        if (QAbstractButton* button = GetButton(i); button && !gone_.count(button))
            QObject::disconnect(button, &QObject::destroyed, watcher_.get(), nullptr);
    CButtonList::Clear();
    gone_.clear();
}

void CNavigationListPage::OnPageResized() {
    if (!IsCreated()) return;
    Relayout();
    OnListMoved();
}

bool CNavigationListPage::FilterKey(QObject* target, QEvent* event) {
    if (event->type() == QEvent::KeyPress && IsCreated()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const uint32_t virtualKey = VirtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier);
        const QWidget* focus = QApplication::focusWidget();
        const int32_t focusId = focus ? focus->property("commandId").toInt() : 0;
        if (virtualKey && OnKey(focusId, virtualKey)) {
            OnListMoved();
            return true;
        }
        OnListMoved();
    }
    return CNavigationCommon::FilterKey(target, event);
}

}  // namespace navpilot
