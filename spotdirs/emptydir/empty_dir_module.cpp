// The EmptyDir server library: the genre code table directory.
#include "platform/com/server.h"
#include "spotdirs/emptydir/empty_directory.h"

TORVEK_COM_SERVER(nullptr, emptydir::EmptyDirectory)
