// Fuzz entry for the web map-image source's answers: the bytes are the body of a 200 answer, handed
// to the source as its session would hand it over (size limit, the picture header's size checked,
// then Qt's decoder). A picture that loads must be one bitmap of the unit the request was for, no
// larger than the header check lets through, and only from an answer within the size limit whose
// header passed the check; anything else aborts the run. make_corpus.py writes the seeds (the
// tree's small GIF and PNG files, and headers that claim huge pictures).
#include "geofetch/inet/inet_mom_io.h"
#include "geostore/coord_unit.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/tests/gui_application.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kDegree = geostore::kUnitsPerDegree;
// Near Tokyo station, at scale level 9.
constexpr int32_t kLongitude = 139 * kDegree + 700 * 256;
constexpr int32_t kLatitude = 35 * kDegree + 600 * 256;

// Opens the source's answer reading to the entry; nothing else of it runs.
class AnswerReader : public CInetMomIO {
public:
    CMomSet* read(const std::vector<uint8_t>& body, int32_t scale) {
        return CreateMomObject(body, kLongitude, kLatitude, scale, CMomIO::DefaultRaster);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    geostore_testing::ensureGuiApplication("inet_picture_fuzz");
    static AnswerReader* reader = new AnswerReader();
    static const int32_t scale = GetMomScale(0x08000000u);
    const std::vector<uint8_t> body(data, data + size);
    CMomSet* set = reader->read(body, scale);
    if (!set) return 0;
    const bool checked = size <= CInetMomIO::kMaxAnswer && CInetMomIO::PictureSizeAcceptable(body);
    auto* bitmap = set->GetSize() == 1 ? dynamic_cast<CMomBitmapHandler*>(set->GetAt(0)) : nullptr;
    const CGraphicHandler* image = bitmap ? bitmap->GetImage() : nullptr;
    const bool fits = image && image->GetWidth() > 0 && image->GetHeight() > 0 &&
                      image->GetWidth() <= 2 * CInetMomIO::kPictureWidth &&
                      image->GetHeight() <= 2 * CInetMomIO::kPictureHeight;
    const bool placed = set->m_nUpperScale == scale && set->m_nLowerScale == scale / 2;
    set->Release();
    if (!checked || !fits || !placed) std::abort();
    return 0;
}
