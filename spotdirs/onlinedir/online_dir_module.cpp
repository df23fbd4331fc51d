// The OnlineDir server library: the web search directories.
#include "platform/com/server.h"
#include "spotdirs/onlinedir/web_directory.h"

TORVEK_COM_SERVER(nullptr, onlinedir::TorvekWebDirectory, onlinedir::TownPageDirectory)
