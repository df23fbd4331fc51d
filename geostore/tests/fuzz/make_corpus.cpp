// Writes the GeoStore map-object archive fuzz seed corpus into the folder named on the command
// line: each archivable shape stored by its own Serialize as the shape tests store them
// (rectangle, ellipse, polyline with arrow edges and a name, polygon, callout with its boxes, a
// rectangle whose record leaves out its anchor and size, one anchored by an unplaced relative point),
// all of them in one archive, and cut and retagged copies.
//   build: cmake --build build --target mom_archive_fuzz_corpus
//   run:   build/geostore/tests/mom_archive_fuzz_corpus geostore/tests/fuzz/corpus
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/relative_point.h"
#include "geostore/model/mom_object.h"
#include "geostore/shapes/mom_string.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/rect_object.h"
#include "platform/com/com.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

CMomRectangle* newBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t placement) {
    return new CMomRectangle(new CMomLometricPoint(x, y), new CMomLometricSize(w, h), placement);
}

CMomPointArray* newLine(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    auto* a = new CMomPointArray();
    a->AutoDelete(true);
    for (auto [x, y] : points) a->Add(new CMomLometricPoint(x, y));
    return a;
}

std::string stored(const std::vector<CMomObject*>& objects) {
    framework::MemoryStream stream;
    {
        framework::Archive ar(stream, framework::Archive::Mode::Store);
        for (CMomObject* o : objects) o->Serialize(ar);
    }
    return {reinterpret_cast<const char*>(stream.bytes().data()), stream.bytes().size()};
}

void save(const fs::path& corpus, const std::string& name, const std::string& bytes) {
    std::ofstream(corpus / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const fs::path corpus = argv[1];
    fs::remove_all(corpus);
    fs::create_directories(corpus);

    auto rect = com::make<CMomRectangleObject>(newBox(50, 150, 100, -100, 0), 7);
    auto ellipse = com::make<CMomEllipseObject>(newBox(50, 150, 100, -100, 0), 0);
    auto line = com::make<CMomPolyline>(newLine({{0, 0}, {100, 50}, {200, 0}}), 42);
    line->SetEdgeBeginWidth(1), line->SetEdgeBeginHeight(2), line->SetEdgeEndWidth(3), line->SetEdgeEndHeight(4);
    line->SetName("線");
    line->SetBeginEdge(CMomPointArray::arrow);
    auto polygon = com::make<CMomPolygon>(newLine({{0, 0}, {100, 0}, {100, 100}, {0, 0}}), 3);
    auto empty = com::make<CMomPolygon>();
    auto bare = com::make<CMomRectangleObject>(new CMomRectangle(), 0);  // a rectangle without anchor and size
    CMomSize::DeviceSize extent{2, 4};
    auto unplaced = com::make<CMomRectangleObject>(
        newBox(0, 0, 0, 0, 0), 0);  // its anchor becomes a relative point that no rectangle frames
    unplaced->GetRectangle()->SetAnchor(new CMomRelativePoint(10, 20, 0, &extent, nullptr));
    auto reference = com::Ptr<CMomRectangle>::adopt(newBox(0, 0, 20, 20, 0x11));
    auto box = com::Ptr<CMomRectangle>::adopt(newBox(0, 0, 60, 30, 0));
    auto callout = com::make<CMomString>(reference.get(), newLine({{20, 20}, {60, 60}, {100, 100}}), box.get(),
                                         "注記", 0x0000FF, 0x11);
    callout->Relink();

    const std::vector<std::pair<std::string, CMomObject*>> each = {
        {"rectangle", rect.get()}, {"ellipse", ellipse.get()},       {"polyline", line.get()},
        {"polygon", polygon.get()}, {"empty-polygon", empty.get()}, {"callout", callout.get()},
        {"rectangle-without-parts", bare.get()}, {"unplaced-relative-anchor", unplaced.get()},
    };
    std::vector<CMomObject*> all;
    for (const auto& [name, object] : each) {
        save(corpus, name, stored({object}));
        all.push_back(object);
    }
    const std::string together = stored(all);
    save(corpus, "all", together);
    save(corpus, "all-cut", together.substr(0, together.size() * 2 / 3));
    // The polyline's bytes under the polygon's tag, and under a tag no class takes.
    std::string retagged = stored({line.get()});
    retagged.replace(0, 4, stored({empty.get()}).substr(0, 4));
    save(corpus, "polyline-as-polygon", retagged);
    retagged.replace(0, 4, "ZZZZ");
    save(corpus, "unknown-tag", retagged);
    return 0;
}
