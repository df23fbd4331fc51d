// The map view's commands on the user's spots: editing through the clipboard with the engine's undo,
// registration, the property sheet, locks, points, z-order, opening a spot in another view, routes,
// favourites, and the shortcut menu the control asks for with a right click.
#include "appservices/application_interface.h"
#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/variant.h"
#include "platform/com/variant_arrays.h"
#include "platform/docview/frame.h"
#include "platform/docview/print.h"
#include "platform/ipc/runtime_folder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "programkit/favorites.h"
#include "programkit/tk_url.h"
#include "recgrid/engine/recgrid_ids.h"
#include "torvek/app/dialogs/add_favorite_dlg.h"
#include "torvek/app/dialogs/scale_names.h"
#include "torvek/app/mapview/map_spot_commands.h"
#include "torvek/app/mapview/map_view_commands.h"
#include "torvek/app/mapview/route_bar.h"
#include "torvek/app/mapview/torvek_map_view.h"
#include "torvek/app/mapview/torvek_map_view_object.h"
#include "torvek/app/viewhost/edit_commands.h"

#include <QCursor>
#include <QDialog>
#include <QMenu>

#include <array>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvek {

namespace {

namespace L = chartview::lumvix;
namespace S = chartview::spot;
namespace R = chartview::route_list;
namespace G = recgrid::engine;


using Entry = ShortcutMenuEntry;

// The scale submenu: the twelve levels a map shortcut can record, least detailed first.
std::span<const Entry> scaleEntries() {
    static const std::array<Entry, kShortcutScaleLevelCount> entries = [] {
        std::array<Entry, kShortcutScaleLevelCount> out{};
        for (int32_t level = 0; level < kShortcutScaleLevelCount; ++level)
            out[level] = Entry{kCmdScaleLevelFirst + static_cast<unsigned>(level), ShortcutScaleLevels()[static_cast<size_t>(level)].name};
        return out;
    }();
    return entries;
}

const Entry kFavoritesListEntries[] = {{kCmdFavoritesList, "お気に入り一覧"}};

const Entry kSeparator{};

// Only the fourth item of the multiple-spot popup carries no mnemonic; it is shown as it stands.
std::span<const ShortcutMenuPopup> popups() {
    static const std::vector<Entry> map = {
        {0, "縮尺(&S)", scaleEntries()},
        kSeparator,
        {kCmdGoBack, "前に戻る(&B)\tAlt+←"},
        {kCmdGoForward, "次に進む(&F)\tAlt+→"},
        kSeparator,
        {kCmdAddFavoriteHere, "お気に入りに追加(&A)..."},
        {0, "お気に入り一覧(&J)", kFavoritesListEntries},
        kSeparator,
        {kCmdSpotRegisterHere, "スポットの登録(&N)..."},
        kSeparator,
        {kCmdEditUndo, "元に戻す(&U)"},
        {kCmdEditCopy, "コピー(&C)"},
        {kCmdEditPaste, "貼り付け(&P)"},
        kSeparator,
        {kCmdCopyMap, "地図をコピー(&M)"},
        kSeparator,
        {docview::kFilePrint, "印刷(&P)...\tCtrl+P"},
        kSeparator,
        {kCmdDisplaySettings, "表示設定(&V)..."},
    };
    static const std::vector<Entry> spot = {
        {kCmdOpenSpotMap, "地図を開く(&M)"},
        {kCmdOpenSpotCard, "カードを開く(&O)"},
        {kCmdOpenSpotWeb, "Webページを開く(&W)"},
        kSeparator,
        {kCmdSpotLock, "スポットのロック(&L)"},
        {kCmdSpotUnlock, "スポットのロック解除(&E)"},
        kSeparator,
        {kCmdPointAdd, "点の追加"},
        {kCmdPointDelete, "点の削除"},
        {kCmdRouteCalc, "ルート計算"},
        kSeparator,
        {kCmdEditUndo, "元に戻す(&U)"},
        {kCmdEditCut, "切り取り(&T)"},
        {kCmdEditCopy, "コピー(&C)"},
        {kCmdEditPaste, "貼り付け(&P)"},
        {kCmdEditDelete, "削除(&D)"},
        kSeparator,
        {kCmdSpotProperties, "プロパティ(&R)"},
    };
    static const std::vector<Entry> spots = {
        {kCmdSpotLock, "スポットのロック(&L)"},
        {kCmdSpotUnlock, "スポットのロック解除"},
        kSeparator,
        {kCmdEditUndo, "元に戻す(&U)"},
        {kCmdEditCut, "切り取り(&T)"},
        {kCmdEditCopy, "コピー(&C)"},
        {kCmdEditPaste, "貼り付け(&P)"},
        {kCmdEditDelete, "削除(&D)"},
    };
    static const ShortcutMenuPopup table[] = {{"地図", map}, {"スポット(単数)", spot}, {"スポット(複数)", spots}};
    return table;
}

// Types of spot that have points of their own to add or take away.
bool hasPoints(int32_t type) {
    return type == chartview::lumvixObjectPolyline || type == chartview::lumvixObjectPolygon ||
           type == chartview::lumvixObjectPolypoints || type == chartview::lumvixObjectRoute;
}

// An update rule's question: an error while asking disables the command rather than reaching the
// idle loop or a menu being built.
template <class F>
void enableWhen(docview::CommandUi& ui, F&& question) {
    try {
        ui.Enable(question());
    } catch (const std::exception&) {
        ui.Enable(false);
    }
}

QString quoted(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Builds the menu's entries; each command's action carries its id.
void fillMenu(QMenu& menu, std::span<const Entry> entries) {
    for (const Entry& entry : entries) {
        if (!entry.submenu.empty()) {
            fillMenu(*menu.addMenu(quoted(entry.text)), entry.submenu);
        } else if (entry.text.empty()) {
            menu.addSeparator();
        } else {
            QAction* action = menu.addAction(quoted(entry.text));
            action->setData(entry.id);
        }
    }
}

}  // namespace

std::span<const ShortcutMenuPopup> ShortcutMenuPopups() { return popups(); }

int ShortcutPopupFor(int selectedCount) {
    if (selectedCount <= 0)
        return kShortcutPopupMap;
    return selectedCount == 1 ? kShortcutPopupSpot : kShortcutPopupSpots;
}

void CTorvekMapView::addSpotCommands() {
    auto command = [this](unsigned id, std::function<void()> work) {
        onCommand(id, [work = std::move(work)] { RunMapCommand(work); });
    };
    // Undo is the engine's: the control's own buffer is kept empty. What the engine restored comes
    // back from the database a part at a time, as after a change of the list.
    command(kCmdEditUndo, [this] {
        const com::Ptr<com::IDispatch> engine = spotEngine();
        if (!engine || !com::call(engine.get(), G::CanUndo).toBool())
            return;
        com::call(engine.get(), G::Undo);
        DatabaseRefresh();
    });
    onUpdate(kCmdEditUndo, [this](docview::CommandUi& ui) {
        enableWhen(ui, [this] {
            const com::Ptr<com::IDispatch> engine = spotEngine();
            return engine && com::call(engine.get(), G::CanUndo).toBool();
        });
    });
    // Copies leave the view carrying their whole records, so that another view or list that takes
    // them has every field.
    command(kCmdEditCopy, [this] { CopySelectedSpots(false); });
    command(kCmdEditCut, [this] { CopySelectedSpots(true); });
    command(kCmdEditPaste, [this] {
        com::IDispatch* map = mapControl();
        if (com::call(map, L::QueryEditPaste).toBool())
            com::call(map, L::EditPaste);
    });
    // Pasted spots become records: without a database the control would only drop them again, and
    // a read-only one refuses them.
    onUpdate(kCmdEditPaste, [this](docview::CommandUi& ui) {
        enableWhen(ui, [this] {
            return isDatabaseOpen() && !isDatabaseReadOnly() && com::call(mapControl(), L::QueryEditPaste).toBool();
        });
    });
    command(kCmdEditDelete, [this] {
        com::IDispatch* map = mapControl();
        if (com::call(map, L::QueryEditDelete).toBool())
            com::call(map, L::EditDelete);
    });
    for (const auto& [id, query] :
         {std::pair{kCmdEditCut, L::QueryEditCut}, std::pair{kCmdEditDelete, L::QueryEditDelete}})
        onUpdate(id, [this, query](docview::CommandUi& ui) {
            enableWhen(ui, [this, query] { return !isDatabaseReadOnly() && com::call(mapControl(), query).toBool(); });
        });

    command(kCmdSpotRegister, [this] {
        int32_t longitude = 0, latitude = 0;
        GetMapCentre(mapControl(), longitude, latitude);
        CreateSpotAt(longitude, latitude);
    });
    command(kCmdSpotRegisterHere, [this] { CreateSpotAt(LastMouseLongitude(), LastMouseLatitude()); });
    for (unsigned id : {kCmdSpotRegister, kCmdSpotRegisterHere})
        onUpdate(id, [this](docview::CommandUi& ui) {
            enableWhen(ui, [this] { return isDatabaseOpen() && !isDatabaseReadOnly(); });
        });

    command(kCmdSpotProperties, [this] { EditSpotProperties(); });
    onUpdate(kCmdSpotProperties, [this](docview::CommandUi& ui) {
        enableWhen(ui, [this] { return selectedSpotCount() == 1; });
    });

    command(kCmdSpotLock, [this] { SetSpotLock(true); });
    command(kCmdSpotUnlock, [this] { SetSpotLock(false); });
    for (const bool lock : {true, false}) {
        onUpdate(lock ? kCmdSpotLock : kCmdSpotUnlock, [this, lock](docview::CommandUi& ui) {
            enableWhen(ui, [this] { return selectedSpotCount() >= 1 && isDatabaseOpen() && !isDatabaseReadOnly(); });
            bool locked = false;
            try {
                const com::Ptr<com::IDispatch> first = GetFirstSelectedSpot();
                locked = first && com::getProperty(first.get(), S::Lock).toBool();
                ui.SetRadio(first && locked == lock);
            } catch (const std::exception&) {
                ui.SetRadio(false);
            }
        });
    }

    command(kCmdPointAdd, [this] { changePoints(true); });
    command(kCmdPointDelete, [this] { changePoints(false); });
    onUpdate(kCmdPointAdd, [this](docview::CommandUi& ui) {
        enableWhen(ui, [this] { return LastHitResult() == chartview::lumvixHitInObjectSide && canChangePoints(); });
    });
    onUpdate(kCmdPointDelete, [this](docview::CommandUi& ui) {
        enableWhen(ui, [this] {
            constexpr int32_t kNodeOnSide = chartview::lumvixHitInObjectNodes | chartview::lumvixHitInObjectSide;
            return (LastHitResult() == chartview::lumvixHitInObjectNodes || LastHitResult() == kNodeOnSide) &&
                   canChangePoints();
        });
    });

    const std::pair<unsigned, int16_t> zOrders[] = {{kCmdZOrderFront, chartview::lumvixZOrderFront},
                                                    {kCmdZOrderBack, chartview::lumvixZOrderBack},
                                                    {kCmdZOrderForward, chartview::lumvixZOrderForward},
                                                    {kCmdZOrderBackward, chartview::lumvixZOrderBackward}};
    for (const auto& [id, how] : zOrders) {
        command(id, [this, how = how] { com::call(mapControl(), L::ZOrder, how); });
        onUpdate(id, [this](docview::CommandUi& ui) { enableWhen(ui, [this] { return selectedSpotCount() >= 1; }); });
    }

    command(kCmdOpenSpotMap, [this] { openFirstSelectedSpot(kViewKindMap); });
    command(kCmdOpenSpotCard, [this] { openFirstSelectedSpot(kViewKindCard); });
    command(kCmdOpenSpotWeb, [this] { openFirstSelectedSpot(kViewKindWeb); });
    onUpdate(kCmdOpenSpotCard, [this](docview::CommandUi& ui) {
        enableWhen(ui, [this] {
            const com::Ptr<com::IDispatch> first = GetFirstSelectedSpot();
            return first && com::getProperty(first.get(), S::Code).toInt32() == kSpotOfDatabase &&
                   !com::getProperty(first.get(), S::ID).toString().empty();
        });
    });
    onUpdate(kCmdOpenSpotWeb, [this](docview::CommandUi& ui) {
        enableWhen(ui, [this] {
            const com::Ptr<com::IDispatch> first = GetFirstSelectedSpot();
            return first && !com::getProperty(first.get(), S::URL).toString().empty();
        });
    });

    command(kCmdRouteCalc, [this] {
        const com::Ptr<com::IDispatch> list = routeList();
        if (!list)
            return;
        ViewHost* host = Host();
        if (host)
            host->PlayThrobber(true);
        // The animation stops whatever the calculation answers.
        struct StopAnimation {
            ViewHost* host;
            ~StopAnimation() {
                if (host)
                    host->PlayThrobber(false);
            }
        } stop{host};
        // The list searches on a thread of its own and shows the search's progress and its Cancel
        // button in the route bar: a search started from a menu with the bar hidden brings it up.
        if (com::call(list.get(), R::CalcRoute).toInt32() == 0) {
            if (CRouteBar* bar = GetRouteBar(); bar && !bar->isVisible())
                bar->setVisible(true);
        }
    });
    command(kCmdRouteConditions, [this] {
        if (const com::Ptr<com::IDispatch> list = routeList())
            com::call(list.get(), R::DoPropertySheet);
    });
    command(kCmdRouteReset, [this] {
        if (const com::Ptr<com::IDispatch> list = routeList())
            com::call(list.get(), R::ResetRoute);
    });
    for (unsigned id : {kCmdRouteCalc, kCmdRouteReset}) {
        onUpdate(id, [this](docview::CommandUi& ui) {
            enableWhen(ui, [this] {
                const com::Ptr<com::IDispatch> list = routeList();
                return list && com::call(list.get(), R::QueryCalcRoute).toBool();
            });
        });
    }
    onCommand(kCmdRouteBar, [this] {
        if (CRouteBar* bar = GetRouteBar())
            bar->setVisible(!bar->isVisible());
    });
    onUpdate(kCmdRouteBar, [this](docview::CommandUi& ui) {
        const CRouteBar* bar = GetRouteBar();
        ui.SetCheck(bar && bar->isVisible() ? 1 : 0);
    });

    command(kCmdAddFavorite, [this] {
        int32_t longitude = 0, latitude = 0;
        GetMapCentre(mapControl(), longitude, latitude);
        AddToFavorites(longitude, latitude);
    });
    command(kCmdAddFavoriteHere, [this] { AddToFavorites(LastMouseLongitude(), LastMouseLatitude()); });
}

com::IDispatch* CTorvekMapView::mapControl() const {
    com::IDispatch* map = GetControl().get();
    if (!map)
        throw com::OleException(com::E_POINTER);
    return map;
}

int32_t CTorvekMapView::selectedSpotCount() const {
    return com::call(mapControl(), L::GetSelectedSpotObjectCount).toInt32();
}

com::Ptr<com::IDispatch> CTorvekMapView::routeList() const {
    return routeBar_ ? routeBar_->GetRouteList() : com::Ptr<com::IDispatch>();
}

void CTorvekMapView::EditSpotProperties() {
    com::IDispatch* map = mapControl();
    if (selectedSpotCount() != 1)
        return;
    const com::Ptr<com::IDispatch> spot = GetFirstSelectedSpot();
    const com::Ptr<com::IDispatch> engine = spotEngine();
    if (!spot)
        return;
    if (!engine)
        throw com::OleException(com::E_POINTER);
    // A change the database does not take opens the sheet again on what the user typed, until it
    // is stored or the user cancels; the map then shows the database's spots again.
    bool refused = false;
    for (;;) {
        OnBeforeSpotChange(spot.get());
        if (!com::call(spot.get(), S::DoPropertySheet, int32_t{0}).toBool()) {
            OnCancelSpotChange();
            if (refused) {
                // The refused store began an undo step that holds nothing: 元に戻す would be offered
                // and do nothing.
                com::call(engine.get(), G::ResetUndo);
                showWhatIsStored();
            }
            return;
        }
        if (isDatabaseReadOnly()) {
            OnCancelSpotChange();
            showWhatIsStored();
            throw std::runtime_error(DatabaseNotEditableMessage(spotEngine().get()));
        }
        OnAfterSpotChange(spot.get());
        com::Variant selection = com::call(map, L::GetSelectedSpotObject);
        if (storeSpotChanges(&selection)) break;
        refused = true;
        ui::messageBox(SpotChangeNotStoredMessage(selection, engine.get()), ui::Buttons::Ok, ui::Icon::Warning);
    }
    // The sheet's change is one step of the engine's undo: the store began that step itself. A step
    // begun after it would hold nothing, and 元に戻す would be offered and take nothing back.
    updateSelf({MapViewHint::Redraw});
}

void CTorvekMapView::SetSpotLock(bool lock) {
    com::IDispatch* map = mapControl();
    if (selectedSpotCount() < 1)
        return;
    com::Variant selection = com::call(map, L::GetSelectedSpotObject);
    for (const com::Ptr<com::IDispatch>& spot : com::dispatchElements(selection)) {
        if (!spot)
            continue;
        OnBeforeSpotChange(spot.get());
        com::putProperty(spot.get(), S::Lock, lock);
        OnAfterSpotChange(spot.get());
    }
    OnSpotsChanged(&selection);
}

bool CTorvekMapView::canChangePoints() {
    const com::Ptr<com::IDispatch> first = GetFirstSelectedSpot();
    return first && !isDatabaseReadOnly() && hasPoints(com::getProperty(first.get(), S::Type).toInt32()) &&
           !com::getProperty(first.get(), S::Lock).toBool();
}

void CTorvekMapView::changePoints(bool add) {
    com::IDispatch* map = mapControl();
    const com::Ptr<com::IDispatch> spot = GetFirstSelectedSpot();
    if (!spot)
        return;
    OnBeforeSpotChange(spot.get());
    if (add) {
        const int32_t realScale = com::getProperty(map, L::nRealScale).toInt32();
        com::call(spot.get(), S::AddPoint, LastHitIndex(), realScale);
    } else {
        com::call(spot.get(), S::DeletePoint, LastHitIndex());
    }
    OnAfterSpotChange(spot.get());
    // A route's list shows the spot as it now is.
    if (const com::Ptr<com::IDispatch> list = routeList())
        com::putProperty(list.get(), R::SpotObject, com::Variant(spot));
    com::call(map, L::Refresh);
}

void CTorvekMapView::openFirstSelectedSpot(int viewKind) {
    const com::Ptr<com::IDispatch> spot = GetFirstSelectedSpot();
    if (!spot)
        return;
    if (spotCommandLinks_.navigateSpot) {
        spotCommandLinks_.navigateSpot(spot.get(), viewKind);
        return;
    }
    if (ViewHost* host = Host()) host->Navigation().NavigateSpot(spot.get(), viewKind, 1);
}

std::string CTorvekMapView::favoritesFolder() const {
    if (spotCommandLinks_.favoritesFolder)
        return spotCommandLinks_.favoritesFolder();
    // The folder object of the application that sited the view, else the frame's own.
    com::Ptr<appservices::ITorvekFolder> folders;
    if (appservices::IApplication* application = object_ ? object_->Application() : nullptr) {
        com::Ptr<com::IUnknown> unknown;
        if (com::SUCCEEDED(application->get_TorvekFolder(unknown.put())) && unknown)
            unknown->QueryInterface(appservices::ITorvekFolder::iid, folders.putVoid());
    }
    if (!folders) {
        if (ViewHost* host = Host())
            folders = com::Ptr<appservices::ITorvekFolder>(host->Folders());
    }
    if (!folders)
        throw com::OleException(com::E_POINTER);
    com::Bstr folder;
    com::check(folders->get_FavoritesFolder(folder.put()));
    return std::string(com::bstrView(folder.get()));
}

void CTorvekMapView::AddToFavorites(int32_t longitude, int32_t latitude) {
    com::IDispatch* map = mapControl();
    CAddFavoriteDlg dialog(window());
    dialog.name = com::call(map, L::GetLandNameEx, longitude, latitude).toString();
    dialog.realScale = com::getProperty(map, L::nRealScale).toInt32();
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    const CTKUrl url(dialog.name, longitude, latitude, dialog.realScale);
    // The dialog refuses names with path separators, so the file stays inside the folder.
    const std::filesystem::path file = std::filesystem::path(favoritesFolder()) / (dialog.name + ".lls");
    errno = 0;
    if (!url.SaveAsShortcut(file))
        throw std::runtime_error(ipc::fileErrorMessage(kFavoriteNotWritten, file.string(), errno));
}

void CTorvekMapView::ShowShortcutMenu() {
    const int popup = ShortcutPopupFor(selectedSpotCount());
    QMenu menu(window());
    menu.setTitle(quoted(ShortcutMenuPopups()[popup].title));
    fillMenu(menu, ShortcutMenuPopups()[popup].entries);
    // Each item takes its state from the command route, as the frame's menus do.
    docview::Frame* frame = HostWindow();
    const QList<QAction*> actions = menu.findChildren<QAction*>();
    for (QAction* action : actions) {
        const unsigned id = action->data().toUInt();
        if (id == 0)
            continue;
        docview::CommandUi ui(id);
        action->setEnabled(frame ? frame->updateCommand(ui).enabled : docview::updateCommand({this}, ui).enabled);
        const bool marked = (ui.checked() && *ui.checked() != 0) || (ui.radio() && *ui.radio());
        if (ui.checked() || ui.radio()) {
            action->setCheckable(true);
            action->setChecked(marked);
        }
    }
    QAction* chosen = ui::runMenu(menu, QCursor::pos());
    if (!chosen)
        return;
    const unsigned id = chosen->data().toUInt();
    if (frame)
        frame->routeCommand(id);
    else
        docview::routeCommand({this}, id);
}

void CTorvekMapView::OnMapBeforeOpenSpot(com::VARIANT* spots) {
    if (!spots || com::arrayElements(*spots).empty())
        return;
    // The card opens instead of the control's own way of opening a spot.
    com::VariantClear(spots);
    OnCmdMsg(kCmdOpenSpotCard);
}

}  // namespace torvek
