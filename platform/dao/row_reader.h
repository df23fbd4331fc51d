#pragma once
// A long SELECT read a row at a time as the reader moves through it, rather than every row at its
// opening: whoever hands its rows out a part at a time between events reads only the part it hands
// out. The reader is read-only and forward-only; its statement holds the connection's read of the
// file until the last row has been passed or the recordset is closed or destroyed.
#include "torvekdao_export.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"

#include <memory>
#include <string>

namespace dao {

// The Jet SELECT text translated as openRecordset translates it; its first row is current (eof()
// for none), each moveNext() reads the next. recordCount() counts the rows read so far.
TORVEKDAO_EXPORT std::unique_ptr<Recordset> openRowReader(Database& db, const std::string& select);

}  // namespace dao
