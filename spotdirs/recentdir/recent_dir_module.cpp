// The RecentDir server library: the search history directory.
#include "platform/com/server.h"
#include "spotdirs/recentdir/recent_directory.h"

TORVEK_COM_SERVER(nullptr, recentdir::RecentDirectory)
