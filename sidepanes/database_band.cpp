#include "sidepanes/database_band.h"

#include "platform/com/safearray.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/static_edge.h"
#include "recgrid/engine/recgrid_ids.h"
#include "sidepanes/band_splitter.h"
#include "sidepanes/band_toolbar.h"

#include <QKeyEvent>

namespace sidepanes {

DatabaseBand::DatabaseBand() { addCommands(); }

DatabaseBand::~DatabaseBand() {
    // The controls go before the windows they live in.
    tree_.reset();
    list_.reset();
}

QToolBar* DatabaseBand::toolBar() const { return toolBar_; }

com::IDispatch* DatabaseBand::list() const {
    if (!list_) throw com::OleException(com::E_FAIL);
    return list_->dispatch().get();
}

com::IDispatch* DatabaseBand::tree() const {
    if (!tree_) throw com::OleException(com::E_FAIL);
    return tree_->dispatch().get();
}

void DatabaseBand::createChildren(BandWindow& window) {
    toolBar_ = new BandToolBar(&window, [this](int id) { runCommand(id); });
    toolBar_->setObjectName(QStringLiteral("211"));
    toolBar_->loadToolBar(QSize(16, 15), {cmd::OpenDatabase, cmd::DatabaseProperties}, databaseToolBarImages());
    toolBar_->setButtonText(cmd::OpenDatabase, QStringLiteral("開く..."));
    toolBar_->setButtonText(cmd::DatabaseProperties, QStringLiteral("プロパティ..."));
    toolBar_->show();

    splitter_ = new BandSplitter(&window, true);
    splitter_->setObjectName(QStringLiteral("DivideWnd"));
    splitter_->show();

    try {
        list_ = control::ControlSite::create(recgrid::kDBMListProgId, splitter_, {.id = kDatabaseListId});
    } catch (...) {
        // A list that cannot be made is reported just below.
        list_.reset();
    }
    if (!list_) {
        ui::messageBox("ＤＢｍリストの作成に失敗した\n");
        return;
    }
    if (QWidget* window = list_->widget()) ui::setStaticEdge(*window);
    com::putProperty(list(), dbm_list::ViewPattern, int16_t{3});
    com::putProperty(list(), dbm_list::DblCentering, false);
    com::putProperty(list(), dbm_list::ContainerMenu, true);

    try {
        tree_ = control::ControlSite::create(recgrid::kDBMTreeProgId, splitter_, {.id = kDatabaseTreeId});
    } catch (...) {
        // A tree that cannot be made is reported just below.
        tree_.reset();
    }
    if (!tree_) {
        ui::messageBox("ＤＢｍツリーの作成に失敗した\n");
        return;
    }
    if (QWidget* window = tree_->widget()) ui::setStaticEdge(*window);
    com::putProperty(tree(), dbm_tree::AttachList, com::getProperty(list(), dbm_list::hWnd).toInt32());
    com::putProperty(tree(), dbm_tree::ContainerMenu, true);

    // The controls' events reach the band through the split window, their parent, as its menus do.
    auto menuAt = [this](int popupIndex) {
        return [this, popupIndex](control::EventArgs& e) {
            ui::guarded(ui::logAs("database band"), [&] {
                menuControl_ = popupIndex == popup::DatabaseList ? listWindow() : treeWindow();
                dirclient::TrackContextMenu(splitter_, bandContextMenu(), popupIndex,
                                            QPoint(e.value(0).toInt32(), e.value(1).toInt32()), bandWindow());
            });
        };
    };
    tree_->onEvent(dbm_tree::ContextMenuEvent, menuAt(popup::DatabaseTree));
    list_->onEvent(dbm_list::ContextMenuEvent, menuAt(popup::DatabaseList));
    list_->onEvent(dbm_list::ReflectionEvent, [this](control::EventArgs&) {
        ui::guarded(ui::logAs("database band"), [&] {
            if (auto app = application()) app->DatabaseRefresh();
        });
    });
    list_->onEvent(control::DISPID_DBLCLICK, [this](control::EventArgs&) {
        ui::guarded(ui::logAs("database band"), [&] {
            openFirstSelected();
        });
    });

    splitter_->SetFirstPane(tree_->widget());
    splitter_->SetSecondPane(list_->widget());
    splitter_->SetSplitPosition(kDatabaseSplitPosition);
    layoutChildren(window.size());
}

void DatabaseBand::layoutChildren(const QSize& size) {
    int top = 0;
    if (toolBar_) {
        top = toolBar_->sizeHint().height();
        toolBar_->setGeometry(0, 0, size.width(), top);
    }
    if (splitter_) splitter_->setGeometry(0, top, size.width(), std::max(0, size.height() - top));
}

QWidget* DatabaseBand::listWindow() const {
    if (!list_) return nullptr;
    return control::widgetOfHandle(com::getProperty(list(), dbm_list::hWnd).toInt32());
}

QWidget* DatabaseBand::treeWindow() const {
    if (!tree_) return nullptr;
    return control::widgetOfHandle(com::getProperty(tree(), dbm_tree::hWnd).toInt32());
}

bool DatabaseBand::listHasFocus() const {
    QWidget* w = listWindow();
    return w && within(focusWidget(), w);
}

bool DatabaseBand::treeHasFocus() const {
    QWidget* w = treeWindow();
    return w && within(focusWidget(), w);
}

bool DatabaseBand::listTakesEdits() const {
    if (listHasFocus()) return true;
    QWidget* w = listWindow();
    return w && menuControl_ == w && !treeHasFocus();
}

bool DatabaseBand::treeTakesEdits() const {
    if (treeHasFocus()) return true;
    QWidget* w = treeWindow();
    return w && menuControl_ == w && !listHasFocus();
}

std::vector<com::Ptr<com::IUnknown>> DatabaseBand::selectedSpots() const {
    std::vector<com::Ptr<com::IUnknown>> spots;
    const com::Variant value = com::call(list(), dbm_list::GetSelectedSpotObject, false);
    if (!(value.vt & com::VT_ARRAY) || !value.parray) return spots;
    const com::SafeArray array = com::SafeArray::copyOf(value.parray);
    // Counted from the array's own lower bound, whatever it is.
    const int32_t lower = array.lowerBound();
    for (uint32_t i = 0; i < array.size(); ++i) spots.push_back(array.at(lower + static_cast<int32_t>(i)).toUnknown());
    return spots;
}

com::Ptr<com::IDispatch> DatabaseBand::engine() const {
    auto app = application();
    if (!app) return nullptr;
    com::Ptr<com::IUnknown> unknown;
    if (com::FAILED(app->get_DatabaseEngine(unknown.put())) || !unknown) return nullptr;
    return unknown.query<com::IDispatch>();
}

void DatabaseBand::sendToSite(uint32_t command) {
    com::Ptr<com::IOleCommandTarget> target;
    if (com::FAILED(getSite(com::IOleCommandTarget::iid, target.putVoid())) || !target) return;
    target->Exec(&torvek::CGID_Torvek, command, com::OLECMDEXECOPT_DODEFAULT, nullptr, nullptr);
}

void DatabaseBand::navigateFirst(int32_t viewType) {
    auto app = application();
    if (!app) return;
    const auto spots = selectedSpots();
    if (spots.empty() || !spots.front()) return;
    app->Navigate(spots.front().get(), viewType);
}

void DatabaseBand::openFirstSelected() { navigateFirst(view::Default); }

void DatabaseBand::addCommands() {
    CommandMap& map = commands();
    auto always = [](CommandUi& ui) { ui.enable(true); };
    map.add(
        cmd::OpenDatabase, [this] { sendToSite(torvek::tkcmd::OpenDatabase); }, always);
    map.add(
        cmd::DatabaseProperties, [this] { sendToSite(torvek::tkcmd::DatabaseProperties); }, always);

    map.add(
        cmd::EditUndo,
        [this] {
            if (auto e = engine()) com::call(e.get(), dbm_engine::Undo);
        },
        [this](CommandUi& ui) {
            auto e = engine();
            ui.enable(e && com::call(e.get(), dbm_engine::CanUndo).toBool());
        });

    // Cut, copy and paste belong to the list, and only while it takes the edits; elsewhere their
    // state is left as it was.
    const std::tuple<int, com::DISPID, com::DISPID> listEdits[] = {
        {cmd::EditCut, dbm_list::Cut, dbm_list::CanCut},
        {cmd::EditCopy, dbm_list::Copy, dbm_list::CanCopy},
        {cmd::EditPaste, dbm_list::Paste, dbm_list::CanPaste}};
    for (const auto& [id, run, can] : listEdits) {
        map.add(
            id,
            [this, run] {
                if (listTakesEdits()) com::call(list(), run);
            },
            [this, can](CommandUi& ui) {
                if (listTakesEdits()) ui.enable(com::call(list(), can).toBool());
            });
    }
    map.add(
        cmd::EditClear,
        [this] {
            if (treeTakesEdits())
                com::call(tree(), dbm_tree::Delete);
            else if (listTakesEdits())
                com::call(list(), dbm_list::Delete);
        },
        [this](CommandUi& ui) {
            if (treeTakesEdits())
                ui.enable(com::call(tree(), dbm_tree::CanDelete).toBool());
            else if (listTakesEdits())
                ui.enable(com::call(list(), dbm_list::CanDelete).toBool());
        });

    const std::pair<int, int32_t> views[] = {
        {cmd::OpenMap, view::Map}, {cmd::OpenWeb, view::Web}, {cmd::OpenCard, view::Card}};
    for (const auto& [id, type] : views) {
        map.add(
            id, [this, type] { navigateFirst(type); },
            [this, type](CommandUi& ui) {
                const auto spots = selectedSpots();
                ui.enable(spots.size() == 1 && spotViewEnabled(spots.front().get(), type));
            });
    }

    const std::tuple<int, com::DISPID, com::DISPID> treeCommands[] = {
        {cmd::NewAttrib, dbm_tree::CreateAttrib, dbm_tree::CanCreateAttrib},
        {cmd::DefaultAttrib, dbm_tree::DefaultAttrib, dbm_tree::CanDefaultAttrib},
        {cmd::AttribProperties, dbm_tree::EditAttrib, dbm_tree::CanEditAttrib}};
    for (const auto& [id, run, can] : treeCommands) {
        map.add(
            id, [this, run] { com::call(tree(), run); },
            [this, can](CommandUi& ui) { ui.enable(com::call(tree(), can).toBool()); });
    }

    for (const auto& [id, lock] : {std::pair{cmd::Lock, true}, std::pair{cmd::Unlock, false}}) {
        map.add(
            id, [this, lock] { com::call(list(), dbm_list::Lock, lock); },
            [this, lock](CommandUi& ui) {
                ui.enable(com::call(list(), dbm_list::CanLock).toBool());
                ui.check(com::call(list(), dbm_list::GetLockState).toInt32() == (lock ? 1 : 0));
            });
    }
}

com::HRESULT DatabaseBand::translateKey(QKeyEvent* key) {
    if (!key || key->type() != QEvent::KeyPress || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return com::S_FALSE;
    if (!listHasFocus()) return com::S_FALSE;
    openFirstSelected();
    return com::S_OK;
}

namespace {

template <class F>
com::HRESULT askList(void* out, F&& f) {
    if (!out) return com::E_POINTER;
    try {
        f();
    } catch (...) { return com::E_FAIL; }
    return com::S_OK;
}

}  // namespace

com::HRESULT DatabaseBand::get_SpotObjectCount(int32_t* out) {
    return askList(out, [&] { *out = com::getProperty(list(), dbm_list::ListNum).toInt32(); });
}

com::HRESULT DatabaseBand::get_SpotObjectArray(com::VARIANT* out) {
    return askList(out, [&] { com::call(list(), dbm_list::GetSpotObject).detach(out); });
}

com::HRESULT DatabaseBand::GetSpotObjectPart(int32_t start, int32_t count, com::VARIANT* out) {
    return askList(out, [&] { com::call(list(), dbm_list::GetSpotObject, start, count).detach(out); });
}

com::HRESULT DatabaseBand::get_SelectedSpotObjectCount(int32_t* out) {
    return askList(out, [&] { *out = com::call(list(), dbm_list::GetSelectedCount).toInt32(); });
}

com::HRESULT DatabaseBand::get_SelectedSpotObjectArray(com::VARIANT* out) {
    return askList(out, [&] { com::call(list(), dbm_list::GetSelectedSpotObject, false).detach(out); });
}

}  // namespace sidepanes
