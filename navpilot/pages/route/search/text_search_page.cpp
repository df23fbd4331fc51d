/*
 * Runs the page on which the user enters a search text with its restrictions, and passes them on
 * to the search job page. All edits go to working_, a copy of the frame's condition model.
 * OnEnterPage takes the copy and lets panel_ fill the controls, OnNext stores the controls into
 * it, checks it and sends a restriction built from it, and OnClosePage writes it back to the
 * frame. panel_ works on the page's controls between Attach and Detach, so it is detached before
 * they go.
 */
#include "navpilot/pages/route/search/text_search_page.h"

#include "navpilot/pages/navigation/wizard_page_common.h"
#include "navpilot/pages/route/route_tree.h"
#include "navpilot/pages/route/search/search_job_page.h"
#include "navpilot/shell/map/map_pane.h"
#include "navpilot/shell/page_keys.h"
#include "navpilot/shell/page_site.h"
#include "platform/ui/message_box.h"
#include "uicontrols/routepanel/routepanel_ids.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <exception>
#include <string>
#include <vector>

namespace navpilot {

namespace {

// The threshold is info: debug messages are off by default, while the warning OnNext logs gets
// through.
Q_LOGGING_CATEGORY(lcTextSearch, "torvek.navpilot.textsearch", QtInfoMsg)

constexpr int32_t kTextLabelId = 1197;
constexpr int32_t kFieldLabelId = 1199;
constexpr int32_t kPlaceLabelId = 1200;

}  // namespace

// Positions are for the design height of 360 and each row is placed by hand: the field list ends
// at 94 + 40 = 134 and the next label starts at 138. Making a row higher means moving every row
// below it.
PageTemplate TextSearchTemplate() {
    return PageTemplate{
        kPageDesignWidth,
        360,
        {
            {kRouteTitleId, PageItemKind::Static, "%CURRの検索", 0, 0, kPageDesignWidth, 28},
            {kTextLabelId, PageItemKind::Static, "検索する文字列 :", 8, 30, kPageBodyWidth, 16},
            {kSearchTextId, PageItemKind::ComboBox, "", 8, 48, kPageBodyWidth, 24},
            // The label of the field list names what the text is searched in, as the web search page does.
            {kFieldLabelId, PageItemKind::Static, "検索する対象 :", 8, 76, kPageBodyWidth, 16},
            // The field list grows with a higher pane (OnEnterPage): at the design size it is short,
            // so that each restriction has a row of its own and the page stays narrow.
            {kSearchFieldListId, PageItemKind::List, "", 8, 94, kPageBodyWidth, 40},
            {kPlaceLabelId, PageItemKind::Static, "探す場所 : ", 8, 138, kPageBodyWidth, 16},
            {kSearchPlaceListId, PageItemKind::List, "", 8, 156, kPageBodyWidth, 44},
            {kRangeRadioId, PageItemKind::Button, "範囲指定", 8, 204, 112, 22, kItemRadio | kItemGroup},
            {kRangeButtonId, PageItemKind::Button, "...", 124, 204, 24, 22},
            {kPrefectureRadioId, PageItemKind::Button, "都道府県指定", 8, 228, 112, 22, kItemRadio},
            {kPrefectureButtonId, PageItemKind::Button, "...", 124, 228, 24, 22},
            {kGenreCheckId, PageItemKind::Button, "ジャンル指定", 8, 252, 140, 22, kItemCheckBox},
            {kRoutePointListId, PageItemKind::Control, routepanel::kRoutePanel2ProgId, 0, 278, kPageDesignWidth, 46},
            {kRouteBackId, PageItemKind::Button, "< 戻る(&B)", kPageBackX, 328, 68, 30},
            {kRouteNextId, PageItemKind::Button, "次へ >", kPageForwardX, 328, 68, 30, kItemDefaultButton},
        }};
}

// panel_ is given the page's own working_, so what it stores is what OnNext validates and
// OnClosePage hands to the frame.
CRoute111::CRoute111(CPageSite* site, RouteEditState* state, QObject* owner)
    : CRouteCommon(site, state, kTextSearchPageId, TextSearchTemplate(), owner), panel_(this, working_) {}

CRoute111::CRoute111() : CRoute111(nullptr, nullptr, nullptr) {}

// Both calls are made here because panel_ and commands_ are already destroyed when the base
// destructor runs.
CRoute111::~CRoute111() {
    panel_.Detach();
    DestroyPage();
}

bool CRoute111::CreatePage(QWidget* parent, const PageRect& rect, int32_t controlId) {
    if (!CRouteCommon::CreatePage(parent, rect, controlId)) return false;
    // commands_ is also the context object of the connections below: their lambdas capture this,
    // and Qt drops them when the context object is destroyed.
    commands_ = ConnectButtonCommands(*this, [this](int32_t id) { onCommand(id); });
    if (auto* places = qobject_cast<QListWidget*>(GetItem(kSearchPlaceListId)))
        QObject::connect(places, &QListWidget::currentRowChanged, commands_.get(),
                         [this] { panel_.OnPlaceChanged(); });
    if (auto* fields = qobject_cast<QListWidget*>(GetItem(kSearchFieldListId)))
        QObject::connect(fields, &QListWidget::currentRowChanged, commands_.get(), [this] {
            // The places are refilled for the field: their own handler waits for the user.
            const QSignalBlocker quiet(panel_.GetControls().places);
            panel_.OnFieldChanged();
        });
    if (auto* text = qobject_cast<QComboBox*>(GetItem(kSearchTextId)))
        QObject::connect(text, &QComboBox::editTextChanged, commands_.get(), [this] { UpdateNextButton(); });
    return true;
}

bool CRoute111::OnEnterPage(CPageTransitionData* incoming) {
    if (!CRouteCommon::OnEnterPage(incoming)) return false;
    // Without a frame model working_ keeps what it already holds, and the page still works.
    if (const SearchConditionModel* model = frameModel()) working_ = *model;

    ConditionControls controls;
    controls.text = qobject_cast<QComboBox*>(GetItem(kSearchTextId));
    controls.places = qobject_cast<QListWidget*>(GetItem(kSearchPlaceListId));
    controls.fields = qobject_cast<QListWidget*>(GetItem(kSearchFieldListId));
    controls.rangeRadio = qobject_cast<QRadioButton*>(GetItem(kRangeRadioId));
    controls.prefectureRadio = qobject_cast<QRadioButton*>(GetItem(kPrefectureRadioId));
    controls.genreCheck = qobject_cast<QCheckBox*>(GetItem(kGenreCheckId));
    controls.rangeButton = qobject_cast<QPushButton*>(GetItem(kRangeButtonId));
    controls.prefectureButton = qobject_cast<QPushButton*>(GetItem(kPrefectureButtonId));
    // The handlers of the lists stay quiet while the panel fills and selects.
    panel_.Detach();
    {
        // Both blockers last to the end of this block. The text box is not blocked: its signal
        // only leads to UpdateNextButton, which changes no condition.
        const QSignalBlocker places(controls.places), fields(controls.fields);
        panel_.Attach(controls);
        panel_.Fill();
        panel_.Show();
    }

    LayoutBelow(kSearchFieldListId);
    AddLayoutRules(kPageRecordId, kSideRight, kSideRight,
                   {kSearchFieldListId, kSearchTextId, kSearchPlaceListId, kRoutePointListId, kRouteBackId,
                    kRouteNextId, kRouteTitleId});
    // The rule above ties only the right side to the page, which stretches an item. With the left
    // side tied too, Back and Next keep their width and move. The two bottom rules do the same for
    // height.
    AddLayoutRules(kPageRecordId, kSideRight, kSideLeft, {kRouteBackId, kRouteNextId});
    AddLayoutRules(kPageRecordId, kSideBottom, kSideTop, {kRoutePointListId, kRouteBackId, kRouteNextId});
    AddLayoutRules(kPageRecordId, kSideBottom, kSideBottom, {kRoutePointListId, kRouteBackId, kRouteNextId});
    SetItemExtent(kSearchFieldListId, 0, 80);
    ShowPhaseLabel(kRouteTitleId);
    // Called directly because a box that stays empty while it is filled sends no change signal.
    UpdateNextButton();
    return true;
}

void CRoute111::OnClosePage() {
    if (const QComboBox* text = panel_.GetControls().text) {
        const bool typed = !text->currentText().isEmpty();
        // Copied before Store, which can add the text to the history; only the history is put
        // back, so the other conditions stored with an empty box are kept.
        const std::vector<std::string> texts = working_.searchTexts;
        panel_.Store();
        // An empty box searched nothing: the history takes no empty entry.
        if (!typed) working_.searchTexts = texts;
    }
    panel_.Detach();
    if (SearchConditionModel* model = frameModel()) *model = working_;
    CRouteCommon::OnClosePage();
}

void CRoute111::OnNext() {
    // Qt does not support exceptions leaving a slot, and this runs from a button's signal, so they
    // end here.
    try {
        panel_.Store();
        std::string message;
        if (!working_.Validate(&message)) {
            ui::messageBox(message, ui::Buttons::Ok);
            return;
        }
        // The centre is set before the restriction is built from working_. Without a map pane the
        // earlier position stays.
        CMapPaneControl* pane = GetSite() && GetSite()->systemObjects ? GetSite()->systemObjects->mapPane : nullptr;
        if (pane) {
            CNaviPoint centre;
            pane->GetCenter(centre);
            working_.SetAroundPosition(centre);
        }
        const com::Ptr<corebag::ICoreBag> restriction = working_.BuildRestriction();
        CPageTransitionData outgoing;
        outgoing.SetObject(keys::kSearchRestriction, restriction.get());
        GoToPage(kSearchJobPageId, outgoing);
    } catch (const std::exception& e) {
        // No bag, no search: the page stays as it is.
        qCWarning(lcTextSearch) << "next:" << e.what();
    }
}

// Only a completely empty text disables the button: a single space enables it, and Validate in
// OnNext decides on the rest.
void CRoute111::UpdateNextButton() {
    QWidget* next = GetItem(kRouteNextId);
    const auto* text = qobject_cast<QComboBox*>(GetItem(kSearchTextId));
    if (next) next->setEnabled(text && !text->currentText().isEmpty());
}

void CRoute111::onCommand(int32_t id) {
    switch (id) {
    case kRouteBackId: GoBack(); break;
    case kRouteNextId: OnNext(); break;
    case kGenreCheckId: panel_.OnGenreClicked(); break;
    case kRangeButtonId: panel_.OnRangeButton(); break;
    case kPrefectureButtonId: panel_.OnPrefectureButton(); break;
    default: break;  // the radio buttons are read when the conditions are
    }
}

// The site holds a pointer to the frame's model pointer, and either may be null. It is looked up
// on each call, so a model replaced while the page is open is the one written on closing.
SearchConditionModel* CRoute111::frameModel() const {
    CPageSite* site = GetSite();
    SearchConditionModel** model = site && site->dataObjects ? site->dataObjects->searchConditionModel : nullptr;
    return model ? *model : nullptr;
}

}  // namespace navpilot
