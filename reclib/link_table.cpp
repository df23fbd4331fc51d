/*
 * Defines the link table and appends its rows, each of which ties a record to another record or to
 * a text. The public AddLink forms only arrange their arguments; one private Append does the
 * writing, with a null text pointer for a link without title and target 0, 0 for a text link.
 * Append opens the table, fills and stores one row and closes again, so no cursor stays open
 * between calls.
 */
#include "reclib/link_table.h"

#include "platform/dao/schema.h"

namespace reclib {

namespace {
constexpr const char* kLinkTable = "link";
// CLinkRecordQuery writes these column names out in its SQL, so a rename has to be made there too.
constexpr const char* kLinkTableId = "link_table_id";
constexpr const char* kLinkRecordId = "link_record_id";
constexpr const char* kLinkedTableId = "linked_table_id";
constexpr const char* kLinkedRecordId = "linked_record_id";
constexpr const char* kLinkString = "link_string";
}  // namespace

CLinkTable::CLinkTable() : CMwTable(kLinkTable) {}

Result CLinkTable::CreateTable() {
    // No index step: the table has no unique key, so the same link can be stored twice. Refused
    // captions do not fail the creation.
    return CreateTableWith([&] { CreateField(); }, [&] {
        CreateCaption();
        return kOk;
    });
}

Result CLinkTable::CreateField() {
    constexpr int32_t kFixed = dao::kFixedField | dao::kUpdatableField;
    Result r = kOk;
    // The order of this list is the order in which the columns are appended.
    for (const char* name : {kLinkTableId, kLinkRecordId, kLinkedTableId, kLinkedRecordId})
        r |= CreateField(kLinkTable, name, dao::kLong, kFixed, 0, 0);
    // Not required and zero length allowed, because a link between records may carry no text.
    r |= CreateField(kLinkTable, kLinkString, dao::kText, dao::kVariableField | dao::kUpdatableField, 0, 1);
    return r == kOk ? kOk : kFieldNotCreated;
}

Result CLinkTable::CreateCaption() {
    Result r = PutCaption(kLinkTableId, "ﾘﾝｸ元ﾃｰﾌﾞﾙID");
    r |= PutCaption(kLinkRecordId, "ﾘﾝｸ元ﾚｺｰﾄﾞID");
    r |= PutCaption(kLinkedTableId, "ﾘﾝｸ先ﾃｰﾌﾞﾙID");
    r |= PutCaption(kLinkedRecordId, "ﾘﾝｸ先ﾚｺｰﾄﾞID");
    r |= PutCaption(kLinkString, "ﾘﾝｸ文字列");
    return r;
}

Result CLinkTable::Append(int32_t linkTableId, int32_t linkRecordId, int32_t linkedTableId, int32_t linkedRecordId,
                          const com::VARIANT* text) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = CanAppend() ? AddNew() : kDataAccessError;
        if (r == kOk) r = SetFieldData(kLinkTableId, com::Variant(linkTableId));
        if (r == kOk) r = SetFieldData(kLinkRecordId, com::Variant(linkRecordId));
        if (r == kOk) r = SetFieldData(kLinkedTableId, com::Variant(linkedTableId));
        if (r == kOk) r = SetFieldData(kLinkedRecordId, com::Variant(linkedRecordId));
        // With a null pointer the column is never set, so the row keeps no text; a Null variant is
        // passed on like any other value.
        if (r == kOk && text) r = SetFieldData(kLinkString, *text);
        if (r == kOk) r = Update();
        CloseRecord();
        return r;
    });
}

Result CLinkTable::AddLink(int32_t linkTableId, int32_t linkRecordId, int32_t linkedTableId, int32_t linkedRecordId) {
    return Append(linkTableId, linkRecordId, linkedTableId, linkedRecordId, nullptr);
}

Result CLinkTable::AddLink(int32_t linkTableId, int32_t linkRecordId, int32_t linkedTableId, int32_t linkedRecordId,
                           const com::VARIANT& title) {
    return Append(linkTableId, linkRecordId, linkedTableId, linkedRecordId, &title);
}

Result CLinkTable::AddLink(int32_t linkTableId, int32_t linkRecordId, const com::VARIANT& text) {
    // A linked table of 0 is the mark by which SetLinkHyperText and GetHyperTextOfTable pick out
    // text links.
    return Append(linkTableId, linkRecordId, 0, 0, &text);
}

}  // namespace reclib
