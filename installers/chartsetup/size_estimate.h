#pragma once
// What an installation of some prefectures of a map disc takes: the disc opened as a source, its
// size table and detail sizes, the estimate of the bytes to copy, and the worker job that marks
// the chosen units and writes the size table "table.lst" that tells the install job what to copy.
//
// The estimate is the control file the install job writes for the units the job marks: its header
// block, the class tables, the blocks of every record in use (the disc's own marks, each chosen
// unit, its parent and, with the detail, the finer units inside it), and the new unit index. The
// job's repacking only drops data, so what it writes never exceeds the estimate. (The detail sizes
// of "DMCV", or the built-in table for a disc without it, describe data no install writes; they
// are loaded to check the disc but add nothing.)
//
// Detail sizes ("DMCV", big-endian; the bytes of detailed map data per second-level mesh):
//
//   offset   width   field
//   0        4       not read
//   4        u32     number of entries n
//   8        8 x n   u32 mesh code, u32 byte count
//
// The size table is the disc's "MPSZ" (geofetch/cut/unit_size_table.h gives both layouts).
#include "installers/chartsetup/map_set_list.h"

#include "geofetch/cut/unit_size_table.h"
#include "geofetch/tkcontrol/thread_job.h"
#include "geostore/unit_code.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TKControl;
class TKCtlCore;

namespace chartsetup {

// Bytes of detailed map data by second-level unit.
class DetailSizes {
public:
    // The disc's "DMCV", or the built-in table when the disc has none or it is empty. False when
    // the disc's table does not hold what its count says (nothing is loaded then).
    bool Load(const TKCtlCore& control);
    void LoadBuiltIn();
    void Clear() { sizes_.clear(); }
    bool IsEmpty() const { return sizes_.empty(); }
    size_t Count() const { return sizes_.size(); }
    // 0 for a unit without detail data.
    uint32_t Of(const CTKUnitCode& unit) const;

private:
    void add(uint32_t mesh, uint32_t bytes);
    std::unordered_map<uint64_t, uint32_t> sizes_;
};

// A map disc opened for installing from it.
class MapSource {
public:
    MapSource();
    ~MapSource();
    // Opens the folder's control file and loads its detail sizes; the folder already open does
    // nothing. False when the control file cannot be opened or its "DMCV" is damaged.
    bool Open(const std::string& folder);
    void Close();
    bool IsOpen() const { return control_ != nullptr; }
    const std::string& Folder() const { return folder_; }
    // 0 for the older layout, else the data kind letter after "Torvek2".
    int Kind() const { return kind_; }
    const DetailSizes& Details() const { return details_; }
    TKControl* Control() const { return control_.get(); }

private:
    std::unique_ptr<TKControl> control_;
    std::string folder_;
    int kind_ = 0;
    DetailSizes details_;
};

// The disc's size table, and the job that marks the units to install in it and writes it out.
class CSizeTableJob final : public CThreadJob {
public:
    static constexpr uint32_t kProgressMessage = 0x0400 + 35;

    ~CSizeTableJob() override;
    // Reads "MPSZ" through the control; false when it is missing, unreadable, C is not 0 or a
    // count reaches past the table.
    bool Load(TKCtlCore& control);
    // The unit's record size in bytes in the group of the mask (0x100000, 0x1000000 or
    // 0x10000000); 0 for another mask or no record.
    uint64_t UnitSize(const CTKUnitCode& unit, uint32_t mask) const;
    // What the new map file takes whatever is chosen: its header block, the class tables the disc
    // has, and the blocks of the records in use already.
    uint64_t BaseSize() const;
    // The records the table marks in use already.
    size_t RecordsInUse() const;
    const CUnitSizeTable& Table() const { return table_; }

    // What Run marks and where it writes; set before Start.
    void Prepare(std::vector<CTKUnitCode> units, uint32_t mask, std::string output);
    int ParentGroups() const { return 1; }
    int ChildGroups() const { return 1; }
    // The records Run marks for one unit at `mask`, as (group, entry): the unit's own (`itself`
    // set), its parents' and, up to `childGroups`, the finer units inside it. Records the table
    // does not list are left out.
    void ForEachMarkedRecord(const CTKUnitCode& unit, uint32_t mask, int childGroups,
                             const std::function<void(int group, int entry, bool itself)>& visit) const;

protected:
    // 1 when table.lst was written, 0 otherwise (a cancel, another mask, a failed write).
    int Run() override;

private:
    CUnitSizeTable table_;
    TKCtlCore* control_ = nullptr;
    std::vector<CTKUnitCode> units_;
    uint32_t mask_ = 0;
    std::string output_;
};

class InstallSizeEstimator {
public:
    // The bytes an installation of `chosen` from the disc `source` takes (the finer units inside
    // the chosen ones only `withDetail`); also sets the unit list (empty when the whole disc,
    // nothing or a disc that cannot be read is chosen: then the disc's size or 0).
    uint64_t Estimate(const MapSetEntry& source, const PrefectureSet& chosen, bool withDetail);
    const std::vector<CTKUnitCode>& Units() const { return units_; }
    MapSource& Source() { return source_; }
    CSizeTableJob& SizeTable() { return sizeTable_; }
    const CSizeTableJob& SizeTable() const { return sizeTable_; }

private:
    MapSource source_;
    CSizeTableJob sizeTable_;
    std::vector<CTKUnitCode> units_;
};

}  // namespace chartsetup
