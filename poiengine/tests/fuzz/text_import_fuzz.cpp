// Fuzz entry for the engine's text imports: the first byte picks the reader (even: text spot file,
// odd: card file), the other bytes are the file, read into a fresh spot file. An import either
// fails with a result code or answers how many records it made, and the file then holds exactly
// those records, each readable, inside the import's area, with a prefecture code. Anything else
// aborts the run. The corpus holds the tests' small text and card files.
#include "geostore/coord_unit.h"
#include "poiengine/record_blocks.h"
#include "poiengine/result_codes.h"
#include "poiengine/sd_api.h"
#include "poiengine/sd_mgr.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace poiengine;

constexpr int32_t kDegree = geostore::kUnitsPerDegree;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::filesystem::path folder = torvek_fuzz::scratchFolder() / "import";
    torvek_fuzz::unpackFolder(nullptr, 0, folder);
    const std::string system = (folder / "SYSTEM.SPF").string(), spots = (folder / "spots.spf").string();
    std::string input = (folder / "spots.txt").string();
    torvek_fuzz::writeFile(input, data + 1, size - 1);

    CSDMgr mgr;
    FUZZ_CHECK(mgr.MakeDBFile(system.c_str()) == kOk && mgr.InitDB(system.c_str(), 5) == kOk);
    FUZZ_CHECK(mgr.MakeDBFile(spots.c_str()) == kOk);
    uint32_t file = 0, attrib = 0;
    FUZZ_CHECK(mgr.AddDBFile(spots.c_str(), &file, 0) == kOk);
    FUZZ_CHECK(mgr.BeginUpdate(file) == kOk && mgr.MakeAttrib(file, "FUZZ", 1, &attrib) == kOk &&
               mgr.EndUpdate(file) == kOk);

    const CTKPoint256 nw{120 * kDegree, 46 * kDegree}, se{154 * kDegree, 20 * kDegree};
    int32_t made[3] = {-1, -1, -1};
    const bool card = data[0] & 1;
    const int32_t r = card ? SDCardToDB(&mgr, input.data(), attrib)
                           : SDTextToDB(&mgr, input.data(), attrib, &nw, &se, &made[0], &made[1], &made[2]);
    int32_t records = -1;
    FUZZ_CHECK(mgr.GetRecordNum(file, &records) == kOk);
    if (!card && (r == kOk || r == kImportReplaced)) {
        FUZZ_CHECK(made[0] == records);
        FUZZ_CHECK(made[1] >= 0 && made[1] <= records && made[2] >= 0 && made[2] <= records);
        FUZZ_CHECK((r == kImportReplaced) == (made[1] > 0 || made[2] > 0));
    } else if (!card) {
        FUZZ_CHECK(made[0] == -1);
    }
    for (int32_t i = 1; i <= records; ++i) {
        const uint32_t id = file | uint32_t(i);
        auto blk = std::make_unique<SDRecBlk>();
        FUZZ_CHECK(mgr.OpenRecord(id) == kOk);
        FUZZ_CHECK(mgr.GetRecord(id, *blk) == kOk);
        FUZZ_CHECK(mgr.CloseRecord(id) == kOk);
        const auto& base = blk->head.base;
        if (!card) {
            FUZZ_CHECK(base.position.x >= nw.x && base.position.x <= se.x);
            FUZZ_CHECK(base.position.y >= se.y && base.position.y <= nw.y);
            const uint32_t prefecture = base.attribute >> 24 & 0xFF;
            FUZZ_CHECK(prefecture >= 1 && prefecture <= 47);
        }
    }
    return 0;
}
