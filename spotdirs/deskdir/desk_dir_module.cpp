// The DeskDir server library: the local root directory.
#include "platform/com/server.h"
#include "spotdirs/deskdir/desk_directory.h"

TORVEK_COM_SERVER(nullptr, deskdir::DeskDirectory)
