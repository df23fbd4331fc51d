// The frame's command route and action bindings.
#include "platform/docview/frame.h"

#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/ui/widget_ids.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QTimer>

namespace docview {
namespace {

// Any input may change what the commands can do (a click that closes a pane, a key typed into a
// field), so each asks for an idle pass; the pass itself is coalesced, the watching is a switch.
class InputWatcher : public QObject {
public:
    explicit InputWatcher(Frame& frame) : QObject(&frame), frame_(frame) { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::WindowActivate: frame_.requestIdleUpdate(); break;
        default: break;
        }
        return false;
    }

private:
    Frame& frame_;
};

}  // namespace

uint32_t Frame::hWnd() { return ui::widgetId(this); }

Frame::Frame(QWidget* parent) : QMainWindow(parent) {
    if (qApp)
        new InputWatcher(*this);
}
Frame::~Frame() {
    // Actions of the frame's own menus and bars are deleted with the widget, after the bindings
    // are gone: their end must no longer reach them.
    for (const Binding& binding : bindings_) disconnect(binding.action, &QObject::destroyed, this, nullptr);
}

View* Frame::GetActiveView() const { return activeView_.data(); }

void Frame::SetActiveView(View* view) {
    View* old = activeView_.data();
    if (old == view)
        return;
    activeView_ = view;
    requestIdleUpdate();
    if (old)
        old->OnActivateView(false, view, old);
    if (view)
        view->OnActivateView(true, view, old);
}

RouteChain Frame::routeChain() const {
    View* view = activeView_.data();
    Document* document = view ? view->GetDocument() : nullptr;
    return {view, document, const_cast<Frame*>(this), application_};
}

UpdateAnswer Frame::updateCommand(CommandUi& ui) const { return docview::updateCommand(routeChain(), ui); }

bool Frame::routeCommand(unsigned id) {
    requestIdleUpdate();
    return docview::routeCommand(routeChain(), id);
}

void Frame::requestIdleUpdate() {
    if (idlePending_)
        return;
    idlePending_ = true;
    QTimer::singleShot(0, this, [this] {
        idlePending_ = false;
        OnIdleUpdate();
    });
}

void Frame::OnIdleUpdate() { updateActions(); }

void Frame::bindAction(QAction* action, unsigned id) {
    bindings_.push_back({action, id});
    connect(action, &QAction::triggered, this, [this, id] { routeCommand(id); });
    connect(action, &QObject::destroyed, this, [this, action] {
        std::erase_if(bindings_, [action](const Binding& b) { return b.action == action; });
    });
}

void Frame::updateAction(QAction* action, unsigned id) const {
    CommandUi ui(id);
    const UpdateAnswer answer = updateCommand(ui);
    action->setEnabled(answer.enabled);
    if (ui.checked()) {
        action->setCheckable(true);
        action->setChecked(*ui.checked() != 0);
    } else if (ui.radio()) {
        // Menus draw a radio mark, not a tick, only for an action of an exclusive group; a group of
        // its own leaves the update handler the one that decides.
        if (!action->actionGroup()) {
            auto* group = new QActionGroup(action);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            group->addAction(action);
        }
        action->setCheckable(true);
        action->setChecked(*ui.radio());
    }
    if (ui.text())
        action->setText(QString::fromStdString(*ui.text()));
}

void Frame::updateActions() {
    for (const Binding& binding : bindings_)
        updateAction(binding.action, binding.id);
}

}  // namespace docview
