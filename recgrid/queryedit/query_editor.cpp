/*
 * Hands the engine a callback that builds the editor on the calling engine's connection and runs
 * it modally, fresh each time.
 */
#include "recgrid/queryedit/query_editor.h"

#include "recgrid/engine/dbm_engine.h"
#include "recgrid/queryedit/query_edit_dialog.h"

#include "platform/ui/runners.h"

#include <QApplication>

namespace recgrid {

void installQueryEditor(CDBMEngine& engine) {
    engine.setQueryEditor([](CDBMEngine& e) {
        CQueryEditDialog dialog(e.connection(), QApplication::activeWindow());
        ui::runDialog(dialog);
    });
}

}  // namespace recgrid
