// The VenueDir server library: the facility directory.
#include "platform/com/server.h"
#include "spotdirs/venuedir/venue_directory.h"

TORVEK_COM_SERVER(nullptr, venuedir::VenueDirectory)
