/*
 * Routes band commands by number and supplies their texts, menus and availability checks.
 * CommandMap holds a handler and an update function per id; updatePopup reads ids back from the
 * actions' data and applies the state that update reports. Standard edit commands sent without a
 * group are first translated by bandCommandOf, so that they can meet the same ids. The menus and
 * the status texts are static tables joined by id in bandContextMenu. spotViewEnabled and openSpot
 * work on the spot object itself, through its property bag and its interfaces.
 */
#include "sidepanes/band_commands.h"

#include "appservices/application_interface.h"
#include "appservices/spot_container.h"
#include "corebag/corebag_interfaces.h"
#include "platform/com/command_target.h"
#include "platform/com/variant.h"
#include "platform/ui/event_guard.h"
#include "sidepanes/sidepanes_ids.h"
#include "uicontrols/spotpick/context_menu.h"

#include <QAction>
#include <QMenu>

namespace sidepanes {

// Adding an id again replaces both of its functions. Either may be empty: without a handler, run
// and hasHandler return false; without an update function, update does.
void CommandMap::add(int id, Handler handler, UpdateHandler update) {
    entries_[id] = Entry{std::move(handler), std::move(update)};
}

bool CommandMap::hasHandler(int id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && it->second.handler;
}

// The result tells whether a handler was found and called, not whether it succeeded.
bool CommandMap::run(int id) const {
    auto it = entries_.find(id);
    if (it == entries_.end() || !it->second.handler) return false;
    // A failing command leaves things as they were; the host is not told.
    ui::guarded(ui::logAs("band command"), [&] {
        it->second.handler();
    });
    return true;
}

bool CommandMap::update(CommandUi& ui) const {
    auto it = entries_.find(ui.id);
    if (it == entries_.end() || !it->second.update) return false;
    // The function fills a fresh copy that carries only the id, so state already in `ui` does not
    // reach it, and one that throws halfway leaves `ui` untouched.
    CommandUi working{ui.id};
    try {
        it->second.update(working);
    } catch (...) { return false; }
    ui = working;
    return true;
}

void CommandMap::updatePopup(QMenu* popup) const {
    if (!popup) return;
    for (QAction* action : popup->actions()) {
        if (action->isSeparator()) continue;
        QAction* source = action;
        if (QMenu* sub = action->menu()) {
            // A submenu's own action takes its state from the submenu's first entry. The entries
            // inside are not updated here, and an empty submenu stays as it is.
            const auto subActions = sub->actions();
            if (subActions.isEmpty()) continue;
            source = subActions.front();
        }
        CommandUi ui{source->data().toInt()};
        if (!update(ui)) continue;
        // A state the update function left unset does not change the action.
        if (ui.enabled) action->setEnabled(*ui.enabled);
        if (ui.checked) {
            action->setCheckable(true);
            action->setChecked(*ui.checked);
        }
    }
}

// With a group the number passes through unchanged; without one the listed standard numbers are
// mapped. OLECMDID_COPY with a null group becomes cmd::EditCopy, but the same number with a group
// stays as it is.
uint32_t bandCommandOf(const com::GUID* group, uint32_t command) {
    if (group) return command;
    switch (command) {
    case com::OLECMDID_CUT: return cmd::EditCut;
    case com::OLECMDID_COPY: return cmd::EditCopy;
    case com::OLECMDID_PASTE: return cmd::EditPaste;
    case com::OLECMDID_UNDO: return cmd::EditUndo;
    case com::OLECMDID_SELECTALL: return cmd::EditSelectAll;
    case com::OLECMDID_CLEARSELECTION: return cmd::EditClear;
    default: return command;
    }
}

namespace {

struct StatusText {
    int id;
    const char* text;  // prompt, a line break, tool tip
};
constexpr StatusText kStatusTexts[] = {
    {cmd::OpenDatabase, "データベースを開く\n開く"},
    {cmd::DatabaseProperties, "データベースのプロパティ\nプロパティ"},
    {cmd::OpenMap, "選択されているスポットの場所に移動します。\n地図を開く"},
    {cmd::OpenWeb, "選択されているスポットのWebページを開きます。\nWebページを開く"},
    {cmd::OpenCard, "選択されているスポットのカードを開きます。\nカードを開く"},
    {cmd::NewAttrib, "スポットの種別を新規に登録します。\n新規種別"},
    {cmd::DefaultAttrib, "デフォルトの種別に設定します。\nデフォルトの種別に設定"},
    {cmd::Lock, "スポットをロックします。\nロック"},
    {cmd::Unlock, "スポットのロックを解除します。\nロック解除"},
    {cmd::AttribProperties, "種別のプロパティを編集します。\nプロパティ"},
    {cmd::EditClear, "選択した内容を削除します。\n削除"},
    {cmd::EditCopy, "コピーしてクリップボードに保存します。\nコピー"},
    {cmd::EditCut, "切り取ってクリップボードﾞに保存します。\n切り取り"},
    {cmd::EditPaste, "クリップボードの内容を貼り付けます。\n貼り付け"},
    {cmd::EditUndo, "直前に行った動作を元に戻します。\n元に戻す"},
};

// Part 0 is the text before the line break, part 1 the text after it: for cmd::Lock, part 1 is
// "ロック". An id with no row, such as cmd::EditSelectAll, gives an empty string.
QString statusPart(int id, int part) {
    for (const auto& s : kStatusTexts)
        if (s.id == id) return QString::fromUtf8(s.text).section(QLatin1Char('\n'), part, part);
    return {};
}

// One row of the menu: a command, or a separator (id 0).
struct MenuItem {
    // Null makes the row a separator; bandContextMenu tests this field, not the id.
    const char* text;
    int id;
};
struct MenuPopup {
    const char* name;
    // The list does not own its rows. They stay valid because kPopups initialises it in place with
    // static storage; a list assigned from a temporary would dangle.
    std::initializer_list<MenuItem> items;
};

const MenuPopup kPopups[] = {
    {"検索バンド",
     {{"地図で開く(&M)", cmd::OpenMap}, {"カードで開く(&C)", cmd::OpenCard}, {"Webで開く(&W)", cmd::OpenWeb}}},
    {"フォルダバンド", {{"地図で開く(&M)", cmd::OpenMap}, {"Webで開く(&W)", cmd::OpenWeb}}},
    {"データベースバンド (ツリー)",
     {{"新規種別(&A)", cmd::NewAttrib},
      {"デフォルトの種別に設定(&S)", cmd::DefaultAttrib},
      {nullptr, 0},
      {"削除(&D)\tDel", cmd::EditClear},
      {nullptr, 0},
      {"プロパティ(&R)...", cmd::AttribProperties}}},
    {"データベースバンド (リスト)",
     {{"地図で開く(&M)", cmd::OpenMap},
      {"カードで開く(&C)", cmd::OpenCard},
      {"Webで開く(&W)", cmd::OpenWeb},
      {nullptr, 0},
      {"ロック(&L)", cmd::Lock},
      {"ロック解除(&E)", cmd::Unlock},
      {nullptr, 0},
      {"元に戻す(&U)\tCtrl+Z", cmd::EditUndo},
      {nullptr, 0},
      {"切り取り(&T)\tCtrl+X", cmd::EditCut},
      {"コピー(&C)\tCtrl+C", cmd::EditCopy},
      {"貼り付け(&P)\tCtrl+V", cmd::EditPaste},
      {nullptr, 0},
      {"削除(&D)\tDel", cmd::EditClear}}},
};

}  // namespace

QString commandPrompt(int id) { return statusPart(id, 0); }
QString commandToolTip(int id) { return statusPart(id, 1); }

std::unique_ptr<dirclient::ContextMenuTable> bandContextMenu() {
    auto table = std::make_unique<dirclient::ContextMenuTable>();
    for (const auto& p : kPopups) {
        QMenu* popup = table->addPopup(QString::fromUtf8(p.name));
        // QMenu does not show its actions' tool tips unless told to.
        popup->setToolTipsVisible(true);
        for (const auto& item : p.items) {
            if (!item.text) {
                popup->addSeparator();
                continue;
            }
            QAction* action = dirclient::addMenuCommand(popup, QString::fromUtf8(item.text), item.id);
            action->setStatusTip(commandPrompt(item.id));
            action->setToolTip(commandToolTip(item.id));
        }
    }
    return table;
}

namespace {

bool readBag(corebag::ICoreBag* bag, const char* name, com::Variant& value) {
    return com::SUCCEEDED(bag->Read(name, value.put(), nullptr));
}

}  // namespace

bool spotViewEnabled(com::IUnknown* spot, int32_t viewType) {
    if (!spot) return false;
    auto bag = com::Ptr<com::IUnknown>(spot).query<corebag::ICoreBag>();
    if (!bag) return false;
    try {
        com::Variant a, b;
        switch (viewType) {
        case view::Map:
            if (!readBag(bag.get(), "Longitude", a) || !readBag(bag.get(), "Latitude", b)) return false;
            // One nonzero coordinate is enough: 0 and 500 can be shown on the map, 0 and 0 count
            // as no position. Both must still be readable.
            return a.toInt32() != 0 || b.toInt32() != 0;
        case view::Web:
            if (!readBag(bag.get(), "URL", a)) return false;
            return !a.toString().empty();
        case view::Card:
            if (!readBag(bag.get(), "Code", a) || !readBag(bag.get(), "ID", b)) return false;
            // A card needs a Code of exactly 1 as well as a nonempty ID.
            return a.toInt32() == 1 && !b.toString().empty();
        default: return false;
        }
    } catch (...) {
        return false;  // a value of the wrong kind
    }
}

void openSpot(appservices::IApplication* app, com::IUnknown* object) {
    if (!app || !object) return;
    // An object that is itself a container of spots is not navigated to.
    if (com::Ptr<com::IUnknown>(object).query<spotdir::ISpotContainer>()) return;
    app->Navigate(object, view::Default);
}

}  // namespace sidepanes
