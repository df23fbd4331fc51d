// Behaviour the callers leave open, decided here: the statements answer the result of their step
// (kDataAccessError when the query is not bound or the database refuses it), so a DeleteLink that
// removed nothing is not reported as done.
#include "reclib/link_record_query.h"

#include "reclib/record_table_support.h"

#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <string>
#include <vector>

namespace reclib {

namespace {
constexpr const char* kQueryName = "link_record";

// The record at either end of a link.
std::string eitherEnd(int32_t table, int32_t record) {
    const std::string t = std::to_string(table);
    const std::string r = std::to_string(record);
    return "WHERE ((((link.link_table_id)=" + t + ") AND ((link.link_record_id)=" + r + ")) " +
           "OR (((link.linked_table_id)=" + t + ") AND ((link.linked_record_id)=" + r + ")));";
}
}  // namespace

CLinkRecordQuery::CLinkRecordQuery() : CMwQuery(kQueryName) {}

Result CLinkRecordQuery::CreateQuery() {
    return guarded([&] {
        if (CMwQuery::CreateQuery(kQueryName) != kOk) return kDataAccessError;
        SetLinkAll(0, 0);
        return Append();
    });
}

Result CLinkRecordQuery::SetLinkAll(int32_t table, int32_t record) {
    return guarded([&] { return SetWorkSQL("SELECT link.*\r\nFROM link\r\n" + eitherEnd(table, record)); });
}

Result CLinkRecordQuery::SetLinkHyperText(int32_t table, int32_t record) {
    return guarded([&] {
        return SetWorkSQL("SELECT link.*\r\nFROM link\r\nWHERE (((link.link_table_id)=" + std::to_string(table) +
                          ") AND ((link.link_record_id)=" + std::to_string(record) + ") " +
                          "AND ((link.linked_table_id)=0));");
    });
}

Result CLinkRecordQuery::DeleteLink(int32_t table, int32_t record) {
    return guarded([&] {
        if (SetWorkSQL("DELETE link.*\r\nFROM link\r\n" + eitherEnd(table, record)) != kOk) return kDataAccessError;
        return Execute();
    });
}

Result CLinkRecordQuery::GetHyperText(com::Variant& texts) {
    return guarded([&] {
        int32_t count = 0;
        if (GetRecordNum(count) != kOk) return kDataAccessError;
        if (count < 1) return kOk;
        if (OpenRecord() != kOk) return kDataAccessError;
        // Built aside and handed over whole, so a failed read leaves texts as it was.
        com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(count), 0);
        Result result = MoveFirst();
        for (int32_t i = 0; i < count && result == kOk && HasCurrentRecord(); ++i) {
            com::Variant text;
            result = GetFieldData("link_string", text);
            if (result == kOk) array.set(i, text);
            MoveNext();
        }
        CloseRecord();
        if (result != kOk) return result;
        texts = com::Variant(std::move(array));
        return kOk;
    });
}

Result CLinkRecordQuery::GetHyperTextOfTable(int32_t table, std::unordered_map<int32_t, com::Variant>& texts) {
    return guarded([&] {
        if (!Database()) return kDataAccessError;
        // The same condition and the same scan as SetLinkHyperText's, so each record's links come in
        // the order its own query gives them.
        auto rs = Database()->openRecordset("SELECT link.link_record_id, link.link_string\r\nFROM link\r\nWHERE (((link.link_table_id)=" +
                                                std::to_string(table) + ") AND ((link.linked_table_id)=0));",
                                            dao::kOpenSnapshot);
        std::unordered_map<int32_t, std::vector<com::Variant>> byRecord;
        for (; !rs->eof(); rs->moveNext()) byRecord[support::longOf(rs->value(0))].push_back(rs->value(1));
        std::unordered_map<int32_t, com::Variant> made;
        made.reserve(byRecord.size());
        for (auto& [record, strings] : byRecord) {
            com::SafeArray array(com::VT_VARIANT, static_cast<uint32_t>(strings.size()), 0);
            for (size_t i = 0; i < strings.size(); ++i) array.set(static_cast<int32_t>(i), strings[i]);
            made.emplace(record, com::Variant(std::move(array)));
        }
        texts = std::move(made);
        return kOk;
    });
}

}  // namespace reclib
