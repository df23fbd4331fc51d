#include "torvek/app/viewhost/spot_change_messages.h"

#include "platform/com/dispatch.h"
#include "platform/dao/database.h"
#include "platform/dao/write_access.h"
#include "recgrid/engine/recgrid_ids.h"

namespace torvek {

std::string DatabaseNotEditableMessage(com::IDispatch* engine) {
    try {
        // The engine's open database, found by the handle it gives out, as the card finds it.
        const int32_t handle = engine ? com::call(engine, recgrid::engine::GetDaoDatabase).toInt32() : 0;
        if (const dao::Database* db = handle ? dao::Database::fromHandle(handle) : nullptr)
            return dao::notWritableMessage(kDatabaseNotEditableMessage, db->path());
    } catch (...) {
        // An engine that cannot answer leaves the refusal its sentence: it is said all the same.
    }
    return kDatabaseNotEditableMessage;
}

}  // namespace torvek
