/*
 * Builds and runs the docked bar: the START button, the bands beside it and the menus. START
 * clicks, menu choices and posted commands end in OnCommand, which acts on the bar itself, starts
 * a program through the launcher object, or hands the id to the bands. One remembered position is
 * shared by the launches, the favorites and the position message from other programs, and the
 * latest one set is what the next positioned launch uses. Initialize has to run before the bar is
 * of use, and Exit is the way to end it, since a plain close request is refused.
 */
#include "desktop/glance/glance_main_wnd.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/shared/lls_favorites.h"
#include "desktop/glance/app_bar_metrics.h"
#include "desktop/glance/band_collection.h"
#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/directory_bar.h"
#include "desktop/glance/frame_3d.h"
#include "desktop/glance/glance_app.h"
#include "desktop/glance/glance_options.h"
#include "desktop/glance/quick_launch_bar.h"
#include "desktop/glance/search_result_window.h"
#include "platform/art/art.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/ipc/endpoint.h"
#include "platform/ipc/qt/endpoint_notifier.h"
#include "platform/profile/app_profile.h"
#include "platform/ui/message_box.h"
#include "programkit/resource_menu.h"
#include "programkit/ui_barrier_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOption>

namespace glance {

namespace {

constexpr const char* kSettingsSection = "Settings";
constexpr const char* kSpotProgId = "lumvix.SpotObject";
constexpr const char* kNoLauncherText = "QuickLaunchObjectの作成に失敗した。";
constexpr const char* kNoSpotText = "SpotObjectの作成に失敗した";

// The items both context menus carry.
std::unique_ptr<dirclient::ContextMenuTable> barMenu(int resourceId) {
    auto table = std::make_unique<dirclient::ContextMenuTable>();
    QMenu* popup = table->addPopup();
    // The resource id serves as the object name, so the two context menus stay distinguishable
    // although their items are the same.
    popup->setObjectName(QString::number(resourceId));
    QMenu* toolbars = popup->addMenu(QStringLiteral("ツールバー(&L)"));
    dirclient::addMenuCommand(toolbars, QStringLiteral("Quick 起動"), ID_TOGGLE_QUICK_LAUNCH);
    dirclient::addMenuCommand(toolbars, QStringLiteral("Quick 検索"), ID_TOGGLE_QUICK_SEARCH);
    dirclient::addMenuCommand(toolbars, QStringLiteral("検索結果(&R)"), ID_SHOW_RESULT_WINDOW);
    dirclient::addMenuCommand(popup, QStringLiteral("常に手前に表示(&T)"), ID_ALWAYS_ON_TOP);
    dirclient::addMenuCommand(popup, QStringLiteral("自動的に隠す(&U)"), ID_AUTO_HIDE);
    QMenu* settings = popup->addMenu(QStringLiteral("設定(&S)"));
    dirclient::addMenuCommand(settings, QStringLiteral("Glance の設定"), ID_GLANCE_SETTINGS);
    dirclient::addMenuCommand(settings, QStringLiteral("検索の設定"), ID_SEARCH_OPTIONS);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("終了(&X)"), ID_APP_EXIT);
    return table;
}

// The START menu: programs, jump marks, settings, help and exit.
std::unique_ptr<dirclient::ContextMenuTable> startMenu() {
    auto table = std::make_unique<dirclient::ContextMenuTable>();
    QMenu* popup = table->addPopup(QStringLiteral("StartButtonPopup"));
    popup->setObjectName(QString::number(kStartMenu));
    QMenu* programs = popup->addMenu(QStringLiteral("プログラム(&P)"));
    for (const LaunchButton& b : kLaunchButtons) {
        // The button's string holds tab-separated fields and the menu shows the first: "A\tB"
        // gives "A".
        dirclient::addMenuCommand(programs, QString::fromUtf8(b.strings).section('\t', 0, 0), b.command);
        if (b.command == ID_LAUNCH_FORMCRAFTER)
            programs->addSeparator();
    }
    QMenu* favorites = popup->addMenu(QStringLiteral("お気に入り(&A)"));
    // This placeholder also marks the submenu: preparePopup knows the favorites menu by its first
    // item carrying ID_FAVORITE_FIRST and fills in the real entries there. With another id in
    // first place the list would not be built.
    dirclient::addMenuCommand(favorites, QStringLiteral("(なし)"), ID_FAVORITE_FIRST);
    QMenu* settings = popup->addMenu(QStringLiteral("設定(&S)"));
    dirclient::addMenuCommand(settings, QStringLiteral("Glance の設定"), ID_GLANCE_SETTINGS);
    dirclient::addMenuCommand(settings, QStringLiteral("検索の設定"), ID_SEARCH_OPTIONS);
    dirclient::addMenuCommand(popup, QStringLiteral("ヘルプ(&H)"), ID_HELP);
    popup->addSeparator();
    dirclient::addMenuCommand(popup, QStringLiteral("終了(&X)"), ID_APP_EXIT);
    return table;
}

// The static's initialiser runs once per process, so a second window does not register the same
// ids again.
void registerMenus() {
    static const bool registered = [] {
        torvek::registerResourceMenu(kStartMenu, startMenu);
        torvek::registerResourceMenu(kStartMenuContext, [] { return barMenu(kStartMenuContext); });
        torvek::registerResourceMenu(kBarMenuContext, [] { return barMenu(kBarMenuContext); });
        return true;
    }();
    (void)registered;
}

}  // namespace

// ---- START button

CStartButton::CStartButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QString::number(ID_START));
    setText(QStringLiteral("START"));
    setToolTip(QString::fromUtf8(kStartButtonTip));
    setFixedSize(kStartButtonWidth, kStartButtonHeight);
    setFocusPolicy(Qt::TabFocus);
}

// A state outside 0 to 3 falls back to picture 0, so the name table is not read past its end.
QImage CStartButton::Picture(int state) {
    // The four bitmaps "STARTU", "STARTD", "STARTF" and "STARTX" by the state's index.
    static const char* const names[] = {"glance/start-up", "glance/start-down", "glance/start-focused",
                                        "glance/start-disabled"};
    return art::picture(names[state >= 0 && state < 4 ? state : 0], kStartButtonWidth, kStartButtonHeight)
        .convertToFormat(QImage::Format_RGB32);
}

void CStartButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The order of the tests sets the priority: disabled wins over pressed, and pressed over
    // focused. A button that has the focus and is held down therefore draws picture 1, not 2.
    const int state = !isEnabled() ? 3 : isDown() ? 1 : hasFocus() ? 2 : 0;
    p.drawImage(0, 0, Picture(state));
}

// ---- main window

CGlanceMainWnd::CGlanceMainWnd(std::unique_ptr<AppBarService> bar, std::unique_ptr<HotKeyService> keys)
    : CAppBarDialog(std::move(bar)),
      keys_(keys ? std::move(keys) : MakeHotKeyService()),
      favorites_(std::make_unique<chartview::CLlsFavorites>()) {
    setWindowTitle(QStringLiteral("Glance"));
    // The default source of the hot key's search text is the selection clipboard, not the one that
    // copying fills. Where the platform has no such selection the answer is an empty string, which
    // HotKeyPressed takes as nothing to search.
    selection_ = [] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard || !clipboard->supportsSelection())
            return std::string();
        return clipboard->text(QClipboard::Selection).toStdString();
    };
}

// The order matters. The notifier was built on a reference to the endpoint and goes first, and the
// endpoint's handler calls into this window, so it is closed before the rest comes down.
// LeaveHotKeys finds the search bar through the bands, so they must still exist when it runs.
CGlanceMainWnd::~CGlanceMainWnd() {
    notifier_.reset();
    if (endpoint_)
        endpoint_->close();
    LeaveHotKeys();
    delete bands_;
    bands_ = nullptr;
}

// Looks the band up by name at each call, so no pointer to it can go stale. The answer is null
// before the bands exist, after they are deleted, or when no search bar is among them; callers
// have to check.
CDirectoryBar* CGlanceMainWnd::QuickSearch() const {
    return bands_ ? dynamic_cast<CDirectoryBar*>(bands_->FindBand(kQuickSearchSection)) : nullptr;
}

// The order of the steps carries the start: menus, launcher, endpoint, key ids, barrier, window,
// dock state, bands, and the hot keys last because they are registered through the search band.
// False comes back only when the window itself cannot be created.
bool CGlanceMainWnd::Initialize() {
    registerMenus();
    launcher_ = com::tryCreateInstance<appservices::IQuickLaunch>(appservices::kQuickLaunchProgId);
    if (!launcher_) {
        ui::messageBox(kNoLauncherText);
        // Without a launcher the bar comes up as a bare window: no START button, bands, endpoint
        // or hot keys are made.
        return Create();
    }
    settings_.SetName(kSettingsSection);
    // Until a place is chosen here, the programs the bar starts open at the user's home.
    if (const auto common = com::tryCreateInstance<appservices::ICommonSettings>(appservices::kCommonSettingsProgId)) {
        com::Variant longitude, latitude;
        if (com::SUCCEEDED(common->GetHomePosition(&longitude, &latitude)))
            SetPosition(longitude.toInt32(), latitude.toInt32());
    }
    // Other programs of the user's session reach the bar through its endpoint: the position
    // message opens Torvek there.
    endpoint_ = std::make_unique<ipc::Endpoint>();
    // Only the registered message with this name is answered, with NotifyPosition's 1; anything
    // else gets 0. If the endpoint does not open, the start goes on and the bar simply receives no
    // positions from other programs.
    if (endpoint_->open(kGlanceWindowClass, [this](ipc::Message m) -> uint32_t {
            if (m.kind == ipc::MessageKind::Registered && m.bytes == kNotifyPositionMessage)
                return NotifyPosition(m.data, m.lParam);
            return 0;
        })) {
        endpoint_->registerMessage(kNotifyPositionMessage);
        notifier_ = std::make_unique<ipc::EndpointNotifier>(*endpoint_);
    }
    // The ids are drawn once and kept, so JoinHotKeys and LeaveHotKeys pass the same set and what
    // was registered can be released again.
    for (int& id : keyIds_)
        id = keys_->NewId();
    barrier_ = std::make_unique<torvek::CUIBarrierWnd>();
    if (!barrier_->Create(this))
        return Create();

    start_ = new CStartButton(this);
    connect(start_, &QAbstractButton::clicked, this, [this] { OnCommand(ID_START); });
    const int bw = kStartButtonWidth;
    const int bh = kStartButtonHeight;

    SetFlags(AllowTopBottomEdges | FollowTaskbarAutoHide | FollowTaskbarTopmost);
    SetSteps(0, 0);
    // With nothing in the profile the bar docks at the top, does not hide itself and stays above
    // other windows. It starts shown in any case, as the hidden flag is not stored.
    AppBarState state;
    state.edge = profile::GetProfileInt(kSettingsSection, "DockState", ABE_TOP);
    state.autoHide = profile::GetProfileInt(kSettingsSection, "AutoHide", 0) != 0;
    state.alwaysOnTop = profile::GetProfileInt(kSettingsSection, "AlwaysOnTop", 1) != 0;
    state.hidden = 0;
    // These sizes use the same sums as bandRect: button width plus two edges across, button height
    // plus three edges down. paintEvent relies on that to place the separator just before the
    // bands, so change them together.
    state.dockSize[ABE_LEFT] = state.dockSize[ABE_RIGHT] = bw + 2 * metrics::kEdgeX;
    state.dockSize[ABE_TOP] = state.dockSize[ABE_BOTTOM] = bh + 3 * metrics::kEdgeY;
    if (!Create())
        return false;
    // The dock state has to be set before the bands are made, because bandRect asks for the
    // effective edge to decide whether they go beside the START button or below it.
    SetAppBarState(state);
    start_->move(0, 0);

    auto collection = std::make_unique<CBandCollection>();
    if (!collection->Create(this, bandRect())) {
        // The bands made before the failing one stay, as the bar shows them.
        bands_ = collection.release();
        // The start ends here but counts as done: the drag watch, the search bar's link to this
        // window and the hot keys are left out.
        layoutChildren();
        return true;
    }
    bands_ = collection.release();
    watchBandDrags();
    // From here on the search bar sends its commands to this window and centres its dialogs on it.
    if (CDirectoryBar* search = QuickSearch())
        search->SetMainWindow(this);
    layoutChildren();

    // Hot keys are joined only when this object can be made; without it the bar still runs and the
    // start still succeeds.
    spot_ = com::tryCreateInstance<com::IDispatch>(kSpotProgId);
    if (!spot_) {
        ui::messageBox(kNoSpotText);
        return true;
    }
    JoinHotKeys();
    return true;
}

// Works in two halves: the start of a drag records the rebar's screen rectangle and the band
// taken, and each later layout change uses that record to decide whether the rows must be fitted
// to the bar again.
void CGlanceMainWnd::watchBandDrags() {
    ui::ReBar& rebar = bands_->Rebar();
    rebar.SetDragStarted([this, &rebar](int index) {
        dragRect_ = QRect(rebar.mapToGlobal(QPoint(0, 0)), rebar.size());
        dragBand_ = index;
        // The child is kept because a drag can move its band to another index. The recorded index
        // is used only when the band had no child.
        dragChild_ = rebar.BandChild(index);
    });
    // The mark of the drag stays after it ends: any later change of the layout is checked too.
    rebar.SetLayoutChanged([this, &rebar] {
        // A negative index means no band has been dragged yet, so layout changes made while the
        // bar is being built are ignored.
        if (dragBand_ < 0)
            return;
        // The dragged band, wherever the drag took it in the rebar's order.
        const int index = dragChild_ ? rebar.FindBand(dragChild_) : dragBand_;
        const QRect band = rebar.BandRect(index);
        // The band's top is compared with the rebar's top on the screen; rows that no longer fit
        // the bar are fitted too, since those tops can agree by chance at the screen's top edge.
        const bool overflows = rebar.sizeHint().height() > rebar.height();
        if (!band.isNull() && (band.top() != dragRect_.top() || overflows))
            rebar.SizeToRect(band);
    });
}

// The area left for the bands once the START button has its share. On a top, bottom or negative
// (undocked) edge the button takes space on the left; on a side edge it takes space above.
QRect CGlanceMainWnd::bandRect() const {
    QRect r = contentsRect();
    const int32_t edge = EffectiveEdge();
    if (edge == ABE_TOP || edge == ABE_BOTTOM || edge < 0)
        r.setLeft(r.left() + kStartButtonWidth + 2 * metrics::kEdgeX);
    else
        r.setTop(r.top() + kStartButtonHeight + 3 * metrics::kEdgeY);
    // Two pixel columns stay free at the right end: an area whose last column is 299 gives the
    // bands columns up to 297.
    r.setRight(r.right() - 2);
    return r;
}

// Both children are tested because a resize may arrive while Initialize is still creating the
// window, before the bands are there.
void CGlanceMainWnd::layoutChildren() {
    if (start_)
        start_->move(contentsRect().topLeft());
    if (bands_)
        bands_->setGeometry(bandRect());
}

void CGlanceMainWnd::resizeEvent(QResizeEvent* event) {
    CAppBarDialog::resizeEvent(event);
    layoutChildren();
}

void CGlanceMainWnd::paintEvent(QPaintEvent* event) {
    CAppBarDialog::paintEvent(event);
    const int32_t edge = State().edge;
    if (edge < ABE_LEFT || edge > ABE_BOTTOM)
        return;  // floating or not docked: no separator
    QPainter p(this);
    const QRect client = contentsRect();
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    if (edge == ABE_TOP || edge == ABE_BOTTOM) {
        // With the contents starting at column 0 and a dock size of 60, the separator covers
        // columns 58 and 59, dark then light, and the bands begin at 60. It reaches one pixel past
        // the contents at both ends, so its end caps fall outside them.
        const int x = client.left() + State().dockSize[ABE_LEFT];
        Draw3dRect(p, QRect(QPoint(x - 2, client.top() - 1), QPoint(x - 1, client.bottom() + 1)), shadow, light);
    } else {
        const int y = client.top() + State().dockSize[ABE_TOP];
        Draw3dRect(p, QRect(QPoint(client.left() - 1, y - 2), QPoint(client.right() + 1, y - 1)), shadow, light);
    }
}

// Writes the values Initialize reads back under the same keys, then lets the bands store theirs.
// The hidden flag is left out, so a bar saved while hidden comes back visible.
void CGlanceMainWnd::MainSettings::Save() {
    const AppBarState& s = owner_.State();
    profile::WriteProfileInt(Name(), "DockState", s.edge);
    profile::WriteProfileInt(Name(), "AutoHide", s.autoHide);
    profile::WriteProfileInt(Name(), "AlwaysOnTop", s.alwaysOnTop);
    if (owner_.bands_)
        owner_.bands_->Settings().Save();
}

// Does nothing when Initialize ended before the barrier was made.
void CGlanceMainWnd::LockUI(bool lock) {
    if (!barrier_)
        return;
    barrier_->Show(lock, this, nullptr);
}

void CGlanceMainWnd::JoinHotKeys() {
    CDirectoryBar* search = QuickSearch();
    if (!search)
        return;
    // Joining twice first releases the earlier registration, so an id is not registered a second
    // time on top of itself.
    if (keysJoined_)
        LeaveHotKeys();
    search->RegisterHotKeys(*keys_, *this, keyIds_);
    keysJoined_ = true;
}

// May be called at any time and repeatedly: closeEvent and the destructor both do so, and the
// second call finds keysJoined_ false and returns.
void CGlanceMainWnd::LeaveHotKeys() {
    CDirectoryBar* search = QuickSearch();
    if (!search || !keysJoined_)
        return;
    search->UnregisterHotKeys(*keys_, *this, keyIds_);
    keysJoined_ = false;
}

// The id is ignored; the search bar tells the keys apart by modifiers and virtual key and picks
// the profile and target from them.
void CGlanceMainWnd::HotKeyPressed(int, uint32_t modifiers, uint32_t virtualKey) {
    // Only the text selected at this moment: nothing is copied out of the other program, and a
    // key without a selection searches nothing, now or later.
    CDirectoryBar* search = QuickSearch();
    // A key pressed while a search runs is dropped rather than queued, since the search bar
    // refuses a second search until the first has ended.
    if (!search || search->IsSearching())
        return;
    const std::string text = selection_ ? selection_() : std::string();
    if (text.empty())
        return;
    LockUI(true);
    search->SearchForHotKey(text, static_cast<int32_t>(modifiers), static_cast<int32_t>(virtualKey));
    LockUI(false);
}

bool CGlanceMainWnd::IsChecked(int id) const {
    switch (id) {
    case ID_TOGGLE_QUICK_LAUNCH:
    case ID_TOGGLE_QUICK_SEARCH: return bands_ && bands_->IsBandVisible(id);
    case ID_ALWAYS_ON_TOP: return State().alwaysOnTop != 0;
    case ID_AUTO_HIDE: return State().autoHide != 0;
    case ID_SHOW_RESULT_WINDOW: return QuickSearch() && QuickSearch()->IsResultWindowVisible();
    default: return false;
    }
}

// The bands answer first, and the bar's own rules apply only to ids no band claims. A band's
// answer thus overrides what IsEnabled and IsChecked would say for the same id.
void CGlanceMainWnd::UpdateCmdUI(CCmdUI& ui) const {
    if (bands_ && bands_->OnUpdateCmdUI(ui))
        return;
    ui.Enable(IsEnabled(ui.id));
    ui.SetCheck(IsChecked(ui.id));
}

bool CGlanceMainWnd::IsEnabled(int id) const {
    switch (id) {
    case ID_TOGGLE_QUICK_LAUNCH:
    case ID_TOGGLE_QUICK_SEARCH: return bands_ && bands_->FindBandById(id);
    case ID_SHOW_RESULT_WINDOW:
    case ID_SEARCH_OPTIONS: return QuickSearch() != nullptr;
    case ID_OPEN_TORVEK:
    case ID_OPEN_TORVEK_WEB:
    case ID_AUTO_DIAL: {
        CDirectoryBar* search = QuickSearch();
        // The visibility test comes first so that ResultWindow() is dereferenced only when there
        // is a window showing.
        return search && search->IsResultWindowVisible() && search->ResultWindow()->IsCommandEnabled(id);
    }
    case ID_ALWAYS_ON_TOP:
    case ID_AUTO_HIDE:
    case ID_GLANCE_SETTINGS:
    case ID_HELP:
    case ID_APP_EXIT:
    case ID_START:
    case ID_RUN_QUICK_SEARCH:
        return true;
    default:
        for (const LaunchButton& b : kLaunchButtons)
            if (b.command == id)
                return true;
        // The range is half open: the first id is included and first plus kFavoriteCount is not. A
        // slot with no favorite is greyed, and so is the placeholder item when the list is empty.
        if (id >= ID_FAVORITE_FIRST && id < ID_FAVORITE_FIRST + kFavoriteCount)
            return favorites_->GetAt(id, ID_FAVORITE_FIRST) != nullptr;
        // A command the bar has no handler for is offered greyed, as the frame's menus do.
        return id >= 0xF000;
    }
}

// The single entry point for commands. It returns false only when neither the bar nor a band takes
// the id; a command whose target is absent, such as a search without a search bar, is still taken
// and does nothing.
bool CGlanceMainWnd::OnCommand(int id) {
    CDirectoryBar* search = QuickSearch();
    switch (id) {
    case ID_START:
        torvek::TrackResourceMenu(this, kStartMenu, 0, start_->mapToGlobal(QPoint(0, start_->height())), this);
        return true;
    case ID_GLANCE_SETTINGS:
        RunGlanceOptions(*this, ProgramPath());
        return true;
    case ID_HELP:
        ShowHelp();
        return true;
    case ID_TOGGLE_QUICK_LAUNCH:
    case ID_TOGGLE_QUICK_SEARCH:
        if (bands_) {
            // The band settings are saved at once, so the choice does not depend on the bar ending
            // through Exit.
            bands_->ShowBand(id, !bands_->IsBandVisible(id));
            bands_->Settings().Save();
        }
        return true;
    case ID_ALWAYS_ON_TOP: {
        // The state is copied, changed and handed back whole, because SetAppBarState is what puts
        // a change into effect; the other fields must keep their current values.
        AppBarState s = State();
        s.alwaysOnTop = !s.alwaysOnTop;
        SetAppBarState(s);
        return true;
    }
    case ID_AUTO_HIDE: {
        AppBarState s = State();
        s.autoHide = !s.autoHide;
        // Clearing the flag brings the bar into view, so switching auto-hide off while it is
        // tucked away does not leave it there.
        s.hidden = 0;
        SetAppBarState(s);
        return true;
    }
    case ID_SHOW_RESULT_WINDOW:
        if (search)
            search->ShowResultWindow(!search->IsResultWindowVisible());
        return true;
    case ID_RUN_QUICK_SEARCH:
        if (search) {
            // The barrier stays up for the length of the search, so both LockUI calls must enclose
            // it.
            LockUI(true);
            search->RunQuickSearch();
            LockUI(false);
        }
        return true;
    case ID_SEARCH_OPTIONS:
        if (search) {
            // The keys are released before the dialog opens and joined again afterwards, so the
            // new registration is made from the settings as the dialog leaves them, and no hot key
            // search starts while it is open.
            LeaveHotKeys();
            search->ShowSearchOptions();
            JoinHotKeys();
        }
        return true;
    case ID_OPEN_TORVEK:
    case ID_OPEN_TORVEK_WEB:
    case ID_AUTO_DIAL:
        if (search && search->IsResultWindowVisible())
            search->ResultWindow()->OnCommand(id);
        return true;
    case ID_APP_EXIT:
        // Control is read at the moment the command arrives; holding it makes Exit skip its
        // question.
        Exit(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        return true;
    case 1:  // Enter and Escape: the bar does not close
    case 2:
        return true;
    default:
        for (const LaunchButton& b : kLaunchButtons)
            if (b.command == id) {
                Launch(id);
                return true;
            }
        if (id >= ID_FAVORITE_FIRST && id < ID_FAVORITE_FIRST + kFavoriteCount) {
            OpenFavorite(id);
            return true;
        }
        // Ids unknown to the bar go to the bands, which is how their own buttons' commands are
        // served when they are routed through this window.
        return bands_ && bands_->OnCmdMsg(id);
    }
}

namespace {

// A launch that raises or answers a failure keeps the bar running and says so; a program that
// answers false has said nothing either, and neither does the bar.
template <class Call>
void launchChecked(const com::Ptr<appservices::IQuickLaunch>& launcher, Call call) {
    // A missing launcher counts as a failed launch, so the user gets the same message as for a
    // call that went wrong.
    bool failed = !launcher;
    if (launcher) {
        try {
            com::VARIANT_BOOL started = com::VARIANT_FALSE;
            failed = com::FAILED(call(*launcher, &started));
        } catch (...) {
            failed = true;
        }
    }
    if (failed)
        ui::messageBox(kLaunchFailedMessage);
}

}  // namespace

// A spot selected in the search results replaces the remembered position first, and the launch
// then uses it. With no selection the last position stays in force, be it from the home setting, a
// favorite, a message or an earlier selection.
void CGlanceMainWnd::Launch(int id) {
    const bool positioned = id == ID_LAUNCH_TORVEK || id == ID_LAUNCH_NAVPILOT || id == ID_LAUNCH_DOCSMITH ||
                            id == ID_LAUNCH_CHARTSETUPCE || id == ID_LAUNCH_FORMCRAFTER || id == ID_LAUNCH_DEVSYNC;
    // FormCrafter and DevSync are started without coordinates, yet choosing them still moves the
    // remembered position to the selected spot, which later launches then use.
    if (positioned)
        if (CDirectoryBar* search = QuickSearch()) {
            SpotPosition at;
            if (search->GetSelectedSpotPosition(at))
                SetPosition(at.longitude, at.latitude);
        }
    // Read only after the selection has been applied; taken earlier, the program would open at the
    // previous position.
    const int32_t lon = longitude_, lat = latitude_;
    using L = appservices::IQuickLaunch;
    switch (id) {
    case ID_LAUNCH_TORVEK:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchTorvek(lon, lat, kSpotRealScale, ok); });
        break;
    case ID_LAUNCH_NAVPILOT:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchNavPilot(lon, lat, kSpotRealScale, ok); });
        break;
    case ID_LAUNCH_DOCSMITH:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchDocsmith(lon, lat, kSpotRealScale, ok); });
        break;
    case ID_LAUNCH_CHARTSETUPCE:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchChartSetupCE(lon, lat, kSpotRealScale, ok); });
        break;
    case ID_LAUNCH_FORMCRAFTER:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchFormCrafter(com::Bstr("").get(), ok); });
        break;
    case ID_LAUNCH_CHARTSETUP:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchChartSetup(ok); });
        break;
    case ID_LAUNCH_CONTENTSETUP:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchContentSetup(ok); });
        break;
    case ID_LAUNCH_DEVSYNC:
        launchChecked(launcher_, [&](L& l, com::VARIANT_BOOL* ok) { return l.LaunchDevSync(ok); });
        break;
    default:
        break;
    }
}

void CGlanceMainWnd::OpenFavorite(int id) {
    // An id without a favorite behind it, such as the placeholder's in an empty list, does
    // nothing.
    const chartview::CLlsn* mark = favorites_->GetAt(id, ID_FAVORITE_FIRST);
    if (!mark)
        return;
    SetPosition(mark->GetLongitude(), mark->GetLatitude());
    // A favorite opens at its own stored scale, whereas the other launches use kSpotRealScale.
    const int32_t lon = mark->GetLongitude(), lat = mark->GetLatitude(), scale = mark->GetRealScale();
    // The setting is read at each use, so changing it takes effect with the next favorite opened.
    const bool web = profile::GetProfileInt(kSettingsSection, "ILikeTorvekWeb", 0) != 0;
    launchChecked(launcher_, [&](appservices::IQuickLaunch& l, com::VARIANT_BOOL* ok) {
        return web ? l.LaunchTorvekWeb(lon, lat, scale, ok) : l.LaunchTorvek(lon, lat, scale, ok);
    });
}

// The two message words carry longitude and latitude as signed numbers in unsigned form:
// 0xFFFFFF00 becomes -256. The answer 1 says the message was taken, even when the launch itself
// failed and the user was told.
uint32_t CGlanceMainWnd::NotifyPosition(uint32_t wParam, uint32_t lParam) {
    SetPosition(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
    const int32_t lon = longitude_, lat = latitude_;
    launchChecked(launcher_, [&](appservices::IQuickLaunch& l, com::VARIANT_BOOL* ok) {
        return l.LaunchTorvek(lon, lat, kSpotRealScale, ok);
    });
    return 1;
}

// Makes a launcher of its own for each call instead of using launcher_, so a bar that started
// without one tries again here.
void CGlanceMainWnd::ShowHelp() {
    com::Ptr<appservices::IQuickLaunch> launcher =
        com::tryCreateInstance<appservices::IQuickLaunch>(appservices::kQuickLaunchProgId);
    if (!launcher) {
        ui::messageBox("QuickLaunchObjectの作成に失敗した");
        return;
    }
    try {
        com::VARIANT_BOOL done = com::VARIANT_FALSE;
        if (com::FAILED(launcher->LaunchHelp(com::Bstr(kProgramName).get(), nullptr, &done)))
            ui::messageBox("ヘルプの表示 に失敗した。");
    } catch (...) {
        ui::messageBox("ヘルプの表示 に失敗した。");
    }
}

void CGlanceMainWnd::initMenuPopup(QMenu* popup, int) { preparePopup(popup); }

// Serves the top popup through initMenuPopup and each submenu through aboutToShow. The application
// info object is created only to see that it can be; without it the popup opens as it was built,
// after a message.
void CGlanceMainWnd::preparePopup(QMenu* popup) {
    // Every popup is prepared as it opens; sub-menus when they open in turn.
    if (!com::tryCreateInstance<appservices::IApplicationInfo>(appservices::kApplicationInfoProgId)) {
        ui::messageBox(kNoAppInfoMessage);
        return;
    }
    // A snapshot of the items, so removing actions inside the loop does not disturb the iteration.
    const QList<QAction*> initial = popup->actions();
    if (!initial.isEmpty() && initial.first()->data().toInt() == ID_LAUNCH_TORVEK) {
        for (QAction* a : initial) {
            const int id = a->data().toInt();
            // An installation state that cannot be determined is treated as not installed, and the
            // item is taken out.
            if ((id == ID_LAUNCH_DOCSMITH && !IsProgramInstalled("Docsmith").value_or(false)) ||
                (id == ID_LAUNCH_FORMCRAFTER && !IsProgramInstalled("FormCrafter").value_or(false))) {
                popup->removeAction(a);
                a->deleteLater();
            }
        }
    }
    if (!initial.isEmpty() && initial.first()->data().toInt() == ID_FAVORITE_FIRST)
        favorites_->BuildMenu(popup, ID_FAVORITE_FIRST, kFavoriteCount);
    // The list is fetched anew because items may have been removed or favorites added since the
    // snapshot.
    for (QAction* a : popup->actions()) {
        if (QMenu* sub = a->menu()) {
            // The property marks a submenu as connected. Without it every opening of the parent
            // would add another connection, and the submenu would be prepared several times over.
            if (!sub->property("glancePrepared").toBool()) {
                sub->setProperty("glancePrepared", true);
                connect(sub, &QMenu::aboutToShow, this, [this, sub] { preparePopup(sub); });
            }
            continue;
        }
        if (a->isSeparator() || !a->data().isValid())
            continue;
        {
            const int id = a->data().toInt();
            const bool checkable = id == ID_TOGGLE_QUICK_LAUNCH || id == ID_TOGGLE_QUICK_SEARCH ||
                                   id == ID_ALWAYS_ON_TOP || id == ID_AUTO_HIDE || id == ID_SHOW_RESULT_WINDOW;
            CCmdUI ui(id);
            UpdateCmdUI(ui);
            // An answer left unset means unchecked and enabled. The listed toggles are checkable
            // even while off; any other item becomes checkable only when it is reported as
            // checked.
            a->setCheckable(checkable || ui.checked.value_or(false));
            a->setChecked(ui.checked.value_or(false));
            a->setEnabled(ui.enabled.value_or(true));
        }
    }
}

void CGlanceMainWnd::onMenuCommand(int commandId) { OnCommand(commandId); }

void CGlanceMainWnd::ShowContextMenu(QPoint screenPoint) {
    QPoint at = screenPoint;
    // The point (-1, -1) stands for a keyboard request without a mouse position. The menu then
    // opens five pixels inside the contents' corner, where layoutChildren puts the START button,
    // so the button's context menu is the one shown.
    if (at == QPoint(-1, -1))
        at = mapToGlobal(contentsRect().topLeft() + QPoint(5, 5));
    const bool onStart = start_ && start_->rect().contains(start_->mapFromGlobal(at));
    torvek::TrackResourceMenu(this, onStart ? kStartMenuContext : kBarMenuContext, 0, at, this);
}

void CGlanceMainWnd::contextMenuEvent(QContextMenuEvent* event) {
    ShowContextMenu(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : event->globalPos());
}

void CGlanceMainWnd::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape are consumed before the base class sees them, so neither can act as a
    // dialog's accept or cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CAppBarDialog::keyPressEvent(event);
}

bool CGlanceMainWnd::event(QEvent* e) {
    if (e->type() == PostedNotification::EventType()) {
        auto* n = static_cast<PostedNotification*>(e);
        // Posted commands join the same path as menu choices. Other posted notifications are
        // swallowed without effect and do not reach the base class.
        if (n->message == WM_COMMAND)
            OnCommand(static_cast<int>(n->wParam));
        return true;
    }
    return CAppBarDialog::event(e);
}

// Saves, asks, hides, then closes. Answering No to the question does not cancel the exit; it
// removes the autostart entry, provided a remover was set. Control or the profile switch skips the
// question and leaves the entry alone.
void CGlanceMainWnd::Exit(bool controlHeld) {
    settings_.Save();
    if (profile::GetProfileInt(kSettingsSection, "DisableReconfirmUnregister", 0) == 0 && !controlHeld) {
        if (ui::messageBox(kExitQuestion, ui::Buttons::YesNo, ui::Icon::Question) == ui::IDNO && removeAutostart_) {
            // An entry that stays starts the bar with the next session all the same.
            if (const std::string failure = removeAutostart_(); !failure.empty())
                ui::messageBox(failure, ui::Buttons::Ok, ui::Icon::Warning);
        }
    }
    if (!State().hidden) {
        AppBarState s = State();
        s.hidden = 1;
        SetAppBarState(s);
    }
    // Has to be set before close(), as closeEvent ignores any request that arrives while it is
    // false.
    closing_ = true;
    close();
    // The bar is the program: its end ends the event loop (nothing happens outside one).
    QCoreApplication::quit();
}

// Saves and hides as Exit does, but asks nothing and does not close the window, so it puts no
// dialog in the way of the session's end.
void CGlanceMainWnd::SessionEnding() {
    settings_.Save();
    if (!State().hidden) {
        AppBarState s = State();
        s.hidden = 1;
        SetAppBarState(s);
    }
}

void CGlanceMainWnd::closeEvent(QCloseEvent* event) {
    // Only Exit ends the bar; the desktop's close request is refused as the bar's own Escape is.
    if (!closing_) {
        event->ignore();
        return;
    }
    // The keys are released while the bands still exist; the destructor's own call then finds
    // nothing left to do.
    LeaveHotKeys();
    CAppBarDialog::closeEvent(event);
}

}  // namespace glance
