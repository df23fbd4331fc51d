// Writes spot_stream_fuzz's seeds: one small spot of each shape a record keeps (point, polyline,
// ellipse, track points, route), each with a label, the point with a position and an ID, into the
// folder named on the command line (emptied first: copy the seeds into the corpus beside the
// damaged streams kept there).
#include "chartview/spot_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "platform/com/stream.h"
#include "testing/fuzz/fuzz_support.h"

#include <string>
#include <vector>

namespace {

com::Variant points(std::vector<int32_t> values) { return com::Variant(com::SafeArray::fromInt32s(values)); }

void put(const com::Ptr<chartview::SpotObject>& spot, com::DISPID id, com::Variant value) {
    com::Ptr<com::IDispatch> dispatch;
    if (com::SUCCEEDED(spot->QueryInterface(com::IDispatch::iid, dispatch.putVoid())))
        com::putProperty(dispatch.get(), id, std::move(value));
}

void writeSeed(const std::filesystem::path& corpus, const std::string& name, chartview::SpotObject& spot) {
    auto stream = com::createMemoryStream();
    std::vector<uint8_t> bytes;
    if (spot.Save(stream.get(), false) != com::S_OK || com::readAllBytes(stream.get(), bytes) != com::S_OK) return;
    torvek_fuzz::writeFile(corpus / name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path corpus = torvek_fuzz::corpusFolder(argc, argv);
    if (corpus.empty()) return 2;
    {
        auto spot = com::make<chartview::SpotObject>();
        put(spot, chartview::spot::Label, com::Variant("point"));
        put(spot, chartview::spot::Longitude, com::Variant(int32_t{139 * 3600 * 256}));
        put(spot, chartview::spot::Latitude, com::Variant(int32_t{35 * 3600 * 256}));
        put(spot, chartview::spot::ID, com::Variant("Type=1&Record=10"));
        writeSeed(corpus, "point.bin", *spot);
    }
    const struct {
        const char* name;
        bool (chartview::SpotObject::*make)(const com::Variant&);
        std::vector<int32_t> points;
    } shapes[] = {{"polyline.bin", &chartview::SpotObject::createPolyline, {0, 0, 2560, 0, 2560, 2560}},
                  {"ellipse.bin", &chartview::SpotObject::createEllipse, {0, 2560, 2560, 0}},
                  {"track.bin", &chartview::SpotObject::createPolypoints, {10, 20, 30, 40, 50, 60, 70, 80}},
                  {"route.bin", &chartview::SpotObject::createRoute, {0, 0, 2560, 0, 2560, 2560, 5120, 2560}}};
    for (const auto& s : shapes) {
        auto spot = com::make<chartview::SpotObject>();
        put(spot, chartview::spot::Label, com::Variant(s.name));
        if (((*spot).*s.make)(points(s.points))) writeSeed(corpus, s.name, *spot);
    }
    return 0;
}
