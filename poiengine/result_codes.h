/*
 * Gives the engine one vocabulary of int32_t status values, plus a wrapper that turns a thrown
 * exception into one of them. Zero is the single success value, but a nonzero value need not mean
 * damage: some report the end of an iteration or a warning. Result is only an alias, so the
 * compiler accepts any integer in its place.
 */
#pragma once
// Result codes of the spot database engine. Callers test these numbers, and many of them are
// the ASCII value of a character (33 is "!"), so the values are fixed.
#include <cstdint>

namespace poiengine {

using Result = int32_t;

inline constexpr Result kOk = 0;
inline constexpr Result kBadArgument = 1;
inline constexpr Result kAlreadyUpdating = 2;
inline constexpr Result kNotUpdating = 3;
inline constexpr Result kOpenFailed = 11;         // also: allocation failed, entry missing
inline constexpr Result kFileNotOpen = 12;
inline constexpr Result kObjectNotOpen = 13;
// Covers content as well as I/O: a record page whose counts do not add up is reported with this
// value too.
inline constexpr Result kReadFailed = 14;
inline constexpr Result kWriteFailed = 15;        // write, seek or resize
inline constexpr Result kDeleteFailed = 16;
inline constexpr Result kCloseFailed = 17;
inline constexpr Result kCreateFailed = 18;       // also: object to create exists
inline constexpr Result kDeletingOpenObject = 19;
inline constexpr Result kValueTooLong = 30;
inline constexpr Result kTooManyFields = 31;
inline constexpr Result kFieldAbsent = 32;
inline constexpr Result kRecordOpen = 33;
inline constexpr Result kNotOpenRecord = 34;
// Ends a record iteration normally, so a loop has to tell it apart from real failures.
inline constexpr Result kNoMoreRecords = 35;
// Depends on the next record number, not on how many records exist; as numbers are never reused,
// deleting records does not clear it. A next number of 500001 gives 36, and 600001 gives 37.
inline constexpr Result kRecordNumberHigh = 36;
inline constexpr Result kRecordNumberExhausted = 37;
inline constexpr Result kRecordNotFound = 38;
inline constexpr Result kNoMemory = 40;
inline constexpr Result kException = 42;
inline constexpr Result kAttribNotFound = 50;
inline constexpr Result kAttribTableFull = 51;
inline constexpr Result kAttribInUse = 52;
inline constexpr Result kNoFreeSlot = 60;
inline constexpr Result kNoFileAtSlot = 61;
inline constexpr Result kSystemSlotTaken = 63;
inline constexpr Result kPathAttached = 64;
inline constexpr Result kNotDatabaseFile = 65;
inline constexpr Result kDeleteAttached = 66;
inline constexpr Result kCompactionAdvised = 67;
inline constexpr Result kOpenedVersion1 = 68;
inline constexpr Result kIconTableFull = 71;
inline constexpr Result kIconNotFound = 72;
inline constexpr Result kKeyNotInTree = 83;
inline constexpr Result kTreeOpenFailed = 84;
inline constexpr Result kFewerTreesVersion2 = 85;
inline constexpr Result kFewerTreesVersion1 = 86;
inline constexpr Result kListFull = 90;
inline constexpr Result kListEmpty = 91;
inline constexpr Result kMalformedLine = 101;
inline constexpr Result kUnknownFormatVersion = 102;
inline constexpr Result kImportReplaced = 103;
inline constexpr Result kLineKindMismatch = 104;
inline constexpr Result kCardMalformed = 110;
inline constexpr Result kCardLineFailed = 111;
inline constexpr Result kCopyDroppedObjects = 120;
inline constexpr Result kMoveAcrossVersions = 121;
inline constexpr Result kCopyForbidden = 201;
inline constexpr Result kUseFlagInMemoryOnly = 202;
inline constexpr Result kOnOpticalDisc = 203;
inline constexpr Result kWritabilityUnknown = 204;
inline constexpr Result kReadOnlyFile = 205;
inline constexpr Result kChangesForbidden = 206;
inline constexpr Result kTooManyObjects = 210;
inline constexpr Result kCopyWhileObjectOpen = 211;
inline constexpr Result kNotObjectHandle = 212;
inline constexpr Result kListWithoutBlock = 255;

// What every entry point answers for anything thrown inside it: kException.
template <class F>
Result guarded(F&& body) {
    // A code returned by body passes through unchanged, so 38 stays 38. An exception loses its
    // type: a std::bad_alloc that escapes body comes out as 42, not as kNoMemory.
    try {
        return body();
    } catch (...) {
        // Unwinding has run the destructors of body's locals by now, but other changes made before
        // the throw remain.
        return kException;
    }
}

}  // namespace poiengine
