#pragma once
// The query row collector: runs one query of a database directory and turns its rows into a
// container's entries, reporting to the host's callback as it goes. The rows come from any
// RowSource (a database query, or a test's table).
//
// Reports, in order: OnStartSearching(0, searching), OnProgress(0, 100, 1); then per row
// OnProgress(min(n, max), max, 1) where n is the Order the next taken row gets; then one of
//   no result set          OnProgress(99, 100, 7) + OnStopSearching(E_FAIL)      entries cleared
//   aborted                OnProgress(99, 100, 6) + OnStopSearching(E_FAIL)      entries cleared
//   a row beyond max taken OnProgress(99, 100, 4) + OnStopSearching(E_FAIL)      entries cleared
//   entries kept           OnProgress(max, max, 3)
//   nothing kept           OnProgress(99, 100, 5) + OnStopSearching(S_OK)
// Up to MaxResultCount rows are kept: only a row taken beyond it gives code 4. The outcome travels
// only through the callback and the entries.
#include "appservices/spot_directory.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace spotdirs {

// The open rows of one query, at one current row.
class RowCursor {
public:
    virtual ~RowCursor() = default;
    virtual bool atEnd() const = 0;
    virtual void moveNext() = 0;
    // A column of the current row (VT_EMPTY, or VT_NULL, for a column that is not there).
    virtual com::Variant value(std::string_view column) const = 0;
};

class RowSource {
public:
    virtual ~RowSource() = default;
    // The rows of the query; null when no result set comes back. Closing is destroying the cursor.
    virtual std::unique_ptr<RowCursor> open() = 0;
};

// Where the rows go: a container's entry lists and its abort flag.
class RowTarget {
public:
    virtual ~RowTarget() = default;
    virtual void clearEntries() = 0;
    virtual bool hasEntries() const = 0;
    // Takes the current row as an entry with this Order; false refuses it (a duplicate, say).
    virtual bool takeRow(const RowCursor& row, int32_t order) = 0;
    virtual bool abortRequested() const = 0;
    virtual void clearAbort() = 0;
    // The entries are now what the query gave (or nothing, after a failure).
    virtual void markFilled() = 0;
};

// `searching` (may be null) is handed to OnStartSearching with a reference for the callback.
// Exceptions of the source or of takeRow leave with the entries cleared and the abort flag clear.
void collectRows(RowTarget& target, RowSource& source, spotdir::ISpotSearchStatusCallback* callback,
                 int32_t maxResultCount, spotdir::ISpotSearching* searching = nullptr);

}  // namespace spotdirs
