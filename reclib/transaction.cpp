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
        database_ = nullptr;
    }
}

DatabaseTransaction::~DatabaseTransaction() {
    if (!database_) return;
    try {
        database_->rollback();
    } catch (...) {
    }
}

void DatabaseTransaction::Commit() {
    if (!database_) return;
    database_->commitTrans();
    database_ = nullptr;
}

}  // namespace reclib
