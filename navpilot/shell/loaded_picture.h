#pragma once
// CLoadedPicture: a picture file (whatever QImage reads) held as a picture object of automation and
// drawn into a rectangle, optionally keeping its proportions; and AdviseSink / UnadviseSink, which
// connect an event sink through an object's connection points. Both are used on the GUI thread.
#include "platform/com/unknown.h"

#include <cstdint>
#include <filesystem>

class QPainter;
class QPaintDevice;
class QRect;
class QSize;

namespace com {
struct IPictureDisp;
struct IStream;
}  // namespace com

namespace navpilot {

class CLoadedPicture {
public:
    CLoadedPicture() = default;
    CLoadedPicture(const CLoadedPicture&) = delete;
    CLoadedPicture& operator=(const CLoadedPicture&) = delete;
    virtual ~CLoadedPicture();

    // True when a picture was read and is now held; on failure the picture held before stays.
    bool LoadFromFile(const std::filesystem::path& path);
    // Takes over the caller's reference: a picture replaces the held one; anything else is dropped
    // and the held picture stays. The passed reference is released in every case.
    void SetPicture(com::IUnknown* picture);
    // The held picture object (null when empty).
    com::IUnknown* GetPicture() const;

    // The picture's size in the device's pixels (its HIMETRIC size at the device's resolution);
    // (0, 0) when nothing is held.
    QSize GetSize(const QPaintDevice& device) const;
    // Draws into the rectangle: with keepProportions narrowed or lowered and centred, else at the
    // rectangle's corner in the natural size. False when nothing is held.
    bool Draw(QPainter& painter, const QRect& rect, bool keepProportions) const;
    // Where Draw puts the picture (also without a painter, for layouts): rect's corner and the
    // natural size at dotsPerInch without the flag. An empty rectangle when nothing is held.
    QRect DrawTarget(const QRect& rect, bool keepProportions, int dotsPerInchX, int dotsPerInchY) const;

    // The whole file as a memory stream: E_ACCESSDENIED when it cannot be opened or sized,
    // E_OUTOFMEMORY when its bytes cannot be held, E_FAIL when it reads short. The outputs are null
    // and 0 unless the answer is S_OK.
    static com::HRESULT FileToStream(const std::filesystem::path& path, com::IStream** stream, uint32_t* size);

private:
    com::Ptr<com::IPictureDisp> picture_;
};

// Connects sink to the object's connection point for the event interface iid; the cookie, or 0
// when any step fails.
uint32_t AdviseSink(com::IUnknown* object, const com::IID& iid, com::IUnknown* sink);
// Disconnects; a cookie of 0 does nothing.
void UnadviseSink(com::IUnknown* object, const com::IID& iid, uint32_t cookie);

}  // namespace navpilot
