// Writes the PoiEngine fuzz seed corpus into the folder named on the command line: the system file
// and attached files made by the engine as the manager tests make them (attributes, spots with
// names, positions and object fields, an icon; a second file of the older version), and damaged
// copies (cut, header and pages overwritten, empty, not an engine file). Each seed is a packed
// folder holding "SYSTEM.SPF" and the attached files.
//   build: cmake --build build --target poi_fuzz_corpus
//   run:   build/poiengine/tests/poi_fuzz_corpus poiengine/tests/fuzz/corpus
#include "geostore/byte_order.h"
#include "poiengine/engine_mode.h"
#include "poiengine/sd_file.h"
#include "poiengine/sd_mgr.h"
#include "testing/fuzz/fuzz_support.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using torvek_fuzz::overwrite;
using geostore::tagBE;

namespace {

void must(int32_t result, const char* what) {
    if (result != 0) {
        std::fprintf(stderr, "%s: result %d\n", what, result);
        std::exit(1);
    }
}

uint32_t addSpot(CSDMgr& mgr, uint32_t file, const std::string& name, uint32_t attrib, CTKPoint256 pos) {
    uint32_t id = 0;
    must(mgr.MakeRecord(file, &id), "make record");
    must(mgr.OpenRecord(id), "open record");
    must(mgr.ChangeField(id, tagBE("KNAM"), name.c_str(), int32_t(name.size() + 1)), "name");
    must(mgr.ChangeField(id, tagBE("ATTR"), &attrib, 4), "attribute");
    must(mgr.ChangeField(id, tagBE("Pos "), &pos, 8), "position");
    mgr.ChangeField(id, tagBE("Obj3"), "12345", 5);  // object fields: the newer version only
    must(mgr.CloseRecord(id), "close record");
    return id;
}

// SYSTEM.SPF with an attribute and a spot, USER.SPF (newer) and OLD.SPF (older version) with
// attributes, spots, an icon.
fs::path baseFolder(const fs::path& work) {
    const fs::path folder = work / "seed";
    fs::remove_all(folder);
    fs::create_directories(folder);
    CSDMgr mgr;
    const std::string system = (folder / "SYSTEM.SPF").string();
    must(mgr.MakeDBFile(system.c_str()), "system file");
    must(mgr.InitDB(system.c_str(), 5), "init");
    const struct {
        const char* name;
        uint32_t version;
    } files[] = {{"USER.SPF", poiengine::kVersion2}, {"OLD.SPF", poiengine::kVersion1}};
    for (const auto& f : files) {
        const std::string path = (folder / f.name).string();
        must(mgr.MakeDBFile(path.c_str(), f.version), "file");
        uint32_t id = 0;
        const int32_t r = mgr.AddDBFile(path.c_str(), &id, 0);
        if (r != 0 && r != poiengine::kOpenedVersion1) must(r, "attach");
        must(mgr.BeginUpdate(id), "begin");
        uint32_t shops = 0, sights = 0;
        must(mgr.MakeAttrib(id, "shops", 1, &shops), "attribute");
        must(mgr.MakeAttrib(id, "\x8c\xa9\x95\xa8", 2, &sights), "attribute");  // 見物
        const char icon[64] = {1, 2, 3};
        mgr.MakeIconBitmap(id, icon, sizeof icon);
        must(mgr.EndUpdate(id), "end");
        addSpot(mgr, id, "spot one", shops, CTKPoint256(1000, 2000));
        addSpot(mgr, id, "\x83\x41\x83\x43", sights, CTKPoint256(128000000, 32000000));  // アイ
        addSpot(mgr, id, "S", shops, CTKPoint256(0, 0));
    }
    poiengine::setProcessInitMode(0);
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = torvek_fuzz::corpusFolder(argc, argv);
    if (corpus.empty()) return 2;
    const fs::path work = torvek_fuzz::scratchFolder();
    auto seed = [&](const std::string& name, const std::function<void(const fs::path&)>& change) {
        const fs::path folder = baseFolder(work);
        change(folder);
        // Beside the system file, a damaged seed keeps only the file it damages, to stay small.
        const bool all = name == "files" || name == "not-engine-files";
        if (!all && name.rfind("user-", 0) != 0) fs::remove(folder / "USER.SPF");
        if (!all && name.rfind("old-", 0) != 0) fs::remove(folder / "OLD.SPF");
        torvek_fuzz::writePackedSeed(corpus, name, folder);
    };
    seed("files", [](const fs::path&) {});
    seed("user-cut", [](const fs::path& f) { fs::resize_file(f / "USER.SPF", fs::file_size(f / "USER.SPF") / 2); });
    seed("user-header", [](const fs::path& f) { overwrite(f / "USER.SPF", 8, std::string(24, '\xff')); });
    seed("user-pages", [](const fs::path& f) {
        for (std::size_t at = 4096; at + 32 < fs::file_size(f / "USER.SPF"); at += 4096)
            overwrite(f / "USER.SPF", at + 16, std::string(16, '\x7f'));
    });
    seed("old-cut", [](const fs::path& f) { fs::resize_file(f / "OLD.SPF", 100); });
    seed("system-empty", [](const fs::path& f) { fs::resize_file(f / "SYSTEM.SPF", 0); });
    seed("not-engine-files", [](const fs::path& f) {
        std::ofstream(f / "USER.SPF", std::ios::trunc) << "hello";
        std::ofstream(f / "OLD.SPF", std::ios::trunc) << std::string(5000, 'x');
    });
    return 0;
}
