/*
 * Turns browser keys and mouse buttons used in one window into navigation calls on the application
 * given as site. SetSite finds the window through the site and installs an event filter on the
 * application object; the filter maps matching events to a command and hands presses to run, which
 * asks the site for IApplication afresh. The filter refers back to the AppCommand that owns it, so
 * it must be gone before its owner. The registry functions work apart from this and only maintain
 * the key that lists the object.
 */
#include "appservices/app_command.h"

#include "appservices/application_interface.h"
#include "appservices/registry_values.h"
#include "platform/registry/registry.h"
#include "platform/ui/widget_ids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace appservices {

// Installed on the application: sees every event before its receiver does.
class BrowserKeyFilter : public QObject {
public:
    BrowserKeyFilter(AppCommand& owner, QWidget* window) : owner_(owner), window_(window) {
        qApp->installEventFilter(this);
    }
    ~BrowserKeyFilter() override {
        // qApp is null once the application object has been destroyed, and then there is nothing
        // left to detach from.
        if (qApp) qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        const bool key = type == QEvent::KeyPress || type == QEvent::KeyRelease;
        const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                           type == QEvent::MouseButtonDblClick;
        // Every event of the application passes here, so the cheap type test comes before the
        // window search.
        if (!key && !mouse) return false;
        if (!inWindow(receiver)) return false;
        bool taken = false;
        AppCommand::Command command = AppCommand::Command::None;
        if (key) {
            taken = commandOfKey(static_cast<QKeyEvent*>(event)->key(), command);
        } else {
            taken = commandOfButton(static_cast<QMouseEvent*>(event)->button(), command);
        }
        if (!taken) return false;
        // Releases and double-clicks are swallowed without running the command, so one press and
        // its release navigate once.
        if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress) owner_.run(command);
        return true;
    }

private:
    bool inWindow(QObject* receiver) const {
        QWidget* window = window_.data();
        if (!window || !receiver->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(receiver);
        // isAncestorOf stops at window borders, so a separate dialog owned by this window keeps
        // its keys.
        return w == window || window->isAncestorOf(w);
    }

    static bool commandOfKey(int key, AppCommand::Command& command) {
        using C = AppCommand::Command;
        switch (key) {
        case Qt::Key_Back: command = C::Back; return true;
        case Qt::Key_Forward: command = C::Forward; return true;
        case Qt::Key_Refresh: command = C::Refresh; return true;
        case Qt::Key_Stop: command = C::Stop; return true;
        case Qt::Key_Search: command = C::Search; return true;
        case Qt::Key_HomePage: command = C::Home; return true;
        // Returning true with None swallows the key, and run then does nothing for it.
        case Qt::Key_Favorites: command = C::None; return true;
        default: return false;
        }
    }
    static bool commandOfButton(Qt::MouseButton button, AppCommand::Command& command) {
        if (button == Qt::BackButton) command = AppCommand::Command::Back;
        else if (button == Qt::ForwardButton) command = AppCommand::Command::Forward;
        else return false;
        return true;
    }

    AppCommand& owner_;
    // Becomes null by itself when the window is destroyed, after which inWindow refuses every
    // event.
    QPointer<QWidget> window_;
};

std::string AppCommand::browserHelperKeyPath() {
    return GetProductKeyPath() + "\\Torvek\\Browser Helper Objects\\" + CLSID_AppCommand.toString();
}

com::HRESULT AppCommand::updateRegistry(bool registering, const std::string&) {
    registry::Status s;
    if (registering) {
        registry::Key key;
        s = registry::createKey(registry::HKEY_LOCAL_MACHINE, browserHelperKeyPath(), registry::KEY_ALL_ACCESS, key);
    } else {
        s = registry::deleteTree(registry::HKEY_LOCAL_MACHINE, browserHelperKeyPath());
        // A key that is already absent counts as removed, so unregistering twice succeeds.
        if (s == registry::ERROR_FILE_NOT_FOUND) s = registry::ERROR_SUCCESS;
    }
    return s == registry::ERROR_SUCCESS ? com::S_OK : com::SELFREG_E_CLASS;
}

// Defined here, where BrowserKeyFilter is a complete type, as the unique_ptr member requires for
// deletion.
AppCommand::AppCommand() = default;
AppCommand::~AppCommand() = default;

void AppCommand::finalRelease() {
    // The filter goes before the site, so no event can reach run while the object is being taken
    // down.
    stopWatching();
    site_ = nullptr;
}

void AppCommand::stopWatching() { filter_.reset(); }

com::HRESULT AppCommand::SetSite(com::IUnknown* site) {
    try {
        site_ = site;
        // The old filter is removed whatever the new site turns out to be. If a later step fails,
        // the new site is still kept and answered by GetSite, but no window is watched.
        stopWatching();
        if (!site) return com::S_OK;
        com::Ptr<IApplication> application;
        if (com::FAILED(site->QueryInterface(IApplication::iid, application.putVoid())) || !application)
            return com::E_FAIL;
        int32_t hwnd = 0;
        if (com::FAILED(application->get_HWND(&hwnd)) || hwnd == 0) return com::E_FAIL;
        // A destroyed window's id finds nothing: the same as a 0 handle.
        QWidget* window = ui::widgetOfId(static_cast<uint32_t>(hwnd));
        if (!window || !qApp) return com::E_FAIL;
        filter_ = std::make_unique<BrowserKeyFilter>(*this, window);
        return com::S_OK;
    } catch (...) {
        return com::E_FAIL;
    }
}

com::HRESULT AppCommand::GetSite(const com::IID& riid, void** out) {
    if (!out) return com::E_POINTER;
    if (!site_) {
        *out = nullptr;
        return com::E_FAIL;
    }
    return site_->QueryInterface(riid, out);
}

void AppCommand::run(Command command) {
    try {
        if (!site_) return;
        com::Ptr<IApplication> application;
        if (com::FAILED(site_->QueryInterface(IApplication::iid, application.putVoid())) || !application) return;
        switch (command) {
        case Command::Back: application->GoBack(); break;
        case Command::Forward: application->GoForward(); break;
        case Command::Refresh: application->Refresh(); break;
        case Command::Stop: application->Stop(); break;
        case Command::Search: application->GoSearch(); break;
        case Command::Home: application->GoHome(); break;
        case Command::None: break;
        }
    } catch (...) {
        // In an event filter of the application's window: the failing call is the application's
        // own, and the key or button has no caller above the filter to be told.
    }
}

}  // namespace appservices
