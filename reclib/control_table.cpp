/*
 * Creates the table that holds a database's schema version and dates, checks whether a database
 * has it, and stamps its update date. Creation makes the fields first, then the captions and the
 * single row, whose result becomes that of the table. Writing the row and stamping it follow one
 * path: open the record set, stop at the first refusal, save with Update, close. The check reads
 * only the list of table names, so it also works where the table is absent.
 */
#include "reclib/control_table.h"

#include "platform/dao/database.h"
#include "platform/dao/schema.h"
#include "platform/framework/clock.h"

namespace reclib {

namespace {
constexpr const char* kControlTable = "control";
constexpr const char* kVersion = "version";
constexpr const char* kCreateDate = "create_date";
constexpr const char* kUpdateDate = "update_date";

// The current local date and time as an OLE date, to the second.
com::Variant localNow() {
    const framework::DateTime now = framework::localDateTime();
    const auto date = com::makeDate(now.year, now.month, now.day, now.hour, now.minute, now.second);
    // Parts that make no valid date give Null instead of a wrong time.
    return date ? com::Variant(com::Date{*date}) : com::Variant::null();
}
}  // namespace

CControlTable::CControlTable() : CMwTable(kControlTable) {}

Result CControlTable::CreateTable() {
    return CreateTableWith([&] { CreateField(); }, [&] {
        CreateCaption();
        return CreateDefaultField();
    });
}

Result CControlTable::CreateField() {
    constexpr int32_t kFixed = dao::kFixedField | dao::kUpdatableField;
    // All three fields are tried even after a refusal; any failure is then reported as the one
    // code kFieldNotCreated.
    Result r = CreateField(kControlTable, kVersion, dao::kLong, kFixed, 0, 0);
    r |= CreateField(kControlTable, kCreateDate, dao::kDate, kFixed, 0, 0);
    r |= CreateField(kControlTable, kUpdateDate, dao::kDate, kFixed, 0, 0);
    return r == kOk ? kOk : kFieldNotCreated;
}

Result CControlTable::CreateCaption() {
    Result r = PutCaption(kVersion, "ﾊﾞｰｼﾞｮﾝ情報");
    r |= PutCaption(kCreateDate, "作成日付");
    r |= PutCaption(kUpdateDate, "更新日付");
    return r;
}

Result CControlTable::CreateDefaultField() {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        // One reading of the clock for both dates.
        const com::Variant now = localNow();
        Result r = CanAppend() ? AddNew() : kDataAccessError;
        if (r == kOk) r = SetFieldData(kVersion, com::Variant(kSchemaVersion));
        if (r == kOk) r = SetFieldData(kCreateDate, now);
        if (r == kOk) r = SetFieldData(kUpdateDate, now);
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

// A missing or closed database and a DAO error while listing the tables all count as "no table",
// so the caller gets 0 and no exception from DAO.
int CControlTable::IsTable() {
    try {
        dao::Database* database = Database();
        if (!database || !database->isOpen()) return 0;
        for (const std::string& name : database->tableNames())
            if (name == kControlTable) return 1;
    } catch (const dao::Error&) {
    }
    return 0;
}

Result CControlTable::UpdateDate() {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        // Edits the record that is current after opening, which is the table's only row, so no
        // search or move comes first.
        Result r = Edit();
        if (r == kOk) r = SetFieldData(kUpdateDate, localNow());
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

}  // namespace reclib
