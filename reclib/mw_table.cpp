// Behaviour the callers leave open, decided here:
// - GetCaption of a field without a "Caption" property gives an empty text and kDataAccessError.
// - Seek by position stops at the end of the table (no current record) and still gives kOk.
// - DeleteRecord on a database that cannot be written gives kDataAccessError, not kOk: the
//   record is still there.
// - OpenRecord while a recordset is open closes that one first.
#include "reclib/mw_table.h"

#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/dao/schema.h"

#include <algorithm>
#include <utility>

namespace reclib {

namespace {
// Holds one table's definition in memory together with a state, and changes or reads the table
// through the bound database. Create has to come first; then either OpenTable loads a stored
// definition, or NewTableDef starts an empty one that CreateField and AppendPrimaryKey fill until
// AppendTableDef stores it. While the state is New, changes stay in memory; once it is Open, they
// go to the database and Reload reads the result back. The methods that open records need the Open
// state and share one recordset, which the record steps then work on.
constexpr const char* kCaption = "Caption";

// Compares names without regard to ASCII case, so "Spot" equals "SPOT"; bytes outside A to Z must
// match exactly. The size test has to come first, because std::equal reads as many characters from
// b as a has.
bool sameMwName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The size a created field gets; 0 with ok false for types a field cannot be created with.
int32_t fieldSizeOf(int type, bool& ok) {
    ok = true;
    switch (type) {
    case dao::kBoolean:
    case dao::kByte: return 1;
    case dao::kInteger: return 2;
    case dao::kLong:
    case dao::kSingle: return 4;
    case dao::kCurrency:
    case dao::kDouble:
    case dao::kDate: return 8;
    case dao::kText: return 255;
    // Size 0 is a valid answer here and ok stays true, so a caller has to test ok and not the size
    // to detect a refused type.
    case dao::kLongBinary:
    case dao::kMemo: return 0;
    default: ok = false; return 0;
    }
}
}  // namespace

// The state decides how def may be used: Closed means its contents must not be relied on, even if
// an old definition is still there; New means it exists in memory only; Open means it was read
// from the database.
struct CMwTable::Definition {
    enum class State { Closed, New, Open };
    State state = State::Closed;
    dao::TableDef def;
};

// The name given here serves OpenTable without an argument, NewTableDef and CreateAttachTable.
// Opening another table by name does not change it.
CMwTable::CMwTable(std::string name) : CRecordCursor(FieldWrite::NullFirst), name_(std::move(name)) {}

CMwTable::~CMwTable() { Delete(); }

// Drops the old recordset before the database pointer changes, since it was opened on the previous
// binding. The fresh definition starts Closed, so the field methods fail until a table is opened
// or begun.
Result CMwTable::Create(dao::Database* database) {
    return guarded([&] {
        recordset_.reset();
        database_ = database;
        definition_ = std::make_unique<Definition>();
        return kOk;
    });
}

// Frees the objects in memory only; the stored table is removed by DeleteTable. The database
// pointer stays, but whatever needs a definition fails until Create is called again.
Result CMwTable::Delete() {
    return guarded([&] {
        recordset_.reset();
        definition_.reset();
        return kOk;
    });
}

// Callers must have checked both pointers. The whole definition is replaced, so a field pointer
// taken from it earlier must not be used afterwards.
void CMwTable::Reload() {
    definition_->def = database_->tableDef(definition_->def.name);
    definition_->state = Definition::State::Open;
}

Result CMwTable::OpenTable() { return OpenTable(name_); }

Result CMwTable::OpenTable(const std::string& tableName) {
    return guarded([&] {
        if (!database_ || !definition_) return kDataAccessError;
        definition_->def = database_->tableDef(tableName);
        // Set only after the read has succeeded: if tableDef throws, the previous definition and
        // state both remain.
        definition_->state = Definition::State::Open;
        return kOk;
    });
}

// Changes the state only. An open recordset stays open, and the old contents remain reachable
// through GetDaoTableDef.
Result CMwTable::CloseTable() {
    return guarded([&] {
        if (!definition_) return kDataAccessError;
        definition_->state = Definition::State::Closed;
        return kOk;
    });
}

Result CMwTable::CreateAttachTable(const std::string& otherDatabasePath) {
    return guarded([&] {
        if (!database_ || !definition_) return kDataAccessError;
        dao::TableDef linked;
        linked.name = name_;
        // A path of D:\a.mdb gives ";DATABASE=D:\a.mdb;". The link has the same name here as its
        // source table has there.
        linked.connect = ";DATABASE=" + otherDatabasePath + ";";
        linked.sourceTableName = name_;
        database_->appendTableDef(linked);
        // The link was described without any fields, so the definition is read back to obtain the
        // columns.
        definition_->def = database_->tableDef(name_);
        definition_->state = Definition::State::Open;
        return kOk;
    });
}

// Answers kOk even when there is no definition, so the caller must test the pointer. It points
// into this object and ends with the next Create or Delete.
Result CMwTable::GetDaoTableDef(dao::TableDef*& tableDef) {
    tableDef = definition_ ? &definition_->def : nullptr;
    return kOk;
}

Result CMwTable::GetFieldNum(int16_t& count) {
    return guarded([&] {
        if (!definition_ || definition_->state == Definition::State::Closed) {
            count = 0;
            return kDataAccessError;
        }
        count = static_cast<int16_t>(definition_->def.fields.size());
        return kOk;
    });
}

Result CMwTable::GetFieldName(int index, std::string& name) {
    return guarded([&] {
        // Valid positions run from 0 to one below the field count: with three fields, 0 to 2.
        if (!definition_ || definition_->state == Definition::State::Closed || index < 0 ||
            static_cast<std::size_t>(index) >= definition_->def.fields.size()) {
            name.clear();
            return kDataAccessError;
        }
        name = definition_->def.fields[static_cast<std::size_t>(index)].name;
        return kOk;
    });
}

Result CMwTable::GetFieldType(int index, int16_t& type) {
    return guarded([&] {
        std::string name;
        if (GetFieldName(index, name) != kOk) {
            type = 0;
            return kDataAccessError;
        }
        return GetFieldType(name, type);
    });
}

Result CMwTable::GetFieldType(const std::string& fieldName, int16_t& type) {
    return guarded([&] {
        const dao::FieldInfo* f = nullptr;
        // The pointer stays null for a missing definition, a closed one and an unknown field
        // alike, so one test below covers all three.
        if (definition_ && definition_->state != Definition::State::Closed) f = definition_->def.field(fieldName);
        if (!f) {
            type = 0;
            return kDataAccessError;
        }
        type = f->type;
        return kOk;
    });
}

Result CMwTable::GetRecordNum(int32_t& count) { return CountRecords(count); }

Result CMwTable::GetCaption(int index, std::string& caption) {
    return guarded([&] {
        std::string name;
        if (GetFieldName(index, name) != kOk) return kDataAccessError;
        return GetCaption(name, caption);
    });
}

// The caption is emptied only when the field exists without the property; for an unknown field or
// a closed definition the caller's text is left as it was.
Result CMwTable::GetCaption(const std::string& fieldName, std::string& caption) {
    return guarded([&] {
        const dao::FieldInfo* f = nullptr;
        if (definition_ && definition_->state != Definition::State::Closed) f = definition_->def.field(fieldName);
        if (!f) return kDataAccessError;
        const auto value = f->property(kCaption);
        if (!value) {
            caption.clear();
            return kDataAccessError;
        }
        caption = value->asText();
        return kOk;
    });
}

// Writes nothing to the database. Fields gathered in an earlier definition that was not yet
// appended are lost.
Result CMwTable::NewTableDef() {
    return guarded([&] {
        if (!database_ || !definition_) return kDataAccessError;
        definition_->def = dao::TableDef{};
        definition_->def.name = name_;
        definition_->state = Definition::State::New;
        return kOk;
    });
}

Result CMwTable::AppendTableDef() {
    return guarded([&] {
        if (!database_ || !definition_ || definition_->state != Definition::State::New) return kDataAccessError;
        database_->appendTableDef(definition_->def);
        // Moves the state to Open, so later field changes go straight to the database and a second
        // append is refused.
        Reload();
        return kOk;
    });
}

Result CMwTable::AppendPrimaryKey(const std::string& fieldName) {
    return guarded([&] {
        if (!database_ || !definition_ || definition_->state == Definition::State::Closed) return kDataAccessError;
        dao::IndexInfo index;
        index.name = "PrimaryKey";
        index.fields = {{fieldName, false}};
        index.primary = true;
        index.unique = true;
        index.required = true;
        index.ignoreNulls = false;
        if (definition_->state == Definition::State::New) {
            // An unsaved definition is not checked by the database yet, so a second primary key is
            // refused here.
            if (definition_->def.index(index.name)) return kDataAccessError;
            definition_->def.indexes.push_back(std::move(index));
        } else {
            database_->appendIndex(definition_->def.name, index);
            Reload();
        }
        return kOk;
    });
}

// The field goes into the current definition whatever tableName says; that name is only recorded
// as the field's source table. Failures, including those caught by guarded, are reported as
// kFieldNotCreated.
Result CMwTable::CreateField(const std::string& tableName, const std::string& fieldName, int type,
                             int32_t attributes, int required, int allowZeroLength) {
    return guarded(
        [&] {
            bool known = false;
            const int32_t size = fieldSizeOf(type, known);
            if (!known || !database_ || !definition_ || definition_->state == Definition::State::Closed)
                return kFieldNotCreated;
            dao::FieldInfo f;
            f.name = fieldName;
            // Narrowing is harmless here because fieldSizeOf has already accepted the type as one
            // of its known codes.
            f.type = static_cast<int16_t>(type);
            f.size = size;
            f.attributes = attributes;
            f.ordinalPosition = 0;
            f.required = required != 0;
            f.allowZeroLength = allowZeroLength != 0;
            f.collatingOrder = dao::kJapaneseCollatingOrder;
            f.sourceTable = tableName;
            f.sourceField = fieldName;
            if (definition_->state == Definition::State::New) {
                if (definition_->def.field(fieldName)) return kFieldNotCreated;
                definition_->def.fields.push_back(std::move(f));
            } else {
                database_->appendField(definition_->def.name, f);
                Reload();
            }
            return kOk;
        },
        kFieldNotCreated);
}

Result CMwTable::DeleteField(const std::string& fieldName) {
    return guarded([&] {
        if (!database_ || !definition_ || definition_->state == Definition::State::Closed) return kDataAccessError;
        // An unsaved field is simply erased from memory. Later fields move down one position, so
        // indexes held by a caller no longer fit.
        if (definition_->state == Definition::State::New) {
            auto& fields = definition_->def.fields;
            auto it = std::find_if(fields.begin(), fields.end(),
                                   [&](const dao::FieldInfo& f) { return sameMwName(f.name, fieldName); });
            if (it == fields.end()) return kDataAccessError;
            fields.erase(it);
            return kOk;
        }
        database_->deleteField(definition_->def.name, fieldName);
        Reload();
        return kOk;
    });
}

Result CMwTable::DeleteTable(const std::string& tableName) {
    return guarded([&] {
        if (!database_) return kDataAccessError;
        database_->deleteTableDef(tableName);
        // Without this the object would go on describing a table that is gone. A New definition of
        // the same name is kept, so it can still be appended in place of the deleted table.
        if (definition_ && definition_->state == Definition::State::Open &&
            sameMwName(definition_->def.name, tableName))
            definition_->state = Definition::State::Closed;
        return kOk;
    });
}

// Needs a stored table, as the property is set on the database's own field; the reload then lets
// GetCaption see the new text.
Result CMwTable::PutCaption(const std::string& fieldName, const std::string& caption) {
    return guarded([&] {
        if (!database_ || !definition_ || definition_->state != Definition::State::Open) return kDataAccessError;
        dao::Property property;
        property.name = kCaption;
        property.type = dao::kText;
        property.value = dao::Value::text(caption);
        database_->setFieldProperty(definition_->def.name, fieldName, property);
        Reload();
        return kOk;
    });
}

Result CMwTable::OpenRecord() {
    return guarded([&] {
        // Done before the checks, so a refused open leaves no recordset behind.
        recordset_.reset();
        if (!database_ || !definition_ || definition_->state != Definition::State::Open) return kDataAccessError;
        recordset_ = database_->openRecordset(definition_->def.name, dao::kOpenTable);
        return kOk;
    });
}

Result CMwTable::OpenAppendRecord() {
    return guarded([&] {
        recordset_.reset();
        if (!database_ || !definition_ || definition_->state != Definition::State::Open) return kDataAccessError;
        // The condition matches no row, so nothing existing is fetched, while the dynaset still
        // offers the table's columns for adding records.
        recordset_ = database_->openRecordset("SELECT * FROM " + definition_->def.name + " WHERE False",
                                              dao::kOpenDynaset);
        return kOk;
    });
}

Result CMwTable::OpenRecordOf(const std::string& fieldName, int32_t key) {
    return guarded([&] {
        recordset_.reset();
        if (!database_ || !definition_ || definition_->state != Definition::State::Open) return kDataAccessError;
        // One text for every key, so that the statement is prepared once.
        recordset_ = database_->openRecordset("SELECT * FROM " + definition_->def.name + " WHERE " + fieldName + " = ?",
                                              dao::kOpenDynaset, 0, {dao::Value::integer(key)});
        if (HasCurrentRecord()) return kOk;
        // A key without a row must not leave an empty recordset open, so success here means there
        // is a current record.
        recordset_.reset();
        return kDataAccessError;
    });
}

// Needs a recordset of the table kind, as OpenRecord opens it. The index is set first because seek
// compares the key with the current index.
Result CMwTable::Seek(int32_t key, const std::string& indexName) {
    return guarded([&] {
        if (!recordset_) return kDataAccessError;
        recordset_->setIndex(indexName);
        recordset_->seek("=", {dao::Value::integer(key)});
        return recordset_->noMatch() ? kDataAccessError : kOk;
    });
}

// Answers a plain bool, so errors are caught here and count as no, just as a missing recordset
// does.
bool CMwTable::CanAppend() const {
    try {
        return recordset_ && recordset_->canAppend();
    } catch (...) {
        return false;
    }
}

bool CMwTable::CanUpdate() const {
    try {
        return recordset_ && recordset_->canUpdate();
    } catch (...) {
        return false;
    }
}

}  // namespace reclib
