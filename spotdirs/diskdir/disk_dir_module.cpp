// The DiskDir server library: the file directory.
#include "platform/com/server.h"
#include "spotdirs/diskdir/disk_directory.h"

TORVEK_COM_SERVER(nullptr, diskdir::DiskDirectory)
