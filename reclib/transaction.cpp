#include "reclib/transaction.h"

#include "platform/dao/database.h"

namespace reclib {

DatabaseTransaction::DatabaseTransaction(dao::Database* database) {
    try {
        if (database) {
            database->beginTrans();
            database_ = database;
        }
    } catch (...) {
        // No transaction could start: the edits that follow apply one by one, with nothing to roll back.
        database_ = nullptr;
    }
}

DatabaseTransaction::~DatabaseTransaction() {
    if (!database_) return;
    try {
        database_->rollback();
    } catch (...) {
        // In a destructor: a rollback that fails leaves the database to the engine's own recovery;
        // there is no one to tell.
    }
}

void DatabaseTransaction::Commit() {
    if (!database_) return;
    database_->commitTrans();
    database_ = nullptr;
}

}  // namespace reclib
