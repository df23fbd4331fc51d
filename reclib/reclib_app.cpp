/*
 * Keeps one picture object per icon identifier in a list that is searched from the front under a
 * lock. Callers look an identifier up first and add it when it is not found; another thread may
 * add it between the two calls, so adding searches again.
 */
#include "reclib/reclib_app.h"

namespace reclib {

CRecLibApp::~CRecLibApp() { ClearIconPictures(); }

void CRecLibApp::ClearIconPictures() {
    std::vector<Entry> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(entries_);
    }
    // The pictures go outside the lock: releasing one runs the runtime's code.
}

void CRecLibApp::FindIconPicture(int32_t id, bool& found, com::Ptr<com::IPictureDisp>& picture, QSize& size) {
    std::lock_guard lock(mutex_);
    found = false;
    for (const Entry& e : entries_) {
        if (e.id == id) {
            found = true;
            picture = e.picture;
            size = e.size;
            return;
        }
    }
}

Result CRecLibApp::AddIconPicture(int32_t id, const com::IconHandle& icon, int32_t width, int32_t height,
                                  com::Ptr<com::IPictureDisp>& picture) {
    return guarded([&] {
        if (icon.isNull()) return kDataAccessError;
        // Made before the lock is taken, so two threads may both make one for the same identifier.
        // The later one gets the cached picture, and its own is released after the lock, being
        // declared before it.
        com::Ptr<com::IPictureDisp> made = com::createIconPicture(icon);
        if (!made) return kDataAccessError;
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_) {
            if (e.id == id) {
                picture = e.picture;
                return kOk;
            }
        }
        entries_.push_back(Entry{id, QSize(width, height), made});
        picture = std::move(made);
        return kOk;
    });
}

std::size_t CRecLibApp::IconPictureCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

CRecLibApp& theApp() {
    static CRecLibApp app;
    return app;
}

}  // namespace reclib
