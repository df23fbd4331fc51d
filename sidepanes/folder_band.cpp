/*
 * Shows the local spot folders in a hosted tree control and sends the selected item to the main
 * application. createChildren builds the tree, then the root container, then the event handlers,
 * and hands the root to the tree last; a failure at either of the first two steps ends the setup
 * there. Double click and Enter meet in openSelected, while the map, web and card commands go
 * through navigateSelected. The selection is not stored here: each action asks the tree for it
 * anew, so the methods have to cope with a missing tree and with no selection.
 */
#include "sidepanes/folder_band.h"

#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/safearray.h"
#include "platform/ui/event_guard.h"
#include "platform/ui/message_box.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <QKeyEvent>

namespace sidepanes {

namespace {
namespace tree = spotpick::sds_tree;
namespace tree_events = spotpick::sds_tree_events;
}  // namespace

FolderBand::FolderBand() {
    const std::pair<int, int32_t> views[] = {
        {cmd::OpenMap, view::Map}, {cmd::OpenWeb, view::Web}, {cmd::OpenCard, view::Card}};
    // One handler pair per row; the view type is captured by value because the table is gone once
    // the constructor returns.
    for (const auto& [id, type] : views)
        commands().add(
            id, [this, type] { navigateSelected(type); }, [this, type](CommandUi& ui) { updateView(ui, type); });
}

FolderBand::~FolderBand() = default;

void FolderBand::createChildren(BandWindow& window) {
    // The band's one control, as its dialog holds it: the tree over the whole band, in its fixed font.
    try {
        tree_ = control::ControlSite::create(spotpick::kSdsTreeProgId, &window,
                                             {.id = kFolderTreeId, .rect = QRect(QPoint(0, 0), window.size())});
        com::FontDescription font;
        font.name = kFolderTreeFontName;
        // CY counts ten-thousandths, so 90000 is a size of 9 points.
        font.size = com::CY{90000};
        font.weight = 400;
        font.charset = 128;
        com::putProperty(tree_->dispatch().get(), control::DISPID_FONT,
                         com::Ptr<com::IDispatch>(com::createFont(font).get()));
    } catch (...) {
        // Without its tree control the band stays empty; the other bands work on.
        tree_.reset();
        // Returning here also skips the root container, which would have no tree to show it.
        return;
    }
    try {
        root_ = com::createInstance<spotdir::ISpotContainer>(kDeskDirectoryProgId);
    } catch (...) {
        // A root that cannot be made is reported just below.
        root_ = nullptr;
    }
    if (!root_) {
        ui::messageBox("ローカル ＳＤｓコンポーネントの作成 に失敗した。");
        return;
    }
    // Handlers are attached only once both the tree and the root exist, so neither event can reach
    // a band that has no root.
    tree_->onEvent(control::DISPID_DBLCLICK, [this](control::EventArgs&) {
        ui::guarded(ui::logAs("folder band"), [&] {
            openSelected();
        });
    });
    tree_->onEvent(tree_events::ContextMenu, [this](control::EventArgs& e) {
        ui::guarded(ui::logAs("folder band"), [&] {
            // The band window is the menu's owner as well as its parent, so the chosen command
            // returns through onMenuCommand to the command map.
            QWidget* w = bandWindow();
            dirclient::TrackContextMenu(w, bandContextMenu(), popup::FolderBand,
                                        QPoint(e.value(0).toInt32(), e.value(1).toInt32()), w);
        });
    });
    // The tree shows what it took.
    ui::guarded(ui::logAs("folder band"), [&] {
        com::IDispatch* d = tree_->dispatch().get();
        com::putProperty(d, tree::HotTracking, false);
        com::putProperty(d, tree::HoverSelect, false);
        com::putProperty(d, tree::ShowSelAlways, true);
        com::putProperty(d, tree::FullRowSelect, false);
        com::putProperty(d, tree::SingleExpand, false);
        com::putProperty(d, tree::ShowLeaf, true);
        // The root goes in after the display settings. An exception from an earlier property
        // leaves the block before this line, and the tree then has no root.
        com::putProperty(d, tree::RootContainer, com::Ptr<com::IUnknown>(root_.get()));
    });
}

void FolderBand::layoutChildren(const QSize& size) {
    // A resize can come while there is no tree, either before createChildren has made it or after
    // its creation failed.
    if (tree_) tree_->setRect(QRect(QPoint(0, 0), size));
}

QWidget* FolderBand::treeWindow() const {
    if (!tree_) return nullptr;
    return control::widgetOfHandle(com::getProperty(tree_->dispatch().get(), control::DISPID_HWND).toInt32());
}

com::Ptr<com::IUnknown> FolderBand::selectedItem() const {
    if (!tree_) return nullptr;
    return com::getProperty(tree_->dispatch().get(), tree::SelectedItem).toUnknown();
}

void FolderBand::openSelected() {
    // The application is looked up at each call, so once the site is cleared a double click or
    // Enter does nothing.
    auto app = application();
    if (!app) return;
    auto item = selectedItem();
    openSpot(app.get(), item.get());
}

void FolderBand::navigateSelected(int32_t viewType) {
    auto app = application();
    if (!app) return;
    auto item = selectedItem();
    if (item) app->Navigate(item.get(), viewType);
}

void FolderBand::updateView(CommandUi& ui, int32_t viewType) const {
    auto item = selectedItem();
    // A missing item disables the command before spotViewEnabled is asked.
    ui.enable(item && spotViewEnabled(item.get(), viewType));
}

com::HRESULT FolderBand::translateKey(QKeyEvent* key) {
    // Return is the main key and Enter the one on the keypad; any other key, and every release,
    // goes back to the host.
    if (!key || key->type() != QEvent::KeyPress || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
        return com::S_FALSE;
    QWidget* tree = treeWindow();
    // Enter is taken only while the focus is in the tree's own window, not merely somewhere in the
    // band.
    if (!tree || !within(focusWidget(), tree)) return com::S_FALSE;
    openSelected();
    // The key counts as taken even when nothing was selected to open.
    return com::S_OK;
}

com::HRESULT FolderBand::Refresh() {
    if (!tree_) return com::E_FAIL;
    try {
        com::call(tree_->dispatch().get(), control::DISPID_REFRESH);
    } catch (...) { return com::E_FAIL; }
    return com::S_OK;
}

// A null pointer is reported ahead of the missing implementation; with a valid one, nothing is
// written to it.
com::HRESULT FolderBand::get_SpotObjectCount(int32_t* out) { return out ? com::E_NOTIMPL : com::E_POINTER; }

com::HRESULT FolderBand::get_SpotObjectArray(com::VARIANT* out) { return out ? com::E_NOTIMPL : com::E_POINTER; }

com::HRESULT FolderBand::get_SelectedSpotObjectCount(int32_t* out) {
    if (!out) return com::E_POINTER;
    try {
        *out = selectedItem() ? 1 : 0;
    } catch (...) {
        // An item that cannot be asked counts as no selection.
        *out = 0;
    }
    return com::S_OK;
}

com::HRESULT FolderBand::get_SelectedSpotObjectArray(com::VARIANT* out) {
    if (!out) return com::E_POINTER;
    try {
        // The answer is built in a local and handed over at the end, so an exception leaves the
        // caller's variant untouched. One selected item gives an array of one element; no
        // selection gives an empty variant with S_OK.
        com::Variant result;
        if (auto item = selectedItem()) {
            com::SafeArray array(com::VT_UNKNOWN, 1);
            array.set(0, com::Variant(item.get()));
            result = com::Variant(std::move(array));
        }
        result.detach(out);
    } catch (...) { return com::E_FAIL; }
    return com::S_OK;
}

}  // namespace sidepanes
