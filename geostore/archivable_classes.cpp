/*
 * Keeps one list of class ids behind a mutex: registering an id twice leaves one entry, and
 * readers get a copy in order of first registration.
 */
#include "geostore/archivable_classes.h"

#include <algorithm>
#include <mutex>

namespace {
struct ArchivableList {
    std::mutex mutex;
    std::vector<com::CLSID> ids;
};
ArchivableList& list() {
    static ArchivableList l;
    return l;
}
}  // namespace

void RegisterArchivableClass(const com::CLSID& clsid) {
    ArchivableList& l = list();
    std::lock_guard lock(l.mutex);
    if (std::find(l.ids.begin(), l.ids.end(), clsid) == l.ids.end()) l.ids.push_back(clsid);
}

std::vector<com::CLSID> GetArchivableClasses() {
    ArchivableList& l = list();
    std::lock_guard lock(l.mutex);
    return l.ids;
}
