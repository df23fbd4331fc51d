#include "reclib/card_form_table.h"
#include "reclib/card_item_table.h"
#include "reclib/tests/table_fixture.h"

#include "platform/com/safearray.h"
#include "platform/dao/recordset.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

namespace {

using namespace reclib;
using reclib_test::FieldRow;
using reclib_test::IndexRow;

class FormTable : public CCardFormTable {
public:
    using CCardFormTable::CreateForm;
};
class ItemTable : public CCardItemTable {
public:
    using CCardItemTable::CreateItem;
};

// A record as "field=value" items in field order: Null, Yes/No, numbers, "text", bytes(n).
std::vector<std::string> recordsOf(dao::Database& db, const std::string& sql) {
    std::vector<std::string> out;
    auto rs = db.openRecordset(sql, dao::kOpenSnapshot);
    for (; !rs->eof(); rs->moveNext()) {
        std::ostringstream row;
        for (int i = 0; i < rs->fieldCount(); ++i) {
            const com::Variant v = rs->value(i);
            row << (i ? "; " : "") << rs->field(i).name << "=";
            if (v.isNull()) row << "Null";
            else if (v.vt == com::VT_BOOL) row << (v.boolVal ? "Yes" : "No");
            else if (v.vt == com::VT_BSTR) row << '"' << v.toString() << '"';
            else if (v.vt & com::VT_ARRAY) row << "bytes(" << com::SafeArray::copyOf(v.parray).size() << ")";
            else row << v.toString();
        }
        out.push_back(row.str());
    }
    return out;
}

const char* yesNo(int v) { return v ? "Yes" : "No"; }

class CardTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = reclib_test::newDatabase();
        forms.Create(db.get());
        items.Create(db.get());
        ASSERT_EQ(forms.CreateTable(), kOk);
        ASSERT_EQ(items.CreateTable(), kOk);
    }
    std::unique_ptr<dao::Database> db;
    FormTable forms;
    ItemTable items;
};

TEST_F(CardTablesTest, SchemaOfTheFormTable) {
    EXPECT_EQ(reclib_test::fieldsOf(*db, "form"), (std::vector<FieldRow>{
    {"form_id", 4, 4, 17, false, false, "ﾌｫｰﾑのID"},
    {"card_type", 4, 4, 33, false, false, "ｽﾎﾟｯﾄｶｰﾄﾞ/図形ｶｰﾄﾞの種別"},
    {"form_name", 10, 255, 34, false, true, "ﾌｫｰﾑの名称"},
    {"default", 1, 1, 33, true, false, "ﾃﾞﾌｫﾙﾄﾌｫｰﾑのﾌﾗｸﾞ"},
    {"top", 4, 4, 33, false, false, "上余白"},
    {"left", 4, 4, 33, false, false, "左余白"},
    {"right", 4, 4, 33, false, false, "右余白"},
    {"bottom", 4, 4, 33, false, false, "下余白"},
    {"page_size", 4, 4, 33, false, false, "用紙ｻｲｽﾞ"},
    {"orientation", 4, 4, 33, false, false, "用紙方向"},
    {"color", 4, 4, 33, false, false, "背景色(RGB値)"},
    {"picture_flag", 1, 1, 33, true, false, "背景画像あり/なしﾌﾗｸﾞ"},
    {"picture", 11, 0, 34, false, false, "背景画像"},
    {"header1", 10, 255, 34, false, true, "ﾍｯﾀﾞｰ左"},
    {"footer1", 10, 255, 34, false, true, "ﾌｯﾀｰ左"},
    {"header2", 10, 255, 34, false, true, "ﾍｯﾀﾞｰ中央"},
    {"footer2", 10, 255, 34, false, true, "ﾌｯﾀｰ中央"},
    {"header3", 10, 255, 34, false, true, "ﾍｯﾀﾞｰ右"},
    {"footer3", 10, 255, 34, false, true, "ﾌｯﾀｰ右"},
    {"not_paint", 1, 1, 33, true, false, "印刷時塗りつぶしなし"},
    {"not_picture", 1, 1, 33, true, false, "印刷時画像なし"},
    }));
    EXPECT_EQ(reclib_test::indexesOf(*db, "form"),
              (std::vector<IndexRow>{{"PrimaryKey", "form_id", true, true, true, false}}));
    int32_t count = -1;
    forms.GetRecordNum(count);
    EXPECT_EQ(count, 0);
}

TEST_F(CardTablesTest, SchemaOfTheItemTable) {
    EXPECT_EQ(reclib_test::fieldsOf(*db, "item"), (std::vector<FieldRow>{
    {"item_id", 4, 4, 17, false, false, "ﾌｫｰﾑに表示されるｺﾝﾄﾛｰﾙｱｲﾃﾑのID"},
    {"form_id", 4, 4, 33, false, false, "ﾌｫｰﾑのID"},
    {"item_num", 4, 4, 33, false, false, "未使用"},
    {"item_type", 4, 4, 33, false, false, "ｺﾝﾄﾛｰﾙｱｲﾃﾑの種類を表わす定数"},
    {"item_name", 10, 255, 34, false, true, "ｱｲﾃﾑ名"},
    {"enabled", 1, 1, 33, true, false, "ｲﾈｰﾌﾞﾙﾌﾗｸﾞ"},
    {"caption", 10, 255, 34, false, true, "ｷｬﾌﾟｼｮﾝ文字列"},
    {"bind_flag", 1, 1, 33, true, false, "ﾃﾞｰﾀﾊﾞｲﾝﾄﾞの有無のﾌﾗｸﾞ"},
    {"bind_field", 10, 255, 34, false, true, "ﾃﾞｰﾀﾊﾞｲﾝﾄﾞするｽﾎﾟｯﾄｶｰﾄﾞまたは図形ｶｰﾄﾞのﾌｨｰﾙﾄﾞ名"},
    {"data_type", 4, 4, 33, false, false, "ｺﾝﾄﾛｰﾙｱｲﾃﾑが対象とするﾃﾞｰﾀﾀｲﾌﾟ"},
    {"text_data", 12, 0, 34, false, true, "ﾃｷｽﾄﾃﾞｰﾀﾊﾞｯﾌｧｰ"},
    {"ole_data", 11, 0, 34, false, false, "OLEｵﾌﾞｼﾞｪｸﾄﾃﾞｰﾀﾊﾞｯﾌｧｰ"},
    {"num_data", 4, 4, 33, false, false, "数値ﾃﾞｰﾀﾊﾞｯﾌｧｰ"},
    {"font_face", 10, 255, 34, false, true, "ﾌｫﾝﾄ名"},
    {"font_size", 4, 4, 33, false, false, "ﾌｫﾝﾄｻｲｽﾞ"},
    {"bold", 1, 1, 33, true, false, "ﾎﾞｰﾙﾄﾞ"},
    {"italic", 1, 1, 33, true, false, "ｲﾀﾘｯｸ"},
    {"underline", 1, 1, 33, true, false, "下線"},
    {"text_color", 4, 4, 33, false, false, "ﾃｷｽﾄの色"},
    {"paint_color", 4, 4, 33, false, false, "塗りつぶしの色"},
    {"paint_flag", 1, 1, 33, true, false, "塗りつぶしの有無"},
    {"top", 4, 4, 33, false, false, "上"},
    {"left", 4, 4, 33, false, false, "左"},
    {"width", 4, 4, 33, false, false, "幅"},
    {"height", 4, 4, 33, false, false, "高さ"},
    {"border_style", 4, 4, 33, false, false, "境界線のｽﾀｲﾙ"},
    {"border_color", 4, 4, 33, false, false, "境界線の色"},
    {"shadow", 1, 1, 33, true, false, "影付きの有無"},
    {"layout", 4, 4, 33, false, false, "ﾚｲｱｳﾄ"},
    {"word_wrap", 1, 1, 33, true, false, "ﾜｰﾄﾞﾗｯﾌﾟの有無"},
    {"text_align", 4, 4, 33, false, false, "行揃え"},
    {"indent", 4, 4, 33, false, false, "未使用"},
    {"line_width", 4, 4, 33, false, false, "線幅"},
    {"line_style", 4, 4, 33, false, false, "線のｽﾀｲﾙ"},
    {"ex_num1", 4, 4, 33, false, false, "拡張数値ﾃﾞｰﾀ１"},
    {"ex_num2", 4, 4, 33, false, false, "拡張数値ﾃﾞｰﾀ２"},
    {"ex_text1", 10, 255, 34, false, true, "拡張ﾃｷｽﾄﾃﾞｰﾀ１"},
    {"ex_text2", 10, 255, 34, false, true, "拡張ﾃｷｽﾄﾃﾞｰﾀ２"},
    {"picture_align", 4, 4, 33, false, false, "画像の配置"},
    {"multiline", 1, 1, 33, true, false, "複数行"},
    }));
    EXPECT_EQ(reclib_test::indexesOf(*db, "item"),
              (std::vector<IndexRow>{{"PrimaryKey", "item_id", true, true, true, false}}));
    int32_t count = -1;
    items.GetRecordNum(count);
    EXPECT_EQ(count, 0);
}

TEST_F(CardTablesTest, TheDefaultForms) {
    ASSERT_EQ(forms.CreateDefaultForm(), kOk);
    auto form = [](int id, int type, const char* name) {
        std::ostringstream s;
        s << "form_id=" << id << "; card_type=" << type << "; form_name=\"" << name << "\"; default=Yes; top=100; "
          << "left=100; right=100; bottom=100; page_size=0; orientation=0; color=12632256; picture_flag=No; "
          << "picture=Null; header1=\"%n\"; footer1=\"\"; header2=\"%f\"; footer2=\"<%c>\"; header3=\"\"; "
          << "footer3=\"\"; not_paint=No; not_picture=No";
        return s.str();
    };
    EXPECT_EQ(recordsOf(*db, "SELECT * FROM form ORDER BY form_id"),
              (std::vector<std::string>{form(1, 1, "標準"), form(2, 2, "図形標準")}));
}

// Each default item as the table stores it, every column from the item's own fields: what
// CreateDefaultItem writes is what DefaultCardItems describes, column by column.
TEST_F(CardTablesTest, TheDefaultItems) {
    ASSERT_EQ(forms.CreateDefaultForm(), kOk);
    ASSERT_EQ(items.CreateDefaultItem(), kOk);
    const std::vector<CardItem> defaults = DefaultCardItems();
    ASSERT_EQ(defaults.size(), 31u);
    std::vector<std::string> expected;
    int id = 0;
    for (const CardItem& r : defaults) {
        std::ostringstream s;
        s << "item_id=" << ++id << "; form_id=" << r.formId << "; item_num=" << r.itemNum
          << "; item_type=" << r.itemType << "; item_name=\"" << r.itemName << "\"; enabled=" << yesNo(r.enabled)
          << "; caption=\"" << r.caption << "\"; bind_flag=" << yesNo(r.bindFlag) << "; bind_field=\"" << r.bindField
          << "\"; data_type=" << r.dataType << "; text_data=\"" << r.textData
          << "\"; ole_data=Null; num_data=" << r.numData << "; font_face=\"" << r.fontFace
          << "\"; font_size=" << r.fontSize << "; bold=" << yesNo(r.bold) << "; italic=" << yesNo(r.italic)
          << "; underline=" << yesNo(r.underline) << "; text_color=" << r.textColor << "; paint_color=" << r.paintColor
          << "; paint_flag=" << yesNo(r.paintFlag) << "; top=" << r.top << "; left=" << r.left << "; width=" << r.width
          << "; height=" << r.height << "; border_style=" << r.borderStyle << "; border_color=" << r.borderColor
          << "; shadow=" << yesNo(r.shadow) << "; layout=" << r.layout << "; word_wrap=" << yesNo(r.wordWrap)
          << "; text_align=" << r.textAlign << "; indent=" << r.indent << "; line_width=" << r.lineWidth
          << "; line_style=" << r.lineStyle << "; ex_num1=" << r.exNum1 << "; ex_num2=" << r.exNum2 << "; ex_text1=\""
          << r.exText1 << "\"; ex_text2=\"" << r.exText2 << "\"; picture_align=" << r.pictureAlign
          << "; multiline=" << yesNo(r.multiline);
        expected.push_back(s.str());
        // What every default item shares: enabled, the card face at 10 points on white, wrapped.
        EXPECT_EQ(r.enabled, 1);
        EXPECT_EQ(r.fontFace, "ＭＳ Ｐゴシック");
        EXPECT_EQ(r.fontSize, 10);
        EXPECT_EQ(r.paintColor, 0xFFFFFF);
        EXPECT_EQ(r.wordWrap, 1);
        EXPECT_EQ(r.lineWidth, 1);
    }
    // Two items the cards' look depends on: the spot card's name box and the figure card's map.
    EXPECT_EQ(defaults[0].formId, 1);
    EXPECT_EQ(defaults[0].bindField, "name");
    EXPECT_EQ((std::array{defaults[0].top, defaults[0].left, defaults[0].width, defaults[0].height}),
              (std::array{5, 75, 230, 20}));
    EXPECT_EQ(defaults[26].formId, 2);
    EXPECT_EQ(defaults[26].itemType, 5);
    EXPECT_EQ((std::array{defaults[26].top, defaults[26].left, defaults[26].width, defaults[26].height}),
              (std::array{5, 250, 305, 270}));
    EXPECT_EQ(recordsOf(*db, "SELECT * FROM item ORDER BY item_id"), expected);
    EXPECT_EQ(recordsOf(*db, "SELECT item_id FROM item WHERE form_id = 1").size(), 22u);
    EXPECT_EQ(recordsOf(*db, "SELECT item_id FROM item WHERE form_id = 2").size(), 9u);
}

TEST_F(CardTablesTest, PicturesAndOleDataAreWrittenOnlyWhenGiven) {
    CardForm form;
    form.cardType = 1;
    form.formName = "写真";
    form.pictureFlag = 1;
    ASSERT_EQ(forms.CreateForm(form), kOk);
    form.picture = com::Variant(com::SafeArray::fromBytes(std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(forms.CreateForm(form), kOk);
    EXPECT_EQ(recordsOf(*db, "SELECT picture_flag, picture FROM form ORDER BY form_id"),
              (std::vector<std::string>{"picture_flag=Yes; picture=Null", "picture_flag=Yes; picture=bytes(3)"}));

    CardItem item;
    item.formId = 1;
    ASSERT_EQ(items.CreateItem(item), kOk);
    item.oleData = com::Variant(com::SafeArray::fromBytes(std::vector<uint8_t>{9, 9}));
    ASSERT_EQ(items.CreateItem(item), kOk);
    EXPECT_EQ(recordsOf(*db, "SELECT ole_data FROM item ORDER BY item_id"),
              (std::vector<std::string>{"ole_data=Null", "ole_data=bytes(2)"}));
}

TEST_F(CardTablesTest, YesNoArgumentsCountTheirLow16Bits) {
    for (int flag : {2, -1, 0x10000, 0x10001, 0, 0x100}) {
        CardForm form;
        form.isDefault = form.pictureFlag = form.notPaint = form.notPicture = flag;
        ASSERT_EQ(forms.CreateForm(form), kOk) << flag;
        CardItem item;
        item.enabled = item.bindFlag = item.bold = item.italic = item.underline = item.paintFlag = item.shadow =
            item.wordWrap = item.multiline = flag;
        ASSERT_EQ(items.CreateItem(item), kOk) << flag;
    }
    const auto formFlags =
        recordsOf(*db, "SELECT default, picture_flag, not_paint, not_picture FROM form ORDER BY form_id");
    const auto itemFlags = recordsOf(*db, "SELECT enabled, bind_flag, bold, italic, underline, paint_flag, shadow, "
                                          "word_wrap, multiline FROM item ORDER BY item_id");
    const bool expected[] = {true, true, false, true, false, true};
    ASSERT_EQ(formFlags.size(), std::size(expected));
    ASSERT_EQ(itemFlags.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const std::string word = expected[i] ? "=Yes" : "=No";
        const std::string other = expected[i] ? "=No" : "=Yes";
        EXPECT_NE(formFlags[i].find(word), std::string::npos) << formFlags[i];
        EXPECT_EQ(formFlags[i].find(other), std::string::npos) << formFlags[i];
        EXPECT_EQ(itemFlags[i].find(other), std::string::npos) << itemFlags[i];
    }
}

TEST_F(CardTablesTest, ARefusedFormOrItemAppendsNothing) {
    CardForm form;
    form.formName = std::string(256, 'f');
    EXPECT_EQ(forms.CreateForm(form), kDataAccessError);
    form.formName = "ok";
    form.footer3 = std::string(300, 'x');
    EXPECT_EQ(forms.CreateForm(form), kDataAccessError);
    CardItem item;
    item.exText2 = std::string(256, 'i');
    EXPECT_EQ(items.CreateItem(item), kDataAccessError);
    item.exText2.clear();
    item.textData = std::string(1000, 'm');  // a memo has room
    EXPECT_EQ(items.CreateItem(item), kOk);
    EXPECT_TRUE(recordsOf(*db, "SELECT form_id FROM form").empty());
    EXPECT_EQ(recordsOf(*db, "SELECT item_id FROM item").size(), 1u);

    forms.Delete();
    items.Delete();
    db.reset();
    auto readOnly = dao::Database::open(reclib_test::databasePath(), false, true);
    FormTable f;
    ItemTable i;
    f.Create(readOnly.get());
    i.Create(readOnly.get());
    ASSERT_EQ(f.OpenTable(), kOk);
    ASSERT_EQ(i.OpenTable(), kOk);
    EXPECT_EQ(f.CreateDefaultForm(), kDataAccessError);
    EXPECT_EQ(i.CreateDefaultItem(), kDataAccessError);
    EXPECT_TRUE(recordsOf(*readOnly, "SELECT form_id FROM form").empty());
    EXPECT_EQ(recordsOf(*readOnly, "SELECT item_id FROM item").size(), 1u);
}

}  // namespace
