// Fuzz entry for the spot object's stream (the layout is in chartview/spot_stream.cpp): the bytes
// are what a record's object column holds. A stream that loads must save, and what it saves must
// load into a fresh spot and save to the same bytes again (nothing read is lost or invented on the
// way back); a stream that fails must leave the spot it was loaded into as it was. Anything else
// aborts the run. The corpus: make_corpus.cpp's spots and the chartview tests' damaged streams.
#include "chartview/spot_object.h"
#include "geostore/model/global_sync.h"
#include "platform/com/stream.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::vector<uint8_t> saved(chartview::SpotObject& spot) {
    auto stream = com::createMemoryStream();
    FUZZ_CHECK(spot.Save(stream.get(), false) == com::S_OK);
    std::vector<uint8_t> bytes;
    FUZZ_CHECK(com::readAllBytes(stream.get(), bytes) == com::S_OK);
    return bytes;
}

com::HRESULT loaded(chartview::SpotObject& spot, std::vector<uint8_t> bytes) {
    auto stream = com::createMemoryStream(std::move(bytes));
    return spot.Load(stream.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    auto spot = com::make<chartview::SpotObject>();
    const std::vector<uint8_t> untouched = saved(*spot);
    const com::HRESULT hr = loaded(*spot, std::vector<uint8_t>(data, data + size));
    if (com::FAILED(hr)) {
        FUZZ_CHECK(hr == com::E_FAIL || hr == com::E_OUTOFMEMORY);
        FUZZ_CHECK(saved(*spot) == untouched);
        return 0;
    }
    FUZZ_CHECK(hr == com::S_OK);
    const std::vector<uint8_t> once = saved(*spot);
    auto again = com::make<chartview::SpotObject>();
    FUZZ_CHECK(loaded(*again, once) == com::S_OK);
    FUZZ_CHECK(saved(*again) == once);
    return 0;
}
