/*
 * Builds the quick search band, a toolbar with a target box, a text box and two buttons, and runs
 * searches in two directory engines. Buttons and the Enter key send a command id to the main
 * window, or a button runs it here when the band stands alone; OnCommand() then starts the search.
 * Hot keys enter through SearchForHotKey(). Both ways meet in RunSearch(), which searches on a
 * worker thread while a nested event loop keeps the interface alive, so searching_ must turn away
 * a second search. OnCreate() sets up the parts in dependency order, and created_ records that it
 * reached its end.
 */
#include "desktop/glance/directory_bar.h"

#include "desktop/glance/combo_boxes.h"
#include "desktop/glance/search_options.h"
#include "desktop/glance/search_progress.h"
#include "desktop/glance/search_result_window.h"
#include "platform/art/art.h"
#include "platform/com/class_registry.h"
#include "platform/com/exceptions.h"
#include "platform/ui/message_box.h"
#include "uicontrols/spotpick/restriction_builders.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include <thread>
#include <vector>

namespace glance {

namespace {

constexpr int kPlaceWidth = 120;
constexpr int kDropDownHeight = 120;
constexpr int kImageSize = 16;

// The band's five-image strip (bitmap 202): where and what to search, search now, the search's
// settings and its results.
QIcon bandImage(int index) {
    // The index must be 0 to 4; it is used on the array unchecked.
    static const char* const pictures[] = {"glance/search-target", "glance/search-text", "glance/search-run",
                                           "glance/search-options", "glance/search-results"};
    return QIcon(QPixmap::fromImage(art::picture(pictures[index], kImageSize, kImageSize)));
}

// Names "Name" and "NamePronounce" take the profile's filters; a flag with an empty list adds none.
std::vector<spotdir::RESTRICTION*> filterRestrictions(const SearchProfile& profile, const SearchField& target) {
    // Declared outside the try block so that the handler can free what was already made when a
    // later builder throws. On a normal return the restrictions belong to the caller.
    std::vector<spotdir::RESTRICTION*> out;
    if (!AcceptsFilters(target))
        return out;
    try {
        if (profile.fCheckPrefCode && !profile.PrefCodes.empty())
            out.push_back(dirclient::NewLongPropertyRestrictionSet(
                0, -1, "PrefCode", spotdir::IS_EQ, static_cast<int32_t>(profile.PrefCodes.size()),
                profile.PrefCodes.data()));
        if (profile.fCheckGenreCode && !profile.GenreCodes.empty()) {
            std::vector<const char*> codes;
            // Bound by reference because the pointers must stay valid until the builder has run; a
            // copy would die at the end of each pass.
            for (const std::string& c : profile.GenreCodes)
                codes.push_back(c.c_str());
            out.push_back(dirclient::NewStringPropertyRestrictionSet(
                0, -1, "TK99GenreCode", spotdir::IS_EQ, static_cast<int32_t>(codes.size()), codes.data()));
        }
    } catch (...) {
        for (spotdir::RESTRICTION* r : out)
            dirclient::FreeRestriction(r);
        throw;
    }
    return out;
}

}  // namespace

spotdir::RESTRICTIONSET* BuildRestrictionSet(const std::string& text, const SearchProfile& profile,
                                             const SearchField& target) {
    std::vector<spotdir::RESTRICTION*> records;
    // Stands before the try block: if this builder throws, there is no restriction yet to free.
    records.push_back(dirclient::NewStringPropertyRestriction(
        0, target.PropertyName.c_str(), static_cast<spotdir::IS>(target.Comparison), text.c_str()));
    try {
        for (spotdir::RESTRICTION* r : filterRestrictions(profile, target))
            records.push_back(r);
        // The text condition comes first and each filter adds one record however many codes it
        // holds. A name search with three genre codes checked and an empty prefecture list passes
        // 2 records.
        return dirclient::NewRestrictionSet(static_cast<int32_t>(records.size()), records.data());
    } catch (...) {
        // Reached only when no set was returned, so the records still belong to this function.
        for (spotdir::RESTRICTION* r : records)
            dirclient::FreeRestriction(r);
        throw;
    }
}

void FreeRestrictionSet(spotdir::RESTRICTIONSET* set) { dirclient::FreeRestrictionSet(set, 1); }

CDirectoryBar::CDirectoryBar() {
    bandFont_.setPixelSize(13);
    bandFont_.setWeight(QFont::Normal);
}

CDirectoryBar::~CDirectoryBar() {
    // A band whose creation stopped halfway writes nothing, so it does not replace stored settings
    // with half-loaded ones. Saving comes first because parts() hands over the result window,
    // which is destroyed next.
    if (created_) {
        SaveSettings();
        result_.reset();
        engines_.Clear();
    }
}

void CDirectoryBar::SetMainWindow(QWidget* window) {
    mainWindow_ = window;
    // A band made before it knew its main window posts Enter's command there from now on.
    if (searchText_)
        searchText_->SetEnterNotify(MainWindow(), WM_COMMAND, ID_RUN_QUICK_SEARCH, 0);
}

// Without a main window this is the top-level widget around the band, which is the band itself
// when it has no parent. Callers compare the result with this for that case.
QWidget* CDirectoryBar::MainWindow() const { return mainWindow_ ? mainWindow_ : window(); }

QWidget* CDirectoryBar::GetChildWnd() { return toolbar_; }

void CDirectoryBar::GetBandSize(QSize& size) { size = toolbar_ ? toolbar_->sizeHint() : QSize(); }

// Gathered anew for each call, so it carries the current result window, or null if there is none.
// The pointers refer to members and widgets of this band and must not outlive it.
QuickSearchParts CDirectoryBar::parts() {
    return {targetBox_, searchText_, &hotKeys_, &customHotKeys_, result_.get(), &resultPlacement_};
}

bool CDirectoryBar::OnCreate() {
    // Comes first because the target box below is filled from the local engine's description.
    engines_.Initialize();

    // A band that is its own main window gives the dialog no parent.
    progress_ = std::make_unique<CSearchProgressDialog>(MainWindow() != this ? MainWindow() : nullptr);
    // Passes a function instead of a pointer, so a main window set later is found when the dialog
    // asks.
    progress_->SetMainWindow([this] { return MainWindow(); });

    result_ = std::make_unique<CSearchResultListWndImpl>();
    result_->setWindowIcon(bandImage(4));
    // QRect takes both corners as inside, so this is 240 by 320, the same area as the placement
    // below, whose right and bottom edges, 256 and 352, lie just outside.
    result_->setGeometry(QRect(QPoint(16, 32), QPoint(255, 351)));
    if (!result_->Create()) {
        result_.reset();
        return false;
    }
    resultPlacement_.rcNormalPosition = {16, 32, 256, 352};
    resultPlacement_.LoadWindowPlacement(kQuickSearchSection, kResultPlacementEntry);
    {
        const torvek::PlacementRect r = resultPlacement_.rcNormalPosition;
        // An empty or reversed rectangle is not applied; the window then keeps the geometry set
        // above.
        if (r.right > r.left && r.bottom > r.top)
            result_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QString::number(kBandToolbarId));
    toolbar_->setIconSize(QSize(kImageSize, kImageSize));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);

    targetBox_ = new FlatComboBox(toolbar_);
    targetBox_->setObjectName(QString::number(ID_TARGET_BOX));
    targetBox_->setFont(bandFont_);
    targetBox_->setFixedWidth(kPlaceWidth - 2);
    // Integer division: 120 / 16 gives 7 visible rows.
    targetBox_->setMaxVisibleItems(kDropDownHeight / 16);
    // Items are added in the order of GetTargets(), so an index in the box is also an index in
    // that list; RunQuickSearch() depends on it.
    if (const SearchEngineDesc* local = engines_.Find(kLocalEngineName))
        for (const SearchField& f : local->GetTargets())
            targetBox_->addItem(QString::fromStdString(f.Caption));
    toolbar_->addWidget(targetBox_);

    searchText_ = new SearchTextComboBox(toolbar_);
    searchText_->setObjectName(QString::number(ID_SEARCH_TEXT));
    searchText_->setFont(bandFont_);
    searchText_->setFixedWidth(kPlaceWidth - 2);
    searchText_->SetEnterNotify(MainWindow(), WM_COMMAND, ID_RUN_QUICK_SEARCH, 0);
    toolbar_->addWidget(searchText_);

    QAction* run = toolbar_->addAction(bandImage(2), QStringLiteral("検索実行"));
    run->setData(ID_RUN_QUICK_SEARCH);
    toolbar_->addSeparator();
    QAction* options = toolbar_->addAction(bandImage(3), QStringLiteral("検索の設定"));
    options->setData(ID_SEARCH_OPTIONS);
    for (QAction* a : {run, options}) {
        // Captured by value below, since this variable ends with each pass of the loop while the
        // connection lives on.
        const int id = a->data().toInt();
        connect(a, &QAction::triggered, this, [this, id] { postCommand(id); });
        if (QWidget* button = toolbar_->widgetForAction(a))
            button->setObjectName(QString::number(id));
    }
    // The band gives the toolbar its height (the bar's row less the band's padding): without the
    // toolbar's own margins its buttons and fields fill that height, centred in the bar.
    toolbar_->layout()->setContentsMargins(0, 0, 0, 0);
    // Measured after all items are in and the margins are gone. With the width fixed, a narrower
    // band scrolls the toolbar instead of squeezing it.
    toolbar_->setFixedWidth(toolbar_->sizeHint().width());
    // The activated signal is sent for a user's choice and not for an index set by code, so
    // restoring a selection does not store it again.
    connect(targetBox_, &QComboBox::activated, this,
            [this](int index) { SetBandTarget(index, targetBox_->itemText(index).toStdString()); });

    // Needs both boxes and the result window, which parts() hands over.
    LoadSettings();

    // Both directories are required: if either cannot be made the band is refused, and created_
    // stays false.
    streetEngine_ = com::tryCreateInstance<spotdir::ISpotSearch>(
        kStreetDirectoryProgID, com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER);
    if (!streetEngine_)
        return false;
    venueEngine_ = com::tryCreateInstance<spotdir::ISpotSearch>(
        kVenueDirectoryProgID, com::CLSCTX_INPROC_SERVER | com::CLSCTX_INPROC_HANDLER | com::CLSCTX_LOCAL_SERVER);
    if (!venueEngine_)
        return false;
    created_ = true;
    return true;
}

// The posted event has the same form as the one from the Enter key, with the command id in wParam
// and 0 in lParam, so one handler in the main window serves both.
void CDirectoryBar::postCommand(int id) {
    // The main window runs the band's commands under its input lock; a band on its own runs them.
    QWidget* main = MainWindow();
    if (main && main != this)
        QCoreApplication::postEvent(main, new PostedNotification(WM_COMMAND, id, 0));
    else
        OnCommand(id);
}

bool CDirectoryBar::OnCommand(int id) {
    switch (id) {
    case 1:
        return true;
    case ID_RUN_QUICK_SEARCH:
        RunQuickSearch();
        return true;
    case ID_SEARCH_OPTIONS:
        ShowSearchOptions();
        return true;
    // Works as a toggle, and the check mark set in OnUpdateCmdUI() uses the same visibility test.
    case ID_SHOW_RESULT_WINDOW:
        ShowResultWindow(!IsResultWindowVisible());
        return true;
    default:
        return false;
    }
}

bool CDirectoryBar::OnUpdateCmdUI(CCmdUI& ui) {
    switch (ui.id) {
    case ID_RUN_QUICK_SEARCH:
    case ID_SEARCH_OPTIONS:
        ui.Enable(true);
        return true;
    case ID_SHOW_RESULT_WINDOW:
        ui.Enable(true);
        ui.SetCheck(IsResultWindowVisible());
        return true;
    default:
        return false;
    }
}

// The namespace must be spelled out here and in the wrappers below: inside the class the plain
// name finds the member, which hides the free function.
void CDirectoryBar::LoadSettings() { glance::LoadSettings(profiles_, parts()); }
void CDirectoryBar::SaveSettings() { glance::SaveSettings(profiles_, parts()); }

void CDirectoryBar::SetBandTarget(int index, const std::string& caption) {
    glance::SetBandTarget(profiles_, index, caption);
}

bool CDirectoryBar::ShowSearchOptions() {
    return glance::ShowSearchOptions(engines_, profiles_, hotKeys_, customHotKeys_, targetBox_, MainWindow());
}

int CDirectoryBar::RegisterHotKeys(HotKeyService& service, HotKeyOwner& owner, std::span<const int> ids) {
    return glance::RegisterHotKeys(hotKeys_, customHotKeys_, service, owner, ids);
}

void CDirectoryBar::UnregisterHotKeys(HotKeyService& service, HotKeyOwner& owner, std::span<const int> ids) {
    glance::UnregisterHotKeys(hotKeys_, service, owner, ids);
}

void CDirectoryBar::ShowResultWindow(bool show) {
    if (!result_)
        return;
    if (show) {
        // Also brings back a minimised window, which raise() alone would not do.
        result_->showNormal();
        result_->raise();
        result_->activateWindow();
    } else {
        result_->hide();
    }
}

bool CDirectoryBar::IsResultWindowVisible() const { return result_ && result_->isVisible(); }

bool CDirectoryBar::GetSelectedSpotPosition(SpotPosition& position) const {
    // A selection in a hidden result window does not count.
    if (!IsResultWindowVisible())
        return false;
    SpotObjectDriver spot;
    if (!result_->GetSelectedSpot(spot))
        return false;
    try {
        // Both reads finish before the assignment, so a failing one leaves the caller's position
        // unchanged.
        position = {spot.GetLongitude(), spot.GetLatitude(), 0};
    } catch (...) {
        return false;
    }
    return true;
}

void CDirectoryBar::RunQuickSearch() {
    if (searching_) {
        ui::beep();
        return;
    }
    const std::string text = searchText_->currentText().toStdString();
    if (text.empty()) {
        ui::messageBox(kEmptyTextMessage);
        return;
    }
    // The text enters the history and the profile before the search starts, so it is kept even
    // when the search fails or finds nothing.
    searchText_->AddHistory(QString::fromStdString(text));
    searchText_->Save();
    const SearchProfile profile = profiles_.FindOrInsertDefault(0);
    const SearchEngineDesc* local = engines_.Find(kLocalEngineName);
    if (!local || local->GetTargets().empty())
        return;
    // With nothing selected the index is -1, which becomes 0, the first target.
    const int index = std::max(0, targetBox_->currentIndex());
    if (index >= static_cast<int>(local->GetTargets().size()))
        return;
    RunSearch(text, profile, local->GetTargets()[static_cast<size_t>(index)]);
}

void CDirectoryBar::SearchForHotKey(const std::string& text, int32_t modifiers, int32_t virtualKey) {
    if (text.empty())
        return;
    if (searching_) {
        ui::beep();
        return;
    }
    // The key's number leads to a profile name, the profile to its target caption and engine, and
    // these to the search field. Only numbers 0 to 3 go on; a missing link at any step ends the
    // call without a message.
    const int key = hotKeys_.FindHotKey(modifiers, virtualKey);
    if (key < 0 || key > 3)
        return;
    const SearchProfile* found = profiles_.Find(SearchProfileName(key));
    if (!found)
        return;
    // Copied, so the search does not depend on a pointer into the profile store.
    const SearchProfile profile = *found;
    // The position comes from the target box but is used in the target list of the profile's own
    // engine, hence the bounds check against that list below.
    const int index = targetBox_->findText(QString::fromStdString(profile.SearchTarget), Qt::MatchExactly);
    if (index < 0)
        return;
    const SearchEngineDesc* engine = engines_.Find(profile.SearchEngine);
    if (!engine || index >= static_cast<int>(engine->GetTargets().size()))
        return;
    RunSearch(text, profile, engine->GetTargets()[static_cast<size_t>(index)]);
}

bool CDirectoryBar::RunSearch(const std::string& text, const SearchProfile& profile, const SearchField& target) {
    // The event loop further down still delivers commands, so a new request can arrive while a
    // search is running. True is returned only when results were put in the window.
    if (searching_) {
        ui::beep();
        return false;
    }
    com::Ptr<spotdir::ISpotSearch> engine;
    if (target.EngineProgID == kStreetDirectoryProgID)
        engine = streetEngine_;
    else if (target.EngineProgID == kVenueDirectoryProgID)
        engine = venueEngine_;
    // Also ends the call for a band whose creation stopped before the engines were made, where the
    // result window may be null.
    if (!engine)
        return false;

    spotdir::RESTRICTIONSET* set = nullptr;
    try {
        // Built before searching_ is set, so a failure here leaves the band ready for the next
        // search.
        set = BuildRestrictionSet(text, profile, target);
    } catch (...) {
        ui::messageBox(kSearchFailedMessage);
        return false;
    }

    // The directory searches on a worker; its reports arrive at the progress dialog as queued
    // calls, so the window and its Cancel button stay alive without the search pumping events.
    // This call returns when the search has ended, so whoever locked the bar around it keeps the
    // lock for the whole search.
    searching_ = true;
    // Declared out here, with the container, because the worker writes to them by reference; the
    // join below keeps them alive long enough.
    com::HRESULT hr = com::E_FAIL;
    com::Ptr<spotdir::ISpotContainer> container;
    spotdir::ISpotSearchStatusCallback* callback = progress_->Callback();
    QEventLoop loop;
    std::thread worker([&] {
        // An exception leaving a thread's function would end the program, so it is turned into a
        // failure code.
        try {
            hr = engine->Search(set, callback, container.put());
        } catch (...) {
            hr = com::E_FAIL;
        }
        // Queued, so that it runs in the loop's own thread and is not lost if the worker finishes
        // before exec() has started; a direct quit() at that point would have no effect and exec()
        // would wait on.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The quit request may arrive before the worker has fully ended. Joining makes its writes to
    // hr and container visible here, and a thread object destroyed unjoined would end the program.
    worker.join();
    searching_ = false;

    // A search that found nothing has already said why (the directory's stop text); an empty
    // list and a blank tip would only repeat it, so the window keeps what it showed before.
    int32_t hits = 0;
    // A count that cannot be read is treated as no hits, as is a successful search without a
    // container.
    if (com::SUCCEEDED(hr) && container && com::FAILED(container->get_Count(&hits)))
        hits = 0;
    bool ok = false;
    if (com::FAILED(hr)) {
        progress_->hide();
        ui::messageBox(kSearchFailedMessage);
    } else if (hits <= 0) {
        progress_->hide();
    } else {
        try {
            result_->SetSearchResult(container.get());
            ok = true;
        } catch (...) {
            ui::messageBox(kSearchFailedMessage);
        }
        if (ok)
            ShowResultWindow(true);
    }
    // Freed only after the join, since the worker was passed this pointer. No path returns between
    // building the set and this line, so each outcome above passes here.
    FreeRestrictionSet(set);
    container = nullptr;
    return ok;
}

}  // namespace glance
