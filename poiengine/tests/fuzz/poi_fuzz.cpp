// Fuzz entry for PoiEngine files: the input is a packed folder (testing/fuzz/fuzz_support.h) with
// the system file "SYSTEM.SPF" and any further ".SPF" files, which are attached after it. Every
// file's attributes are listed, its records walked and read field by field, and the files
// searched by name and by position, each list's records read through the list. Damaged files
// must answer result codes, never crash. The tests replay the checked-in corpus (make_corpus.cpp
// writes it).
#include "geostore/byte_order.h"
#include "poiengine/engine_mode.h"
#include "poiengine/sd_list.h"
#include "poiengine/sd_mgr.h"
#include "testing/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using geostore::tagBE;

// All tags are tried on every file, so a file without object fields takes the paths for absent
// fields.
constexpr uint32_t kFieldTags[] = {tagBE("KNAM"), tagBE("ATTR"), tagBE("Pos "), tagBE("MEMO"),
                                   tagBE("Obj3"), tagBE("Obj4")};

// Result codes are ignored on purpose, since a damaged record may fail at any step and the next
// call must still cope. Only a failed open ends the work early, which keeps opens and closes
// paired.
void readRecord(CSDMgr& mgr, uint32_t id) {
    if (mgr.OpenRecord(id) != 0) return;
    std::vector<uint8_t> buffer(4096);
    for (uint32_t tag : kFieldTags) {
        int32_t size = 0;
        mgr.GetFieldSize(id, tag, &size);
        // The length is capacity on entry and may be changed by the call, so it is set afresh for
        // each tag.
        int32_t length = static_cast<int32_t>(buffer.size());
        mgr.GetField(id, tag, buffer.data(), &length);
        int32_t handle = 0;
        if (mgr.OpenObject(id, tag, &handle) == 0) {
            int32_t got = static_cast<int32_t>(buffer.size());
            mgr.ReadObject(handle, buffer.data(), &got);
            mgr.CloseObject(id, tag, handle);
        }
    }
    mgr.CloseRecord(id);
}

// Takes over the list and frees it at the end, so the caller must not use it afterwards. Entries
// count from 1, and the limit of 64 bounds the time spent on one input.
void readList(CSDMgr& mgr, CSDList* list) {
    if (!list) return;
    std::vector<uint8_t> buffer(1024);
    for (int32_t i = 1; i <= list->GetNumOfList() && i <= 64; ++i) {
        int32_t length = static_cast<int32_t>(buffer.size());
        mgr.GetListedField(list, i, tagBE("KNAM"), buffer.data(), &length);
        readRecord(mgr, list->GetRecordID(i));
    }
    mgr.FreeSearchList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = torvek_fuzz::scratchFolder() / "poi";
    torvek_fuzz::unpackFolder(data, size, folder);
    CSDMgr mgr;
    mgr.InitDB((folder / "SYSTEM.SPF").c_str(), 5);
    std::vector<std::filesystem::path> others;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".SPF" && e.path().filename() != "SYSTEM.SPF") others.push_back(e.path());
    // Directory order is unspecified. Sorting makes the files attach in the same order each time,
    // so that an input replays identically.
    std::sort(others.begin(), others.end());
    for (const auto& path : others) {
        uint32_t id = 0;
        mgr.AddDBFile(path.c_str(), &id, 0);
    }

    int32_t files = 0;
    mgr.GetDBFileNum(&files);
    // Files and attributes are indexed from 0, unlike list entries. The caps matter because a
    // damaged file may claim huge counts.
    for (int32_t n = 0; n < files && n < 16; ++n) {
        uint32_t fileId = 0;
        if (mgr.GetIndDBFile(n, &fileId) != 0) continue;
        int32_t attribs = 0;
        mgr.GetAttribNum(fileId, &attribs);
        for (int32_t a = 0; a < attribs && a < 256; ++a) {
            uint32_t attribId = 0;
            if (mgr.GetIndAttrib(fileId, a, &attribId) != 0) continue;
            char name[25] = {};
            mgr.GetAttribName(attribId, &name);
            uint32_t icon = 0;
            int32_t count = 0;
            mgr.GetAttribIcon(attribId, &icon);
            mgr.GetAttribRecordNum(attribId, &count);
            int32_t iconSize = 0;
            // The size comes from the file, so it is limited to 1 MiB before memory is allocated
            // for it.
            if (mgr.GetIconBitmapSize(icon, &iconSize) == 0 && iconSize > 0 && iconSize <= (1 << 20)) {
                std::vector<uint8_t> bitmap(static_cast<size_t>(iconSize));
                mgr.GetIconBitmap(icon, bitmap.data());
            }
        }
        int32_t records = 0;
        mgr.GetRecordNum(fileId, &records);
        // The walk has a position kept per file, which must be reset before the first
        // GetNextRecord. The loop stops at the first nonzero result or after 256 records,
        // independent of the record count.
        mgr.ResetNextRecordIndex(fileId);
        for (int n2 = 0; n2 < 256; ++n2) {
            uint32_t number = 0, attrib = 0;
            if (mgr.GetNextRecord(fileId, &number, &attrib) != 0) break;
            readRecord(mgr, number);
        }
    }

    for (const char* key : {"", "S", "\x83\x41", "spot"}) {
        CSDList* list = nullptr;
        // The key length leaves out the terminator: 0 for the empty key, 2 for the two-byte one.
        if (mgr.SearchKey(&list, tagBE("KNAM"), key, static_cast<int32_t>(std::string(key).size()), nullptr, 0) == 0)
            readList(mgr, list);
    }
    // Corners are given as north-west and south-east, so the rectangle covers every position whose
    // coordinates are not negative.
    CTKRectangle256 all(CTKPoint256(0, 0x7FFFFFFF), CTKPoint256(0x7FFFFFFF, 0));
    CSDList* list = nullptr;
    if (mgr.SearchMap(&list, all) == 0) readList(mgr, list);
    // The mode is process-wide and many inputs run in one process, so it is put back before the
    // next one.
    poiengine::setProcessInitMode(0);
    return 0;
}
