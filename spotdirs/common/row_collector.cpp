/*
 * Runs one search from start to final status, moving rows from a source's cursor into a target
 * while reporting progress. The target is emptied first and its abort flag cleared on entry and on
 * every way out. A source that will not open, an abort or too many rows ends the search with no
 * entries but still marked filled; an exception drops the entries and passes on without marking.
 */
#include "spotdirs/common/row_collector.h"

#include "spotdirs/common/search_status.h"

#include <algorithm>

namespace spotdirs {

namespace {

// Whatever way the collector leaves, the abort flag is clear again.
struct AbortReset {
    RowTarget& target;
    ~AbortReset() { target.clearAbort(); }
};

}  // namespace

void collectRows(RowTarget& target, RowSource& source, spotdir::ISpotSearchStatusCallback* callback,
                 int32_t maxResultCount, spotdir::ISpotSearching* searching) {
    StatusReporter report(callback);
    target.clearAbort();
    target.clearEntries();
    AbortReset reset{target};
    try {
        report.start(searching);
        report.progress(0, 100, spotdir::kStatusSearching);

        std::unique_ptr<RowCursor> rows = source.open();
        if (!rows) {
            report.finished(spotdir::kStatusDatabaseError, com::E_FAIL);
            target.clearEntries();
            target.markFilled();
            return;
        }
        const uint32_t max = static_cast<uint32_t>(std::max<int32_t>(maxResultCount, 0));
        int32_t order = 1;
        int64_t taken = 0;
        for (; !rows->atEnd(); rows->moveNext()) {
            if (target.takeRow(*rows, order)) {
                ++order;
                ++taken;
            }
            // The cap matters at the end: with a limit of 50, the fiftieth taken row makes order
            // 51, reported as 50.
            report.progress(std::min<uint32_t>(static_cast<uint32_t>(order), max), max, spotdir::kStatusSearching);
            if (target.abortRequested()) {
                report.finished(spotdir::kStatusAborted, com::E_FAIL);
                target.clearEntries();
                target.markFilled();
                return;
            }
            // Exactly the limit is accepted; with 50, the fifty-first taken row discards the whole
            // result. Rows the target declines do not count.
            if (taken > maxResultCount) {
                report.finished(spotdir::kStatusTooMany, com::E_FAIL);
                target.clearEntries();
                target.markFilled();
                return;
            }
        }
        rows.reset();
        if (target.hasEntries())
            report.completed(max);
        else
            report.finished(spotdir::kStatusNoMatch, com::S_OK);
        target.markFilled();
    } catch (...) {
        target.clearEntries();
        throw;
    }
}

}  // namespace spotdirs
