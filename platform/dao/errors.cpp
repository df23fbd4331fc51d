/*
 * Turns an error number into the message and exception that callers of the database layer see. The
 * text comes from a fixed lookup with no state behind it, and both constructors call that lookup
 * while they build the std::runtime_error base, so what() is complete once the object exists. The
 * number is kept beside the text, and a caller can branch on it without reading the message.
 */
#include "platform/dao/errors.h"

namespace dao {

// Takes a plain int32_t and not an ErrorCode, so a number without an enum name can be asked for
// too.
std::string errorText(int32_t number) {
    switch (number) {
    case kInvalidArgument: return "Invalid argument.";
    case kObjectExists: return "Object already exists.";
    case kUpdateWithoutEdit: return "Update or CancelUpdate without AddNew or Edit.";
    case kNoCurrentRecord: return "No current record.";
    case kDuplicateKey:
        return "The changes you requested to the table were not successful because they would create "
               "duplicate values in the index, primary key, or relationship.";
    case kFileNotFound: return "Could not find file.";
    case kReadOnly: return "Cannot update. Database or object is read-only.";
    case kNoTransaction: return "You tried to commit or rollback a transaction without first beginning a transaction.";
    case kDiskIo: return "Disk or network error.";
    case kInUse: return "Could not use the file; file already in use.";
    case kDamaged: return "Cannot open database. It may not be a database that your application recognizes, or the file may be corrupt.";
    case kIndexNull: return "Index or primary key cannot contain a Null value.";
    // The count in this text is fixed: the lookup gets the number alone and cannot tell how many
    // names were unknown.
    case kTooFewParameters: return "Too few parameters. Expected 1.";
    case kSyntaxError: return "Syntax error in query expression.";
    case kNoSuchTable: return "The Microsoft Jet database engine cannot find the input table or query.";
    case kInvalidName: return "The name is not a valid name.";
    case kAfterEnd: return "Characters found after end of SQL statement.";
    case kFieldTooSmall: return "The field is too small to accept the amount of data you attempted to add.";
    case kRecordDeleted: return "Record is deleted.";
    case kDatabaseExists: return "Database already exists.";
    case kOperationNotSupported: return "Operation is not supported for this type of object.";
    case kLocked: return "Couldn't update; currently locked.";
    case kItemNotFound: return "Item not found in this collection.";
    case kRequired: return "The field cannot contain a Null value because the Required property for this field is set to True.";
    case kZeroLength: return "Field cannot be a zero-length string.";
    case kUnrecognisedFormat: return "Unrecognized database format.";
    case kOverflow: return "Overflow.";
    case kTypeMismatch: return "Data type mismatch in criteria expression.";
    case kNoCurrentIndex: return "Operation invalid without a current index.";
    case kInvalidBookmark: return "Not a valid bookmark.";
    case kFieldNotUpdatable: return "Field cannot be updated.";
    case kSelectExecuted: return "Cannot execute a select query.";
    case kObjectInvalid: return "Object invalid or no longer set.";
    case kDivisionByZero: return "Division by zero.";
    // ErrorCode has no names for these three numbers, so they stand as literals and are raised by
    // number.
    case 3264: return "No field defined--cannot append TableDef or Index.";
    case 3280: return "Cannot delete a field that is part of an index or is needed by the system.";
    case 3283: return "Primary key already exists.";
    default: return "Reserved error.";
    }
}

// systemError_ keeps its initial 0 from the class, meaning no system reason is known.
Error::Error(int32_t number) : std::runtime_error(errorText(number)), number_(number) {}

// The detail follows the standard text in brackets: 3125 with detail "Order" reads "The name is
// not a valid name. (Order)". An empty detail leaves the standard text alone, without empty
// brackets.
Error::Error(int32_t number, const std::string& detail, int systemError)
    : std::runtime_error(detail.empty() ? errorText(number) : errorText(number) + " (" + detail + ")"),
      number_(number),
      systemError_(systemError) {}

}  // namespace dao
