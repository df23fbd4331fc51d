#include "spotdirs/common/db_access.h"

#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/registry/registry.h"

#include <limits>

namespace spotdirs {

namespace {
constexpr std::string_view kServicesKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices";
}

DatabaseCredentials directoryDatabaseCredentials() {
    DatabaseCredentials c{"QD14Gyyf", "pelican7"};
    try {
        registry::Key key;
        if (registry::openKey(registry::HKEY_LOCAL_MACHINE, kServicesKey, registry::KEY_READ, key) !=
            registry::ERROR_SUCCESS)
            return c;
        std::string text;
        if (key.getString("DatabaseUser", text) == registry::ERROR_SUCCESS) c.user = text;
        if (key.getString("DatabasePassword", text) == registry::ERROR_SUCCESS) c.password = text;
    } catch (...) {
        // The registry answers by status; what can still throw here is running out of memory, and
        // the built-in credentials are the answer then: a reader of settings has no one to tell.
    }
    return c;
}

// ---- DbRecordset ----

DbRecordset::DbRecordset(std::unique_ptr<dao::Recordset> recordset) : recordset_(std::move(recordset)) {}
DbRecordset::~DbRecordset() = default;

bool DbRecordset::IsEOF() const {
    if (!recordset_) return false;
    try {
        return recordset_->eof();
    } catch (...) {
        return false;
    }
}

bool DbRecordset::MoveNext() {
    if (!recordset_) return false;
    try {
        recordset_->moveNext();
        return true;
    } catch (...) {
        return false;
    }
}

int DbRecordset::indexOf(std::string_view name) {
    if (!recordset_) return -1;
    if (!namesRead_) {
        try {
            int count = recordset_->fieldCount();
            std::vector<std::string> names;
            names.reserve(count);
            for (int i = 0; i < count; ++i) names.push_back(recordset_->field(i).name);
            names_ = std::move(names);
        } catch (...) {
            // A recordset that cannot name its fields has none to look up.
            names_.clear();
        }
        namesRead_ = true;
    }
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    return -1;
}

bool DbRecordset::HasField(std::string_view name) { return indexOf(name) >= 0; }

std::string DbRecordset::GetText(std::string_view name) {
    int i = indexOf(name);
    if (i < 0) return {};
    try {
        com::Variant v = recordset_->value(i);
        if (v.type() != com::VT_BSTR) return {};
        return std::string(com::bstrView(v.bstrVal));
    } catch (...) {
        // A field that cannot be read reads as empty, as a missing one does.
        return {};
    }
}

int32_t DbRecordset::GetLong(std::string_view name) { return longAt(indexOf(name)); }

std::vector<uint8_t> DbRecordset::GetBytes(std::string_view name) {
    int i = indexOf(name);
    if (i < 0) return {};
    try {
        com::Variant v = recordset_->value(i);
        if (v.type() != (com::VT_ARRAY | com::VT_UI1) || !v.parray) return {};
        return com::SafeArray::copyOf(v.parray).bytes();
    } catch (...) {
        // A field that cannot be read reads as empty, as a missing one does.
        return {};
    }
}

int32_t DbRecordset::GetLongAt(int index) {
    indexOf({});  // reads the column names
    if (index < 0 || index >= static_cast<int>(names_.size())) return 0;
    return longAt(index);
}

int32_t DbRecordset::longAt(int i) {
    if (i < 0) return 0;
    try {
        com::Variant v = recordset_->value(i);
        int64_t n = 0;
        switch (v.type()) {
            case com::VT_I4: return v.lVal;
            case com::VT_I2: return v.iVal;
            case com::VT_UI1: return v.bVal;
            case com::VT_I8: n = v.llVal; break;
            default: return 0;
        }
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return 0;
        return static_cast<int32_t>(n);
    } catch (...) {
        // A field that cannot be read reads as 0, as a missing one does.
        return 0;
    }
}

void addSearchIndexes(const std::filesystem::path& path, const std::vector<SearchIndex>& indexes) {
    if (indexes.empty() || !dao::writable(path)) return;
    try {
        auto db = dao::Database::open(path);
        for (const auto& index : indexes) {
            if (!db->hasTable(index.table)) continue;
            if (!index.containedText) db->ensureSearchIndex(index.table, index.columns);
            else
                for (const std::string& column : index.columns) db->ensureSubstringIndex(index.table, column);
        }
        db->close();
    } catch (...) {
        // Not a database, in exclusive use, or busy: the searches read more rows, with the same result.
    }
}

// ---- DbConnection ----

DbConnection::DbConnection() = default;
DbConnection::~DbConnection() { Close(); }

bool DbConnection::Open(const std::filesystem::path& path, const std::string& password) {
    Close();
    try {
        auto db = dao::Database::open(path, false, true, ";pwd=" + password);
        db->setDialect(dao::Dialect::Ado);
        database_ = std::move(db);
        return true;
    } catch (...) {
        database_.reset();
        return false;
    }
}

bool DbConnection::Close() {
    if (!database_) return true;
    try {
        database_->close();
    } catch (...) {
        return false;
    }
    database_.reset();
    return true;
}

bool DbConnection::isOpen() const { return database_ != nullptr; }

std::unique_ptr<DbRecordset> DbConnection::Execute(const std::string& sql, const std::vector<dao::Value>& parameters) {
    if (!database_) return nullptr;
    try {
        auto rs = database_->openRecordset(sql, dao::kOpenForwardOnly, 0, parameters);
        if (!rs) return nullptr;
        return std::make_unique<DbRecordset>(std::move(rs));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace spotdirs
