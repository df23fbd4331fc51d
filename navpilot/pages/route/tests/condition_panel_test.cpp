// The condition panel over its controls and the condition dialog driven through the modal-dialog
// hook: one table of control actions and the condition they leave, and the dialog's lists, titles,
// presets, OK and Cancel.
#include "navpilot/pages/route/condition_panel.h"

#include "navpilot/pages/route/condition_dialog.h"
#include "navpilot/pages/route/search_condition_model.h"
#include "platform/ui/runners.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using navpilot::CConditionDialog;
using navpilot::CConditionPanel;
using navpilot::SearchConditionModel;

// What the dialog hook saw and how it answers.
struct DialogSeen {
    // The hook picks the list by this value: 0 uses the plain list, other kinds the check list.
    int32_t kind = -1;
    std::string title;
    int rows = 0;
    std::vector<int> checked;  // kinds 1 to 3
    // Stays -1 when the dialog opens without a selected row.
    int selected = -1;         // kind 0
};

// The page's controls on a shown host, wired as the page wires them.
class ConditionPanelTest : public ::testing::Test {
public:
    // Only the genre box and the two "..." buttons are connected to the panel here. The two lists
    // are not, so chooseField and choosePlace call the panel's handlers themselves.
    ConditionPanelTest() {
        host.resize(400, 300);
        c.text = new QComboBox(&host);
        c.text->setEditable(true);
        c.places = new QListWidget(&host);
        c.fields = new QListWidget(&host);
        c.rangeRadio = new QRadioButton("範囲指定", &host);
        c.prefectureRadio = new QRadioButton("都道府県指定", &host);
        c.genreCheck = new QCheckBox("ジャンル指定", &host);
        c.rangeButton = new QPushButton("...", &host);
        c.prefectureButton = new QPushButton("...", &host);
        int y = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{c.text, c.places, c.fields, c.rangeRadio, c.prefectureRadio,
                                                          c.genreCheck, c.rangeButton, c.prefectureButton}) {
            // A step of 28 keeps the 24 pixel high controls apart; the eighth starts at 196 and
            // ends at 220, inside the 300 pixel host. The repaint test needs the genre box in the
            // visible part.
            w->setGeometry(0, y, 200, 24);
            y += 28;
        }
        // clicked follows a click but not setChecked, so filling the box from a condition does not
        // open the genre dialog.
        QObject::connect(c.genreCheck, &QCheckBox::clicked, [this] { panel.OnGenreClicked(); });
        QObject::connect(c.rangeButton, &QPushButton::clicked, [this] { panel.OnRangeButton(); });
        QObject::connect(c.prefectureButton, &QPushButton::clicked, [this] { panel.OnPrefectureButton(); });
        host.show();
        // Answers the modal dialogs, so no test waits for a user. The dialog is recorded first,
        // then changed by answer, then closed with OK or Cancel.
        ui::setDialogHook([this](QDialog& d) {
            // The cast to a reference throws when a dialog of another class arrives, so an
            // unexpected dialog cannot be taken for this one.
            auto& dialog = dynamic_cast<CConditionDialog&>(d);
            DialogSeen s;
            s.kind = dialog.GetKind();
            s.title = dialog.windowTitle().toStdString();
            QListWidget* list = s.kind == 0 ? dialog.GetPlainList() : dialog.GetCheckList();
            // isVisibleTo asks whether the list would show together with the dialog, so the answer
            // does not depend on the dialog being on screen.
            EXPECT_FALSE((s.kind == 0 ? dialog.GetCheckList() : dialog.GetPlainList())->isVisibleTo(&dialog));
            s.rows = list->count();
            for (int r = 0; r < list->count(); ++r)
                if (list->item(r)->checkState() == Qt::Checked) s.checked.push_back(r);
            // A list can have a current item that is not selected; both are asked for, so that "no
            // row selected" is recorded as -1.
            if (list->currentItem() && list->currentItem()->isSelected()) s.selected = list->currentRow();
            // Recorded before answer runs: what the tests read here are the presets, not the edits
            // made afterwards.
            seen.push_back(s);
            if (answer) answer(dialog);
            (ok ? dialog.GetOkButton() : dialog.GetCancelButton())->click();
            // The click has closed the dialog by now, so its result tells the caller OK or Cancel.
            return dialog.result();
        });
    }
    // The hook captures this fixture, so it is removed before the fixture goes away.
    ~ConditionPanelTest() override { ui::setDialogHook({}); }

    // The condition has to be set up before this call, since Fill copies it into the attached
    // controls.
    void start() {
        panel.Attach(c);
        panel.Fill();
        panel.Show();
    }
    void chooseField(const char* name) {
        // The match must be exact: "名称" is also the beginning of "名称ヨミ", and "住所" of "住所ヨミ".
        const auto rows = c.fields->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        c.fields->setCurrentItem(rows.front());
        panel.OnFieldChanged();
    }
    void choosePlace(int row) {
        // The row is the place number only because the hidden place, if there is one, is the last
        // row.
        c.places->setCurrentRow(row);
        panel.OnPlaceChanged();
    }
    std::vector<std::string> rowsOf(const QListWidget* list) const {
        std::vector<std::string> out;
        for (int r = 0; r < list->count(); ++r) out.push_back(list->item(r)->text().toStdString());
        return out;
    }
    // Which of the five area and genre controls are enabled: range radio, range button,
    // prefecture radio, prefecture button, genre box.
    std::string enabled() const {
        // Example: "11001" means the radius pair and the genre box can be used and the prefecture
        // pair cannot.
        std::string out;
        for (QWidget* w : std::initializer_list<QWidget*>{c.rangeRadio, c.rangeButton, c.prefectureRadio,
                                                          c.prefectureButton, c.genreCheck})
            out += w->isEnabled() ? '1' : '0';
        return out;
    }

    QWidget host;
    navpilot::ConditionControls c;
    SearchConditionModel condition;
    // Bound to condition, which is declared above it and so exists first. Tests may assign a new
    // value to condition, but the panel keeps working on the same object.
    CConditionPanel panel{nullptr, condition};
    std::vector<DialogSeen> seen;
    bool ok = true;
    std::function<void(CConditionDialog&)> answer;
};

// The values differ from the model's defaults in field, place, type and genre filter, so controls
// left at their defaults would be noticed.
TEST_F(ConditionPanelTest, FillAndShowPutTheConditionIntoTheControls) {
    condition.searchTexts = {"東京", "大阪", "ABC"};
    condition.field = "NamePronounce";
    condition.place = 1;
    condition.type = navpilot::kAreaByRadius;
    condition.genreFilter = true;
    start();
    EXPECT_EQ(c.text->count(), 3);
    EXPECT_EQ(c.text->itemText(2).toStdString(), "ABC") << "history in list order";
    EXPECT_EQ(c.text->currentText().toStdString(), "東京");
    EXPECT_EQ(rowsOf(c.fields),
              (std::vector<std::string>{"名称", "名称ヨミ", "電話番号", "住所", "住所ヨミ", "郵便番号"}));
    // Three rows, because each of the three places lists "NamePronounce".
    EXPECT_EQ(rowsOf(c.places),
              (std::vector<std::string>{"ローカル (CD-ROM, ハードディスク)", "Torvek Web (インターネットに接続)",
                                        "タウンページ (インターネットに接続)"}));
    EXPECT_EQ(panel.GetField(), "NamePronounce");
    EXPECT_EQ(panel.GetPlace(), 1);
    EXPECT_EQ(panel.GetType(), navpilot::kAreaByRadius);
    EXPECT_TRUE(c.rangeRadio->isChecked());
    EXPECT_FALSE(c.prefectureRadio->isChecked());
    EXPECT_TRUE(panel.GetGenreFilter());
    EXPECT_EQ(enabled(), "11111");
    // A field only local data and the web know: two places.
    condition.field = "ZipCode";
    // The place moves to local data along with the field, as the Town Page and the web are not
    // needed for the second half; Fill then has to rebuild the place list, not add to it.
    condition.place = 0;
    panel.Fill();
    EXPECT_EQ(c.places->count(), 2);
    // A postal code is not a name field, so neither area nor genre can narrow the search.
    EXPECT_EQ(enabled(), "00000");
}

TEST_F(ConditionPanelTest, ControlActionsAndTheConditionTheyLeave) {
    struct Case {
        const char* name;
        std::function<void(SearchConditionModel&)> given;
        std::function<void(ConditionPanelTest&)> act;
        std::function<void(ConditionPanelTest&)> check;
    };
    // For each case given prepares the condition before the controls are filled, act works the
    // controls, and check looks at the condition, the controls and the dialogs seen.
    const Case cases[] = {
        {"Address chosen while the Town Page is selected moves to local data",
         [](SearchConditionModel& m) { m.place = navpilot::kPlaceTownPage; },
         [](ConditionPanelTest& t) { t.chooseField("住所"); },
         [](ConditionPanelTest& t) {
             EXPECT_EQ(t.condition.field, "Address");
             // The Town Page's table has no "Address", so the selected place vanishes from the
             // list and the choice falls back to row 0.
             EXPECT_EQ(t.condition.place, 0);
             EXPECT_EQ(t.c.places->count(), 2);
             EXPECT_EQ(t.panel.GetPlace(), 0);
             EXPECT_EQ(t.enabled(), "00000");
         }},
        {"a place the new field keeps stays", [](SearchConditionModel& m) { m.place = navpilot::kPlaceWeb; },
         [](ConditionPanelTest& t) { t.chooseField("郵便番号"); },
         [](ConditionPanelTest& t) {
             // Row 1 is the web, which lists the postal code, so only a place that disappears is
             // replaced.
             EXPECT_EQ(t.condition.place, 1);
             EXPECT_EQ(t.panel.GetPlace(), 1);
         }},
        {"Tel disables the area and genre controls", [](SearchConditionModel&) {},
         [](ConditionPanelTest& t) { t.chooseField("電話番号"); },
         [](ConditionPanelTest& t) {
             EXPECT_EQ(t.condition.field, "Tel");
             // The phone number is known to all three places, so the list stays complete although
             // area and genre are switched off.
             EXPECT_EQ(t.c.places->count(), 3);
             EXPECT_EQ(t.enabled(), "00000");
         }},
        {"the Town Page with Name forces the radius and disables the prefectures",
         [](SearchConditionModel& m) { m.type = navpilot::kAreaByPrefectures; },
         [](ConditionPanelTest& t) { t.choosePlace(2); },
         [](ConditionPanelTest& t) {
             EXPECT_EQ(t.condition.place, 2);
             // The Town Page searches by radius only; genres can still be chosen there because the
             // field is a name field.
             EXPECT_EQ(t.enabled(), "11001");
             EXPECT_TRUE(t.c.rangeRadio->isChecked());
             EXPECT_FALSE(t.c.prefectureRadio->isChecked());
             EXPECT_EQ(t.condition.type, navpilot::kAreaByPrefectures) << "the radios change nothing yet";
             // Store is the step that carries the radios' state into the condition; until then the
             // prefecture choice is still in the model.
             t.panel.Store();
             EXPECT_EQ(t.condition.type, navpilot::kAreaByRadius);
         }},
        {"the genre box switched on opens the genre dialog", [](SearchConditionModel&) {},
         [](ConditionPanelTest& t) { t.c.genreCheck->click(); },
         [](ConditionPanelTest& t) {
             ASSERT_EQ(t.seen.size(), 1u);
             // Kind 2 is the genre list for places other than the Town Page; the default place is
             // local data.
             EXPECT_EQ(t.seen[0].kind, 2);
             EXPECT_EQ(t.seen[0].title, "ジャンル指定");
             EXPECT_TRUE(t.condition.genreFilter);
         }},
        {"with the Town Page the genre box opens its genres",
         [](SearchConditionModel& m) { m.place = navpilot::kPlaceTownPage; },
         [](ConditionPanelTest& t) { t.c.genreCheck->click(); },
         [](ConditionPanelTest& t) {
             ASSERT_EQ(t.seen.size(), 1u);
             // The same box opens another list because the place decides which genre table
             // applies.
             EXPECT_EQ(t.seen[0].kind, 3);
             EXPECT_EQ(t.seen[0].title, "タウンページジャンル指定");
             EXPECT_EQ(t.seen[0].rows, 14);
             EXPECT_TRUE(t.condition.genreFilter);
         }},
        {"a cancelled genre dialog still leaves the box's state", [](SearchConditionModel&) {},
         [](ConditionPanelTest& t) {
             // Makes the hook press Cancel. It has to be set before the click, as the dialog is
             // answered during that click.
             t.ok = false;
             t.c.genreCheck->click();
         },
         [](ConditionPanelTest& t) {
             EXPECT_EQ(t.seen.size(), 1u);
             // The filter follows the box, not the dialog's answer: Cancel leaves the genre choice
             // alone but does not untick the box.
             EXPECT_TRUE(t.condition.genreFilter);
         }},
        {"the genre box switched off opens nothing and clears the filter",
         [](SearchConditionModel& m) { m.genreFilter = true; }, [](ConditionPanelTest& t) { t.c.genreCheck->click(); },
         [](ConditionPanelTest& t) {
             // The box was filled as ticked from genreFilter, so this one click unticks it.
             EXPECT_TRUE(t.seen.empty());
             EXPECT_FALSE(t.condition.genreFilter);
         }},
        {"a cancelled prefecture dialog still takes the type from the radios",
         [](SearchConditionModel& m) {
             m.type = navpilot::kAreaByPrefectures;
             m.prefectures = {13};
         },
         [](ConditionPanelTest& t) {
             // Changes the radio on screen before the dialog opens, so the type checked below can
             // only have come from the radios.
             t.c.rangeRadio->click();
             t.ok = false;
             // Ticks row 0, which is code 1, before Cancel. If Cancel took the edits, the list
             // would hold 1 next to 13.
             t.answer = [](CConditionDialog& d) { d.GetCheckList()->item(0)->setCheckState(Qt::Checked); };
             t.c.prefectureButton->click();
         },
         [](ConditionPanelTest& t) {
             ASSERT_EQ(t.seen.size(), 1u);
             EXPECT_EQ(t.seen[0].title, "都道府県指定");
             EXPECT_EQ(t.seen[0].rows, 47);
             // Prefecture 13 is preset in row 12, since rows count from 0 and codes from 1.
             EXPECT_EQ(t.seen[0].checked, (std::vector<int>{12}));
             EXPECT_EQ(t.condition.type, navpilot::kAreaByRadius);
             EXPECT_EQ(t.condition.prefectures, (std::vector<int32_t>{13})) << "Cancel changes nothing";
         }},
        {"a text already in the history moves to the front",
         [](SearchConditionModel& m) {
             m.searchTexts = {"新宿", "渋谷", "池袋"};
         },
         [](ConditionPanelTest& t) {
             t.c.text->setEditText("渋谷");
             t.panel.Store();
         },
         [](ConditionPanelTest& t) {
             // The entry is moved, not added again: there are still three texts and the other two
             // keep their order.
             EXPECT_EQ(t.condition.searchTexts, (std::vector<std::string>{"渋谷", "新宿", "池袋"}));
         }},
        {"abc and ABC are two entries", [](SearchConditionModel& m) { m.searchTexts = {"abc"}; },
         [](ConditionPanelTest& t) {
             t.c.text->setEditText("ABC");
             t.panel.Store();
         },
         [](ConditionPanelTest& t) {
             // The history compares texts case-sensitively, so the older "abc" remains behind the
             // new entry.
             EXPECT_EQ(t.condition.searchTexts, (std::vector<std::string>{"ABC", "abc"}));
         }},
        {"a radius of none of the rows: no row selected, OK keeps it", [](SearchConditionModel& m) { m.radius = 2000; },
         [](ConditionPanelTest& t) { t.c.rangeButton->click(); },
         [](ConditionPanelTest& t) {
             ASSERT_EQ(t.seen.size(), 1u);
             EXPECT_EQ(t.seen[0].title, "範囲指定");
             EXPECT_EQ(t.seen[0].rows, 4);
             // The table holds 500, 1000, 3000 and 5000 m, and 2000 is not rounded to a neighbour.
             // OK without a selected row leaves the radius as it was.
             EXPECT_EQ(t.seen[0].selected, -1);
             EXPECT_EQ(t.condition.radius, 2000);
         }},
        {"the radius dialog presets and takes a row", [](SearchConditionModel& m) { m.radius = 3000; },
         [](ConditionPanelTest& t) {
             // Row 1 is 1000 m, while the dialog opens with row 2 for the 3000 m given.
             t.answer = [](CConditionDialog& d) { d.GetPlainList()->setCurrentRow(1); };
             t.c.rangeButton->click();
         },
         [](ConditionPanelTest& t) {
             ASSERT_EQ(t.seen.size(), 1u);
             EXPECT_EQ(t.seen[0].selected, 2);
             EXPECT_EQ(t.condition.radius, 1000);
         }},
        {"every prefecture unchecked and OK: an empty list that the check reports",
         [](SearchConditionModel& m) { m.type = navpilot::kAreaByPrefectures; },
         [](ConditionPanelTest& t) {
             t.answer = [](CConditionDialog& d) {
                 for (int r = 0; r < d.GetCheckList()->count(); ++r)
                     d.GetCheckList()->item(r)->setCheckState(Qt::Unchecked);
             };
             t.c.prefectureButton->click();
         },
         [](ConditionPanelTest& t) {
             ASSERT_EQ(t.seen.size(), 1u);
             // The count comes from before answer cleared the ticks, so it shows the preset and
             // not the result.
             EXPECT_EQ(t.seen[0].checked.size(), 47u) << "all 47 checked by default";
             EXPECT_TRUE(t.condition.prefectures.empty());
             std::string message;
             // OK accepts an empty choice; it is Validate that stops the search. The field is
             // "Name", the place local data and the genre filter off, so the prefecture check is
             // the one reached.
             EXPECT_FALSE(t.condition.Validate(&message));
             EXPECT_EQ(message, navpilot::kNoPrefectureMessage);
         }},
        {"genre OK stores the checked codes in row order", [](SearchConditionModel& m) { m.genres = {"TK03"}; },
         [](ConditionPanelTest& t) {
             t.answer = [](CConditionDialog& d) {
                 QListWidget* l = d.GetCheckList();
                 // Ticks rows 1 and 4 and clears the others, among them the preset row 2.
                 for (int r = 0; r < l->count(); ++r)
                     l->item(r)->setCheckState(r == 4 || r == 1 ? Qt::Checked : Qt::Unchecked);
             };
             t.c.genreCheck->click();
         },
         [](ConditionPanelTest& t) {
             ASSERT_EQ(t.seen.size(), 1u);
             // "TK03" is found in row 2 of the genre table.
             EXPECT_EQ(t.seen[0].checked, (std::vector<int>{2}));
             const auto genres = SearchConditionModel::Genres();
             // The codes are stored from the top row down: row 1 comes before row 4.
             EXPECT_EQ(t.condition.genres, (std::vector<std::string>{genres[1].code, genres[4].code}));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Assigned into the existing object, because the panel refers to it; the same panel and
        // controls serve every case.
        condition = SearchConditionModel{};
        seen.clear();
        ok = true;
        // Without this the previous case's edits would be made in the next case's dialog as well.
        answer = nullptr;
        k.given(condition);
        start();
        k.act(*this);
        k.check(*this);
    }
}

TEST_F(ConditionPanelTest, EnableControlRepaintsUnderTheControl) {
    start();
    // Counts the paint events of the host, the widget under the control, and returns false so that
    // they are still handled.
    struct Painted : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } painted;
    // Works off the paint events left from showing the host; otherwise they could be counted as
    // the repaint looked for below.
    QApplication::processEvents();
    host.installEventFilter(&painted);
    panel.EnableControl(c.genreCheck, false);
    EXPECT_FALSE(c.genreCheck->isEnabled());
    // No events are processed between the call and this check, so a counted paint must have
    // happened inside EnableControl.
    EXPECT_GE(painted.count, 1) << "repainted at once, not queued";
    // The filter is a local object and the host outlives it, so it is taken off before it goes out
    // of scope.
    host.removeEventFilter(&painted);
}

}  // namespace
