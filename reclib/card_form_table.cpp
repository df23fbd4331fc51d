// A refused form (a text longer than its field, a file that cannot be written) gives
// kDataAccessError and appends nothing: no record is left with only some of its fields written.
#include "reclib/card_form_table.h"

#include "reclib/record_table_support.h"

#include "platform/dao/schema.h"

#include <utility>
#include <vector>

namespace reclib {

namespace {
constexpr const char* kTable = "form";

// Each row gives name, type, attributes, required, zero length allowed and caption. The numbers
// are DAO's: type 1 is Yes/No, 4 Long, 10 Text, 11 Long Binary; attributes add up 1 fixed, 2
// variable length, 16 counter and 32 updatable, so form_id has 16 + 1 = 17 and a text 32 + 2 = 34.
// CreateForm finds the fields by these names, so a renamed field must change in both places.
const support::TableField kFields[] = {
    {"form_id", 4, 17, false, false, "ﾌｫｰﾑのID"},
    {"card_type", 4, 33, false, false, "ｽﾎﾟｯﾄｶｰﾄﾞ/図形ｶｰﾄﾞの種別"},
    {"form_name", 10, 34, false, true, "ﾌｫｰﾑの名称"},
    {"default", 1, 33, true, false, "ﾃﾞﾌｫﾙﾄﾌｫｰﾑのﾌﾗｸﾞ"},
    {"top", 4, 33, false, false, "上余白"},
    {"left", 4, 33, false, false, "左余白"},
    {"right", 4, 33, false, false, "右余白"},
    {"bottom", 4, 33, false, false, "下余白"},
    {"page_size", 4, 33, false, false, "用紙ｻｲｽﾞ"},
    {"orientation", 4, 33, false, false, "用紙方向"},
    {"color", 4, 33, false, false, "背景色(RGB値)"},
    {"picture_flag", 1, 33, true, false, "背景画像あり/なしﾌﾗｸﾞ"},
    {"picture", 11, 34, false, false, "背景画像"},
    {"header1", 10, 34, false, true, "ﾍｯﾀﾞｰ左"},
    {"footer1", 10, 34, false, true, "ﾌｯﾀｰ左"},
    {"header2", 10, 34, false, true, "ﾍｯﾀﾞｰ中央"},
    {"footer2", 10, 34, false, true, "ﾌｯﾀｰ中央"},
    {"header3", 10, 34, false, true, "ﾍｯﾀﾞｰ右"},
    {"footer3", 10, 34, false, true, "ﾌｯﾀｰ右"},
    {"not_paint", 1, 33, true, false, "印刷時塗りつぶしなし"},
    {"not_picture", 1, 33, true, false, "印刷時画像なし"},
};

// A Yes/No argument: Yes when its low 16 bits are not 0.
com::Variant yesNo(int flag) { return com::Variant((flag & 0xFFFF) != 0); }

// What is not set here keeps CardForm's zeros and empty texts, so a default form has page size and
// orientation 0 and a Null picture. The name must not be null, as it is copied into a string.
CardForm defaultForm(int32_t cardType, const char* name) {
    CardForm f;
    f.cardType = cardType;
    f.formName = name;
    f.isDefault = 1;
    f.top = f.left = f.right = f.bottom = 100;
    f.color = 0xC0C0C0;
    f.header1 = "%n";
    f.header2 = "%f";
    f.footer2 = "<%c>";
    return f;
}
}  // namespace

CCardFormTable::CCardFormTable() : CMwTable(kTable) {}

Result CCardFormTable::CreateTable() {
    // The fields come before the index because the primary key is built on form_id.
    return CreateTableWith([&] { CreateField(); CreateIndex(); }, [&] {
        CreateCaption();
        return kOk;
    });
}

Result CCardFormTable::CreateField() {
    // The base class's overload with six arguments, kept visible beside this one by the using
    // declaration in the header.
    for (const support::TableField& f : kFields) CreateField(kTable, f.name, f.type, f.attributes, f.required, f.zeroLength);
    return kOk;
}

Result CCardFormTable::CreateIndex() { return AppendPrimaryKey("form_id"); }

Result CCardFormTable::CreateCaption() {
    for (const support::TableField& f : kFields) PutCaption(f.name, f.caption);
    return kOk;
}

Result CCardFormTable::CreateForm(const CardForm& form) {
    return guarded([&] {
        std::vector<std::pair<const char*, com::Variant>> values = {
            {"card_type", com::Variant(form.cardType)}, {"form_name", com::Variant(form.formName)},
            {"default", yesNo(form.isDefault)},         {"top", com::Variant(form.top)},
            {"left", com::Variant(form.left)},          {"right", com::Variant(form.right)},
            {"bottom", com::Variant(form.bottom)},      {"page_size", com::Variant(form.pageSize)},
            {"orientation", com::Variant(form.orientation)}, {"color", com::Variant(form.color)},
            {"picture_flag", yesNo(form.pictureFlag)}};
        // Left out instead of written empty, so the field stays Null; the list goes on afterwards
        // in table order.
        if (!form.picture.isEmpty()) values.emplace_back("picture", form.picture);
        values.insert(values.end(), {{"header1", com::Variant(form.header1)}, {"footer1", com::Variant(form.footer1)},
                                     {"header2", com::Variant(form.header2)}, {"footer2", com::Variant(form.footer2)},
                                     {"header3", com::Variant(form.header3)}, {"footer3", com::Variant(form.footer3)},
                                     {"not_paint", yesNo(form.notPaint)}, {"not_picture", yesNo(form.notPicture)}});
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = CanAppend() ? AddNew() : kDataAccessError;
        // The first refusal stays in r and skips the remaining fields and Update, without which
        // the new record is not saved; the record set is closed either way.
        for (const auto& [name, value] : values)
            if (r == kOk) r = SetFieldData(name, value);
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

Result CCardFormTable::CreateDefaultForm() {
    // The spot form must go first: the default items expect it as form_id 1 and the figure form as
    // 2. The second form is tried even when the first is refused, and r carries a failure of
    // either.
    Result r = CreateForm(defaultForm(1, "標準"));
    r |= CreateForm(defaultForm(2, "図形標準"));
    return r;
}

}  // namespace reclib
