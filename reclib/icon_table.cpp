// Behaviour the callers leave open, decided here:
// - icon_data that is not a whole icon resource image (cut short, or sizes that disagree with its
//   length) gives no handle and no picture: the icon reader checks every size against the bytes.
// - GetIconData of an identifier without a record leaves the bytes empty and gives
//   kDataAccessError.
// - GetIconID and GetIconHandle report a position they cannot read with kDataAccessError.
// - CreateIcon on a database that cannot be written gives kDataAccessError.
#include "reclib/icon_table.h"

#include "reclib/builtin_icons.h"
#include "reclib/reclib_app.h"

#include "reclib/record_table_support.h"

#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "platform/dao/schema.h"

namespace reclib {

namespace {
// These constants are the only spelling of the table, column and index names in this source file,
// so the definition, the captions and the reads stay in step.
constexpr const char* kIconTable = "icon";
constexpr const char* kIconId = "icon_id";
constexpr const char* kIconData = "icon_data";
// Seek by identifier names this index, so it must match the one that AppendPrimaryKey makes in
// CreateIndex.
constexpr const char* kIconPrimaryKey = "PrimaryKey";

// Both writers of icon_data, CreateSysIcon and CreateIcon, wrap their bytes here; bytesOf is the
// way back.
com::Variant bytesVariant(std::span<const uint8_t> bytes) { return com::Variant(com::SafeArray::fromBytes(bytes)); }

// The bytes of a Long Binary value; nothing for Null or any other value.
bool bytesOf(const com::Variant& v, std::vector<uint8_t>& out) {
    // The type has to match exactly, so Null, text or an array of other elements is refused, and a
    // null array pointer is caught before it is read. On false, out keeps its old contents.
    if (v.vt != (com::VT_ARRAY | com::VT_UI1) || !v.parray) return false;
    out = com::SafeArray::copyOf(v.parray).bytes();
    return true;
}
}  // namespace

CIconTable::CIconTable() : CMwTable(kIconTable) {}

Result CIconTable::CreateTable() {
    // The field step comes before the index step because the index is laid over icon_id. In the
    // second step only CreateSysIcon's result counts: a refused caption does not fail the table.
    return CreateTableWith([&] { CreateField(); CreateIndex(); }, [&] {
        CreateCaption();
        return CreateSysIcon();
    });
}

Result CIconTable::CreateField() {
    Result r = kOk;
    // Results are OR-ed so that the second field is tried even when the first is refused; any
    // failure then comes out as the one code kFieldNotCreated. icon_id is a counter, which is why
    // the code that appends records sets only icon_data.
    r |= CreateField(kIconTable, kIconId, dao::kLong, dao::kFixedField | dao::kAutoIncrField, 0, 0);
    r |= CreateField(kIconTable, kIconData, dao::kLongBinary, dao::kVariableField | dao::kUpdatableField, 0, 0);
    return r == kOk ? kOk : kFieldNotCreated;
}

Result CIconTable::CreateIndex() { return AppendPrimaryKey(kIconId); }

Result CIconTable::CreateCaption() {
    Result r = PutCaption(kIconId, "ｱｲｺﾝID");
    r |= PutCaption(kIconData, "ｱｲｺﾝﾃﾞｰﾀ");
    return r;
}

Result CIconTable::CreateSysIcon() {
    return guarded([&] {
        // All built-in records or none, and one commit instead of 171.
        Transaction transaction(Database());
        if (OpenRecord() != kOk) return kDataAccessError;
        Result result = CanAppend() ? kOk : kDataAccessError;
        // The identifier is not written: the counter hands it out. The ascending order is
        // therefore what ties art to identifier, as the third pass stores builtinIconResource(3)
        // in the record that a new table numbers 3. The first failure ends the loop and leaves the
        // transaction uncommitted.
        for (int32_t id = 1; id <= kBuiltinIconCount && result == kOk; ++id) {
            if (AddNew() != kOk || SetFieldData(kIconData, bytesVariant(builtinIconResource(id))) != kOk ||
                Update() != kOk)
                result = kDataAccessError;
        }
        // The cursor is closed on success and failure alike, and before the commit.
        CloseRecord();
        if (result == kOk) transaction.Commit();
        return result;
    });
}

Result CIconTable::GetIconNum(uint32_t& count) {
    int32_t n = 0;
    const Result r = GetRecordNum(n);
    // The count is stored whatever the result; n starts at 0, so a failure that sets nothing reads
    // as an empty table.
    count = static_cast<uint32_t>(n);
    return r;
}

Result CIconTable::GetIconID(uint32_t position, int32_t& id) {
    return guarded([&] {
        // Zeroed first so that every failure gives 0. GetIconHandle by position relies on this, as
        // it tests the identifier and not the result.
        id = 0;
        if (OpenRecord() != kOk) return kDataAccessError;
        // Seek's result is not tested; the outcome rests on the field read below, which must
        // succeed and give a Long.
        Seek(position);
        com::Variant v;
        const Result r = GetFieldData(kIconId, v);
        CloseRecord();
        if (r != kOk || v.vt != com::VT_I4) return kDataAccessError;
        id = v.lVal;
        return kOk;
    });
}

Result CIconTable::GetIconPos(int32_t id, uint32_t& position) {
    return guarded([&] {
        int32_t count = 0;
        // Counting first lets an empty table return before position is assigned; after a scan it
        // is always assigned.
        GetRecordNum(count);
        if (count == 0 || OpenRecord() != kOk) return kDataAccessError;
        Result result = kDataAccessError;
        uint32_t at = 0;
        if (MoveFirst() == kOk) {
            // The counter advances with each MoveNext, so it equals the position of the current
            // record. With identifiers 1, 2, 5, a search for 5 moves twice and stops at 2. A
            // record whose icon_id cannot be read is passed over but still counted.
            for (; HasCurrentRecord(); ++at) {
                com::Variant v;
                if (GetFieldData(kIconId, v) == kOk && v.vt == com::VT_I4 && v.lVal == id) {
                    result = kOk;
                    break;
                }
                if (MoveNext() != kOk) break;
            }
        }
        CloseRecord();
        // The "not there" value is above INT32_MAX, so DeleteIcon refuses it if a caller passes it
        // on.
        position = result == kOk ? at : 0xFFFFFFFF;
        return result;
    });
}

Result CIconTable::GetSysIconHandle(int32_t id, com::IconHandle& icon) {
    // Built in a local first, so icon is unchanged when the identifier has no built-in art.
    com::IconHandle builtin = builtinIconHandle(id);
    if (builtin.isNull()) return kDataAccessError;
    icon = std::move(builtin);
    return kOk;
}

Result CIconTable::CreateIconHandle(com::IconHandle& icon, QSize& size) {
    return guarded([&] {
        com::Variant v;
        std::vector<uint8_t> bytes;
        // Works on whatever record is current: the caller must have opened the table and moved to
        // the record, and closes it afterwards.
        if (GetFieldData(kIconData, v) != kOk || !bytesOf(v, bytes)) return kDataAccessError;
        com::IconHandle made = com::IconHandle::fromStoredIcon(bytes);
        if (made.isNull()) return kDataAccessError;
        // The size is read before the handle is moved away on the next line. Both outputs are
        // written only once every check has passed.
        size = made.size();
        icon = std::move(made);
        return kOk;
    });
}

Result CIconTable::GetIconHandle(uint32_t position, com::IconHandle& icon, QSize& size) {
    return guarded([&] {
        int32_t id = 0;
        // The result can be ignored: a failure leaves id at 0, which is outside the built-in
        // range, and the read by position below then decides.
        GetIconID(position, id);
        if (isBuiltinIcon(id)) {
            if (GetSysIconHandle(id, icon) != kOk) return kDataAccessError;
            size = QSize(kBuiltinIconSide, kBuiltinIconSide);
            return kOk;
        }
        // GetIconID has closed its own cursor, so the table is opened again and the position
        // sought anew.
        if (OpenRecord() != kOk) return kDataAccessError;
        Seek(position);
        const Result r = CreateIconHandle(icon, size);
        CloseRecord();
        return r;
    });
}

Result CIconTable::GetIconHandle(int32_t id, com::IconHandle& icon, QSize& size) {
    return guarded([&] {
        // Overload choice rests on signedness alone: a signed argument is an identifier, an
        // unsigned one a position. GetIconHandle(5, ...) asks for icon_id 5, GetIconHandle(5u,
        // ...) for the sixth record.
        if (isBuiltinIcon(id)) {
            if (GetSysIconHandle(id, icon) != kOk) return kDataAccessError;
            size = QSize(kBuiltinIconSide, kBuiltinIconSide);
            return kOk;
        }
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = Seek(id, kIconPrimaryKey);
        // Skipped when the identifier is not found, because CreateIconHandle would otherwise read
        // a record that was not asked for.
        if (r == kOk) r = CreateIconHandle(icon, size);
        CloseRecord();
        return r;
    });
}

Result CIconTable::GetIconData(int32_t id, std::vector<uint8_t>& data) {
    data.clear();
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        // No shortcut for built-in identifiers here: unlike GetIconHandle, this gives the bytes
        // the table holds even for 1 to 171.
        Result r = Seek(id, kIconPrimaryKey);
        com::Variant v;
        // A record whose icon_data is Null gives no bytes.
        if (r == kOk) r = GetFieldData(kIconData, v);
        // A false from bytesOf is not an error here, where CreateIconHandle treats it as one; the
        // result stays that of the field read.
        if (r == kOk) bytesOf(v, data);
        CloseRecord();
        return r;
    });
}

Result CIconTable::GetIconPicture(int32_t id, com::Ptr<com::IPictureDisp>& picture) {
    return guarded([&] {
        CRecLibApp& app = theApp();
        bool found = false;
        com::Ptr<com::IPictureDisp> cached;
        QSize size;
        // The cache is asked before the table is opened. The answer goes to a local, so picture
        // changes only on a hit or through AddIconPicture.
        app.FindIconPicture(id, found, cached, size);
        if (found) {
            picture = std::move(cached);
            return kOk;
        }
        com::IconHandle icon;
        if (GetIconHandle(id, icon, size) != kOk) return kDataAccessError;
        return app.AddIconPicture(id, icon, size.width(), size.height(), picture);
    });
}

Result CIconTable::CreateIcon(const std::vector<uint8_t>& data) {
    int32_t newId = 0;
    return CreateIcon(data, newId);
}

Result CIconTable::CreateIcon(const std::vector<uint8_t>& data, int32_t& newId) {
    return guarded([&] {
        if (OpenRecord() != kOk) return kDataAccessError;
        Result r = CanAppend() ? kOk : kDataAccessError;
        if (r == kOk) r = AddNew();
        if (r == kOk) r = SetFieldData(kIconData, bytesVariant(data));
        if (r == kOk) r = Update();
        // The new identifier is fetched after Update has stored the record and before the cursor
        // closes. Earlier failures never reach this step, which keeps newId untouched.
        if (r == kOk) r = support::appendedId(*this, kIconId, newId);
        CloseRecord();
        return r;
    });
}

Result CIconTable::DeleteIcon(uint32_t position) {
    // DeleteRecord takes a signed position; without this test 0xFFFFFFFF would arrive there as -1.
    if (position > static_cast<uint32_t>(INT32_MAX)) return kDataAccessError;
    return DeleteRecord(static_cast<int>(position));
}

}  // namespace reclib
