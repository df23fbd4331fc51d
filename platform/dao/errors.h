#pragma once
// The one exception type of the database layer. Callers written against the Jet engine test its
// error numbers, so every fault carries the number Jet gives for the same fault.
#include "torvekdao_export.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dao {

// Jet's numbers for the faults this layer reports.
enum ErrorCode : int32_t {
    kTooFewParameters = 3061,      // an unknown column name in a statement
    kObjectExists = 3012,          // a table, index, field or query of that name exists
    kUpdateWithoutEdit = 3020,     // Update or CancelUpdate without AddNew or Edit
    kNoCurrentRecord = 3021,
    kDuplicateKey = 3022,          // a unique index or primary key refused the row
    kFileNotFound = 3024,
    kReadOnly = 3027,              // the database or recordset cannot be written
    kNoTransaction = 3034,         // commit or roll back outside a transaction
    kInUse = 3045,                 // opened exclusively elsewhere, or in use when asked for exclusive use
    kDamaged = 3049,               // the file is corrupt
    kIndexNull = 3058,             // a field of a primary or required index left Null
    kSyntaxError = 3075,
    kNoSuchTable = 3078,           // no table or query of that name
    kInvalidArgument = 3001,
    kInvalidName = 3125,
    kAfterEnd = 3142,              // characters after the end of the statement
    kFieldTooSmall = 3163,         // text longer than the field's size
    kRecordDeleted = 3167,
    kDatabaseExists = 3204,
    kLocked = 3260,                // another connection holds the write lock
    kItemNotFound = 3265,
    kRequired = 3314,
    kZeroLength = 3315,
    kUnrecognisedFormat = 3343,
    kOverflow = 3349,
    kTypeMismatch = 3464,
    kOperationNotSupported = 3251, // an operation this kind of object does not offer
    kDiskIo = 3043,                // the file could not be read or written
    kNoCurrentIndex = 3019,        // Seek without an index set
    kInvalidBookmark = 3159,
    kFieldNotUpdatable = 3164,     // a counter or a field of a read-only result
    kSelectExecuted = 3065,        // Execute given a SELECT
    kObjectInvalid = 3420,         // the recordset or its database was closed
    kDivisionByZero = 11,          // /, \ or Mod by zero in an expression
};

// Jet's message text for a number (a generic text for numbers without one).
TORVEKDAO_EXPORT std::string errorText(int32_t number);

class TORVEKDAO_EXPORT Error : public std::runtime_error {
public:
    explicit Error(int32_t number);
    Error(int32_t number, const std::string& detail, int systemError = 0);
    int32_t number() const noexcept { return number_; }
    // Why the file did not take or give its bytes (errno: ENOSPC for a full disk, EIO, ...); 0 when
    // the fault is not the file's, or the system gave no reason.
    int systemError() const noexcept { return systemError_; }

private:
    int32_t number_;
    int systemError_ = 0;
};

}  // namespace dao
