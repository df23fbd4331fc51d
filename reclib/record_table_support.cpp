#include "reclib/record_table_support.h"

#include "reclib/link_table.h"

#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/framework/clock.h"

namespace reclib::support {

com::Variant localNow() {
    const framework::DateTime now = framework::localDateTime();
    const auto date = com::makeDate(now.year, now.month, now.day, now.hour, now.minute, now.second);
    return date ? com::Variant(com::Date{*date}) : com::Variant::null();
}

bool isText(const com::Variant& v) { return v.vt == com::VT_BSTR; }

int32_t longOf(const com::Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toInt32();
    } catch (...) {
        return 0;
    }
}

com::DATE dateOf(const com::Variant& v) {
    if (v.isNull() || v.isEmpty()) return 0;
    try {
        return v.toDate();
    } catch (...) {
        return 0;
    }
}

com::CY currencyOf(const com::Variant& v) {
    if (v.isNull() || v.isEmpty()) return com::CY{0};
    try {
        return v.toCurrency();
    } catch (...) {
        return com::CY{0};
    }
}

namespace {
// An element naming another record: an array of at least two 32-bit integers.
bool recordLinkOf(const com::Variant& e, int32_t& table, int32_t& record) {
    if (e.vt != (com::VT_ARRAY | com::VT_I4) || !e.parray) return false;
    const com::SafeArray a = com::SafeArray::copyOf(e.parray);
    if (a.size() < 2) return false;
    table = a.at(a.lowerBound()).toInt32();
    record = a.at(a.lowerBound() + 1).toInt32();
    return true;
}
}  // namespace

Result writeLinks(dao::Database& db, CLinkTable& links, int32_t table, int32_t record, const com::Variant& array) {
    if (array.vt != (com::VT_ARRAY | com::VT_VARIANT) || !array.parray) return kOk;
    const com::SafeArray elements = com::SafeArray::copyOf(array.parray);
    db.execute("DELETE FROM link WHERE link_table_id = ? AND link_record_id = ? AND link_string IS NOT NULL",
               dao::kFailOnError, {dao::Value::integer(table), dao::Value::integer(record)});
    for (uint32_t i = 0; i < elements.size(); ++i) {
        const com::Variant e = elements.at(elements.lowerBound() + static_cast<int32_t>(i));
        int32_t linkedTable = 0, linkedRecord = 0;
        Result r = kOk;
        if (recordLinkOf(e, linkedTable, linkedRecord)) {
            auto rs = db.openRecordset(
                "SELECT COUNT(*) FROM link WHERE link_table_id = ? AND link_record_id = ? AND linked_table_id = ? "
                "AND linked_record_id = ? AND link_string IS NULL",
                0, 0,
                {dao::Value::integer(table), dao::Value::integer(record), dao::Value::integer(linkedTable),
                 dao::Value::integer(linkedRecord)});
            const bool present = !rs->eof() && longOf(rs->value(0)) > 0;
            rs->close();
            if (!present) r = links.AddLink(table, record, linkedTable, linkedRecord);
        } else {
            r = links.AddLink(table, record, e);
        }
        if (r != kOk) return r;
    }
    return kOk;
}

}  // namespace reclib::support
