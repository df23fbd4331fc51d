/*
 * Gathers the controls' non-template helpers; the widget's destroyed connection lasts only as long
 * as a private context object, so dropping that object ends it.
 */
#include "uicontrols/common/list_control.h"

#include "platform/com/gui/ole_font.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"

#include <QContextMenuEvent>
#include <QObject>
#include <QWidget>

#include <string>

namespace uicontrols {

QFont fontOf(const control::ControlCore& control) {
    return com::toQFont(com::fontDescriptionOf(control.font().get()));
}

void showAboutBox(const char* name) {
    const std::string n(name);
    ui::messageBox({.text = n + ", Version 1.0",
                    .caption = "About " + n,
                    .buttons = ui::Buttons::Ok,
                    .icon = ui::Icon::Information});
}

void fireContextMenu(control::ControlCore& control, com::DISPID id, const QContextMenuEvent& e) {
    // Qt gives a keyboard request a position too, so the reason decides, not the point.
    const bool keyboard = e.reason() == QContextMenuEvent::Keyboard;
    const int32_t x = keyboard ? -1 : e.globalPos().x();
    const int32_t y = keyboard ? -1 : e.globalPos().y();
    ui::guarded(control::kHostEventHandler, [&] { control.fire(id, x, y); });
}

WidgetGuard::WidgetGuard() = default;
WidgetGuard::~WidgetGuard() = default;

void WidgetGuard::onDestroyed(QWidget* widget, std::function<void()> gone) {
    // Replacing the context destroys the old one, and its connection goes with it.
    context_ = std::make_unique<QObject>();
    QObject::connect(widget, &QObject::destroyed, context_.get(), [gone = std::move(gone)] { gone(); });
}

void WidgetGuard::release(QWidget* widget) {
    // Blocking is not enough: Qt emits destroyed even from a blocked object, so the context must
    // go too.
    if (widget) widget->blockSignals(true);
    context_.reset();
}

}  // namespace uicontrols
