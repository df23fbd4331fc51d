/*
 * Keeps one mutex-guarded list of class ids, seeded with four built-in ones and extended by
 * registration.
 */
#include "geostore/model/archivable_classes.h"

#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/model/mom_set.h"

#include <algorithm>
#include <mutex>

namespace {
struct ArchivableList {
    std::mutex mutex;
    // This library's own component classes that store themselves.
    std::vector<com::CLSID> ids{CLSID_MomLometricPoint, CLSID_MomPoint256, CLSID_MomPointArray, CLSID_MomSet};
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
    // The copy is made while the lock is held, so the caller can walk it while another thread
    // registers a class.
    return l.ids;
}
