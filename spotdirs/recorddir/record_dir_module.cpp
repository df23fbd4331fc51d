// The RecordDir server library: the user database directory.
#include "platform/com/server.h"
#include "spotdirs/recorddir/record_directory.h"

TORVEK_COM_SERVER(nullptr, recorddir::RecordDirectory)
