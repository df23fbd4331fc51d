// The cut-out members of the map-disc source's IMomIO: how much room a selection of units needs,
// whether a unit has data, and the cut-out itself.
//
// Units arrive as a safe array of IUnknown or IDispatch pointers (VT_ARRAY | VT_UNKNOWN,
// VT_ARRAY | VT_DISPATCH); each element that answers IMomUnitCode is marked with the caller's
// flags (2 the unit, 4 its ancestors, 8 its descendants). The caller keeps its variant: nothing
// here frees what it passed.
//
// A host runs CreateChild on a worker thread while its GUI thread goes on loading from the same
// source: the cut-out reads the map files through handles of its own (the source's control is used
// for its in-memory directory only), and the unit-size table is swapped under a lock. Init must
// not run on the source meanwhile.
#include "geofetch/cut/cut_progress.h"
#include "geofetch/cut/cut_writer.h"
#include "geofetch/cut/unit_size_table.h"
#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/absfs.h"
#include "geostore/model/mom_object.h"
#include "geostore/unit/mom_unit_code.h"
#include "platform/com/safearray.h"
#include "platform/framework/exceptions.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

using namespace com;

namespace {

// Guards the sources' unit-size tables against the cut-out's swaps.
std::recursive_mutex tableLock;

bool isUnitArray(const VARIANT& units) { return units.vt == (VT_ARRAY | VT_UNKNOWN) || units.vt == (VT_ARRAY | VT_DISPATCH); }

void markUnits(CUnitSizeTable& table, const VARIANT& units, int32_t flags) {
    if (!isUnitArray(units) || units.parray == nullptr) return;
    SAFEARRAY* array = units.parray;
    int32_t lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return;
    for (int32_t i = lower; i <= upper; ++i) {
        IUnknown* element = nullptr;  // IDispatch derives from IUnknown: one slot either way
        if (FAILED(SafeArrayGetElement(array, &i, &element)) || element == nullptr) continue;
        Ptr<IUnknown> unit = Ptr<IUnknown>::adopt(element);
        Ptr<IMomUnitCode> code;
        if (FAILED(unit->QueryInterface(IMomUnitCode::iid, code.putVoid())) || !code) continue;
        int32_t x = 0, y = 0;
        uint32_t mask = 0;
        if (FAILED(code->GetMember(&x, &y, &mask))) continue;
        table.MarkUnit(CTKUnitCode(x, y, mask), true, flags);
    }
}

int32_t clampToLong(int64_t bytes) {
    return static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, std::numeric_limits<int32_t>::max()));
}

// The folders of a path that do not exist yet, innermost first.
std::vector<std::filesystem::path> missingFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    return missing;
}

}  // namespace

HRESULT CTK2MomIO::IsDataAvailable(IUnknown* unit, VARIANT_BOOL* flag) {
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    if (!unit || !flag || !sizeTable_) return E_FAIL;
    Ptr<IMomUnitCode> code;
    if (FAILED(unit->QueryInterface(IMomUnitCode::iid, code.putVoid())) || !code) return E_INVALIDARG;
    int32_t x = 0, y = 0;
    uint32_t mask = 0;
    if (FAILED(code->GetMember(&x, &y, &mask))) return E_INVALIDARG;
    *flag = sizeTable_->GetUnitDataSize(x, y, mask) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CTK2MomIO::GetDiskSpace(VARIANT units, int32_t flagMask, VARIANT_BOOL, int32_t* diskSpace) {
    std::lock_guard<std::recursive_mutex> lock(tableLock);
    if (!diskSpace || !sizeTable_) return E_INVALIDARG;
    try {
        MomWaitCursor wait;
        // A fresh table: no selection of an earlier call survives.
        if (!ReloadUnitSizeTable()) return E_FAIL;
        markUnits(*sizeTable_, units, flagMask);
        *diskSpace = clampToLong(sizeTable_->GetDiskSpace());
        return S_OK;
    } catch (const framework::Exception&) {
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CTK2MomIO::CreateChild(VARIANT units, BSTR destination, int32_t flagMask, int32_t enableUI) {
    // The writer's files and the source's table are one cut-out's at a time.
    cutout::CutOutLock lock;
    if (!lock.owns()) return E_FAIL;

    // Separators as the folder maker reads them: a stored "\\" is a "/".
    std::string folder(bstrView(destination));
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const bool valid = isUnitArray(units) && !folder.empty();

    auto running = std::make_shared<cutout::CutRunningFlag>();
    std::unique_ptr<cutout::CutProgress> progress;
    auto status = [&](const char* text) {
        if (progress) progress->SetStatusText(text);
    };

    auto writeTableList = [this](const std::string& path) {
        std::lock_guard<std::recursive_mutex> locked(tableLock);
        return sizeTable_ && sizeTable_->Write(path);
    };
    std::vector<std::filesystem::path> created;
    std::string tableList, mapFile;
    bool tableWritten = false;
    HRESULT hr = E_FAIL;
    try {
        if (enableUI != 0) {
            if (auto factory = cutout::GetCutProgressFactory()) progress = factory([running] { running->Cancel(); });
        }
        status(cutout::kStatusComputingUnits);
        int32_t space = 0;
        hr = GetDiskSpace(units, flagMask, enableUI ? VARIANT_TRUE : VARIANT_FALSE, &space);
        if (!valid) hr = E_FAIL;
        if (hr == S_OK) {
            status(cutout::kStatusPreparing);
            created = missingFolders(folder);
            tableList = folder + "/table.lst";
            mapFile = folder + "/torvek.dat";
            if (!CreateFolderPath(folder.c_str())) {
                hr = E_FAIL;
            } else if (!writeTableList(tableList)) {
                hr = E_FAIL;
            } else {
                tableWritten = true;
                status(cutout::kStatusRunning);
                if (cutout::RunCutOut(progress.get(), path_, tableList, mapFile, *running) != cutout::kCutOk) hr = E_FAIL;
            }
        }
    } catch (const framework::Exception&) {
        hr = E_FAIL;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::exception&) {
        hr = E_FAIL;  // from the host's progress receiver
    }

    // The source keeps no selection.
    {
        std::lock_guard<std::recursive_mutex> relock(tableLock);
        try {
            if (control_) ReloadUnitSizeTable();
        } catch (const framework::Exception&) {
            sizeTable_.reset();
        }
    }
    progress.reset();

    if (FAILED(hr)) {
        // Take back what this run made: its table list (its map file is only renamed into place
        // when whole) and the folders it created that are still empty.
        std::error_code ec;
        // write-check remove: this run's own table list, taken back after a failure that is answered
        if (tableWritten) std::filesystem::remove(tableList, ec);
        // write-check remove: folders this run made, taken back only while empty after a failed run
        for (const auto& dir : created) std::filesystem::remove(dir, ec);
    }
    return hr;
}
