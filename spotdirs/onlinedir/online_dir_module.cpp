// The OnlineDir server library: the web search directories.
#include "platform/com/server.h"
#include "spotdirs/onlinedir/web_directory.h"

// The module's type library: registered with the module, removed with it. The class key names no
// TypeLib: a directory's registration rebuilds it with the plug-in's own entries.
namespace {
const com::TypeLibInfo kTypeLib{com::guid("{7F379038-0F19-4146-A1BB-847E32524441}"), "OnlineDirLib", "1.0"};
}  // namespace

TORVEK_COM_SERVER(&kTypeLib, onlinedir::TorvekWebDirectory, onlinedir::TownPageDirectory)
