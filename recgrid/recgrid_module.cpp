// The RecGrid module: the record database controls and their property pages, with the type
// library RecGrid 1.0. The engine object is made while the module loads, before any control.
#include "platform/com/server.h"
#include "recgrid/engine/dbm_engine.h"
#include "recgrid/engine/dbm_engine_ctrl.h"
#include "recgrid/export/export_engine.h"
#include "recgrid/export/export_wizard.h"
#include "recgrid/import/import_engine.h"
#include "recgrid/queryedit/query_editor.h"
#include "recgrid/views/dbm_list_ctrl.h"
#include "recgrid/views/dbm_tree_ctrl.h"
#include "recgrid/wizards/import_wizard.h"

namespace {
constexpr com::TypeLibInfo kRecGridLib{.libid = recgrid::LIBID_RecGrid, .name = "RecLib", .version = "1.0"};
// The engine with the import, the export and the query editor it opens installed.
[[maybe_unused]] recgrid::CDBMEngine& gEngine = []() -> recgrid::CDBMEngine& {
    recgrid::CDBMEngine& engine = recgrid::CDBMEngine::instance();
    recgrid::InstallImport(engine, recgrid::ShowImportWizard);
    recgrid::InstallExport(engine, recgrid::ShowExportWizard);
    recgrid::installQueryEditor(engine);
    return engine;
}();
}  // namespace

TORVEK_COM_SERVER(&kRecGridLib, recgrid::DBMEngineCtrl, recgrid::DBMTreeCtrl, recgrid::DBMListCtrl,
                  recgrid::DBMEnginePropPage, recgrid::DBMTreePropPage, recgrid::DBMListPropPage)
