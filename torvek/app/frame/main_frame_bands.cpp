// The frame's explorer bars, helper objects and toolbar extensions: loading them from the registry,
// showing one bar at a time, their commands, the keys and edit commands a focused band takes
// first, and letting go of them all when the frame goes.
#include "appservices/command_line.h"
#include "platform/com/command_target.h"
#include "platform/com/control/control_site.h"
#include "platform/com/input_object.h"
#include "platform/com/object_with_site.h"
#include "platform/ui/event_guard.h"
#include "programkit/control_helpers.h"
#include "programkit/object_model.h"
#include "programkit/registry_text.h"
#include "torvek/app/bars/explorer_bar.h"
#include "torvek/app/bars/frame_plugins.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/frame/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QScopedValueRollback>
#include <QToolBar>

#include <map>

namespace torvek {
namespace {

// Ties a fixed command to the band it toggles. RegisterBandCommands walks the table, and a null
// text means the command gets a handler but no menu item.
struct BuiltInBand {
    unsigned command;
    const char* progId;
    const char* text;  // the menu item's text until a bar names it
};
constexpr BuiltInBand kBandCommands[] = {
    {kCmdSearchBand, kSearchBandProgId, "検索"},
    {kCmdFolderBand, kFolderBandProgId, "フォルダ"},
    {kCmdDatabaseBand, kDatabaseBandProgId, "データベース"},
    {kCmdFavoritesBand, kFavoritesBandProgId, nullptr},
};

// The favourites band has a fixed command but is not counted here. If a bar exists for it,
// OtherBand therefore lists it among the other bands.
bool isBuiltIn(const std::string& progId) {
    return progId == kSearchBandProgId || progId == kFolderBandProgId || progId == kDatabaseBandProgId;
}

// A key that cannot be opened gives 0, which CreateExplorerBars treats as no width given.
uint32_t readBarSize(registry::Root root, const std::string& progId) {
    registry::Key key;
    uint32_t size = 0;
    if (registry::openKey(root, FramePluginKeyPath(kExplorerBarsKey) + "\\" + progId, registry::KEY_READ, key) ==
        registry::ERROR_SUCCESS)
        key.getDword(kBarSizeValue, size);
    return size;
}

// A DWORD width read as a signed number, as the bar takes it.
int asWidth(uint32_t value) { return static_cast<int32_t>(value); }

// A missing value and an empty one look the same to the caller. LoadExtensions relies on this when
// it tests for an empty class or command line.
std::string readText(const registry::Key& key, const char* name) {
    std::string text;
    if (key.getString(name, text) != registry::ERROR_SUCCESS)
        return {};
    return text;
}

// Sites an object with the application; any failure leaves it unsited. True when SetSite succeeded.
bool siteObject(com::IUnknown* object, com::IUnknown* site) {
    if (!object)
        return false;
    // An object without IObjectWithSite also gives false. LoadHelperObjects drops such an object,
    // while bands and extensions are kept without a site.
    try {
        com::Ptr<com::IObjectWithSite> withSite;
        if (com::FAILED(object->QueryInterface(com::IObjectWithSite::iid, withSite.putVoid())) || !withSite)
            return false;
        return com::SUCCEEDED(withSite->SetSite(site));
    } catch (...) {
        return false;
    }
}

// A null site is the COM convention for telling an object to let go of its host. The result does
// not matter, since the object is about to be released anyway.
void unsiteObject(com::IUnknown* object) {
    if (object)
        siteObject(object, nullptr);
}

// Offers a key to an object's IInputObject; true when it took it.
bool offerKey(com::IUnknown* object, QKeyEvent* key, bool needFocus) {
    if (!object)
        return false;
    try {
        com::Ptr<com::IInputObject> input;
        if (com::FAILED(object->QueryInterface(com::IInputObject::iid, input.putVoid())) || !input)
            return false;
        // HasFocusIO answers S_FALSE for no focus, which is a success code, so the test must be
        // against S_OK and not SUCCEEDED. Bands are asked with needFocus set; helper objects see
        // keys wherever the focus is.
        if (needFocus && input->HasFocusIO() != com::S_OK)
            return false;
        return input->TranslateAcceleratorIO(key) == com::S_OK;
    } catch (...) {
        return false;
    }
}

// Sees the key events of the frame's widgets before they do. A key that goes on to the parents of
// its first receiver is offered only once. A key a band or helper hands on to its own widgets
// while it is being offered is theirs: it passes without being offered again, and since it has
// then had its delivery, the original goes no further whoever takes it.
class BandKeyFilter : public QObject {
public:
    // The filter sits on the application and so sees the events of every object in it. eventFilter
    // narrows them down to key events of the frame's own widgets.
    explicit BandKeyFilter(CMainFrame& frame) : frame_(frame) { qApp->installEventFilter(this); }
    ~BandKeyFilter() override {
        // qApp is null once the application object is gone, and then there is nothing left to
        // remove the filter from.
        if (qApp)
            qApp->removeEventFilter(this);
    }
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        // Reached when PreTranslateKey, further up the stack, causes another key event. Only the
        // very event being offered marks the key as handed on; a different event sent meanwhile
        // just passes.
        if (offering_) {
            handedOn_ = handedOn_ || event == offered_;
            return false;
        }
        // Window objects that are not widgets also receive key events, and the cast below would be
        // invalid for them.
        if (!receiver->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(receiver);
        // isAncestorOf stops at window borders, so a dialog keeps its keys even when the frame is
        // its parent.
        if (widget != &frame_ && !frame_.isAncestorOf(widget))
            return false;
        // isAncestorOf counts the widget itself: a new event may reuse the last one's address.
        if (event == lastEvent_ && lastReceiver_ && widget != lastReceiver_ && widget->isAncestorOf(lastReceiver_)) {
            // The remembered receiver moves up with the key. For a key typed in an edit box inside
            // a bar, the edit box is the first receiver and gets the offer; the bar is then
            // recognised as its ancestor, and after that the frame as the bar's.
            lastReceiver_ = widget;
            return false;
        }
        lastEvent_ = event;
        lastReceiver_ = widget;
        // The rollbacks restore both fields however this scope is left. If offering_ stayed set,
        // every later key would pass without being offered.
        const QScopedValueRollback offering(offering_, true);
        const QScopedValueRollback<const QEvent*> offered(offered_, event);
        handedOn_ = false;
        const bool taken = frame_.PreTranslateKey(static_cast<QKeyEvent*>(event));
        // True ends Qt's delivery of the event, so the receiving widget never sees a key that was
        // taken or has already been delivered.
        return taken || handedOn_;
    }

private:
    CMainFrame& frame_;
    bool offering_ = false;
    // Used only for comparing addresses while the offer runs, and never dereferenced.
    const QEvent* offered_ = nullptr;
    bool handedOn_ = false;
    const QEvent* lastEvent_ = nullptr;
    // Becomes null when the widget is deleted, for instance by the key it just received. The next
    // event is then treated as new.
    QPointer<QWidget> lastReceiver_;
};

}  // namespace

CExplorerBar* CMainFrame::FindExplorerBar(const std::string& progId) const {
    for (const auto& bar : plugins_->bars) {
        if (bar->ProgId() == progId)
            return bar.get();
    }
    return nullptr;
}

com::Ptr<com::IUnknown> CMainFrame::GetCurrentBand() const {
    // A bar hidden by its own close button keeps its place as the current band.
    CExplorerBar* bar = visibleBand_.empty() ? nullptr : FindExplorerBar(visibleBand_);
    // A bar whose control offers no ITKExplorerBand has no band object, so the result is null
    // although the bar may be on screen.
    if (!bar || !bar->Band())
        return {};
    return com::Ptr<com::IUnknown>(bar->Band());
}

// Merges the built-in bands with the machine's list, settles a width for each, and makes one bar
// per ProgID. Only a bar window that cannot be made ends the loop with false; trouble with a
// single band costs that band alone.
bool CMainFrame::CreateExplorerBars() {
    // Byte-wise order of the ProgIDs, the built-in bands first at width 0.
    std::map<std::string, int> widths{{kSearchBandProgId, 0}, {kFolderBandProgId, 0}, {kDatabaseBandProgId, 0}};
    // A built-in band may be listed here as well. Its entry in the map is then overwritten with
    // the machine's width, so no second bar appears.
    for (const std::string& name :
         CollectSubkeyNames(registry::HKEY_LOCAL_MACHINE, FramePluginKeyPath(kExplorerBarsKey)))
        widths[name] = asWidth(readBarSize(registry::HKEY_LOCAL_MACHINE, name));
    // The user's width wins when positive, then the machine's, then the default. With 200 for the
    // machine, a user value of 300 gives 300 and a missing one gives 200. A stored 0xFFFFFFFF
    // reads as -1 and is passed over like a missing value.
    for (auto& [progId, width] : widths) {
        const int user = asWidth(readBarSize(registry::HKEY_CURRENT_USER, progId));
        if (user > 0)
            width = user;
        else if (width <= 0)
            width = kDefaultBarWidth;
    }
    com::Ptr<appservices::IApplication> site = GetApplicationObject();
    int i = 0;
    for (const auto& [progId, width] : widths) {
        // The index advances for bands that are left out too, so the ids follow the position in
        // the sorted list and a failing band does not shift those after it.
        const int index = i++;
        const std::string displayName = GetBandDisplayName(progId);
        auto bar = std::make_unique<CExplorerBar>();
        if (!bar->Create(this, Qt::LeftDockWidgetArea, width, kBarHeight, kFirstExplorerBarId + index, true))
            return false;
        ControlOptions options;
        options.id = kFirstBandControlId + index;
        options.rect = QRect();
        options.visible = true;
        std::unique_ptr<control::ControlSite> control;
        try {
            control = CreateControlFromText(progId, this, options);
        } catch (...) {
            // A band whose control cannot be made is left out just below.
            control.reset();
        }
        if (!control) {
            // The window must forget the bar before the unique_ptr deletes it at the end of this
            // pass.
            removeDockWidget(bar.get());
            continue;
        }
        com::Ptr<ITKExplorerBand> band;
        // Siting errors leave the band unsited; the bar stays.
        ui::guarded(ui::logAs("band siting"), [&] {
            if (com::Ptr<com::IUnknown> object = control->object()) {
                const com::HRESULT hr = object->QueryInterface(ITKExplorerBand::iid, band.putVoid());
                // Without the interface the band stays null, and siting is skipped. The bar is
                // still added below and shows the control.
                if (com::FAILED(hr))
                    band = nullptr;
            }
            if (band)
                siteObject(band.get(), site.get());
        });
        // Fetched before SetBand, because control is moved from there and can no longer be asked
        // for its widget.
        QWidget* child = control->widget();
        bar->SetCaption(displayName);
        bar->SetBand(std::move(control), std::move(band), displayName, progId);
        bar->SetChild(child);
        plugins_->bars.push_back(std::move(bar));
    }
    return true;
}

// Helper objects have no window and work only through their site, so one that cannot be made or
// sited is dropped without a message.
void CMainFrame::LoadHelperObjects() {
    const std::string list = FramePluginKeyPath(kHelperObjectsKey);
    std::vector<std::string> names = CollectSubkeyNames(registry::HKEY_LOCAL_MACHINE, list);
    for (std::string& name : CollectSubkeyNames(registry::HKEY_CURRENT_USER, list))
        names.push_back(std::move(name));
    com::Ptr<appservices::IApplication> site = GetApplicationObject();
    for (const std::string& name : names) {
        com::Ptr<com::IUnknown> object = CreatePluginObject(name);
        if (!object || !siteObject(object.get(), site.get()))
            continue;
        // A name listed under both roots keeps the later (the user's) object.
        plugins_->helpers[name] = std::move(object);
    }
}

// Reads the machine's list only. An extension is backed by an object, a command line or both, and
// RunExtension prefers the object.
void CMainFrame::LoadExtensions() {
    const std::string list = FramePluginKeyPath(kExtensionsKey);
    com::Ptr<appservices::IApplication> site = GetApplicationObject();
    for (const std::string& name : CollectSubkeyNames(registry::HKEY_LOCAL_MACHINE, list)) {
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, list + "\\" + name, registry::KEY_READ, key) !=
            registry::ERROR_SUCCESS)
            continue;
        auto extension = std::make_unique<CToolbarExtension>();
        extension->buttonText = readText(key, "ButtonText");
        extension->icon = readText(key, "Icon");
        extension->hotIcon = readText(key, "HotIcon");
        extension->menuText = readText(key, "MenuText");
        extension->menuStatusBar = readText(key, "MenuStatusBar");
        extension->toolTip = readText(key, "ToolTip");
        const std::string clsid = readText(key, "ClsidExtension");
        extension->exec = readText(key, "Exec");
        if (!clsid.empty()) {
            extension->object = CreatePluginObject(clsid);
            // The result is ignored: an extension that takes no site can still run its command.
            siteObject(extension->object.get(), site.get());
        }
        // An entry with neither an object nor a command line could do nothing, so it gets no
        // button. It also uses up no command number.
        if (!extension->object && extension->exec.empty())
            continue;
        // The command encodes the place in the vector: the third extension kept has index 2 and
        // gets kCmdFirstExtension + 2. RunExtension and UpdateExtension find it by that index, so
        // the vector must not be reordered or have single entries removed.
        extension->command = kCmdFirstExtension + static_cast<unsigned>(plugins_->extensions.size());
        plugins_->extensions.push_back(std::move(extension));
        // Called after the push because the unique_ptr has been moved from by then. The extension
        // itself stays at its address when the vector grows.
        AddExtensionButton(*plugins_->extensions.back());
    }
}

void CMainFrame::AddExtensionButton(CToolbarExtension& extension) {
    const unsigned id = extension.command;
    QIcon icon = LoadImageFromModule(extension.icon);
    const QIcon hot = LoadImageFromModule(extension.hotIcon);
    if (!hot.isNull()) {
        // The hot picture is added in Active mode, so Qt picks it while the pointer is over the
        // button and the normal one otherwise.
        for (const QSize& size : hot.availableSizes())
            icon.addPixmap(hot.pixmap(size), QIcon::Active);
    }
    auto* button = new QAction(icon, QString::fromStdString(extension.buttonText), MainToolBar());
    button->setProperty("commandId", id);
    button->setToolTip(QString::fromStdString(extension.buttonText));
    button->setStatusTip(QString::fromStdString(extension.menuStatusBar));
    // Captures the command and not the extension, so the connection holds no reference to an
    // object that ReleaseExtensions deletes.
    connect(button, &QAction::triggered, this, [this, id] { routeCommand(id); });
    MainToolBar()->addAction(button);
    extension.button = button;

    // Past the ten placeholders each extension brings its own Tools-menu item.
    const unsigned index = id - kCmdFirstExtension;
    // The first to come here is the eleventh extension, with index 10. Its handlers are registered
    // now because RegisterBandCommands covered only the placeholders.
    if (index >= kExtensionItems) {
        auto* item = new QAction(QString::fromStdString(extension.menuText), plugins_->extensionsMenu);
        item->setProperty("commandId", id);
        bindAction(item, id);
        plugins_->extensionsMenu->addAction(item);
        onCommand(id, [this, index] { RunExtension(index); });
        onUpdate(id, [this, index](docview::CommandUi& ui) { UpdateExtension(index, ui); });
    }
}

// Makes a plain toolbar on first use when none has been set in the plugins, so callers can add
// buttons without checking for null.
QToolBar* CMainFrame::MainToolBar() {
    if (!plugins_->mainToolBar) {
        auto* toolbar = new QToolBar(this);
        toolbar->setObjectName(QStringLiteral("MainToolBar"));
        addToolBar(Qt::TopToolBarArea, toolbar);
        plugins_->mainToolBar = toolbar;
    }
    return plugins_->mainToolBar;
}

QMenu* CMainFrame::ExplorerBarMenu() const { return plugins_->explorerBarMenu; }

QMenu* CMainFrame::ExtensionsMenu() const { return plugins_->extensionsMenu; }

// Runs from the constructor, before any bar or extension is loaded. The handlers therefore look up
// their bar or extension by ProgID or index each time they run, and do nothing when there is none.
void CMainFrame::RegisterBandCommands() {
    auto* bandMenu = new QMenu(this);
    auto* toolsMenu = new QMenu(this);
    plugins_->explorerBarMenu = bandMenu;
    plugins_->extensionsMenu = toolsMenu;
    const auto addItem = [this](QMenu* menu, unsigned id, const QString& text) {
        auto* item = new QAction(text, menu);
        item->setProperty("commandId", id);
        bindAction(item, id);
        menu->addAction(item);
    };
    for (const BuiltInBand& band : kBandCommands) {
        const std::string progId = band.progId;
        onCommand(band.command, [this, progId] { ShowBand(progId, false); });
        onUpdate(band.command, [this, progId](docview::CommandUi& ui) {
            if (CExplorerBar* bar = FindExplorerBar(progId)) {
                ui.SetText(bar->DisplayName());
                // isHidden tells whether the bar itself was hidden. isVisible would also be false
                // while the frame is not on screen, and the check mark would be lost.
                ui.SetCheck(bar->isHidden() ? 0 : 1);
            }
        });
        // The favourites band's command is on no menu of the frame.
        if (band.text)
            addItem(bandMenu, band.command, QString::fromUtf8(band.text));
    }
    // A fixed set of slots for bands known only at run time. The items start without text and take
    // the bar's name when their state is updated; UpdatePluginMenu removes those left over.
    for (unsigned i = 0; i < kOtherBandItems; ++i) {
        const unsigned id = kCmdFirstOtherBand + i;
        onCommand(id, [this, i] {
            if (CExplorerBar* bar = OtherBand(i))
                ShowBand(bar->ProgId(), false);
        });
        onUpdate(id, [this, i](docview::CommandUi& ui) {
            if (CExplorerBar* bar = OtherBand(i)) {
                ui.SetText(bar->DisplayName());
                ui.SetCheck(bar->isHidden() ? 0 : 1);
            }
        });
        addItem(bandMenu, id, QString());
    }
    for (unsigned i = 0; i < kExtensionItems; ++i) {
        const unsigned id = kCmdFirstExtension + i;
        onCommand(id, [this, i] { RunExtension(i); });
        onUpdate(id, [this, i](docview::CommandUi& ui) { UpdateExtension(i, ui); });
        addItem(toolsMenu, id, QStringLiteral("拡張機能%1").arg(i));
    }
}

// Counts only the bars that are not built in, in the order of plugins_->bars. With bars A, Search,
// B, where A and B are other bands, index 0 gives A, index 1 gives B and index 2 gives null.
CExplorerBar* CMainFrame::OtherBand(unsigned index) const {
    unsigned n = 0;
    for (const auto& bar : plugins_->bars) {
        if (isBuiltIn(bar->ProgId()))
            continue;
        if (n++ == index)
            return bar.get();
    }
    return nullptr;
}

// Every bar is visited, so showing one hides the rest in the same pass. A ProgID without a bar
// hides them all.
void CMainFrame::ShowBand(const std::string& progId, bool force) {
    bool shown = false;
    for (const auto& bar : plugins_->bars) {
        bool visible = false;
        // In toggle mode a hidden bar is shown and a shown one is hidden. Hiding it leaves no bar
        // visible, so the remembered band becomes empty.
        if (bar->ProgId() == progId)
            visible = force ? true : bar->isHidden();
        bar->setVisible(visible);
        shown = shown || visible;
    }
    // progId may refer to visibleBand_ itself, as it does at start-up. The conditional makes a
    // temporary string first, and the comparisons above are done by now, so the assignment does
    // not disturb its own source.
    visibleBand_ = shown ? progId : std::string();
}

void CMainFrame::RunExtension(size_t index) {
    // Placeholder commands exist before their extensions do, and ReleaseExtensions empties the
    // list while the commands stay registered.
    if (index >= plugins_->extensions.size())
        return;
    const CToolbarExtension& extension = *plugins_->extensions[index];
    if (extension.object) {
        // The extension's failure stays with it.
        ui::guarded(ui::logAs("toolbar extension"), [&] {
            com::Ptr<com::IOleCommandTarget> target;
            if (com::SUCCEEDED(extension.object->QueryInterface(com::IOleCommandTarget::iid, target.putVoid())) && target)
                target->Exec(nullptr, 0, com::OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
        });
        // With an object present the command line is never tried, not even when the object has no
        // command target or its Exec fails.
        return;
    }
    if (extension.exec.empty())
        return;
    // The line is split as a Windows program splits its own and started without a shell.
    std::vector<std::string> words = appservices::SplitCommandLine(extension.exec);
    // An empty first word names no program to start.
    if (words.empty() || words.front().empty())
        return;
    QStringList arguments;
    for (size_t i = 1; i < words.size(); ++i)
        arguments << QString::fromStdString(words[i]);
    // Detached, so the started program keeps running after this one closes.
    QProcess::startDetached(QString::fromStdString(words.front()), arguments);
}

// Gives the menu item and the toolbar button the same state. With a command line alone the
// extension is enabled; with an object only the object's answer counts.
void CMainFrame::UpdateExtension(size_t index, docview::CommandUi& ui) {
    if (index >= plugins_->extensions.size())
        return;
    const CToolbarExtension& extension = *plugins_->extensions[index];
    ui.SetText(extension.menuText);
    bool enabled = !extension.exec.empty();
    bool checked = false;
    if (extension.object) {
        enabled = false;
        try {
            com::Ptr<com::IOleCommandTarget> target;
            if (com::SUCCEEDED(extension.object->QueryInterface(com::IOleCommandTarget::iid, target.putVoid())) &&
                target) {
                // The flags start at 0, so an object that fails the query without filling them in
                // shows as disabled and unchecked.
                com::OLECMD command{0, 0};
                target->QueryStatus(nullptr, 1, &command, nullptr);
                enabled = (command.cmdf & com::OLECMDF_ENABLED) != 0;
                checked = (command.cmdf & com::OLECMDF_LATCHED) != 0;
            }
        } catch (...) {
            // An extension that fails its status query shows its button greyed.
            enabled = false;
        }
        // Only extensions with an object get a check state. For the others UpdatePluginButtons
        // finds none and leaves the button uncheckable.
        ui.SetCheck(checked ? 1 : 0);
    }
    ui.Enable(enabled);
}

void CMainFrame::UpdatePluginMenu(QMenu* menu) {
    if (!menu)
        return;
    // actions() returns a copy of the list, so removing items from the menu does not upset the
    // loop.
    for (QAction* item : menu->actions()) {
        const unsigned id = item->property("commandId").toUInt();
        const bool otherBand = id >= kCmdFirstOtherBand && id < kCmdFirstOtherBand + kOtherBandItems;
        const bool extension = id >= kCmdFirstExtension && id < kCmdFirstExtension + kExtensionItems;
        // Items with nothing behind them leave the menu.
        if ((otherBand && !OtherBand(id - kCmdFirstOtherBand)) ||
            (extension && id - kCmdFirstExtension >= plugins_->extensions.size())) {
            // With three extensions loaded, the placeholders with index 3 and up leave the menu
            // here. The item is deleted later, from the event loop, because the menu may be in the
            // middle of opening.
            menu->removeAction(item);
            item->deleteLater();
        }
    }
    UpdatePluginButtons();
}

// updateActions refreshes the actions joined through bindAction. The extension buttons were not
// bound that way, so each asks for its state along the command route here.
void CMainFrame::UpdatePluginButtons() {
    updateActions();
    for (const auto& extension : plugins_->extensions) {
        QAction* button = extension->button.data();
        // The button can be gone before its extension, for example together with the toolbar that
        // owns it.
        if (!button)
            continue;
        docview::CommandUi ui(extension->command);
        button->setEnabled(updateCommand(ui).enabled);
        if (ui.checked()) {
            button->setCheckable(true);
            button->setChecked(*ui.checked() != 0);
        }
    }
}

// The current band is asked first, but only if it has the focus, then the helpers in order of
// their names. The first to take the key ends the search.
bool CMainFrame::PreTranslateKey(QKeyEvent* key) {
    if (!key)
        return false;
    // The temporary pointer holds its reference until the whole expression ends, so the band stays
    // alive during the call even if the key makes it go away.
    if (offerKey(GetCurrentBand().get(), key, true))
        return true;
    for (const auto& [name, helper] : plugins_->helpers) {
        if (offerKey(helper.get(), key, false))
            return true;
    }
    return false;
}

void CMainFrame::InstallKeyRouting() { plugins_->keyFilter = std::make_unique<BandKeyFilter>(*this); }

// The chain holds a plain pointer to the router inside plugins_, so it must not be kept beyond the
// life of the plugins.
docview::RouteChain CMainFrame::routeChain() const {
    docview::RouteChain chain = docview::Frame::routeChain();
    chain.insert(chain.begin(), &plugins_->router);
    return chain;
}

// Called from OnDestroy after the settings are saved. The lists are empty afterwards, so lookups
// that come later find no bar or extension instead of a released one.
void CMainFrame::ReleasePlugins() {
    // The filter goes first, so no key can reach a band or helper that is being released.
    plugins_->keyFilter.reset();
    for (const auto& bar : plugins_->bars) {
        registry::Key key;
        // The width goes under the user's root, where CreateExplorerBars prefers it at the next
        // start. It is read before ReleaseBand, while the bar still has its band, and a key that
        // cannot be made only loses the width.
        if (registry::createKey(registry::HKEY_CURRENT_USER,
                                FramePluginKeyPath(kExplorerBarsKey) + "\\" + bar->ProgId(), registry::KEY_WRITE,
                                key) == registry::ERROR_SUCCESS)
            key.setDword(kBarSizeValue, static_cast<uint32_t>(bar->ClientWidth()));
        bar->ReleaseBand();
    }
    plugins_->bars.clear();
    // Each helper is told to drop its site before the last reference held here is released, since
    // it may hold a reference to the application object.
    for (const auto& [name, helper] : plugins_->helpers)
        unsiteObject(helper.get());
    plugins_->helpers.clear();
    ReleaseExtensions();
}

void CMainFrame::ReleaseExtensions() {
    for (const auto& extension : plugins_->extensions) {
        unsiteObject(extension->object.get());
        // Deleting the action also takes it off the toolbar, and deleting a null pointer does
        // nothing when the button has already gone.
        delete extension->button.data();
    }
    plugins_->extensions.clear();
}

}  // namespace torvek
