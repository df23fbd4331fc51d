#pragma once
// DatabaseTransaction: a transaction of a database around a step of several writes, committed by
// Commit and rolled back when left without it. Without a database it does nothing; transactions
// nest (the database layer's savepoints).
#include "reclib_export.h"

namespace dao {
class Database;
}

namespace reclib {

class RECLIB_EXPORT DatabaseTransaction {
public:
    explicit DatabaseTransaction(dao::Database* database);
    ~DatabaseTransaction();
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;
    // A refused commit throws and leaves the transaction to the destructor's rollback.
    void Commit();

private:
    dao::Database* database_ = nullptr;
};

}  // namespace reclib
