// The frame's command strings and its menus as data: the frame's own menu, the menus of the three
// kinds of view, the history, links and shapes drop-downs.
#include "torvek/app/bars/frame_bars.h"
#include "torvek/app/mapview/map_view_commands.h"
#include "torvek/app/dialogs/scale_names.h"

#include <QKeySequence>
#include <QMenu>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace torvek {
namespace {

// Builds the frame's menus and answers for its command strings from constant data, so a change to
// a menu or a text is a change to a table. findCommand looks an id up in the fixed command table
// and then among the scale levels, whose texts are made on first use. menuItems describes each
// menu as a tree of MenuItem values, and fill turns that tree into a QMenu, with addItem giving
// each command its text, id, shortcut and status tip. LoadMenuResource returns the whole tree,
// while LoadFrameMenu lifts the first popup out for the drop-downs. The link between an item and
// its command is the "commandId" property, and places filled later are marked by "slot".
struct CommandText {
    unsigned id;
    const char* text;    // the menu text
    const char* string;  // status text, then the short label after the last line feed
};

// The commands the menus and toolbars show, with their menu texts and strings.
constexpr CommandText kCommandTexts[] = {
    // the database (File menu)
    {32769, "新規作成(&N)...", "新規にデータベースを作成します。"},
    {32770, "開く(&O)...", "既存のデータベースを開きます。"},
    {32771, "閉じる(&C)", "現在のデータベースを閉じます。"},
    {32772, "最適化(P)", "データベースを最適化します。"},
    {32773, "インポート(&I)...", "他形式からの読み込みを行ないます。"},
    {32774, "エクスポート(&E)...", "他形式への書き出しを行ないます。"},
    {32937, "プロパティ(&R)", "プロパティを表示します。\nプロパティ"},
    {32775, "データベースの一覧", "指定のファイル"},
    {32776, "データベースの一覧", "指定のファイル"},
    {32777, "データベースの一覧", "指定のファイル"},
    {32778, "データベースの一覧", "指定のファイル"},
    {57605, "ページ設定(&U)...", "ページのレイアウトを設定します。"},
    {57606, "プリンタの設定(&R)...", "プリンタおよびプリンタ接続の設定を変更します。"},
    {57607, "印刷(&P)...\tCtrl+P", "印刷します。\n印刷"},
    {57665, "終了(&X)", "アプリケーションを終了します。\n終了"},
    // navigation
    {32825, "前に戻る(&B)\tAlt+←", "前のページに戻ります。\n戻る"},
    {32826, "次に進む(&F)\tAlt+→", "次のページに進みます。\n進む"},
    {32827, "ホーム(&H)", "ホームの位置を表示します。\nホーム"},
    {32829, "スタートページ(&S)", "スタートページを表示します。\nスタートページ"},
    {32958, "起動時にスタートページを表示する", "起動時にスタートページを表示します。"},
    {32843, "地図", "地図を表示します。\n地図"},
    {32854, "(なし)", "前のページに戻ります。"},
    {32866, "(なし)", "次のページに進みます。"},
    {32959, "(なし)", "このページを表示します。"},
    {32814, "最新の情報に更新(&R)\tF5", "最新の情報に更新します。\n更新"},
    {32815, "中止(&P)\tEsc", "読み込みを中止します。\n中止"},
    // bars and panes
    {32812, "標準のボタン", "標準のボタンを表示または非表示にします。"},
    {32813, "アドレスバー", "アドレスバーを表示または非表示にします。"},
    {32939, "リンク", "リンクバーを表示または非表示にします。"},
    {32848, "ボタンの文字列", "ボタンの下に文字列を表示します。"},
    {32880, "いくつかのボタンの文字列を表示", "いくつかのボタンの右に文字列を表示します。"},
    {32998, "インフォチップ", "インフォチップを表示または非表示にします。\nインフォチップ"},
    {32808, "検索", "検索バーを表示します。\n検索"},
    {32809, "フォルダ", "フォルダバーを表示します。\nフォルダ"},
    {32810, "データベース", "データベースバーを表示します。\nデータベース"},
    // favourites and the suite's programs
    {32831, "お気に入りに追加(&A)...", "このページをお気に入りに追加します。"},
    {32832, "お気に入りの整理(&O)...", "お気に入りを整理します。"},
    {32849, "お気に入り一覧", "お気に入りを開きます。"},
    {32834, "Glance", "Glanceを起動します。\nGlance"},
    // The programs by the names the desktop bar's プログラム menu gives them.
    {32835, "チャートセットアップ", "チャートセットアップを起動します。\nチャートセットアップ"},
    {32836, "コンテンツセットアップ", "コンテンツセットアップを起動します。\nコンテンツセットアップ"},
    {32837, "チャートセットアップ デジカメ＆CE", "チャートセットアップ デジカメ＆CE を起動します。\nチャートセットアップ デジカメ＆CE"},
    {32838, "Nav Pilot", "Nav Pilotを起動します。\nNav Pilot"},
    {32839, "デバイスシンク", "デバイスシンクを起動します。\nデバイスシンク"},
    {32840, "Docsmith Studio", "Docsmith Studioを起動します。\nDocsmith Studio"},
    {32841, "Form Crafter", "Form Crafterを起動します。\nForm Crafter"},
    {32851, "ホームページ", "ホームページを表示します。"},
    {32852, "製品のページ", "製品のページを表示します。"},
    {32853, "ユーザーサポート", "ユーザーサポートのページを表示します。"},
    {32952, "インターネット オプション(&O)...", "インターネットの設定を変更します。"},
    {32878, "購読の表示", "購読しているページの一覧を表示します。"},
    {32879, "すべての購読を更新", "購読しているページをすべて更新します。"},
    // editing
    {57643, "元に戻す(&U)\tCtrl+Z", "直前の操作を元に戻します。\n元に戻す"},
    {57635, "切り取り(&T)\tCtrl+X", "選択範囲を切り取ってクリップボードに移動します。\n切り取り"},
    {57634, "コピー(&C)\tCtrl+C", "選択範囲をコピーしてクリップボードに保存します。\nコピー"},
    {57637, "貼り付け(&P)\tCtrl+V", "クリップボードの内容を挿入します。\n貼り付け"},
    {57632, "削除(&D)\tDel", "選択範囲を削除します。\n削除"},
    {57642, "すべて選択(A)\tCtrl+A", "すべてを選択します。\nすべて選択"},
    // the map
    {32933, "縮小", "地図を縮小します。\n縮小"},
    {32934, "拡大", "地図を拡大します。\n拡大"},
    {32805, "通常(N)", "地図を通常表示にします。"},
    {32806, "立体表示(G)", "地図を立体表示にします。"},
    {32807, "白黒表示(&W)", "地図を白黒で表示します。"},
    {32816, "スポット(&I)", "スポットを表示します。"},
    {32817, "スポット名称(&N)", "スポットの名称を表示します。"},
    {32818, "図形(&U)", "図形を表示します。"},
    {32819, "最大(&G)", "文字を最大にします。"},
    {32820, "大(&L)", "文字を大きくします。"},
    {32821, "中(&M)", "文字を中にします。"},
    {32822, "小(&S)", "文字を小さくします。"},
    {32823, "最小(&A)", "文字を最小にします。"},
    {32824, "表示設定(&V)...", "地図の表示を設定します。"},
    {32791, "地図をコピー(&M)", "地図をクリップボードにコピーします。"},
    {32792, "地図範囲を選択(&R)", "コピーする地図の範囲を選択します。"},
    {32881, "選択", "スポットを選択します。\n選択"},
    {32885, "直線(&L)", "直線を描きます。\n直線"},
    {32886, "四角形(&R)", "四角形を描きます。\n四角形"},
    {32887, "円(&C)", "円を描きます。\n円"},
    {32888, "連続線(&O)", "連続線を描きます。\n連続線"},
    {32889, "多角形(&P)", "多角形を描きます。\n多角形"},
    {32890, "テキストボックス(&T)", "テキストボックスを描きます。\nテキストボックス"},
    {32891, "矢印付きテキストボックス(&A)", "矢印付きテキストボックスを描きます。\n矢印付きテキストボックス"},
    {32913, "図形", "図形を描画します。\n図形"},
    {32896, "線の色", "線の色を設定します。\n線の色"},
    {32897, "塗りつぶしの色", "塗りつぶしの色を設定します。\n塗りつぶしの色"},
    {32898, "字の色", "字の色を設定します。\n字の色"},
    {32899, "塗りつぶすパターン", "塗りつぶすパターンを設定します。\n塗りつぶすパターン"},
    {32900, "線の幅", "線の幅を設定します。\n線の幅"},
    {32903, "太字", "文字を太字にします。\n太字"},
    {32904, "イタリック", "文字をイタリックにします。\nイタリック"},
    {32905, "下線", "文字に下線を引きます。\n下線"},
    {32906, "左揃え", "文字を左に揃えます。\n左揃え"},
    {32907, "中央揃え", "文字を中央に揃えます。\n中央揃え"},
    {32908, "右揃え", "文字を右に揃えます。\n右揃え"},
    {32883, "スポットの登録", "スポットを作成します。\nスポット"},
    {32957, "スポットの登録(&N)...", "この位置にスポットを作成します。"},
    {32882, "プロパティ(&R)", "プロパティを表示します。\nプロパティ"},
    {32948, "スポットのロック(&L)", "スポットをロックします。"},
    {32949, "スポットのロック解除(&E)", "スポットのロックを解除します。"},
    {32950, "点の追加", "点を追加します。"},
    {32951, "点の削除", "点を削除します。"},
    {32892, "最前面へ移動(&T)", "最前面へ移動します。"},
    {32893, "最背面へ移動(&R)", "最背面へ移動します。"},
    {32894, "前へ移動(&F)", "前へ移動します。"},
    {32895, "後ろへ移動(&B)", "後ろへ移動します。"},
    {32946, "地図を開く(&M)", "スポットを地図の中央に表示します。\nスポットを地図の中央に表示"},
    {32945, "カードを開く(&O)", "スポットのカードを開きます。"},
    {32947, "Webページを開く(&W)", "スポットのWebページを開きます。"},
    {32919, "新しいルート", "新しいルートを作成します。"},
    {32920, "ルート計算", "ルートを計算します。"},
    {32921, "条件設定", "ルート検索の条件を設定します。"},
    {32922, "リセット", "ルートをリセットします。"},
    {32884, "ルートバー", "ルートを作成します。\nルート"},
    {32828, "ホームに設定(&A)...", "この場所をホームにします。"},
    // the card
    {32942, "データの保存", "データを保存します。\nデータの保存"},
};

// The scale menu's commands, one a level from 全国図 to 詳細図, named after their level's scale.
const CommandText* scaleCommand(unsigned id) {
    // The lower bound also guards the subtraction at the end: an id below the first level would
    // wrap round as an unsigned index.
    if (id < kCmdScaleLevelFirst || id >= kCmdScaleLevelFirst + kShortcutScaleLevelCount)
        return nullptr;
    // These strings back the bare pointers in commands, so they live as long as the program. A
    // fixed array never moves its elements; a growing vector could, and would leave the pointers
    // dangling.
    static std::array<std::string, kShortcutScaleLevelCount> strings;
    static std::array<CommandText, kShortcutScaleLevelCount> commands;
    // The initializer of a static runs once, on the first call with an id in range, so later calls
    // only index the filled array.
    static const bool filled = [] {
        for (size_t level = 0; level < commands.size(); ++level) {
            const std::string& name = ShortcutScaleLevels()[level].name;
            // The status text has no line feed, so LabelOfCommandString gives the whole sentence
            // back as the label of a scale command.
            strings[level] = "縮尺を" + name + "にします。";
            // The string must be stored before its c_str() is taken, since assigning it later
            // could move its characters. The menu text is borrowed from the scale table, whose
            // names must therefore stay in place as long as the commands are used.
            commands[level] = {kCmdScaleLevelFirst + static_cast<unsigned>(level), name.c_str(), strings[level].c_str()};
        }
        return true;
    }();
    (void)filled;
    return &commands[id - kCmdScaleLevelFirst];
}

// Returns the first match, so an id listed twice would show only its earlier entry, and an entry
// in the table hides a scale command of the same id. Null means the id is in neither; callers must
// test for it. The result points to static storage and is not to be freed.
const CommandText* findCommand(unsigned id) {
    for (const CommandText& c : kCommandTexts) {
        if (c.id == id)
            return &c;
    }
    return scaleCommand(id);
}

// A menu item: a command of the table, a separator (id 0), a popup (children) or a slot the frame
// fills (the explorer bars, the extensions).
struct MenuItem {
    // Popups and slots carry 0 here too, so 0 means a separator only when popup and slot are both
    // null.
    unsigned id;
    // A non-null pointer makes the item a popup, even if the text is empty: menu 128 opens with a
    // popup titled "".
    const char* popup = nullptr;
    std::vector<MenuItem> children = {};
    const char* slot = nullptr;
};

using Items = std::vector<MenuItem>;

// Keeps the pointer, not a copy of the text, so callers pass string literals. The children are
// moved in, which lets the nested calls in menuItems build a tree from the inside out.
MenuItem popup(const char* text, Items children) { return {0, text, std::move(children)}; }
MenuItem slot(const char* name) { return {0, nullptr, {}, name}; }

// The key a command's text names after its tab, as the frame's accelerator; none for Esc, which
// the map's and the card's tools take to cancel what they track.
QKeySequence acceleratorOf(const std::string& text) {
    // Only the part after the tab is read: "前に戻る(&B)\tAlt+←" leaves "Alt+←", and the loop below
    // turns that into "Alt+Left". A text without a tab gives an empty sequence, which sets no
    // shortcut.
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) return {};
    std::string key = text.substr(tab + 1);
    // The menu texts show arrows, which are not key names QKeySequence can parse. A name is
    // replaced only where it ends the key, so a key already written "Delete" would not have its
    // "Del" expanded again.
    static const std::pair<const char*, const char*> kNames[] = {{"←", "Left"}, {"→", "Right"}, {"Del", "Delete"}};
    for (const auto& [shown, name] : kNames)
        if (const size_t at = key.find(shown); at != std::string::npos && key.size() == at + std::strlen(shown))
            key.replace(at, std::strlen(shown), name);
    if (key == "Esc") return {};
    return QKeySequence(QString::fromStdString(key), QKeySequence::PortableText);
}

// An id findCommand does not know still gets an item, with an empty text and its "commandId" but
// no shortcut or status tip. A blank line in a menu therefore points to an id missing from the
// command table.
QAction* addItem(QMenu* menu, unsigned id) {
    const CommandText* c = findCommand(id);
    auto* item = menu->addAction(QString::fromUtf8(c ? c->text : ""));
    item->setProperty("commandId", id);
    if (c) item->setShortcut(acceleratorOf(c->text));
    if (c) {
        const std::string s = c->string;
        // Takes the text before the first line feed: "印刷します。\n印刷" gives "印刷します。". Without a line
        // feed, find returns npos and substr keeps the whole string.
        item->setStatusTip(QString::fromStdString(s.substr(0, s.find('\n'))));
    }
    return item;
}

// Appends the items to the menu in list order and calls itself for popups. The order of the tests
// matters: slots and popups also have id 0, so testing for a separator first would turn them all
// into separators.
void fill(QMenu* menu, const Items& items) {
    for (const MenuItem& m : items) {
        if (m.slot) {
            // An empty popup (or a separator, for items that join the menu itself) the frame fills.
            if (std::string(m.slot) == kExtensionsSlot) {
                // The separator stays in the menu as the mark itself, so the added items can be
                // inserted after it at the same level.
                menu->addSeparator()->setProperty("slot", QString::fromUtf8(m.slot));
            } else {
                // The mark goes on the submenu's action, not on the submenu, so it is found by
                // walking the parent menu's actions, just like the separator's.
                QMenu* sub = menu->addMenu(QString());
                sub->menuAction()->setProperty("slot", QString::fromUtf8(m.slot));
            }
        } else if (m.popup) {
            fill(menu->addMenu(QString::fromUtf8(m.popup)), m.children);
        } else if (m.id == 0) {
            menu->addSeparator();
        } else {
            addItem(menu, m.id);
        }
    }
}

// ---- the popups the menus share

MenuItem databasePopup() {
    return popup("データベース(&D)",
                 {{32769}, {32770}, {32771}, {32772}, {32773}, {32774}, {0}, {32937}, {0}, {32775}, {32776},
                  {32777}, {32778}});
}

// The extra commands go between printing and Exit with a separator of their own. For menu 130 the
// end of the list reads 57607, separator, 32791, 32792, separator, 57665; with no extras just one
// separator stands before 57665.
MenuItem filePopup(Items extra) {
    Items items = {databasePopup(), {0}, {57605}, {57606}, {57607}};
    if (!extra.empty()) {
        items.push_back({0});
        items.insert(items.end(), extra.begin(), extra.end());
    }
    items.push_back({0});
    items.push_back({57665});
    return popup("ファイル(&F)", std::move(items));
}

// Callers pass the extras without a leading separator, because one is added here when there are
// any.
MenuItem editPopup(Items extra) {
    Items items = {{57643}, {0}, {57635}, {57634}, {57637}, {57632}, {0}, {57642}};
    if (!extra.empty()) {
        items.push_back({0});
        items.insert(items.end(), extra.begin(), extra.end());
    }
    return popup("編集(&E)", std::move(items));
}

// The extras land between the info chip item and the closing group of refresh and stop, which
// stays last whatever a view adds.
MenuItem viewPopup(Items extra) {
    Items items = {popup("ツール バー(&T)", {{32812}, {32813}, {32939}, {0}, {32848}, {32880}}),
                   slot(kExplorerBarsSlot), {32998}};
    if (!extra.empty()) {
        items.push_back({0});
        items.insert(items.end(), extra.begin(), extra.end());
    }
    items.insert(items.end(), {{0}, {32814}, {32815}});
    return popup("表示(&V)", std::move(items));
}

MenuItem favouritesPopup() { return popup("お気に入り(&A)", {{32831}, {32832}, {0}, {32849}}); }

// The whole history follows its placeholder at the end of the menu.
MenuItem goPopup() {
    return popup("移動(&G)", {{32825}, {32826}, {0}, {32827}, {32829}, {32958}, {0}, {32959}});
}

// Unlike the File, Edit and View popups, this one puts no separator before the extras, so a caller
// that wants one starts its list with {0}, as menu 133 does.
MenuItem toolsPopup(Items extra) {
    Items items = {{32834}, {32835}, {32836}, {32837}, {32838}, {32839}, {32840}, {32841},
                   slot(kExtensionsSlot)};
    // The extras come after the extensions slot, so items inserted right behind the slot's
    // separator stand before them. With no extras and nothing inserted, two separators meet here,
    // which QMenu shows as one by default.
    items.insert(items.end(), extra.begin(), extra.end());
    items.insert(items.end(), {{0}, {32952}});
    return popup("ツール(&T)", std::move(items));
}

MenuItem helpPopup() { return popup("ヘルプ(&H)", {{32851}, {32852}, {32853}}); }

// Builds the tree afresh on each call; the order of the returned list is the order of the popups.
// An empty list means there is no such menu, so a menu without commands must still return a popup,
// as 149 does.
Items menuItems(unsigned menuId) {
    switch (menuId) {
    case 128:
        // No view yet: no File menu (its empty text keeps its place), Tools fourth.
        return {popup("", {databasePopup()}), editPopup({}), viewPopup({}), toolsPopup({}), goPopup(), helpPopup()};
    // The ids 32793 to 32804 in the scale popup are not in kCommandTexts, so their texts can only
    // come from scaleCommand. If the range of scale levels changes, this list has to change with
    // it.
    case 130:
        return {
            filePopup({{32791}, {32792}}),
            editPopup({{32883}, {32882}, {0}, {32948}, {32949}, {0}, {32892}, {32893}, {32894}, {32895}, {0},
                       {32828}}),
            viewPopup({popup("縮尺(&S)", {{32793}, {32794}, {32795}, {32796}, {32797}, {32798}, {32799}, {32800},
                                          {32801}, {32802}, {32803}, {32804}, {0}, {32933}, {32934}}),
                       {32805},
                       {32806},
                       {32807},
                       {0},
                       {32816},
                       {32817},
                       {32818},
                       popup("文字のサイズ(&X)", {{32819}, {32820}, {32821}, {32822}, {32823}}),
                       {0},
                       {32884},
                       {32824}}),
            favouritesPopup(),
            goPopup(),
            popup("図形(&D)", {{32881}, {0}, {32885}, {32886}, {32887}, {32888}, {32889}, {32890}, {32891}, {0},
                               {32950}, {32951}, {0}, {32919}, {32920}, {32921}, {32922}}),
            toolsPopup({}),
            helpPopup(),
        };
    // Has the same text size popup as menu 130, with the same command ids, so one handler can
    // serve both.
    case 133:
        return {
            filePopup({}),
            editPopup({}),
            viewPopup({popup("文字のサイズ(&X)", {{32819}, {32820}, {32821}, {32822}, {32823}})}),
            favouritesPopup(),
            goPopup(),
            toolsPopup({{0}, {32878}, {32879}}),
            helpPopup(),
        };
    case 134:
        return {
            filePopup({}),
            editPopup({}),
            viewPopup({}),
            favouritesPopup(),
            goPopup(),
            popup("スポット(&S)", {{32942}, {0}, {32946}, {32947}, {32945}, {0}, {32948}, {32949}, {0}, {32882}}),
            toolsPopup({}),
            helpPopup(),
        };
    // From here on each menu is a single popup wrapped in a list. LoadFrameMenu strips the
    // wrapper, and the popup's text becomes the title of the menu it returns.
    case 135:
        return {popup("地図", {{32843}})};
    case 144:  // the Back list: the history from its placeholder on
        return {popup("GoBack1", {{32854}})};
    case 145:
        return {popup("GoForward1", {{32866}})};
    case 149:  // the links: the frame adds the links folder's files
        return {popup("リンク", {})};
    // The same seven drawing commands, in the same order, as in the shapes popup of menu 130; a
    // new shape has to be added in both places.
    case 152:
        return {popup("図形", {{32885}, {32886}, {32887}, {32888}, {32889}, {32890}, {32891}})};
    default:
        return {};
    }
}

}  // namespace

// Gives an empty string for an unknown id, so callers need no null test but cannot tell a missing
// command from an empty text.
std::string CommandString(unsigned id) {
    const CommandText* c = findCommand(id);
    return c ? c->string : "";
}

// The text comes back raw, with the mnemonic's ampersand and the key after the tab, as in
// "印刷(&P)...\tCtrl+P". Code that shows it outside a menu has to strip both.
std::string CommandMenuText(unsigned id) {
    const CommandText* c = findCommand(id);
    return c ? c->text : "";
}

// "印刷します。\n印刷" gives "印刷"; a string that ends in a line feed gives an empty label.
std::string LabelOfCommandString(const std::string& text) {
    const size_t lf = text.rfind('\n');
    return lf == std::string::npos ? text : text.substr(lf + 1);
}

// Each call makes a new menu owned by the parent; with a null parent the caller has to delete it.
// Submenus belong to the menu and go with it.
QMenu* LoadMenuResource(unsigned menuId, QWidget* parent) {
    const Items items = menuItems(menuId);
    if (items.empty())
        return nullptr;
    auto* menu = new QMenu(parent);
    fill(menu, items);
    return menu;
}

// Null only for an id menuItems does not know. As in LoadMenuResource, each call returns a new
// menu, so changes made to one do not show up in the next.
QMenu* LoadFrameMenu(unsigned menuId, QWidget* parent) {
    QMenu* resource = LoadMenuResource(menuId, parent);
    if (!resource)
        return nullptr;
    // The drop-downs show their first popup.
    switch (menuId) {
    case 135:
    case 144:
    case 145:
    case 149:
    case 152: {
        // value(0) yields null instead of failing on an empty list, and menu() is null for an
        // action that is not a popup; either way the result is an empty menu.
        QMenu* first = resource->actions().value(0) ? resource->actions().value(0)->menu() : nullptr;
        auto* menu = new QMenu(parent);
        if (first) {
            menu->setTitle(first->title());
            // The actions belong to the popup they were made in, so each is given to the new menu
            // before the resource is deleted; otherwise the delete would destroy them. They keep
            // their "commandId", shortcut and status tip. A submenu would not move along with its
            // action, so these five menus must stay flat, as they are now. The loop runs over the
            // list actions() returns by value, so adding the items elsewhere does not disturb it.
            for (QAction* item : first->actions())
                item->setParent(menu), menu->addAction(item);
        }
        // Removes the emptied wrapper and its first popup, which would otherwise stay with the
        // parent and pile up each time a drop-down is loaded.
        delete resource;
        return menu;
    }
    default:
        return resource;
    }
}

}  // namespace torvek
