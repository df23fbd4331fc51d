// Fuzz entry for GeoStore's map-object archive over arbitrary bytes: map objects are loaded one
// after the other through the factory table (every archivable shape of the library) until the
// input ends or is refused. Each object loaded is copied, measured and stored again, and what it
// stores must load back as an object of the same tag. Anything else aborts the run. The tests
// replay the checked-in corpus (make_corpus.cpp writes it).
#include "geostore/model/mom_object.h"
#include "geostore/tests/gui_application.h"
#include "platform/framework/archive.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using ObjectPtr = com::Ptr<CMomObject>;

void exercise(CMomObject& object) {
    constexpr int32_t kScale = 25000;
    try {
        int32_t l = 0, t = 0, r = 0, b = 0;
        object.GetWholeRect(kScale, &l, &t, &r, &b);
        object.GetDistance(kScale);
        object.GetSurface(kScale);
    } catch (const framework::Exception&) {
        // a measure the class does not offer (a callout has no whole rectangle)
    }
    auto copy = ObjectPtr::adopt(object.Clone());

    framework::MemoryStream out;
    {
        framework::Archive store(out, framework::Archive::Mode::Store);
        object.Serialize(store);
    }
    const auto written = out.bytes();
    framework::ByteViewStream again(written);
    framework::Archive load(again, framework::Archive::Mode::Load);
    try {
        auto back = ObjectPtr::adopt(CMomObject::LoadMomObject(load));
        FUZZ_CHECK(back != nullptr && back->GetMomName() == object.GetMomName());
    } catch (const framework::Exception&) {
        FUZZ_CHECK(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    geostore_testing::ensureGuiApplication("mom_archive_fuzz");
    framework::ByteViewStream stream(std::span<const uint8_t>(data, size));
    framework::Archive ar(stream, framework::Archive::Mode::Load);
    std::vector<ObjectPtr> objects;
    try {
        for (int n = 0; n < 256; ++n) {
            CMomObject* object = CMomObject::LoadMomObject(ar);
            if (!object) break;
            objects.push_back(ObjectPtr::adopt(object));
        }
    } catch (const framework::Exception&) {
        // damaged or cut input: the objects read before it stay whole
    }
    for (const auto& object : objects) exercise(*object);
    return 0;
}
