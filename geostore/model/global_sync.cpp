/*
 * Hands out one process-wide recursive lock, built on first use.
 */
#include "geostore/model/global_sync.h"

std::recursive_mutex* GetGlobalSyncObject() {
    static std::recursive_mutex lock;
    return &lock;
}
