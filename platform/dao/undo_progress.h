#pragma once
// The undo record taken back with progress, for a step of many rows that the caller runs among its
// windows' events.
#include "platform/dao/database.h"

namespace dao {

// As db.undoRecorded(), telling progress of the changes taken back every few hundred; progress
// answering false stops: nothing is taken back, the record is kept as it was, and the answer is false.
TORVEKDAO_EXPORT bool undoRecorded(Database& db, const BuildProgress& progress);

}  // namespace dao
