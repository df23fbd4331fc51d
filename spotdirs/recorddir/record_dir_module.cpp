// The RecordDir server library: the user database directory.
#include "platform/com/server.h"
#include "spotdirs/recorddir/record_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{2B61A23A-3D3C-4CDB-BBC7-135B58BF0B49}"), "RECORDDIRLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, recorddir::RecordDirectory)
