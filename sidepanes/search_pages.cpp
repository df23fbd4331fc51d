/*
 * Builds the three pages as Qt widgets with COM controls hosted inside, and keeps them in step
 * with the page models. What the user does on the search form goes to its model first, and
 * syncForm then copies the model's state back to the widgets. The constructor builds the pages
 * without reading their data: showPage, reload and a control's ReadyCreate lead to
 * initialiseWhenReady, which calls initialiseShown once the shown page's controls have their
 * windows. The search form starts once and keeps its contents, while the other two pages read the
 * band again at each start.
 */
#include "sidepanes/search_pages.h"

#include "corebag/corebag_interfaces.h"
#include "platform/art/art.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/control_site.h"
#include "platform/com/control/ole_control.h"
#include "platform/ui/event_guard.h"
#include "sidepanes/search_band_ui.h"

#include <QCheckBox>
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <map>
#include <span>
#include <string>
#include <vector>

namespace sidepanes {

namespace {

// Dispatch ids of the hosted controls that the pages use.
namespace coll {
inline constexpr com::DISPID Item = 1, SelectedItem = 2, CheckedItem = 3;
inline constexpr com::DISPID SelChangedEvent = 2;
}  // namespace coll
namespace sds {
inline constexpr com::DISPID RootContainer = 1, SelectedItem = 14;
inline constexpr com::DISPID SelChangedEvent = 1, ContextMenuEvent = 2;
}  // namespace sds
// The list box, the check-box tree and the directory tree all report a new window under this id.
inline constexpr com::DISPID kReadyCreateEvent = 3;

// The hosted controls of each page, by their keys in Widgets::controls.
constexpr const char* kSearchControls[] = {"lstpropertynames",         "lstsearchengines",    "chklstsearchradiuses",
                                           "chklstprefcodes",          "chklsttownpagegenrecodes",
                                           "chklsttk99genrecodes"};
// The keys carry the page's name because both trees have the object name "sdstree" and share one
// map.
constexpr const char* kResultsControls[] = {"results.sdstree"};
constexpr const char* kHistoryControls[] = {"histories.sdstree"};

// These ids decide whether a page is ready and whose ReadyCreate starts it. A control added to a
// page belongs in its table too, or the page may start before that control has its window.
std::span<const char* const> controlsOf(SearchPage page) {
    switch (page) {
    case SearchPage::Search: return kSearchControls;
    case SearchPage::Results: return kResultsControls;
    case SearchPage::Histories: return kHistoryControls;
    }
    return {};
}

using Props = std::initializer_list<std::pair<com::DISPID, int32_t>>;
constexpr com::DISPID kBorderStyle = control::DISPID_BORDERSTYLE, kAppearance = control::DISPID_APPEARANCE;
// The list box's, the check-box tree's and the directory tree's settings on the pages.
const Props kListBoxProps = {{kBorderStyle, 0}, {kAppearance, 1}, {3, 0},  {4, -1}, {5, 0}, {6, -1},
                             {7, 0},            {8, 0},           {9, 0},  {10, -1}, {11, 0}};
const Props kTreeViewProps = {{kBorderStyle, 0}, {kAppearance, 1}, {4, -1}, {5, 0},  {6, 0},  {7, -1}, {8, -1},
                              {9, 0},            {10, 0},          {11, 0}, {12, 1}, {13, 0}, {14, 0}, {15, -1},
                              {16, -1}};
const Props kSdsTreeProps = {{kBorderStyle, 0}, {kAppearance, 1}, {4, 0},  {5, 0},  {6, 0},  {7, -1}, {8, -1},
                             {9, 0},            {10, 0},          {11, -1}, {12, 0}, {13, 0}, {3, 0},  {2, 0},
                             {15, -1}};

com::Ptr<com::IUnknown> pagesObjectOf(const com::Variant& v) {
    if (v.vt == com::VT_UNKNOWN || v.vt == com::VT_DISPATCH) return v.toUnknown();
    return nullptr;
}

// The place (from 1) of `item` in `list`; 0 when it is not there.
int32_t indexOf(const com::Ptr<com::IUnknown>& list, const com::Ptr<com::IUnknown>& item) {
    // The comparison is by COM identity, so another pointer to the same object still matches. With
    // duplicates the first place is returned; a failed get_Count leaves count at 0 and the loop
    // does not run.
    auto collection = list ? list.query<corebag::IObjectCollection>() : nullptr;
    if (!collection || !item) return 0;
    int32_t count = 0;
    collection->get_Count(&count);
    for (int32_t i = 1; i <= count; ++i) {
        com::Ptr<com::IUnknown> at;
        if (com::SUCCEEDED(collection->get_Item(i, at.put())) && com::sameObject(at.get(), item.get())) return i;
    }
    return 0;
}

QLabel* link(QWidget* parent, const char* text, std::function<void()> go) {
    // The address "#" merely makes the text a link; QLabel reports the click through linkActivated
    // and go decides what happens. The label is also the connection's context, so the callback
    // goes with it.
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(text)), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QObject::connect(label, &QLabel::linkActivated, label, [go = std::move(go)](const QString&) { go(); });
    return label;
}

QLabel* label(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

// The pages' wall ("searchwall.gif"): the suite's tile of pale paper with faint contour lines.
QBrush searchWall() { return QBrush(art::picture("controls/search-wall", 32, 32).convertToFormat(QImage::Format_RGB32)); }

}  // namespace

// The plain widget pointers belong to Qt's parent tree under stack. The stack itself is watched by
// a QPointer, because the parent window may delete it first. The control sites are owned here.
struct SearchPages::Widgets {
    QPointer<QStackedWidget> stack;
    // search
    QLineEdit* text = nullptr;
    QPushButton* searchButton = nullptr;
    QRadioButton* radiusRadio = nullptr;
    QRadioButton* prefRadio = nullptr;
    QCheckBox* genreBox = nullptr;
    // results and history
    QLabel* heading = nullptr;
    QWidget* errorRow = nullptr;
    QLabel* error = nullptr;
    std::map<std::string, std::unique_ptr<control::ControlSite>> controls;
    // Marks which engine list the list box was last filled with; it is compared by address and
    // holds no reference.
    com::IUnknown* shownEngines = nullptr;
    // True while syncForm writes to the widgets, so that a selection event raised by that is not
    // taken for the user's.
    bool syncing = false;
};

// The models copy page_ as they are made, so page_ has to be declared before them in the class.
SearchPages::SearchPages(QWidget* parent, com::Ptr<com::IDispatch> page, std::function<void(SearchPage)> go)
    : page_(std::move(page)), go_(std::move(go)), form_(page_), results_(page_), history_(page_),
      w_(std::make_unique<Widgets>()) {
    w_->stack = new QStackedWidget(parent);
    w_->stack->setObjectName(QStringLiteral("pages"));
    QFont font(QStringLiteral("MS UI Gothic"));
    font.setPixelSize(13);  // the size the pages' text is given
    w_->stack->setFont(font);
    QPalette wall = w_->stack->palette();
    wall.setBrush(QPalette::Window, searchWall());
    w_->stack->setPalette(wall);
    w_->stack->setAutoFillBackground(true);
    // The build order gives the stack's indexes and has to match SearchPage, since showPage casts
    // the enumerator to an index. The history page also has to follow the results page because it
    // connects the events of both trees.
    buildSearchPage();
    buildResultsPage();
    buildHistoryPage();
    // A control whose window comes (again) asks its page to start, as the page's load does.
    for (SearchPage page : {SearchPage::Search, SearchPage::Results, SearchPage::Histories})
        for (const char* id : controlsOf(page))
            if (auto* site = control(id))
                site->onEvent(kReadyCreateEvent, [this, page](control::EventArgs&) {
                    // A page out of sight is not started here; showPage starts it when its turn
                    // comes.
                    if (page == shown_) initialiseWhenReady();
                });
}

SearchPages::~SearchPages() {
    // The controls go before the widgets they live in.
    w_->controls.clear();
    // The QPointer is null when the parent has deleted the stack already, and the delete then does
    // nothing.
    delete w_->stack.data();
}

QWidget* SearchPages::widget() { return w_->stack; }

control::ControlSite* SearchPages::control(const char* id) const {
    auto it = w_->controls.find(id);
    return it == w_->controls.end() ? nullptr : it->second.get();
}

namespace {

// Gives null when creation throws or yields nothing, and the pages are then built without that
// control. The settings are put one at a time, so a refused one does not stop the rest. The site
// may have no widget, which is why callers test for one.
std::unique_ptr<control::ControlSite> hostControl(const char* progId, QWidget* parent, const char* id, Props props) {
    std::unique_ptr<control::ControlSite> site;
    try {
        site = control::ControlSite::create(progId, parent, {.id = 0, .rect = QRect(0, 0, 100, 2)});
    } catch (...) { return nullptr; }
    if (!site) return nullptr;
    for (const auto& [dispid, value] : props) {
        // A setting the control does not take leaves its default.
        ui::guarded(ui::logAs("search page: a control setting"), [&] {
            com::putProperty(site->dispatch().get(), dispid, value);
        });
    }
    if (QWidget* w = site->widget()) {
        w->setObjectName(QString::fromUtf8(id));
        w->setFixedHeight(2);  // the pages give the heights once they are ready
    }
    return site;
}

}  // namespace

// Lays the form out from top to bottom and connects it afterwards. The handlers come last because
// control() finds a site only after add has put it in the map.
void SearchPages::buildSearchPage() {
    auto* scroll = new QScrollArea(w_->stack);
    scroll->setObjectName(QStringLiteral("search"));
    scroll->setWindowTitle(QString::fromUtf8("検索"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    scroll->setWidget(body);
    w_->stack->addWidget(scroll);

    layout->addWidget(label(body, "検索する文字列 : "));
    w_->text = new QLineEdit(body);
    w_->text->setObjectName(QStringLiteral("txtstring"));
    layout->addWidget(w_->text);

    auto add = [&](const char* caption, const char* progId, const char* id, Props props) {
        if (caption) layout->addWidget(label(body, caption));
        auto site = hostControl(progId, body, id, props);
        if (site && site->widget()) layout->addWidget(site->widget());
        // The layout places the widget while the map owns the site; a site without a widget is
        // kept as well, since its properties are still read and put.
        if (site) w_->controls[id] = std::move(site);
    };
    add("検索する対象 : ", kCollListBoxProgId, "lstpropertynames", kListBoxProps);
    add("探す場所 : ", kCollListBoxProgId, "lstsearchengines", kListBoxProps);

    w_->searchButton = new QPushButton(QString::fromUtf8("検索開始(&S)"), body);
    w_->searchButton->setObjectName(QStringLiteral("cmdsearch"));
    layout->addWidget(w_->searchButton, 0, Qt::AlignRight);

    layout->addWidget(label(body, "その他 : "));
    w_->radiusRadio = new QRadioButton(QString::fromUtf8("範囲指定 : "), body);
    w_->radiusRadio->setObjectName(QStringLiteral("radsearchradius"));
    layout->addWidget(w_->radiusRadio);
    add(nullptr, kCollListBoxProgId, "chklstsearchradiuses", kListBoxProps);
    w_->prefRadio = new QRadioButton(QString::fromUtf8("都道府県指定 : "), body);
    w_->prefRadio->setObjectName(QStringLiteral("radprefcode"));
    w_->prefRadio->setChecked(true);
    layout->addWidget(w_->prefRadio);
    add(nullptr, kCollTreeViewProgId, "chklstprefcodes", kTreeViewProps);
    w_->genreBox = new QCheckBox(QString::fromUtf8("ジャンル指定 : "), body);
    w_->genreBox->setObjectName(QStringLiteral("chkgenrecode"));
    layout->addWidget(w_->genreBox);
    add(nullptr, kCollTreeViewProgId, "chklsttownpagegenrecodes", kTreeViewProps);
    add(nullptr, kCollTreeViewProgId, "chklsttk99genrecodes", kTreeViewProps);
    layout->addWidget(link(body, "最新の検索結果を表示する", [this] { go_(SearchPage::Results); }));
    layout->addWidget(link(body, "検索履歴を表示する", [this] { go_(SearchPage::Histories); }));
    layout->addStretch(1);

    // What the user does goes to the model; the widgets then follow it.
    auto selectionOf = [this](const char* id, const com::Ptr<com::IUnknown>& list) { return selection(id, list); };
    if (auto* site = control("lstpropertynames"))
        site->onEvent(coll::SelChangedEvent, [this, selectionOf](control::EventArgs&) {
            if (w_->syncing) return;
            form_.selectProperty(selectionOf("lstpropertynames", form_.propertyNames()));
            syncForm();
        });
    if (auto* site = control("lstsearchengines"))
        site->onEvent(coll::SelChangedEvent, [this, selectionOf](control::EventArgs&) {
            if (w_->syncing) return;
            form_.selectEngine(selectionOf("lstsearchengines", form_.engines()));
            syncForm();
        });
    if (auto* site = control("chklstsearchradiuses"))
        site->onEvent(coll::SelChangedEvent, [this, selectionOf](control::EventArgs&) {
            // No syncForm here, because the radius is used in search() alone and changes nothing
            // else on the form.
            form_.selectRadius(selectionOf("chklstsearchradiuses", form_.radiusCodes()));
        });
    // Qt sends clicked for the user's clicks and not for setChecked, so the ticks syncForm sets do
    // not come back here.
    QObject::connect(w_->radiusRadio, &QRadioButton::clicked, w_->stack, [this] {
        form_.clickRadiusRadio();
        syncForm();
    });
    QObject::connect(w_->prefRadio, &QRadioButton::clicked, w_->stack, [this] {
        form_.clickPrefectureRadio();
        syncForm();
    });
    QObject::connect(w_->genreBox, &QCheckBox::clicked, w_->stack, [this](bool on) {
        form_.setGenreChecked(on);
        syncForm();
    });
    QObject::connect(w_->searchButton, &QPushButton::clicked, w_->stack, [this] { startSearch(); });
    QObject::connect(w_->text, &QLineEdit::returnPressed, w_->stack, [this] { startSearch(); });
}

void SearchPages::buildResultsPage() {
    auto* page = new QWidget(w_->stack);
    page->setObjectName(QStringLiteral("results"));
    page->setWindowTitle(QString::fromUtf8("検索結果"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    w_->heading = new QLabel(page);
    w_->heading->setObjectName(QStringLiteral("txtstring"));
    QFont bold = w_->heading->font();
    bold.setBold(true);
    w_->heading->setFont(bold);
    w_->heading->setWordWrap(true);
    layout->addWidget(w_->heading);
    w_->errorRow = new QWidget(page);
    w_->errorRow->setObjectName(QStringLiteral("errorrow"));
    auto* row = new QHBoxLayout(w_->errorRow);
    row->setContentsMargins(0, 0, 0, 0);
    w_->error = new QLabel(w_->errorRow);
    w_->error->setObjectName(QStringLiteral("txtstring2"));
    w_->error->setFont(bold);
    w_->error->setStyleSheet(QStringLiteral("color: red"));
    w_->error->setWordWrap(true);
    row->addWidget(w_->error);
    layout->addWidget(w_->errorRow);
    addTreeAndLinks(*page, *layout, "results.sdstree", "検索履歴を表示する", SearchPage::Histories);
}

void SearchPages::addTreeAndLinks(QWidget& page, QVBoxLayout& layout, const char* key, const char* otherLink,
                                  SearchPage otherPage) {
    auto tree = hostControl(kSdsTreeProgId, &page, "sdstree", kSdsTreeProps);
    if (tree && tree->widget()) {
        // hostControl fixed the height at 2, which set the minimum and the maximum alike; both
        // have to be lifted for the tree to fill the page.
        tree->widget()->setMinimumHeight(0);
        tree->widget()->setMaximumHeight(QWIDGETSIZE_MAX);
        layout.addWidget(tree->widget(), 1);
    } else {
        layout.addStretch(1);
    }
    layout.addWidget(link(&page, "新しい検索を行う", [this] { go_(SearchPage::Search); }));
    layout.addWidget(link(&page, otherLink, [this, otherPage] { go_(otherPage); }));
    // The site would be destroyed at the end of this function if the map did not take it;
    // buildHistoryPage later finds both trees by these keys.
    if (tree) w_->controls[key] = std::move(tree);
    w_->stack->addWidget(&page);
}

void SearchPages::buildHistoryPage() {
    auto* page = new QWidget(w_->stack);
    page->setObjectName(QStringLiteral("histories"));
    page->setWindowTitle(QString::fromUtf8("検索結果の履歴"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* heading = label(page, "検索結果の履歴");
    heading->setObjectName(QStringLiteral("txtstring"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    addTreeAndLinks(*page, *layout, "histories.sdstree", "最新の検索結果を表示する", SearchPage::Results);

    // The trees of both pages tell the band what the user picks.
    for (const char* id : {"results.sdstree", "histories.sdstree"}) {
        auto* site = control(id);
        if (!site) continue;
        // Reads the selection at the moment of the event instead of keeping a copy. Capturing the
        // bare site pointer works because the handlers that use it are registered on that same
        // site. A failed read gives null, and the band is then told of no item.
        auto selected = [site]() -> com::Ptr<com::IUnknown> {
            try {
                return pagesObjectOf(com::getProperty(site->dispatch().get(), sds::SelectedItem));
            } catch (...) { return nullptr; }
        };
        site->onEvent(control::DISPID_DBLCLICK, [this, selected](control::EventArgs&) {
            ui::guarded(ui::logAs("search page"), [&] {
                treeDoubleClicked(page_.get(), selected().get());
            });
        });
        site->onEvent(sds::ContextMenuEvent, [this, selected](control::EventArgs& e) {
            ui::guarded(ui::logAs("search page"), [&] {
                treeContextMenu(page_.get(), selected().get(), e.value(0).toInt32(), e.value(1).toInt32());
            });
        });
        site->onEvent(sds::SelChangedEvent, [this, selected](control::EventArgs&) {
            ui::guarded(ui::logAs("search page"), [&] {
                treeSelectionChanged(page_.get(), selected().get());
            });
        });
    }
}

// Turns the control's selected object into its place in list, from 1. A missing control, a failed
// read and an item that is not in list give 0, which the form takes for no selection.
int32_t SearchPages::selection(const char* id, const com::Ptr<com::IUnknown>& list) const {
    auto* site = control(id);
    if (!site) return 0;
    try {
        return indexOf(list, pagesObjectOf(com::getProperty(site->dispatch().get(), coll::SelectedItem)));
    } catch (...) {
        // A list whose selection cannot be read stands on its first item.
        return 0;
    }
}

// Copies the model to the widgets, with the engine list first: taking over the engine runs the
// rules again, and the switches and visible lists set below must show their outcome.
void SearchPages::syncForm() {
    w_->syncing = true;
    auto put = [this](const char* id, com::DISPID dispid, const com::Ptr<com::IUnknown>& value) {
        if (auto* site = control(id)) {
            ui::guarded(ui::logAs("search page"), [&] {
                com::putProperty(site->dispatch().get(), dispid, com::Variant(value.get()));
            });
        }
    };
    // The box is filled again only when the model holds another list object. After a mere change
    // of engine the pointer is the same, and refilling could lose the user's choice.
    if (form_.engines().get() != w_->shownEngines) {
        w_->shownEngines = form_.engines().get();
        put("lstsearchengines", coll::Item, form_.engines());
        // A list that is filled chooses its first row without telling: the form takes it over.
        form_.selectEngine(selection("lstsearchengines", form_.engines()));
    }
    w_->radiusRadio->setEnabled(form_.radiusRadio.enabled);
    // The two radios exclude each other, and Qt refuses to untick the ticked one directly. When
    // the tick moves from the radius to the prefecture radio, setChecked(false) here has no
    // effect, and ticking the other one clears it.
    w_->radiusRadio->setChecked(form_.radiusRadio.checked);
    w_->prefRadio->setEnabled(form_.prefRadio.enabled);
    w_->prefRadio->setChecked(form_.prefRadio.checked);
    w_->genreBox->setEnabled(form_.genreBox.enabled);
    w_->genreBox->setChecked(form_.genreBox.checked);
    auto show = [this](const char* id, bool on) {
        if (auto* site = control(id))
            if (QWidget* w = site->widget()) w->setVisible(on);
    };
    show("chklstsearchradiuses", form_.radiusListShown);
    show("chklstprefcodes", form_.prefTreeShown);
    show("chklsttk99genrecodes", form_.tk99TreeShown);
    show("chklsttownpagegenrecodes", form_.townPageTreeShown);
    w_->syncing = false;
}

// The text and the ticks are read from the widgets at this moment, so the model's copies may be
// out of date before it. The three trees are read even when hidden; search() leaves out those
// whose switch is off.
void SearchPages::startSearch() {
    form_.text = w_->text->text().toStdString();
    auto checked = [this](const char* id) -> com::Ptr<com::IUnknown> {
        auto* site = control(id);
        if (!site) return nullptr;
        com::Ptr<com::IUnknown> items;
        ui::guarded(ui::silentBecause("a tree that cannot answer has nothing ticked, which the band refuses below"), [&] {
            items = pagesObjectOf(com::getProperty(site->dispatch().get(), coll::CheckedItem));
        });
        // A tree with nothing ticked answers nothing; the band is told of an empty choice, so that
        // a chosen restriction without items is refused rather than dropped.
        if (!items) {
            // With the prefecture radio ticked and no item checked, the collection made here is
            // what search() sends. A null would be exchanged there for the empty page object, the
            // sign for no restriction.
            ui::guarded(ui::logAs("search page"), [&] {
                items = com::createInstance<corebag::IObjectCollection2>(corebag::CLSID_ObjectCollection)
                            .query<com::IUnknown>();
            });
        }
        return items;
    };
    form_.setCheckedPrefectures(checked("chklstprefcodes"));
    form_.setCheckedTK99Genres(checked("chklsttk99genrecodes"));
    form_.setCheckedTownPageGenres(checked("chklsttownpagegenrecodes"));
    // A refused search leaves the form as it is.
    ui::guarded(ui::logAs("search page: the search"), [&] {
        form_.search();
    });
}

void SearchPages::showPage(SearchPage page) {
    // Set before the call is queued, since the queued check compares with it. Showing Results and
    // then Search before the event loop runs queues two calls: the first finds Results no longer
    // shown and does nothing, the second starts Search.
    shown_ = page;
    w_->stack->setCurrentIndex(static_cast<int>(page));
    // The page loads once the calls in progress are done, as after a navigation: the band that
    // shows its first page may still be taking its site. A page left meanwhile does not load.
    QMetaObject::invokeMethod(
        w_->stack,
        [this, page] {
            // The stack is the context object, so a call still queued when the stack is destroyed
            // is dropped and does not reach this object after its end.
            if (page == shown_) initialiseWhenReady();
        },
        Qt::QueuedConnection);
}

// Runs at once instead of being queued. Results and history are read anew; a search form that has
// started is left alone, while one still waiting for its controls gets another chance.
void SearchPages::reload() { initialiseWhenReady(); }

void SearchPages::initialiseWhenReady() {
    std::vector<com::Ptr<com::IDispatch>> hosted;
    // A control that was never created is skipped, so it does not hold the page back; with none at
    // all the page starts at once.
    for (const char* id : controlsOf(shown_))
        if (auto* site = control(id)) hosted.push_back(site->dispatch());
    std::vector<com::IDispatch*> controls;
    for (const auto& c : hosted) controls.push_back(c.get());
    if (controlsReady(controls)) initialiseShown();
}

void SearchPages::initialiseShown() {
    ui::guarded(ui::silentBecause("a band that has gone answers nothing; the page stays as it was"), [&] {
        auto put = [this](const char* id, com::DISPID dispid, const com::Ptr<com::IUnknown>& value) {
            if (auto* site = control(id)) {
                ui::guarded(ui::logAs("search page"), [&] {
                    com::putProperty(site->dispatch().get(), dispid, com::Variant(value.get()));
                });
            }
        };
        switch (shown_) {
        case SearchPage::Search: {
            // On a later start this leaves the lambda, which keeps the user's text and choices.
            if (!form_.initialise()) return;
            w_->text->setText(QString::fromStdString(form_.text));
            put("lstpropertynames", coll::Item, form_.propertyNames());
            // The list is filled before it is asked, as filling makes it choose a row. With row 1
            // chosen, selectProperty(1) loads the engines and sets the engine to 0; syncForm below
            // sees the new engine list, fills its box and selects the row it stands on, which runs
            // the rules for that engine.
            form_.selectProperty(selection("lstpropertynames", form_.propertyNames()));
            put("chklstsearchradiuses", coll::Item, form_.radiusCodes());
            form_.selectRadius(selection("chklstsearchradiuses", form_.radiusCodes()));
            put("chklstprefcodes", coll::Item, form_.prefCodes());
            put("chklsttk99genrecodes", coll::Item, form_.tk99GenreCodes());
            put("chklsttownpagegenrecodes", coll::Item, form_.townPageGenreCodes());
            syncForm();
            // The controls were made 2 pixels high. Hidden ones get their height here too, so it
            // is right when a switch shows them later.
            const std::pair<const char*, int> heights[] = {
                {"lstpropertynames", kPropertyListHeight},  {"lstsearchengines", kEngineListHeight},
                {"chklstsearchradiuses", kRadiusListHeight}, {"chklstprefcodes", kPrefTreeHeight},
                {"chklsttk99genrecodes", kGenreTreeHeight},  {"chklsttownpagegenrecodes", kGenreTreeHeight}};
            for (const auto& [id, height] : heights)
                if (auto* site = control(id))
                    if (QWidget* w = site->widget()) w->setFixedHeight(height);
            w_->text->setFocus();
            break;
        }
        case SearchPage::Results: {
            results_.initialise();
            w_->heading->setText(QString::fromStdString(results_.heading));
            // setFixedHeight(0) pins the minimum and the maximum alike, so a later start with a
            // message has to lift both, or the row would stay closed.
            w_->error->setText(QString::fromStdString(results_.error));
            // Collapsed rather than hidden, as the row of a table would be.
            if (results_.errorCollapsed) w_->errorRow->setFixedHeight(0);
            else w_->errorRow->setMaximumHeight(QWIDGETSIZE_MAX), w_->errorRow->setMinimumHeight(0);
            // The root is null when the container could not be read, and that null is put as well,
            // in place of the former root.
            put("results.sdstree", sds::RootContainer, results_.root);
            if (auto* site = control("results.sdstree"))
                if (QWidget* w = site->widget()) w->setFocus();
            break;
        }
        case SearchPage::Histories:
            history_.initialise();
            put("histories.sdstree", sds::RootContainer, history_.root);
            break;
        }
    });
}

}  // namespace sidepanes
