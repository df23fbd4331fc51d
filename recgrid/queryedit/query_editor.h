#pragma once
// Gives the engine its user query editor: EditUserQuery then shows CQueryEditDialog modally.
namespace recgrid {
class CDBMEngine;
void installQueryEditor(CDBMEngine& engine);
}  // namespace recgrid
