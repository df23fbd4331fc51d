// The item property sheet and its pages, driven directly: the field catalogue, the data binding
// page's groups and list, the font page's families and sizes, the style page's pickers and beeps,
// the radio mappings, the pages of each kind, and the sheet over an item with OK and Cancel.
#include "cardkit/item_pages.h"
#include "cardkit/card_tool.h"
#include "cardkit/field_catalog.h"
#include "cardkit/tests/card_test_support.h"

#include "platform/ui/message_box.h"
#include "platform/ui/runners.h"
#include "testing/beep_counter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace cardkit;
using namespace cardkit_testing;

// Turns a count into full-width digits one decimal digit at a time, so 10 becomes two characters
// of three bytes each. The argument must not be negative: a minus sign would be shifted like a
// digit and give a byte outside the digit range.
std::string fullWidth(int n) {
    std::string out;
    for (char c : std::to_string(n)) {
        // U+FF10 to U+FF19 in UTF-8: EF BC 90 to EF BC 99.
        out += "\xEF\xBC";
        // Only the last UTF-8 byte differs between the ten digits, so adding the digit's value is
        // enough: '7' gives 0x90 + 7 = 0x97.
        out += static_cast<char>(0x90 + (c - '0'));
    }
    return out;
}

using Row = std::tuple<int, std::string, int, int, std::string>;

// The catalogue as the field groups of the two tables describe it, numbered groups spelled out.
std::vector<Row> expectedCatalog() {
    std::vector<Row> rows;
    // Adds one row per name, all with the same data type and category. The names and the shown
    // texts are matched by position, so both lists must have the same length.
    auto add = [&](int type, std::vector<std::string> names, int data, int category, std::vector<std::string> shown) {
        for (size_t i = 0; i < names.size(); ++i) rows.emplace_back(type, names[i], data, category, shown[i]);
    };
    // Adds a run of custom fields (category 2) for record type 1, counted from 1. The field name
    // takes ASCII digits and the shown text full-width ones: base "text" with i = 10 gives
    // "text10" beside "テキスト１０".
    auto numbered = [&](const std::string& base, int count, int data, const std::string& shown) {
        for (int i = 1; i <= count; ++i) rows.emplace_back(1, base + std::to_string(i), data, 2, shown + fullWidth(i));
    };
    add(1, {"spot_id", "longitude", "latitude", "attrib_id", "pref_code"}, 4, 0,
        {"スポットＩＤ", "経度", "緯度", "種別", "県コード"});
    add(1, {"create_date", "update_date"}, 8, 0, {"作成日付", "更新日付"});
    add(1, {"lock_flag", "select_flag"}, 1, 0, {"ロックフラグ", "選択フラグ"});
    add(1, {"name", "reading", "zip_code"}, 10, 1, {"名称", "読み", "郵便番号"});
    add(1, {"address"}, 12, 1, {"住所"});
    add(1, {"tel"}, 10, 1, {"電話番号"});
    add(1, {"network_id"}, 12, 1, {"ネットワークＩＤ"});
    add(1, {"keyword"}, 10, 1, {"キーワード"});
    add(1, {"memo"}, 12, 1, {"メモ"});
    numbered("text", 10, 10, "テキスト");
    numbered("memo", 5, 12, "メモ");
    numbered("num", 5, 4, "数値");
    numbered("date_time", 5, 8, "日付/時刻");
    numbered("currency", 5, 5, "通貨");
    numbered("ole_object", 10, 11, "OLEオブジェクト");
    add(2, {"object_id", "view_level", "object_type"}, 4, 0, {"オブジェクトＩＤ", "表示順位", "オブジェクトタイプ"});
    add(2, {"create_date", "update_date"}, 8, 0, {"作成日付", "更新日付"});
    add(2, {"lock_flag", "select_flag"}, 1, 0, {"ロックフラグ", "選択フラグ"});
    add(2, {"object_data"}, 11, 0, {"オブジェクトデータ"});
    add(2, {"name", "keyword"}, 10, 1, {"名称", "キーワード"});
    add(2, {"memo"}, 12, 1, {"メモ"});
    return rows;
}

TEST(FieldCatalogTest, TheTableRowByRow) {
    const std::vector<Row> expected = expectedCatalog();
    const auto catalog = FieldCatalog();
    // Both sizes are asserted before the loop, since it uses one index for both tables and would
    // read past the shorter one if they differed.
    ASSERT_EQ(catalog.size(), 68u);
    ASSERT_EQ(expected.size(), 68u);
    int spots = 0;
    for (size_t i = 0; i < catalog.size(); ++i) {
        const FieldCatalogRow& r = catalog[i];
        EXPECT_EQ(Row(r.recordType, r.name, r.dataType, r.category, r.displayName), expected[i]) << "row " << i;
        // These limits count UTF-8 bytes, not characters, so a Japanese display name uses three
        // bytes of the 52 for each kana or kanji.
        EXPECT_LE(std::string(r.name).size(), 50u);
        EXPECT_LE(std::string(r.displayName).size(), 52u);
        // The comparison adds 1 for a row of record type 1 and 0 otherwise. The total of 57 also
        // places the first row of record type 2 at index 57.
        spots += r.recordType == 1;
    }
    EXPECT_EQ(spots, 57);
}

TEST(FieldCatalogTest, TypeNamesCategoriesAndEntries) {
    // The last three codes, 9, 0 and 22, have no name of their own. They stand for a gap inside
    // the range, a value below it and one above it, and share the fallback text.
    const std::pair<int, const char*> names[] = {{1, "Yes/No型"},
                                                 {2, "ﾊﾞｲﾄ型"},
                                                 {3, "整数型"},
                                                 {4, "long型"},
                                                 {5, "通貨型"},
                                                 {6, "単精度浮動小数点型"},
                                                 {7, "倍精度浮動小数点型"},
                                                 {8, "日付/時刻型"},
                                                 {10, "ﾃｷｽﾄ型"},
                                                 {11, "OLEｵﾌﾞｼﾞｪｸﾄ型"},
                                                 {12, "ﾒﾓ型"},
                                                 {15, "GUID型"},
                                                 {9, "unknown data type"},
                                                 {0, "unknown data type"},
                                                 {22, "unknown data type"}};
    for (const auto& [code, name] : names) { EXPECT_EQ(GetDataTypeName(code), name) << code; }

    // A category depends on the record type as well as the name: "spot_id" is a system field for
    // type 1 but custom for type 2. Names match case-sensitively, so "Name" is custom where "name"
    // is standard, and a name with no row for its type also counts as custom.
    const std::tuple<int, const char*, int> categories[] = {
        {1, "spot_id", kFieldSystem},  {1, "name", kFieldStandard}, {1, "text10", kFieldCustom},
        {1, "my_field", kFieldCustom}, {1, "Name", kFieldCustom},   {2, "object_data", kFieldSystem},
        {2, "name", kFieldStandard},   {2, "text1", kFieldCustom},  {2, "spot_id", kFieldCustom}};
    for (const auto& [type, name, category] : categories)
        EXPECT_EQ(GetFieldCategory(static_cast<int16_t>(type), name), category) << type << " " << name;
    // Row 64 is "object_data": record type 2 starts at row 57, and seven rows come before it
    // there. The entry text is the display name, a space and the type name in parentheses.
    EXPECT_EQ(GetFieldEntryText(FieldCatalog()[64]), "オブジェクトデータ (OLEｵﾌﾞｼﾞｪｸﾄ型)");
}

// ---- data binding page

class BindPageTest : public ::testing::Test {
protected:
    void SetUp() override { doc.SetSpotType(kCardSpot); }
    // A new page over a new bound label (text and memo fields) on the spot card.
    CTKBindFieldPage& open(const std::string& field) {
        item = CTKItemObj::CreateNew(kItemLabel, CRect(0, 0, 100, 40));
        doc.Add(item, false);
        item->SetBindField(field);
        page = std::make_unique<CTKBindFieldPage>();
        page->m_bound = !field.empty();
        page->m_bindField = field;
        page->m_item = item.get();
        page->Activate();
        return *page;
    }
    // Reads the list's texts from top to bottom, so a comparison checks the order of the entries
    // as well as their presence.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (int i = 0; i < page->FieldList()->count(); ++i)
            out.push_back(page->FieldList()->item(i)->text().toStdString());
        return out;
    }
    CTKCardDoc doc;
    std::shared_ptr<CTKItemObj> item;
    std::unique_ptr<CTKBindFieldPage> page;
};

TEST_F(BindPageTest, ASystemFieldOpensWithNeitherGroupAndAnEmptyList) {
    CTKBindFieldPage& p = open("spot_id");
    EXPECT_TRUE(p.BoundCheck()->isChecked());
    EXPECT_FALSE(p.StandardCheck()->isChecked());
    EXPECT_FALSE(p.CustomCheck()->isChecked());
    // The list shows standard and custom fields only. A system field ticks neither group, so
    // nothing is listed, yet the list stays enabled because the item is bound. An unbound item
    // differs: its list is empty and disabled too.
    EXPECT_EQ(p.FieldList()->count(), 0);
    EXPECT_TRUE(p.FieldList()->isEnabled());
    EXPECT_TRUE(p.ChosenEdit()->text().isEmpty());
    EXPECT_TRUE(p.MoreButton()->isHidden());
    // Filled from the list only, the chosen field looks read-only.
    EXPECT_TRUE(p.ChosenEdit()->isReadOnly());
    EXPECT_EQ(p.ChosenEdit()->palette().color(QPalette::Base), p.ChosenEdit()->palette().color(QPalette::Window));
}

TEST_F(BindPageTest, AFieldMissingFromTheCatalogueIsCustom) {
    // The two names reach the custom group by different ways: "text3" has a custom row in the
    // catalogue, while "my_field" has no row and falls back to custom.
    for (const char* field : {"text3", "my_field"}) {
        CTKBindFieldPage& p = open(field);
        EXPECT_FALSE(p.StandardCheck()->isChecked()) << field;
        EXPECT_TRUE(p.CustomCheck()->isChecked()) << field;
        EXPECT_EQ(p.FieldList()->count(), 15) << field;  // text1 to text10, memo1 to memo5
    }
    // Nothing in the list is that field: none chosen.
    EXPECT_EQ(page->FieldList()->currentRow(), -1);
    EXPECT_TRUE(page->ChosenEdit()->text().isEmpty());
}

TEST_F(BindPageTest, BothGroupsListStandardThenCustomFieldsInTableOrder) {
    CTKBindFieldPage& p = open("address");
    EXPECT_TRUE(p.StandardCheck()->isChecked());
    EXPECT_EQ(p.FieldList()->count(), 8);
    // The standard fields in table order are name, reading, zip_code and address, so address is
    // row 3 counted from 0.
    EXPECT_EQ(p.FieldList()->currentRow(), 3);
    p.CustomCheck()->setChecked(true);
    // The handler is called directly after the box is set, because setChecked() does not emit
    // clicked() as a user's click would.
    p.OnCheck();
    std::vector<std::string> expected = {"名称 (ﾃｷｽﾄ型)",       "読み (ﾃｷｽﾄ型)",     "郵便番号 (ﾃｷｽﾄ型)",
                                         "住所 (ﾒﾓ型)",         "電話番号 (ﾃｷｽﾄ型)", "ネットワークＩＤ (ﾒﾓ型)",
                                         "キーワード (ﾃｷｽﾄ型)", "メモ (ﾒﾓ型)"};
    for (int i = 1; i <= 10; ++i) expected.push_back("テキスト" + fullWidth(i) + " (ﾃｷｽﾄ型)");
    for (int i = 1; i <= 5; ++i) expected.push_back("メモ" + fullWidth(i) + " (ﾒﾓ型)");
    // The list is rebuilt with the custom fields after the standard ones. Since the eight standard
    // entries keep their places, the chosen address stays at row 3.
    EXPECT_EQ(entries(), expected);
    // The item's field stays chosen and shown.
    EXPECT_EQ(p.FieldList()->currentRow(), 3);
    EXPECT_EQ(p.ChosenEdit()->text().toStdString(), "住所 (ﾒﾓ型)");

    // Choosing another entry takes its field; unbinding empties and disables the list.
    p.FieldList()->setCurrentRow(9);
    EXPECT_EQ(p.m_bindField, "text2");
    EXPECT_EQ(p.ChosenEdit()->text().toStdString(), "テキスト２ (ﾃｷｽﾄ型)");
    p.BoundCheck()->setChecked(false);
    p.OnCheck();
    EXPECT_FALSE(p.m_bound);
    EXPECT_EQ(p.FieldList()->count(), 0);
    EXPECT_FALSE(p.FieldList()->isEnabled());
    EXPECT_FALSE(p.StandardCheck()->isEnabled());
}

TEST_F(BindPageTest, AnEditItemListsOnlyTheTypesItCanShow) {
    // The date and time item binds date fields only.
    item = CTKItemObj::CreateNew(kItemDateTime, CRect(0, 0, 100, 40));
    doc.Add(item, false);
    item->SetBindField("date_time2");
    page = std::make_unique<CTKBindFieldPage>();
    page->m_bound = true;
    page->m_bindField = "date_time2";
    page->m_item = item.get();
    page->Activate();
    std::vector<std::string> expected;
    for (int i = 1; i <= 5; ++i) expected.push_back("日付/時刻" + fullWidth(i) + " (日付/時刻型)");
    EXPECT_EQ(entries(), expected);
    // date_time2 is the second of the five date fields, hence row 1.
    EXPECT_EQ(page->FieldList()->currentRow(), 1);
}

// ---- font page

TEST(FontPageTest, FamiliesSizesAndTheSizeText) {
    CTKFontPage page;
    page.m_pointSize = 11;
    page.m_faceName = "";
    page.m_textColor = RGB(10, 20, 30);
    page.Activate();
    for (int i = 0; i < page.FaceBox()->count(); ++i) { EXPECT_FALSE(page.FaceBox()->itemText(i).startsWith('@')); }
    EXPECT_EQ(page.FaceBox()->count(), static_cast<int>(CTKFontPage::FontFamilies().size()));
    ASSERT_EQ(page.SizeBox()->count(), 17);
    const int sizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 48, 72};
    for (int i = 0; i < 17; ++i) { EXPECT_EQ(page.SizeBox()->itemText(i).toInt(), sizes[i]); }
    EXPECT_EQ(page.SizeBox()->currentText(), QStringLiteral("11"));
    EXPECT_EQ(page.Sample()->GetColor(), RGB(10, 20, 30));
    EXPECT_EQ(page.Picker().GetClrCurrent(), RGB(10, 20, 30));

    // The face box offers the first family beginning with the face name, whatever its case.
    const std::vector<std::string> families = CTKFontPage::FontFamilies();
    ASSERT_FALSE(families.empty());
    const QString family = QString::fromStdString(families.back());
    CTKFontPage named;
    // A partial name is made from the last family by dropping its final character and lowering the
    // case; a family "Sans" would give "san". Another family with the same beginning may come
    // first in the box, so the check below compares the beginning only. OK then stores the full
    // name offered, not the partial one.
    named.m_faceName = family.left(family.size() - 1).toLower().toStdString();
    named.Activate();
    ASSERT_GE(named.FaceBox()->currentIndex(), 0);
    EXPECT_TRUE(named.FaceBox()->currentText().startsWith(family.left(family.size() - 1), Qt::CaseInsensitive));
    named.OnOK();
    EXPECT_EQ(named.m_faceName, named.FaceBox()->currentText().toStdString());

    // The size box takes free text, and OK keeps the number it begins with: "9pt" gives 9, "abc"
    // and an empty text give 0, and "-3" stays negative. No range is applied, so a size box that
    // was not filled would read as 0.
    const std::pair<const char*, int32_t> texts[] = {{"14", 14}, {"abc", 0}, {"", 0}, {"9pt", 9}, {"-3", -3}};
    for (const auto& [text, points] : texts) {
        page.SizeBox()->setEditText(QString::fromUtf8(text));
        page.OnOK();
        EXPECT_EQ(page.m_pointSize, points) << text;
    }
}

// ---- style page and the pickers

class StylePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::setBeepHook([this](ui::Icon) { ++beeps; });
    }
    void TearDown() override { ui::setBeepHook({}); }
    int beeps = 0;
};

TEST_F(StylePageTest, ThePickersAreChartUIsAndFilledFromTheRecord) {
    CTKStylePage page;
    ASSERT_TRUE(page.FillPicker().HasControl());
    ASSERT_TRUE(page.LinePicker().HasControl());
    page.m_borderColor = RGB(1, 2, 3);
    page.m_fillColor = RGB(200, 100, 50);
    // With the fill off, the picker shows its transparent state and the sample a fixed colour, but
    // m_fillColor keeps its value. OK must return that colour unchanged, so switching the fill on
    // again can restore it.
    page.m_fillOn = false;
    page.m_borderStyle = kBorderRaised;
    page.m_lineWidth = 7;  // no entry: the first stays
    page.Activate();
    EXPECT_EQ(page.LinePicker().GetClrCurrent(), RGB(1, 2, 3));
    EXPECT_EQ(page.LineSample()->GetColor(), RGB(1, 2, 3));
    EXPECT_TRUE(page.FillPicker().GetBTransparent());
    EXPECT_EQ(page.FillSample()->GetColor(), kNoFillSampleColor);
    std::vector<std::pair<std::string, int>> styles, widths;
    for (int i = 0; i < page.StyleBox()->count(); ++i)
        styles.emplace_back(page.StyleBox()->itemText(i).toStdString(), page.StyleBox()->itemData(i).toInt());
    for (int i = 0; i < page.WidthBox()->count(); ++i)
        widths.emplace_back(page.WidthBox()->itemText(i).toStdString(), page.WidthBox()->itemData(i).toInt());
    // The stored codes are not in row order: the sunken style, 3, comes before the raised one, 2.
    // The page therefore has to find the row by its item data; kBorderRaised has code 2 but sits
    // in row 3.
    EXPECT_EQ(styles,
              (std::vector<std::pair<std::string, int>>{{"なし", 0}, {"実線", 1}, {"3D枠 凹", 3}, {"3D枠 凸", 2}}));
    EXPECT_EQ(widths, (std::vector<std::pair<std::string, int>>{{"細", 1}, {"中", 2}, {"太", 3}}));
    EXPECT_EQ(page.StyleBox()->currentIndex(), 3);
    EXPECT_EQ(page.WidthBox()->currentIndex(), 0);

    page.OnOK();
    EXPECT_FALSE(page.m_fillOn);
    EXPECT_EQ(page.m_fillColor, RGB(200, 100, 50));
    EXPECT_EQ(page.m_borderStyle, kBorderRaised);
    // A width without an entry does not survive OK: 7 left the first row selected, and that row's
    // data, 1, is written back.
    EXPECT_EQ(page.m_lineWidth, 1);
    EXPECT_EQ(beeps, 0);
}

TEST_F(StylePageTest, AnItemWhoseFillCannotBeSwitchedOffRefusesTransparencyWithABeep) {
    CTKStylePage page;
    page.m_fillOn = true;
    page.m_fillColor = RGB(0, 255, 0);
    page.m_fillSwitchable = false;
    page.Activate();
    // The picker is put in the state a user's choice would leave, and then the page's handler is
    // called. A refusal has to beep, clear the transparent state and leave the fill colour in the
    // sample, so that OK still reads the fill as on.
    page.FillPicker().SetBTransparent(true);
    page.OnSelectFillTransparent();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(page.FillPicker().GetBTransparent());
    EXPECT_EQ(page.FillSample()->GetColor(), RGB(0, 255, 0));
    page.OnOK();
    EXPECT_TRUE(page.m_fillOn);

    // A switchable fill goes grey without a beep, and OK switches it off.
    CTKStylePage other;
    // m_fillSwitchable is left at its default here, which permits switching off. The beep count
    // therefore stays at the 1 from the first page.
    other.m_fillOn = true;
    other.Activate();
    other.FillPicker().SetBTransparent(true);
    other.OnSelectFillTransparent();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(other.FillSample()->GetColor(), kNoFillSampleColor);
    other.OnOK();
    EXPECT_FALSE(other.m_fillOn);
}

TEST_F(StylePageTest, LineTransparencyIsAlwaysRefused) {
    CTKStylePage page;
    // The fill's switch is on to show that it does not matter here: a transparent line is refused
    // whatever the fill allows.
    page.m_fillSwitchable = true;
    page.Activate();
    page.LinePicker().SetBTransparent(true);
    page.OnSelectLineTransparent();
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(page.LinePicker().GetBTransparent());
    // A colour chosen in a picker reaches its sample.
    page.LinePicker().SetClrCurrent(RGB(9, 8, 7));
    page.OnSelectLineColor();
    EXPECT_EQ(page.LineSample()->GetColor(), RGB(9, 8, 7));
    // The font page refuses a transparent text colour the same way.
    CTKFontPage font;
    font.Activate();
    font.Picker().SetBTransparent(true);
    font.OnSelectTransparent();
    // The counter runs on through the test, so 2 means one beep for the line and one for the text
    // colour.
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(font.Picker().GetBTransparent());
}

// The tests above call the page's handler themselves; this one sends real mouse events to the
// picker's widget, and so checks the connection from the picker to the page as well.
TEST_F(StylePageTest, AClickOnThePickersTransparentRowReachesThePage) {
    CTKStylePage page;
    page.m_fillOn = true;
    page.m_fillSwitchable = false;
    page.Activate();
    QWidget* picker = page.FillPicker().GetWidget();
    ASSERT_NE(picker, nullptr);
    // The picker's top row is its transparent choice.
    const QPointF at(60, 8);
    // Press and release are both sent so the picker sees a whole click. sendEvent() delivers at
    // once, so the result can be checked without running an event loop. The release names the left
    // button as its cause but has no button still held.
    QMouseEvent press(QEvent::MouseButtonPress, at, picker->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(picker, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, picker->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(picker, &release);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(page.FillPicker().GetBTransparent());
}

TEST_F(StylePageTest, ThePageOnScreenShowsItsSamplesAndPickers) {
    CTKStylePage page;
    page.m_borderColor = RGB(0, 0, 255);
    page.m_fillColor = RGB(0, 200, 0);
    page.m_fillOn = true;
    page.resize(page.sizeHint());
    page.Activate();
    // grab() renders the page without showing it in a window. The conversion to RGB32 makes the
    // pixels opaque, so they can be compared with qRgb() values directly.
    const QImage shown = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto centreOf = [&](QWidget* w) { return w->mapTo(&page, w->rect().center()); };
    EXPECT_EQ(shown.pixel(centreOf(page.LineSample())), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(centreOf(page.FillSample())), qRgb(0, 200, 0));
    // Each picker is drawn whole in its place: its cells of many colours.
    for (CColorSelecter* picker : {&page.FillPicker(), &page.LinePicker()}) {
        QWidget* w = picker->GetWidget();
        ASSERT_NE(w, nullptr);
        const QRect r(w->mapTo(&page, QPoint(0, 0)), w->size());
        // The picker's rectangle must lie wholly inside the image before its pixels are read,
        // since QImage::pixel() is not valid outside it. This also catches a picker cut off by the
        // page's edge.
        ASSERT_TRUE(shown.rect().contains(r));
        std::set<QRgb> colours;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) colours.insert(shown.pixel(x, y));
        // Forty is a lower bound on the distinct colours, not the number of cells. A blank or
        // mostly covered picker would fall far below it.
        EXPECT_GE(colours.size(), 40u);
    }
}

TEST(ColorSampleTest, AFramedRectangleOfTheColourOnWhite) {
    CColorSample sample;
    sample.resize(30, 16);
    sample.SetColor(RGB(255, 0, 0));
    const QImage image = sample.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The size is asserted first because the fixed positions below rely on it. The frame lies two
    // pixels in from each edge: x = 2 and 30 - 1 - 2 = 27, y = 2 and 16 - 1 - 2 = 13.
    ASSERT_EQ(image.size(), QSize(30, 16));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, 8), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 8), qRgb(0, 0, 0));  // the frame
    EXPECT_EQ(image.pixel(27, 8), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 13), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(15, 8), qRgb(255, 0, 0));  // the colour inside
    EXPECT_EQ(image.pixel(28, 8), qRgb(255, 255, 255));
}

// ---- text and picture pages

TEST(AlignPagesTest, TheRadioMappings) {
    // For text the button number equals the stored code. Codes without a button, such as 3 or -1,
    // open on button 0, and OK with no button chosen (-1) stores 0.
    const std::pair<int32_t, int> textOpen[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& [code, choice] : textOpen) { EXPECT_EQ(CTKTextPage::ChoiceOfAlign(code), choice) << code; }
    const std::pair<int, int32_t> textOk[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}};
    for (const auto& [choice, code] : textOk) { EXPECT_EQ(CTKTextPage::AlignOfChoice(choice), code) << choice; }
    // For pictures the buttons are rotated against the codes: code 0 is button 1, code 1 is button
    // 2 and code 2, stretch, is button 0. Unknown codes open as stretch, and no chosen button
    // stores 2, so both fallbacks agree.
    const std::pair<int32_t, int> pictureOpen[] = {{0, 1}, {1, 2}, {2, 0}, {5, 0}, {-1, 0}};
    for (const auto& [code, choice] : pictureOpen) { EXPECT_EQ(CTKPicturePage::ChoiceOfAlign(code), choice) << code; }
    const std::pair<int, int32_t> pictureOk[] = {{-1, 2}, {0, 2}, {1, 0}, {2, 1}};
    for (const auto& [choice, code] : pictureOk) { EXPECT_EQ(CTKPicturePage::AlignOfChoice(choice), code) << choice; }

    // Through the pages' buttons.
    CTKPicturePage picture;
    picture.m_pictureAlign = 1;
    picture.Activate();
    EXPECT_TRUE(picture.AlignButton(2)->isChecked());
    EXPECT_EQ(picture.AlignButton(0)->text(), QStringLiteral("ストレッチ"));
    // Button 1 stands for code 0, so the stored value goes from 1 to 0. Checking it also releases
    // button 2, because radio buttons of one group exclude each other.
    picture.AlignButton(1)->setChecked(true);
    picture.OnOK();
    EXPECT_EQ(picture.m_pictureAlign, 0);
    CTKTextPage text;
    text.m_textAlign = 2;
    text.m_multiline = true;
    text.Activate();
    EXPECT_TRUE(text.AlignButton(2)->isChecked());
    EXPECT_TRUE(text.MultilineCheck()->isChecked());
    text.AlignButton(0)->setChecked(true);
    text.WordWrapCheck()->setChecked(true);
    text.OnOK();
    EXPECT_EQ(text.m_textAlign, 0);
    EXPECT_TRUE(text.m_wordWrap);
}

// ---- the sheet over an item

std::vector<std::string> titlesOf(const CTKPropertySheet& sheet) {
    std::vector<std::string> out;
    for (int i = 0; i < sheet.Tabs()->count(); ++i) out.push_back(sheet.Tabs()->tabText(i).toStdString());
    return out;
}

TEST(PropertySheetTest, ThePagesOfEachKind) {
    using V = std::vector<std::string>;
    const V style = {"スタイル"};
    const V boxed = {"全般", "フォント", "スタイル", "テキスト書式"};
    const V bound = {"全般", "データ連結", "フォント", "スタイル", "テキスト書式"};
    const V control = {"全般", "フォント", "スタイル"};
    const V all = {"全般", "データ連結", "フォント", "スタイル", "テキスト書式", "図"};
    const std::pair<int, V> kinds[] = {{kItemRect, style},    {kItemLine, style},        {kItemLabel, boxed},
                                       {kItemKeyword, boxed}, {kItemEdit, bound},        {kItemDateTime, bound},
                                       {kItemMap, control},   {kItemHyperLink, control}, {kItemOle, all}};
    for (const auto& [kind, titles] : kinds) {
        auto item = CTKItemObj::CreateNew(kind, CRect(0, 0, 10, 10));
        // A new sheet and new pages for each kind keep tabs from one item out of the next. The
        // pages are declared after the sheet and so destroyed before it; a tab widget takes its
        // pages as children, and a parent destroyed first would try to delete these local objects.
        CTKPropertySheet sheet;
        CTKGeneralPage general;
        CTKBindFieldPage bind;
        CTKFontPage font;
        CTKStylePage stylePage;
        CTKTextPage text;
        CTKPicturePage picture;
        item->SetPropertyPage(sheet, &general, &bind, &font, &stylePage, &text, &picture);
        EXPECT_EQ(titlesOf(sheet), titles) << "kind " << kind;
    }
}

// Puts one bound edit item in a document with a view, with property values unlike each other, so a
// page that writes to the wrong field shows up. The dialog hook of each test stands in for the
// user while the sheet is open.
class EditPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The default font is shared by the whole program, so it is reset here and does not carry
        // over from an earlier test.
        CTKItemProperty::SetDefaultFont({});
        view.SetResolution(96);
        doc.AddView(&view);
        doc.SetSpotType(kCardSpot);
        item = CTKItemObj::CreateNew(kItemEdit, CRect(10, 10, 200, 50));
        doc.Add(item, false);
        CTKItemProperty& p = item->GetProperty();
        p.caption = "名前";
        p.SetFaceName("Sans");
        p.SetPointSize(10);
        p.textColor = RGB(1, 2, 3);
        p.fillColor = RGB(4, 5, 6);
        p.borderStyle = kBorderSolid;
        p.lineWidth = 2;
        p.textAlign = 2;
        p.pictureAlign = 1;
        item->SetBindField("name");
    }
    void TearDown() override {
        ui::setDialogHook({});
        ui::setBeepHook({});
        // The tool is the program's, not the view's: later tests start from the data tool.
        CTKCardView::SetToolCmd(kToolData);
        // The document is told to forget the view here, because the view is declared after it and
        // is destroyed first.
        doc.RemoveView(&view);
    }
    CTKCardDoc doc;
    CTKCardView view;
    std::shared_ptr<CTKItemObj> item;
};

TEST_F(EditPropertiesTest, OKWritesTheShownPagesBackWithOneUndoRecord) {
    // This must be a copy: GetProperty() gives access to the item's own record, which the sheet is
    // about to change.
    const CTKItemProperty before = item->GetProperty();
    std::string title;
    // The hook runs in place of the dialog's modal loop and returns its result. The cast relies on
    // OnEditProperties() opening no dialog but the property sheet.
    ui::setDialogHook([&](QDialog& dialog) {
        auto& sheet = static_cast<CTKPropertySheet&>(dialog);
        title = sheet.windowTitle().toStdString();
        // Only the general page is opened: the font page's size text, never filled, is not read.
        sheet.SetActivePage(0);
        static_cast<CTKGeneralPage*>(sheet.GetPages()[0])->CaptionEdit()->setText(QStringLiteral("住所"));
        sheet.accept();
        return sheet.result();
    });
    item->OnEditProperties(&view);
    EXPECT_EQ(title, "ﾌﾟﾛﾊﾟﾃｨｼｰﾄ");
    const CTKItemProperty& p = item->GetProperty();
    EXPECT_EQ(p.caption, "住所");
    EXPECT_EQ(p.GetFaceName(), before.GetFaceName());
    // Shows that a page which was not opened is left out of the write-back. Its empty size text
    // would be read as 0 and replace the 10.
    EXPECT_EQ(p.GetPointSize(), 10);
    EXPECT_EQ(p.textColor, before.textColor);
    EXPECT_EQ(p.fillColor, before.fillColor);
    EXPECT_EQ(p.fillOn, before.fillOn);
    EXPECT_EQ(p.borderStyle, kBorderSolid);
    EXPECT_EQ(p.lineWidth, 2);
    EXPECT_EQ(p.textAlign, 2);
    EXPECT_EQ(p.pictureAlign, 1);
    EXPECT_EQ(item->GetBindField(), "name");
    ASSERT_EQ(doc.GetUndoList().size(), 1u);
    EXPECT_EQ(doc.GetUndoList().front()->GetKind(), kUndoItemProperty);
    // New items start from the edited record.
    EXPECT_EQ(view.GetCurrentProperty().caption, "住所");
    // The undo record gives the old caption back.
    doc.Undo();
    EXPECT_EQ(item->GetProperty().caption, "名前");
}

TEST_F(EditPropertiesTest, PagesOpenedAndChangedAndCancel) {
    torvek_testing::BeepCounter beeps;
    // The fill starts on, so the refused transparency can be told from an accepted one after OK.
    item->GetProperty().fillOn = 1;
    ui::setDialogHook([&](QDialog& dialog) {
        auto& sheet = static_cast<CTKPropertySheet&>(dialog);
        // Opening every page fills its controls, so OK reads all of them back. The indexes below
        // follow the tab order of an edit item: 0 general, 1 data binding, 2 font, 3 style, 4
        // text.
        for (int i = 0; i < static_cast<int>(sheet.GetPages().size()); ++i) sheet.SetActivePage(i);
        auto* bind = static_cast<CTKBindFieldPage*>(sheet.GetPages()[1]);
        bind->BoundCheck()->setChecked(false);
        bind->OnCheck();
        auto* font = static_cast<CTKFontPage*>(sheet.GetPages()[2]);
        font->SizeBox()->setEditText(QStringLiteral("14"));
        font->BoldCheck()->setChecked(true);
        auto* text = static_cast<CTKTextPage*>(sheet.GetPages()[4]);
        text->AlignButton(1)->setChecked(true);
        // An edit item's fill cannot be switched off: the transparent choice is taken back.
        auto* style = static_cast<CTKStylePage*>(sheet.GetPages()[3]);
        style->FillPicker().SetBTransparent(true);
        style->OnSelectFillTransparent();
        sheet.accept();
        return sheet.result();
    });
    item->OnEditProperties(&view);
    const CTKItemProperty& p = item->GetProperty();
    EXPECT_TRUE(item->GetBindField().empty());
    EXPECT_EQ(p.bound, 0);
    EXPECT_EQ(p.GetPointSize(), 14);
    EXPECT_TRUE(p.IsBold());
    EXPECT_EQ(p.textAlign, 1);
    EXPECT_EQ(p.borderStyle, kBorderSolid);
    EXPECT_EQ(beeps.count, 1);
    EXPECT_EQ(p.fillOn, 1);
    // Changes on several pages make one undo record together, so a single undo covers the whole
    // OK.
    EXPECT_EQ(doc.GetUndoList().size(), 1u);

    // Cancel: nothing written, no undo record.
    ui::setDialogHook([&](QDialog& dialog) {
        auto& sheet = static_cast<CTKPropertySheet&>(dialog);
        sheet.SetActivePage(0);
        static_cast<CTKGeneralPage*>(sheet.GetPages()[0])->CaptionEdit()->setText(QStringLiteral("別"));
        sheet.reject();
        return sheet.result();
    });
    item->OnEditProperties(&view);
    EXPECT_EQ(item->GetProperty().caption, "名前");
    // The one record left is from the OK above; cancelling adds none.
    EXPECT_EQ(doc.GetUndoList().size(), 1u);
}

TEST_F(EditPropertiesTest, TheViewsCommandAndTheSelectToolsDoubleClickOpenIt) {
    int opened = 0;
    // Counts the openings and answers Cancel at once, so the item stays unchanged between the
    // attempts.
    ui::setDialogHook([&](QDialog& dialog) {
        ++opened;
        return static_cast<int>(QDialog::Rejected);
    });
    view.SetDesign(true);
    CTKCardView::SetToolCmd(kToolSelect);
    view.Select(item.get());
    view.OnEditProperties();
    EXPECT_EQ(opened, 1);
    CTKTool* select = CTKTool::FindTool(kToolSelect);
    ASSERT_NE(select, nullptr);
    // The point (20, 20) lies within the item's rectangle, 10 to 200 across and 10 to 50 down. The
    // same double click with Shift held must not open the sheet.
    select->OnLButtonDblClk(&view, Qt::NoModifier, CPoint(20, 20));
    EXPECT_EQ(opened, 2);
    select->OnLButtonDblClk(&view, Qt::ShiftModifier, CPoint(20, 20));
    EXPECT_EQ(opened, 2);
    // Two selected items: no sheet.
    auto other = CTKItemObj::CreateNew(kItemRect, CRect(300, 10, 400, 50));
    doc.Add(other, false);
    // The second argument adds to the selection instead of replacing it, so both items are
    // selected. The command and the double click must then both leave the count at 2.
    view.Select(other.get(), true);
    view.OnEditProperties();
    select->OnLButtonDblClk(&view, Qt::NoModifier, CPoint(20, 20));
    EXPECT_EQ(opened, 2);
}

}  // namespace
