// Behaviour the callers leave open, decided here: AddKeyword appends the keyword (as the creation
// step does) and reports a refusal with kDataAccessError.
#include "reclib/keyword_table.h"

#include "platform/dao/schema.h"

#include <array>

namespace reclib {

namespace {
constexpr const char* kKeywordTable = "keyword";
// The column shares the table's name; two constants keep the two roles apart in calls that take
// both.
constexpr const char* kKeyword = "keyword";
constexpr std::array<const char*, 6> kDefaultKeywords = {"計画", "個人用", "重要", "進行中", "必須", "未決"};
}  // namespace

CKeywordTable::CKeywordTable() : CMwTable(kKeywordTable) {}

Result CKeywordTable::CreateTable() {
    // The field must exist before the index laid over it. A refused caption is ignored, while a
    // refused default keyword fails the creation.
    return CreateTableWith([&] { CreateField(); CreateIndex(); }, [&] {
        CreateCaption();
        return CreateDefaultKeyword();
    });
}

Result CKeywordTable::CreateField() {
    // The last two arguments make the text required and forbid zero length.
    return CreateField(kKeywordTable, kKeyword, dao::kText, dao::kVariableField | dao::kUpdatableField, 1, 0);
}

Result CKeywordTable::CreateIndex() { return AppendPrimaryKey(kKeyword); }

Result CKeywordTable::CreateCaption() { return PutCaption(kKeyword, "ｷｰﾜｰﾄﾞ"); }

Result CKeywordTable::CreateDefaultKeyword() {
    Result r = kOk;
    // Each keyword is appended on its own, so one refusal does not stop the others, but it still
    // shows in the combined result.
    for (const char* keyword : kDefaultKeywords) r |= CreateKeyword(keyword);
    return r;
}

Result CKeywordTable::CreateKeyword(const std::string& keyword) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        // Each step runs only if the one before succeeded, and the cursor is closed either way.
        Result r = CanAppend() ? AddNew() : kDataAccessError;
        if (r == kOk) r = SetFieldData(kKeyword, com::Variant(keyword));
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

Result CKeywordTable::GetKeyword(uint32_t position, std::string& keyword) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        com::Variant v;
        // Column 0 is the table's only column.
        const Result r = GetFieldData(0, v);
        CloseRecord();
        // A value that is not text leaves keyword as it was, although the read's own result is
        // returned.
        if (r == kOk && v.vt == com::VT_BSTR) keyword = v.toString();
        return r;
    });
}

Result CKeywordTable::AddKeyword(const std::string& keyword) { return CreateKeyword(keyword); }

}  // namespace reclib
