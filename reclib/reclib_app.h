#pragma once
// CRecLibApp: the library's one application object per process. It keeps the cache of icon
// pictures, so that each icon is made into a picture object once: keyed by the icon's identifier
// alone (not by database), and emptied whenever a database is created or opened and when the
// library goes away.
//
// Any thread may use the cache; one lock guards the entries. A picture handed out is shared with
// the cache: the caller holds its own reference, so emptying the cache never frees a picture a
// caller still uses.
#include "reclib/result_codes.h"
#include "reclib_export.h"

#include "platform/com/gui/icon.h"
#include "platform/com/gui/ole_picture.h"

#include <QSize>

#include <cstdint>
#include <mutex>
#include <vector>

namespace reclib {

class RECLIB_EXPORT CRecLibApp {
public:
    CRecLibApp() = default;
    ~CRecLibApp();
    CRecLibApp(const CRecLibApp&) = delete;
    CRecLibApp& operator=(const CRecLibApp&) = delete;

    // Releases every cached picture.
    void ClearIconPictures();
    // The cached picture of the identifier and its size; found false (and the others untouched)
    // when there is none.
    void FindIconPicture(int32_t id, bool& found, com::Ptr<com::IPictureDisp>& picture, QSize& size);
    // Makes an icon picture sharing the handle's image (the handle stays the caller's), caches it
    // and gives it; an identifier cached meanwhile gives the cached picture. kDataAccessError
    // without a picture for the null handle.
    Result AddIconPicture(int32_t id, const com::IconHandle& icon, int32_t width, int32_t height,
                          com::Ptr<com::IPictureDisp>& picture);
    // The number of cached pictures.
    std::size_t IconPictureCount() const;

private:
    struct Entry {
        int32_t id = 0;
        QSize size;
        com::Ptr<com::IPictureDisp> picture;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// The process's application object.
RECLIB_EXPORT CRecLibApp& theApp();

}  // namespace reclib
