// The frame's bars (status bar, top rows, map-edit and card rows, spacers) and the commands that
// do not depend on the current view: bar toggles, label modes, links, the suite's programs, the
// maker's pages, internet options, refresh and stop.
#include "torvek/app/frame/main_frame.h"
#include "torvek/app/frame/recent_database_list.h"

#include "appservices/appservices_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/exceptions.h"
#include "platform/com/property_bag.h"
#include "platform/docview/document.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/rebar.h"
#include "platform/ui/test_report.h"
#include "programkit/favorites.h"
#include "programkit/object_model.h"
#include "programkit/tk_url.h"
#include "torvek/app/bars/cool_menu_manager.h"
#include "torvek/app/bars/explorer_bar.h"
#include "torvek/app/bars/folder_menu.h"
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/bars/frame_plugins.h"
#include "torvek/app/bars/menu_bar.h"
#include "torvek/app/bars/view_bars.h"
#include "torvek/app/frame/application_object.h"
#include "torvek/app/frame/database_commands.h"
#include "torvek/app/frame/frame_navigation.h"
#include "torvek/app/frame/view_set.h"
#include "webconnect/webconnect_interfaces.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <limits>

namespace torvek {

struct CMainFrame::Bars {
    ui::ReBar* top = nullptr;
    ui::ReBar* mapEdit = nullptr;
    ui::ReBar* card = nullptr;
    CFrameToolBar* mainToolBar = nullptr;
    QToolBar* addressRow = nullptr;
    CAddressBar* address = nullptr;
    CFrameToolBar* links = nullptr;
    QLabel* throbber = nullptr;
    QMovie* throbberMovie = nullptr;
    QBuffer* throbberData = nullptr;
    CMenuBar* menuBar = nullptr;
    CToolbarSlider* slider = nullptr;
    CFrameToolBar* edit = nullptr;
    CFrameToolBar* format = nullptr;
    QComboBox* fontName = nullptr;
    QComboBox* fontSize = nullptr;
    QComboBox* form = nullptr;
    CFolderMenu linksMenu;
    CFolderMenu favouritesMenu;
    CCoolMenuManager menuImages;
    std::function<void(const std::string&)> opener;
    // The first-row height the throbber was last chosen for (0 at start).
    int throbberHeight = 0;
};

namespace {


struct LaunchEntry {
    unsigned id;
    const char* program;
    const char* failure;
};

constexpr LaunchEntry kLaunchTable[] = {
    {32834, "Glance", "Glanceの起動に失敗しました"},
    {32835, "ChartSetup", "ChartSetupの起動に失敗しました"},
    {32836, "ContentSetup", "ContentSetupの起動に失敗しました"},
    {32837, "ChartSetupCE", "ChartSetupCEの起動に失敗しました"},
    {32838, "NavPilot", "NavPilotの起動に失敗しました"},
    {32839, "DevSync", "DevSyncrの起動に失敗しました"},
    {32840, "Docsmith", "Docsmithの起動に失敗しました"},
    {32841, "FormCrafter", "FormCrafterの起動に失敗しました"},
};

const LaunchEntry* launchEntry(unsigned id) {
    for (const LaunchEntry& e : kLaunchTable) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// The maker's pages: settings of the profile. The maker has no pages to name yet: a page the
// profile does not name is the program's own help page of the web folder (the one the help
// command's launcher opens), never an address that leads nowhere.
struct WebPage {
    unsigned id;
    const char* entry;
};
constexpr WebPage kWebPages[] = {
    {kCmdMakerHome, "HomePage"},
    {kCmdMakerProducts, "ProductsPage"},
    {kCmdMakerSupport, "SupportPage"},
};
constexpr const char* kWebPagesSection = "WebPages";
constexpr const char* kHelpPage = "/help/Torvek.html";
constexpr const char* kHelpFailed = "ヘルプの起動 に失敗した";

int32_t bagLong(com::IPropertyBag* bag, const char* name) {
    com::Variant value;
    if (!bag || com::FAILED(bag->Read(name, value.put(), nullptr)) || value.isEmpty())
        return 0;
    return value.toInt32();
}

// The rebars' names; each one's layout is kept in the general section under its name.
constexpr const char* kTopReBarName = "TopReBar";
constexpr const char* kMapEditReBarName = "MapEditReBar";
constexpr const char* kCardReBarName = "CardReBar";
// The bottom bar that holds the card rebar (the map-edit one's is the map-edit bar).
constexpr const char* kCardRowName = "CardRow";
constexpr int kAsWideAsPossible = std::numeric_limits<int>::max();

// A bottom rebar sits in a bar of the frame's bottom area that holds nothing else.
ui::ReBar* bottomReBar(QMainWindow* frame, const char* hostName, bool newRow) {
    auto* host = new QToolBar(frame);
    host->setObjectName(QString::fromUtf8(hostName));
    host->setMovable(false);
    host->setFloatable(false);
    host->setContentsMargins(0, 0, 0, 0);
    host->layout()->setContentsMargins(0, 0, 0, 0);
    host->toggleViewAction()->setEnabled(false);
    auto* rebar = new ui::ReBar(host);
    rebar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    host->addWidget(rebar);
    if (newRow)
        frame->addToolBarBreak(Qt::BottomToolBarArea);
    frame->addToolBar(Qt::BottomToolBarArea, host);
    return rebar;
}

// The size of a toolbar's first button, the height the whole bar needs.
QSize firstButtonSize(QToolBar* bar) {
    QSize size(0, bar->sizeHint().height());
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        if (QWidget* button = bar->widgetForAction(action)) {
            size.setWidth(button->sizeHint().width());
            break;
        }
    }
    return size;
}

QComboBox* listBox(QWidget* parent, int width, bool sorted, const std::vector<std::string>& items) {
    auto* box = new QComboBox(parent);
    box->setFixedWidth(width);
    for (const std::string& item : items)
        box->addItem(QString::fromStdString(item));
    if (sorted)
        box->model()->sort(0);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

}  // namespace

QWidget* CMainFrame::FrameBar(const char* objectName) const {
    return findChild<QWidget*>(QString::fromUtf8(objectName));
}

ui::ReBar* CMainFrame::TopReBar() const { return bars_ ? bars_->top : nullptr; }
ui::ReBar* CMainFrame::MapEditReBar() const { return bars_ ? bars_->mapEdit : nullptr; }
ui::ReBar* CMainFrame::CardReBar() const { return bars_ ? bars_->card : nullptr; }

QMenuBar* CMainFrame::menuBar() const {
    if (bars_ && bars_->menuBar)
        return bars_->menuBar;
    return QMainWindow::menuBar();
}

void CMainFrame::ReportBarLayout() const {
    ui::ReBar* top = TopReBar();
    if (!top || !top->isVisible() || !ui::testReportAsked())
        return;
    // Each band's row and its gripper in the window: where a person would take it.
    QString event = QString::fromUtf8(kEventReBarLayout) + QLatin1Char(' ') + top->objectName();
    for (int i = 0; i < top->BandCount(); ++i) {
        const QRect grip = top->GripperRect(i);
        const QPoint at = top->mapTo(this, grip.topLeft());
        event += QStringLiteral(" %1@%2:%3,%4,%5,%6")
                     .arg(top->BandChild(i)->objectName())
                     .arg(top->RowOf(i))
                     .arg(at.x())
                     .arg(at.y())
                     .arg(grip.width())
                     .arg(grip.height());
    }
    ui::reportTestEvent(event.toStdString());
}

void CMainFrame::showEvent(QShowEvent* event) {
    docview::Frame::showEvent(event);
    // Once laid out at the size it shows with.
    QTimer::singleShot(0, this, [this] { ReportBarLayout(); });
}

void CMainFrame::SetDocumentOpener(std::function<void(const std::string&)> opener) {
    if (!bars_)
        bars_ = std::make_shared<Bars>();
    bars_->opener = std::move(opener);
}

void CMainFrame::ReleaseBars() {
    if (!bars_)
        return;
    Bars& b = *bars_;
    if (b.address)
        b.address->SetGo({});
    if (b.throbberMovie)
        b.throbberMovie->stop();
    // Closing the window moves the focus and may report the boxes: nothing reaches the frame now.
    for (QObject* sender : std::initializer_list<QObject*>{b.address, b.fontName, b.fontSize, b.form, b.throbberMovie,
                                                           b.mainToolBar, b.links, b.edit}) {
        if (sender)
            QObject::disconnect(sender, nullptr, this, nullptr);
    }
    for (CFrameToolBar* bar : {b.mainToolBar, b.edit}) {
        if (!bar)
            continue;
        for (unsigned id : {kCmdGoBack, kCmdGoForward, kCmdShapes}) {
            if (QToolButton* button = bar->ButtonOf(id); button && button->menu())
                QObject::disconnect(button->menu(), nullptr, this, nullptr);
        }
    }
}

void CMainFrame::SyncAddressBar() {
    if (!bars_ || !bars_->address)
        return;
    CAddressBar* box = bars_->address;
    for (size_t i = static_cast<size_t>(box->count()); i < navigation_->AddressList().size(); ++i)
        box->addItem(QString::fromStdString(navigation_->AddressList()[i]));
    box->setEditText(QString::fromStdString(navigation_->AddressText()));
}

bool CMainFrame::CreateFrameBars() {
    if (!bars_)
        bars_ = std::make_shared<Bars>();
    Bars& b = *bars_;

    // 1. The status bar: the message pane, then the kind's pane of 100 pixels, with a size grip.
    QStatusBar* status = statusBar();
    status->setSizeGripEnabled(true);
    status->setMinimumHeight(20);
    UpdateViewBars();

    // 2. The top rebar takes the place of the window's menu.
    b.top = new ui::ReBar(this);
    b.top->setObjectName(kTopReBarName);
    setMenuWidget(b.top);

    // 3, 4. The menu bar carries the frame's menu, and each view's once it shows; the throbber sits
    // at its right.
    // F1 is the help command, as in the suite's other programs; no menu item carries it.
    auto* help = new QAction(this);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    addAction(help);
    bindAction(help, kCmdHelp);
    b.menuBar = new CMenuBar(b.top);
    b.menuBar->setObjectName(QStringLiteral("MenuBar"));
    b.menuBar->SetPopupPreparer([this](QMenu* popup) { PrepareMenu(popup); });
    if (!b.menuBar->LoadMenuResource(kMainFrameResourceId))
        return false;
    SetMenuLoader([this, previous = menuLoader_](unsigned resourceId) {
        if (bars_ && bars_->menuBar)
            bars_->menuBar->LoadMenuResource(resourceId);
        if (previous)
            previous(resourceId);
    });
    const QString firstMenu = b.menuBar->actions().isEmpty() ? QString() : b.menuBar->actions().front()->text();
    const QSize menuButton(b.menuBar->fontMetrics().horizontalAdvance(QString(firstMenu).remove(QLatin1Char('&'))) + 16,
                           b.menuBar->sizeHint().height());
    b.throbber = new QLabel(b.top);
    b.throbber->setObjectName(kThrobberName);
    b.throbberData = new QBuffer(b.throbber);
    b.throbberMovie = new QMovie(b.throbber);
    b.throbber->setMovie(b.throbberMovie);
    OpenThrobberAnimation(ThrobberFor(0));

    // 5. The main toolbar: navigation, the bands, printing; Back and Forward drop their history.
    b.mainToolBar = new CFrameToolBar(QStringLiteral("標準のボタン"), b.top);
    b.mainToolBar->setObjectName(kMainToolBarName);
    b.mainToolBar->SetImages(22, 20, 136, 137);
    if (!b.mainToolBar->LoadToolBar(138))
        return false;
    for (QAction* button : b.mainToolBar->actions()) {
        if (const unsigned id = button->property("commandId").toUInt())
            bindAction(button, id);
    }
    const auto loader = [this](unsigned menuId, QWidget* parent) -> QMenu* {
        QMenu* menu = LoadFrameMenu(menuId, parent);
        if (!menu)
            return nullptr;
        if (menuId == 144)
            navigation_->FillHistoryMenu(menu, kHistoryBackBase, kHistoryModeBack);
        else if (menuId == 145)
            navigation_->FillHistoryMenu(menu, kHistoryForwardBase, kHistoryModeForward);
        return menu;
    };
    b.mainToolBar->SetMenuLoader(loader);
    b.mainToolBar->SetDropDown(kCmdGoBack, 144, true);
    b.mainToolBar->SetDropDown(kCmdGoForward, 145, true);
    plugins_->mainToolBar = b.mainToolBar;
    // Items of the drop-downs are frame commands.
    for (unsigned id : {kCmdGoBack, kCmdGoForward}) {
        if (QToolButton* button = b.mainToolBar->ButtonOf(id)) {
            connect(button->menu(), &QMenu::triggered, this, [this](QAction* item) {
                if (const unsigned command = item->property("commandId").toUInt())
                    routeCommand(command);
            });
        }
    }
    const QSize mainButton = firstButtonSize(b.mainToolBar);

    // 6, 7. The address bar and the links bar.
    b.addressRow = new CFrameToolBar(QStringLiteral("アドレス"), b.top);
    b.addressRow->setObjectName(kAddressBarName);
    b.addressRow->addWidget(new QLabel(QStringLiteral("アドレス"), b.addressRow));
    b.address = new CAddressBar([this] { routeCommand(kCmdAddressGo); }, b.addressRow);
    b.address->setObjectName(QStringLiteral("AddressBox"));
    b.address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b.addressRow->addWidget(b.address);
    b.links = new CFrameToolBar(QStringLiteral("リンク"), b.top);
    b.links->setObjectName(kLinksBarName);
    b.links->setIconSize(QSize(16, 16));
    b.links->addWidget(new QLabel(QStringLiteral("リンク"), b.links));

    // 8. The bands of the top rebar. The rows' children are as high as their bars need.
    b.top->AddBand(b.menuBar, ui::kBandBreak, menuButton.width() + 4, menuButton.height(), kAsWideAsPossible);
    b.top->AddBand(b.throbber, ui::kBandFixedSize, 38, 22, 38);
    b.top->AddBand(b.mainToolBar, ui::kBandBreak, mainButton.width(), mainButton.height(), kAsWideAsPossible);
    // The address box never folds away into its bar's overflow: its band keeps the bar's natural width.
    b.top->AddBand(b.addressRow, ui::kBandBreak, b.addressRow->sizeHint().width(), b.addressRow->sizeHint().height(),
                   kAsWideAsPossible);
    b.top->AddBand(b.links, 0, 0, std::max(23, b.links->sizeHint().height()), b.links->sizeHint().width());
    // The throbber follows the rows in front of it whenever they change.
    b.top->SetLayoutChanged([this] {
        AdjustThrobber();
        ReportBarLayout();
    });

    // The menus take their pictures from the toolbars; the menu bar shows them only in its fourth
    // drop-down, other pop-ups always.
    b.menuImages.Attach(this);
    b.menuImages.AddToolbarImages({128, 173, 150, 162, 138, 161, 153, 189});
    b.menuImages.SetImageHook([this](unsigned id) { return MenuItemImage(id); });
    b.menuImages.SetMenuFilter([this](const QMenu* menu) {
        // The menu it opens from: its parent, or the open popup of the bar that holds it (the
        // explorer bars' menu is shared by the View popups).
        const auto openedFrom = [this](const QMenu* m) -> const QMenu* {
            if (const auto* parent = qobject_cast<const QMenu*>(m->parentWidget()))
                return parent;
            for (const QMenu* popup : bars_->menuBar->findChildren<QMenu*>()) {
                if (popup != m && popup->isVisible() && popup->actions().contains(m->menuAction()))
                    return popup;
            }
            return nullptr;
        };
        for (const QMenu* m = menu; m; m = openedFrom(m)) {
            if (m->parentWidget() == bars_->menuBar)
                return m->menuAction()->property("menuPosition").toInt() == 3;
        }
        return true;
    });

    // 9. The top spacer closes the top rows.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, new CPaneBar(kTopSpacerName, this));
    return true;
}

QIcon CMainFrame::MenuItemImage(unsigned id) const {
    if (!bars_)
        return {};
    if (QIcon icon = bars_->favouritesMenu.GetIcon(id); !icon.isNull())
        return icon;
    // A history entry shows its kind of view.
    std::optional<CTKUrl> entry;
    if (id >= kHistoryBackBase && id < kHistoryBackBase + 12)
        entry = navigation_->History().Peek(id, kHistoryBackBase, kHistoryModeBack);
    else if (id >= kHistoryForwardBase && id < kHistoryForwardBase + 12)
        entry = navigation_->History().Peek(id, kHistoryForwardBase, kHistoryModeForward);
    return entry ? views_->GetIcon(GetUrlKind(entry->GetUrl())) : QIcon();
}

CCoolMenuManager* CMainFrame::MenuImages() const { return bars_ ? &bars_->menuImages : nullptr; }

void CMainFrame::PrepareMenu(QMenu* popup) {
    if (!popup || popup->property("prepared").toBool())
        return;
    popup->setProperty("prepared", true);
    QAction* favourites = nullptr;
    QAction* extensions = nullptr;
    bool history = false;
    for (QAction* item : popup->actions()) {
        const QString slot = item->property("slot").toString();
        if (slot == QLatin1String(kExplorerBarsSlot)) {
            // The explorer bars' own menu, shared by every menu that shows it.
            if (QMenu* bands = ExplorerBarMenu()) {
                bands->setTitle(QStringLiteral("エクスプローラ バー(&E)"));
                popup->insertMenu(item, bands);
            }
            // The placeholder is an empty menu: it goes whole. Its item alone would leave the menu
            // holding the freed item, which disabling the frame (a progress window) reaches.
            popup->removeAction(item);
            if (QMenu* placeholder = item->menu())
                placeholder->deleteLater();
            else
                item->deleteLater();
            continue;
        }
        if (slot == QLatin1String(kExtensionsSlot)) {
            extensions = item;
            continue;
        }
        const unsigned id = item->property("commandId").toUInt();
        if (id == 0 || item->menu())
            continue;
        if (id == kHistoryFullBase)
            history = true;
        else if (id == kCmdFavoritesList)
            favourites = item;
        else
            bindAction(item, id);
    }
    connect(popup, &QMenu::aboutToShow, this, [this, popup, extensions, history] {
        if (extensions) {
            // The extensions that are still there follow their separator.
            QMenu* own = ExtensionsMenu();
            UpdatePluginMenu(own);
            for (QAction* item : popup->actions()) {
                if (item->property("extensionItem").toBool())
                    popup->removeAction(item);
            }
            const QList<QAction*> items = popup->actions();
            const qsizetype at = items.indexOf(extensions);
            QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
            for (QAction* item : own ? own->actions() : QList<QAction*>()) {
                if (item->property("commandId").toUInt() == 0)
                    continue;
                item->setProperty("extensionItem", true);
                popup->insertAction(before, item);
            }
            extensions->setVisible(own && !own->actions().isEmpty());
        }
        if (history) navigation_->FillHistoryMenu(popup, kHistoryFullBase, kHistoryModeFull);
        if (const QVariant at = popup->property("favouritesAt"); at.isValid() && bars_) {
            com::Bstr folder;
            if (folders_ && com::SUCCEEDED(folders_->get_FavoritesFolder(folder.put()))) {
                bars_->favouritesMenu.Clear();
                bars_->favouritesMenu.BuildMenu(std::string(com::bstrView(folder.get())), popup, nullptr, at.toInt());
            }
        }
        updateActions();
        ShowRecentDatabaseItems(*popup, databases_->RecentDatabaseList().Paths().size());
    });
    if (favourites)
        popup->setProperty("favouritesAt", static_cast<int>(popup->actions().indexOf(favourites)));
    // Items made while the menu opens (the history, the favourites) are no bound actions.
    connect(popup, &QMenu::triggered, this, [this, popup](QAction* item) {
        const unsigned id = item->property("commandId").toUInt();
        if (id >= kHistoryFullBase && id <= kHistoryFullLast && item->parent() == popup) {
            routeCommand(id);
            return;
        }
        const std::string path = CFolderMenu::PathOf(item);
        if (!path.empty() && CFolderMenu::CommandOf(item) >= kFolderMenuFirstCommand &&
            popup->property("favouritesAt").isValid() && bars_ && bars_->opener)
            bars_->opener(path);
    });
}

void CMainFrame::initMenuPopup(QMenu* popup, int) {
    if (!popup)
        return;
    for (QAction* item : popup->actions()) {
        QMenu* sub = item->menu();
        const unsigned id = item->data().toUInt();
        if (!sub) {
            if (id != 0)
                updateAction(item, id);
            continue;
        }
        // The favourites list: the folder's tree in place of its placeholder, each file opened as
        // the program's document when chosen.
        const QList<QAction*> inside = sub->actions();
        QAction* placeholder = inside.size() == 1 && inside.front()->data().toUInt() == kCmdFavoritesList
                                   ? inside.front()
                                   : nullptr;
        if (!placeholder) {
            initMenuPopup(sub, 0);
            continue;
        }
        com::Bstr folder;
        if (!bars_ || !folders_ || com::FAILED(folders_->get_FavoritesFolder(folder.put()))) {
            placeholder->setEnabled(false);
            continue;
        }
        // A menu of its own: the menu bar's favourites keep their entries.
        auto* favourites = new CFolderMenu;
        QObject::connect(sub, &QObject::destroyed, [favourites] { delete favourites; });
        if (!favourites->BuildMenu(std::string(com::bstrView(folder.get())), sub, placeholder))
            continue;
        connect(sub, &QMenu::triggered, this, [this](QAction* chosen) {
            const std::string path = CFolderMenu::PathOf(chosen);
            if (!path.empty() && bars_ && bars_->opener)
                bars_->opener(path);
        });
    }
}

void CMainFrame::onMenuCommand(int commandId) {
    if (commandId <= 0)
        return;
    // After the menu has closed and its call returned: a command that runs a dialog of its own
    // (the properties, printing) must not run it inside the menu's handler.
    QTimer::singleShot(0, this, [this, id = static_cast<unsigned>(commandId)] { routeCommand(id); });
}

bool CMainFrame::CreateBottomBars() {
    Bars& b = *bars_;
    // 12, 13. The map-edit rebar; its zoom band: the slider over levels 0 to 11.
    b.mapEdit = bottomReBar(this, kMapEditBarName, false);
    b.mapEdit->setObjectName(kMapEditReBarName);
    auto* zoom = new CFrameToolBar(QStringLiteral("ズーム"), b.mapEdit);
    zoom->setObjectName(QStringLiteral("ZoomBar"));
    b.slider = new CToolbarSlider(zoom);
    b.slider->setObjectName(QStringLiteral("ZoomSlider"));
    b.slider->setFixedWidth(100);
    b.slider->setProperty("commandId", kZoomSliderId);
    zoom->addWidget(b.slider);

    // 14. The edit toolbar with labels; Shapes drops its menu from the whole button.
    b.edit = new CFrameToolBar(QStringLiteral("編集"), b.mapEdit);
    b.edit->setObjectName(kEditBarName);
    for (unsigned id : {32883u, 32884u, kCmdShapes, 32882u})
        bindAction(b.edit->AddCommand(id), id);
    ShowButtonLabels(b.edit, true);
    for (unsigned id : {32883u, 32884u, kCmdShapes, 32882u})
        SetCommandLabel(b.edit, id, LabelOfCommandString(CommandString(id)));
    b.edit->SetMenuLoader([](unsigned menuId, QWidget* parent) { return LoadFrameMenu(menuId, parent); });
    b.edit->SetDropDown(kCmdShapes, 152, false);
    // Its items are the 図形 menu's figure tools: frame commands, in the state the view gives them
    // (a read-only database greys them) each time the menu drops; the bar fills it first.
    if (QToolButton* button = b.edit->ButtonOf(kCmdShapes); button && button->menu()) {
        QMenu* shapes = button->menu();
        connect(shapes, &QMenu::aboutToShow, this, [this, shapes] {
            for (QAction* item : shapes->actions())
                if (const unsigned id = item->property("commandId").toUInt()) updateAction(item, id);
        });
        connect(shapes, &QMenu::triggered, this, [this](QAction* item) {
            if (const unsigned command = item->property("commandId").toUInt()) routeCommand(command);
        });
    }

    // 15. The format toolbar: the font-name and font-size boxes post their commands on a choice.
    b.format = new CFrameToolBar(QStringLiteral("書式設定"), b.mapEdit);
    b.format->setObjectName(kFormatBarName);
    b.fontName = listBox(b.format, 140, true, ScalableFontFamilies());
    b.fontName->setObjectName(QStringLiteral("FontName"));
    b.fontName->setCurrentIndex(b.fontName->findText(QString::fromStdString(InstalledFontFamily(kDefaultTextFace))));
    b.fontSize = listBox(b.format, 50, false, FontSizeTexts());
    b.fontSize->setObjectName(QStringLiteral("FontSize"));
    b.format->addWidget(b.fontName);
    b.format->addWidget(b.fontSize);
    // The text-format and style buttons of the bar's resource follow: its first two places are
    // the boxes'. The style pickers drop from these buttons.
    const std::vector<unsigned>& formatButtons = ToolbarResource(153);
    for (size_t i = 2; i < formatButtons.size(); ++i) {
        if (formatButtons[i] == 0)
            b.format->addSeparator();
        else
            bindAction(b.format->AddCommand(formatButtons[i]), formatButtons[i]);
    }
    connect(b.fontName, &QComboBox::activated, this, [this] { routeCommand(kCmdFontName); });
    connect(b.fontSize, &QComboBox::activated, this, [this] { routeCommand(kCmdFontSize); });

    // 16. The map-edit rebar's bands.
    const QSize editButton = firstButtonSize(b.edit);
    b.mapEdit->AddBand(zoom, ui::kBandGripperAlways, zoom->sizeHint().width(), zoom->sizeHint().height(),
                       zoom->sizeHint().width());
    // The edit and format bands, and the card's below, show their names before their buttons.
    b.mapEdit->SetBandText(b.mapEdit->AddBand(b.edit, 0, editButton.width(), editButton.height(), kAsWideAsPossible),
                           QStringLiteral("編集"));
    const int formatBand = b.mapEdit->AddBand(b.format, 0, 0, b.format->sizeHint().height(), b.format->sizeHint().width());
    b.mapEdit->SetBandText(formatBand, QStringLiteral("書式設定"));
    b.mapEdit->SetChildWidth(formatBand, b.format->sizeHint().width());

    // 17, 18. The card rebar: the form box and two labelled commands.
    b.card = bottomReBar(this, kCardRowName, true);
    b.card->setObjectName(kCardReBarName);
    auto* card = new CFrameToolBar(QStringLiteral("カード"), b.card);
    card->setObjectName(kCardBarName);
    b.form = listBox(card, 180, true, {});
    b.form->setObjectName(QStringLiteral("FormBox"));
    card->addWidget(b.form);
    connect(b.form, &QComboBox::activated, this, [this] { routeCommand(kCmdFormBox); });
    for (unsigned id : {32942u, 32946u})
        bindAction(card->AddCommand(id), id);
    ShowButtonLabels(card, true);
    for (unsigned id : {32942u, 32946u})
        SetCommandLabel(card, id, LabelOfCommandString(CommandString(id)));
    const int cardBand = b.card->AddBand(card, ui::kBandGripperAlways, card->sizeHint().width(),
                                         card->sizeHint().height(), card->sizeHint().width());
    b.card->SetBandText(cardBand, QStringLiteral("カード"));
    b.card->SetChildWidth(cardBand, card->sizeHint().width());

    // 19. The bottom spacer.
    addToolBarBreak(Qt::BottomToolBarArea);
    addToolBar(Qt::BottomToolBarArea, new CPaneBar(kBottomSpacerName, this));
    return true;
}

void CMainFrame::OpenThrobberAnimation(const ThrobberChoice& choice) {
    Bars& b = *bars_;
    const bool playing = b.throbberMovie->state() == QMovie::Running;
    b.throbberMovie->stop();
    b.throbberMovie->setDevice(nullptr);
    b.throbberData->close();
    b.throbberData->setData(ThrobberAnimation(choice.animation));
    b.throbberData->open(QIODevice::ReadOnly);
    b.throbberMovie->setDevice(b.throbberData);
    b.throbber->setProperty("animation", choice.animation);
    b.throbber->setFixedSize(choice.width, choice.height);
    // At rest the throbber shows its first frame.
    if (playing)
        b.throbberMovie->start();
    else
        b.throbberMovie->jumpToFrame(0);
}

void CMainFrame::AdjustThrobber() {
    if (!bars_ || !bars_->throbber || !bars_->top)
        return;
    // The highest of the bands in front of the throbber's, in the rebar's order, decides; a hidden
    // band is in front of nothing.
    ui::ReBar& top = *bars_->top;
    const int throbber = top.FindBand(bars_->throbber);
    if (throbber < 0)
        return;
    int height = 0;
    for (int i = 0; i < throbber; ++i) {
        if (top.IsBandVisible(i))
            height = std::max(height, top.MinChildSize(i).height());
    }
    if (height == bars_->throbberHeight)
        return;
    bars_->throbberHeight = height;
    const ThrobberChoice choice = ThrobberFor(height);
    OpenThrobberAnimation(choice);
    top.SetMinChildSize(throbber, QSize(choice.width, choice.height));
    top.SetBandWidth(throbber, choice.width);
}

void CMainFrame::PlayThrobber(bool play) {
    if (!bars_ || !bars_->throbberMovie)
        return;
    if (play) {
        bars_->throbberMovie->start();
    } else {
        bars_->throbberMovie->stop();
        bars_->throbberMovie->jumpToFrame(0);
    }
}

bool CMainFrame::IsThrobberPlaying() const {
    return bars_ && bars_->throbberMovie && bars_->throbberMovie->state() == QMovie::Running;
}

int CMainFrame::ApplyLabelMode(int mode) {
    if (!bars_ || !bars_->mainToolBar)
        return mode;
    CFrameToolBar* bar = bars_->mainToolBar;
    ShowButtonLabels(bar, mode != 1);
    ApplyResourceLabels(bar, mode == 1);
    if (mode == 1) {
        for (const auto& extension : plugins_->extensions) {
            if (extension->button)
                SetCommandLabel(bar, extension->command, extension->buttonText);
        }
    } else {
        for (const auto& extension : plugins_->extensions) {
            if (extension->button)
                SetCommandLabel(bar, extension->command, {});
        }
    }
    if (mode == 2) {
        SetCommandLabel(bar, kCmdGoBack, "戻る");
        SetCommandLabel(bar, kCmdSearchBand, "検索");
        SetCommandLabel(bar, kCmdFolderBand, "フォルダ");
        SetCommandLabel(bar, kCmdDatabaseBand, "データベース");
    }
    bar->adjustSize();
    // The main toolbar's band follows its buttons' new size.
    if (ui::ReBar* top = bars_->top; top && top->FindBand(bar) >= 0) {
        top->SetMinChildSize(top->FindBand(bar), firstButtonSize(bar));
        top->SetBandWidth(top->FindBand(bar), kAsWideAsPossible);
    }
    return mode;
}

std::string CMainFrame::GetLinksFolder() const {
    if (!folders_)
        return {};
    com::Bstr favourites;
    if (com::FAILED(folders_->get_FavoritesFolder(favourites.put())) || com::bstrView(favourites.get()).empty())
        return {};
    const std::string folder = std::string(com::bstrView(favourites.get())) + "/" + kLinksFolderName;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

void CMainFrame::RebuildLinksBar() {
    if (!bars_ || !bars_->links)
        return;
    Bars& b = *bars_;
    b.linksMenu.Clear();
    for (QAction* action : b.links->actions()) {
        if (action->property("commandId").toUInt() != 0) {
            b.links->removeAction(action);
            delete action;
        }
    }
    const std::string folder = GetLinksFolder();
    if (folder.empty())
        return;
    // Every visible file is a link, in the order the file system lists them.
    const QFileInfoList entries =
        QDir(QString::fromStdString(folder)).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    unsigned n = 0;
    for (const QFileInfo& entry : entries) {
        if (entry.isHidden() || entry.isDir())
            continue;
        const std::string path = entry.absoluteFilePath().toStdString();
        const unsigned id = kCmdFirstLink + n++;
        b.linksMenu.AddFile(path, id);
        const QString title = entry.completeBaseName();
        auto* button = b.links->addAction(b.linksMenu.GetIcon(id), title);
        button->setProperty("commandId", id);
        button->setProperty("linkPath", QString::fromStdString(path));
        button->setToolTip(title);
        // Every link opens its own file, however many there are; the numbered commands reach only
        // the first ten.
        connect(button, &QAction::triggered, this, [this, path] {
            if (bars_->opener)
                bars_->opener(path);
        });
        SetCommandLabel(b.links, id, title.toStdString());
    }
    ShowButtonLabels(b.links, true);
    // The links' band asks for what its buttons need; the address band has the rest of the row.
    if (b.top && b.top->FindBand(b.links) >= 0)
        b.top->SetChildWidth(b.top->FindBand(b.links), b.links->sizeHint().width());
}

void CMainFrame::OnLaunch(unsigned id) {
    const LaunchEntry* entry = launchEntry(id);
    if (!entry || !launcher_)
        return;
    int32_t longitude = 0, latitude = 0, scale = 0;
    if (const com::Ptr<ITKView> view = GetCurrentViewObject()) {
        com::Ptr<com::IUnknown> info;
        com::check(view->get_ViewInfo(info.put()));
        com::Ptr<com::IPropertyBag> bag;
        if (info)
            info->QueryInterface(com::IPropertyBag::iid, bag.putVoid());
        longitude = bagLong(bag.get(), "Longitude");
        latitude = bagLong(bag.get(), "Latitude");
        scale = bagLong(bag.get(), "Scale");
    }
    if (longitude == 0 && latitude == 0)
        GetHomePosition(longitude, latitude, scale);
    if (scale == 0)
        scale = 12500;
    std::string fileText;
    if (views_->GetCurrentKind() != kViewKindNone) {
        if (docview::Document* document = views_->GetDocument(views_->GetCurrentKind());
            document && !document->GetPathName().empty())
            fileText = "\"" + document->GetPathName() + "\"";
    }

    com::VARIANT_BOOL ok = com::VARIANT_FALSE;
    appservices::IQuickLaunch* l = launcher_.get();
    switch (id) {
    case 32834: com::check(l->LaunchGlance(&ok)); break;
    case 32835: com::check(l->LaunchChartSetup(&ok)); break;
    case 32836: com::check(l->LaunchContentSetup(&ok)); break;
    case 32837: com::check(l->LaunchChartSetupCE(longitude, latitude, scale, &ok)); break;
    case 32838: com::check(l->LaunchNavPilot(longitude, latitude, scale, &ok)); break;
    case 32839: com::check(l->LaunchDevSync(&ok)); break;
    case 32840: com::check(l->LaunchDocsmith(longitude, latitude, scale, &ok)); break;
    case 32841: com::check(l->LaunchFormCrafter(com::Bstr(fileText).get(), &ok)); break;
    default: return;
    }
    if (ok == com::VARIANT_FALSE)
        ui::messageBox(entry->failure, ui::Buttons::Ok, ui::Icon::Error);
}

void CMainFrame::OnUpdateLaunch(docview::CommandUi& ui) {
    const LaunchEntry* entry = launchEntry(ui.id());
    if (!entry || !applicationInfo_) {
        ui.Enable(false);
        return;
    }
    com::Bstr file;
    com::VARIANT_BOOL exists = com::VARIANT_FALSE;
    if (com::SUCCEEDED(applicationInfo_->get_FileName(com::Bstr(entry->program).get(), file.put())))
        applicationInfo_->IsExist(file.get(), &exists);
    if (exists != com::VARIANT_FALSE) {
        ui.Enable(true);
        return;
    }
    ui.Enable(false);
    // The program is not installed: its menu items go for good, its buttons stay disabled.
    for (QMenu* menu : findChildren<QMenu*>()) {
        for (QAction* item : menu->actions()) {
            if (item->property("commandId").toUInt() == ui.id()) {
                menu->removeAction(item);
                item->deleteLater();
            }
        }
    }
}

void CMainFrame::OnOpenWebPage(unsigned id) {
    for (const WebPage& page : kWebPages) {
        if (page.id != id) continue;
        std::string address = profile::GetProfileString(kWebPagesSection, page.entry, "");
        if (address.empty()) address = HelpPageAddress();
        if (!address.empty()) navigation_->NavigateTo(address, std::nullopt, 1);
        return;
    }
}

std::string CMainFrame::HelpPageAddress() {
    com::Bstr help;
    if (!folders_ || com::FAILED(folders_->get_HelpFolder(help.put())) || help.empty()) return {};
    return std::string(com::bstrView(help.get())) + kHelpPage;
}

void CMainFrame::OnHelp() {
    // In the program's own web view, as the ヘルプ menu shows it: a desktop without an opener for
    // the page shows it all the same.
    const std::string address = HelpPageAddress();
    if (address.empty()) {
        ui::messageBox(kHelpFailed, ui::Buttons::Ok, ui::Icon::Error);
        return;
    }
    navigation_->NavigateTo(address, std::nullopt, 1);
}

void CMainFrame::OnInternetOptions() {
    if (!connection_)
        return;
    com::Ptr<webconnect::IShowPropertySheet> sheet;
    com::check(connection_->QueryInterface(webconnect::IShowPropertySheet::iid, sheet.putVoid()));
    com::VARIANT_BOOL shown = com::VARIANT_FALSE;
    com::check(sheet->Show(hWnd(), &shown));
    // The desktop has no internet options panel to show; the user is told where they are kept.
    if (shown == com::VARIANT_FALSE)
        ui::messageBox(kNoInternetOptionsMessage, ui::Buttons::Ok, ui::Icon::Information);
}

void CMainFrame::OnRefresh() {
    // A band that cannot refresh leaves the view to do so.
    ui::guarded(ui::logAs("band refresh"), [&] {
        CExplorerBar* bar = visibleBand_.empty() ? nullptr : FindExplorerBar(visibleBand_);
        if (bar && !bar->isHidden()) {
            if (const com::Ptr<com::IUnknown> band = GetCurrentBand()) {
                com::Ptr<ITKExplorerBand> explorer;
                if (com::SUCCEEDED(band->QueryInterface(ITKExplorerBand::iid, explorer.putVoid())) && explorer)
                    explorer->Refresh();
            }
        }
    });
    ui::guarded(ui::logAs("view refresh"), [&] {
        if (const com::Ptr<ITKView> view = GetCurrentViewObject())
            view->Refresh();
    });
}

void CMainFrame::OnStop() {
    ui::guarded(ui::logAs("stop"), [&] {
        if (const com::Ptr<ITKView> view = GetCurrentViewObject())
            view->Stop();
    });
}

void CMainFrame::RegisterFrameCommands() {
    onCommand(kCmdHome, [this] { navigation_->GoHome(); });
    onCommand(kCmdStartPage, [this] { navigation_->GoStartPage(); });
    onCommand(kCmdShowStartPage, [this] { SetShowStartPage(!ShowStartPage()); });
    onUpdate(kCmdShowStartPage, [this](docview::CommandUi& ui) { ui.SetCheck(ShowStartPage() ? 1 : 0); });
    onCommand(kCmdAddressGo, [this] {
        if (bars_ && bars_->address) navigation_->SetAddressEditText(bars_->address->currentText().toStdString());
        navigation_->OnAddressGo();
    });
    onCommand(kCmdRefresh, [this] { OnRefresh(); });
    onCommand(kCmdStop, [this] { OnStop(); });

    const std::pair<unsigned, const char*> toggles[] = {
        {kCmdViewToolBar, kMainToolBarName}, {kCmdViewAddressBar, kAddressBarName}, {kCmdViewLinksBar, kLinksBarName}};
    for (const auto& [id, name] : toggles) {
        onCommand(id, [this, name = name] {
            QWidget* bar = FrameBar(name);
            if (bar && bars_ && bars_->top && bars_->top->FindBand(bar) >= 0)
                bars_->top->ShowBand(bars_->top->FindBand(bar), bar->isHidden());
        });
        onUpdate(id, [this, name = name](docview::CommandUi& ui) {
            QWidget* bar = FrameBar(name);
            ui.SetCheck(bar && !bar->isHidden() ? 1 : 0);
        });
    }
    onCommand(kCmdLabelsAll, [this] { buttonText_ = ApplyLabelMode(buttonText_ != 1 ? 1 : 0); });
    onUpdate(kCmdLabelsAll, [this](docview::CommandUi& ui) { ui.SetCheck(buttonText_ == 1 ? 1 : 0); });
    onCommand(kCmdLabelsSome, [this] { buttonText_ = ApplyLabelMode(buttonText_ != 2 ? 2 : 0); });
    onUpdate(kCmdLabelsSome, [this](docview::CommandUi& ui) { ui.SetCheck(buttonText_ == 2 ? 1 : 0); });
    onCommand(kCmdInfoChip, [this] { ShowInfoChip(!IsInfoChipVisible()); });
    onUpdate(kCmdInfoChip, [this](docview::CommandUi& ui) {
        ui.Enable(true);
        ui.SetCheck(IsInfoChipVisible() ? 1 : 0);
    });
    onCommand(kCmdOrganizeFavorites, [this] {
        com::Bstr favourites;
        if (folders_ && com::SUCCEEDED(folders_->get_FavoritesFolder(favourites.put()))) {
            const std::string folder(com::bstrView(favourites.get()));
            // A favourites folder not made yet is made, so that the file manager has it to show.
            std::error_code ec;
            if (!folder.empty())
                std::filesystem::create_directories(folder, ec);
            if (!OrganizeFavorites(this, folder))
                ui::messageBox(kCannotOpenFavoritesMessage + folder, ui::Buttons::Ok, ui::Icon::Warning);
        }
        RebuildLinksBar();
    });
    for (unsigned id = kCmdFirstLink; id < kCmdFirstLink + kLinkCommandCount; ++id) {
        onCommand(id, [this, id] {
            const std::string path = bars_ ? bars_->linksMenu.GetPath(id) : std::string();
            if (!path.empty() && bars_->opener)
                bars_->opener(path);
        });
    }
    for (unsigned id = kCmdFirstLaunch; id <= kCmdLastLaunch; ++id) {
        onCommand(id, [this, id] { OnLaunch(id); });
        onUpdate(id, [this](docview::CommandUi& ui) { OnUpdateLaunch(ui); });
    }
    for (unsigned id : {kCmdMakerHome, kCmdMakerProducts, kCmdMakerSupport})
        onCommand(id, [this, id] { OnOpenWebPage(id); });
    onCommand(kCmdHelp, [this] { OnHelp(); });
    onCommand(kCmdInternetOptions, [this] { OnInternetOptions(); });
}

}  // namespace torvek
