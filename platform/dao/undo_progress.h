#pragma once
// The undo record taken back with progress, for a step of many rows that the caller runs among its
// windows' events.
#include "platform/dao/database.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dao {

// As db.undoRecorded(), telling progress of the changes taken back every few hundred; progress
// answering false stops: nothing is taken back, the record is kept as it was, and the answer is false.
TORVEKDAO_EXPORT bool undoRecorded(Database& db, const BuildProgress& progress);

// Puts back, within the caller's transaction, the rows of `table` that the record holds as deleted
// and for which `condition` (an SQL expression over the table's columns, "?" bound to `values`)
// held, with their keys, and forgets those deletions, so that the record's other steps stay to be
// taken back. The rows put back are not recorded. Gives how many rows came back.
TORVEKDAO_EXPORT int64_t takeBackDeletions(Database& db, const std::string& table, const std::string& condition,
                                           const std::vector<Value>& values);

// takeBackDeletions over many batches of values, its statements made once: for a command that puts
// back thousands of rows a few hundred at a time. `condition` may name the table's row id as
// rowid, which finds a batch's rows without reading every deletion the record holds.
class TORVEKDAO_EXPORT DeletionsTakenBack {
public:
    DeletionsTakenBack(Database& db, const std::string& table, const std::string& condition);
    ~DeletionsTakenBack();
    DeletionsTakenBack(const DeletionsTakenBack&) = delete;
    DeletionsTakenBack& operator=(const DeletionsTakenBack&) = delete;
    int64_t take(const std::vector<Value>& values);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dao
