// The StreetDir server library: the address directory.
#include "platform/com/server.h"
#include "spotdirs/streetdir/street_directory.h"

TORVEK_COM_SERVER(nullptr, streetdir::StreetDirectory)
