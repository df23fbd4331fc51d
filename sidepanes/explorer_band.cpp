/*
 * Shared behaviour behind a band: it holds the host's site pointer, answers the host's command
 * calls from the band's command map, and tells whether the focus lies inside the band's window.
 * Commands come in by two routes, from the host through queryStatus and exec, and from the
 * window's menus through runCommand, and both end in the same map. The window hands its size
 * changes to layoutChildren, which a concrete band overrides. application() gives null until
 * setSite has stored a site, and hasFocus answers S_FALSE until makeWindow has stored a window.
 */
#include "sidepanes/explorer_band.h"

#include "platform/com/categories.h"
#include "platform/registry/registry.h"
#include "platform/ui/event_guard.h"

#include <QApplication>
#include <QResizeEvent>

namespace sidepanes {

BandWindow::BandWindow(BandCore& band, QWidget* parent) : QWidget(parent), band_(band) {}

void BandWindow::initMenuPopup(QMenu* popup, int) { band_.commands().updatePopup(popup); }

void BandWindow::onMenuCommand(int commandId) { band_.runCommand(commandId); }

void BandWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A child that cannot be moved keeps its place.
    ui::guarded(ui::logAs("band layout"), [&] {
        band_.layoutChildren(event->size());
    });
}

BandCore::BandCore() = default;
BandCore::~BandCore() = default;

// A null site drops the held one, which is how the final release lets go of the host.
com::HRESULT BandCore::setSite(com::IUnknown* site) {
    site_ = site;
    return com::S_OK;
}

com::HRESULT BandCore::getSite(com::REFIID riid, void** out) const {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!site_) return com::E_FAIL;
    return site_->QueryInterface(riid, out);
}

com::Ptr<appservices::IApplication> BandCore::application() const {
    if (!site_) return nullptr;
    return site_.query<appservices::IApplication>();
}

com::HRESULT BandCore::queryStatus(const com::GUID* group, uint32_t count, com::OLECMD* commands,
                                   com::OLECMDTEXT* text) {
    if (!commands) return com::E_POINTER;
    for (uint32_t i = 0; i < count; ++i) {
        // The map is keyed by the band's own ids, so the host's group and number are translated
        // before any lookup.
        const int id = static_cast<int>(bandCommandOf(group, commands[i].cmdID));
        // Just these two bits change; other flags the caller has set stay as they were.
        if (commands_.hasHandler(id)) commands[i].cmdf |= com::OLECMDF_SUPPORTED | com::OLECMDF_ENABLED;
        else commands[i].cmdf &= ~(com::OLECMDF_SUPPORTED | com::OLECMDF_ENABLED);
    }
    // No command text is offered: the length is zero, and the terminator is written only where the
    // buffer has room for it.
    if (text) {
        text->cwActual = 0;
        if (text->cwBuf > 0) text->rgwz[0] = u'\0';
    }
    return com::S_OK;
}

com::HRESULT BandCore::exec(const com::GUID* group, uint32_t command, uint32_t option) {
    if (option == com::OLECMDEXECOPT_SHOWHELP) return com::OLECMDERR_E_DISABLED;
    const int id = static_cast<int>(bandCommandOf(group, command));
    if (!commands_.hasHandler(id)) return com::OLECMDERR_E_NOTSUPPORTED;
    return commands_.run(id) ? com::S_OK : com::E_FAIL;
}

bool BandCore::within(const QWidget* widget, const QWidget* container) {
    if (!container) return false;
    // The walk starts at the widget itself, so a container counts as within itself, and a null
    // widget gives false.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == container) return true;
    return false;
}

QWidget* BandCore::focusWidget() { return QApplication::focusWidget(); }

com::HRESULT BandCore::hasFocus() const {
    if (!window_) return com::S_FALSE;
    QWidget* focus = focusWidget();
    // Focus on the bare band window does not count; it has to be on a child.
    return focus && focus != window_ && within(focus, window_) ? com::S_OK : com::S_FALSE;
}

BandWindow* BandCore::makeWindow(QWidget* parent) {
    window_ = new BandWindow(*this, parent);
    return window_;
}

com::HRESULT registerBand(const com::ClassInfo& info, const BandInfo& band) {
    using registry::ERROR_SUCCESS;
    registry::Status s = registry::transact(registry::HKEY_CLASSES_ROOT, [&]() -> registry::Status {
        registry::Key k;
        registry::Status r = registry::createKey(registry::HKEY_CLASSES_ROOT, info.progId, registry::KEY_ALL_ACCESS, k);
        // Each write runs only if the one before it succeeded, so r carries the first failure out
        // of the transaction.
        if (r == ERROR_SUCCESS) r = k.setString("DisplayName", band.displayName);
        if (r == ERROR_SUCCESS) r = k.setString("Description", "");
        return r;
    });
    if (s != ERROR_SUCCESS) return com::SELFREG_E_CLASS;
    return com::SUCCEEDED(com::registerCategory(CATID_TorvekExplorerBand, kExplorerBandCategoryName))
               ? com::S_OK
               : com::SELFREG_E_CLASS;
}

}  // namespace sidepanes
