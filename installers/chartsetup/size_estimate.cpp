/*
 * Computes how many bytes an installation will write, and marks the chosen units in the disc's
 * size table. The estimator turns prefectures into meshes and units, opens the disc, loads its
 * size table and adds up the base size, the newly needed records and the unit index. It finds
 * those records with ForEachMarkedRecord, the walk that the job's Run also uses to mark them, so a
 * change to the walk alters both. The estimate itself leaves the table's marks alone. The job
 * keeps a plain pointer to the control owned by MapSource, so the source must stay open while the
 * job's table is in use.
 */
#include "installers/chartsetup/size_estimate.h"

#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/tkcontrol/header_scramble.h"
#include "geostore/byte_order.h"
#include "installers/chartsetup/partial_install.h"
#include "installers/chartsetup/prefecture_areas.h"

#include <fstream>
#include <unordered_set>

namespace chartsetup {

namespace {

// Blocks and tables are measured in 8-byte units.
constexpr uint64_t kUnitBytes = 8;

// The casts to 32 bits stop a negative y from spreading its sign over x: (1, -1) gives
// 0x00000001FFFFFFFF. The scale is not part of the key, so one map or set may hold units of one
// scale only.
uint64_t keyOf(const CTKUnitCode& unit) { return (uint64_t(uint32_t(unit.x)) << 32) | uint32_t(unit.y); }

// Bytes [offset, offset + size) of a file; false when it does not hold them.
bool readTable(const std::string& path, uint32_t offset, uint32_t size, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.resize(size);
    in.seekg(offset);
    // A read cut short by the end of the file sets the stream's fail bit, so the result is false
    // although the buffer already has its full size.
    return in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) &&
           static_cast<uint32_t>(in.gcount()) == size;
}

// The built-in detail sizes, for discs without "DMCV".
constexpr std::pair<uint32_t, uint32_t> kBuiltInDetailSizes[] = {
    {523955, 1317888},
    {533925, 10716160},
};

}  // namespace

// ---- DetailSizes

void DetailSizes::add(uint32_t mesh, uint32_t bytes) { sizes_[keyOf(UnitOfMesh(mesh))] = bytes; }

void DetailSizes::LoadBuiltIn() {
    sizes_.clear();
    for (const auto& [mesh, bytes] : kBuiltInDetailSizes) add(mesh, bytes);
}

bool DetailSizes::Load(const TKCtlCore& control) {
    sizes_.clear();
    std::string path;
    uint32_t offset = 0, size = 0;
    // A disc without the table is normal and not an error.
    if (!control.opGetTable(geostore::tagBE("DMCV"), &path, &offset, &size)) {
        LoadBuiltIn();
        return true;
    }
    std::vector<uint8_t> bytes;
    if (size < 8 || !readTable(path, offset, size, bytes)) return false;
    const uint64_t count = geostore::readU32BE(bytes.data() + 4);
    // Computed in 64 bits: with 32 bits a count of 0x20000000 would wrap to 8 bytes and pass.
    // Checking before the loop means a damaged table adds no entries at all.
    if (8 + 8 * count > bytes.size()) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + 8 + 8 * i;
        add(geostore::readU32BE(e), geostore::readU32BE(e + 4));  // a later entry of a mesh wins
    }
    if (sizes_.empty()) LoadBuiltIn();
    return true;
}

uint32_t DetailSizes::Of(const CTKUnitCode& unit) const {
    const auto it = sizes_.find(keyOf(unit));
    return it == sizes_.end() ? 0 : it->second;
}

// ---- MapSource

MapSource::MapSource() = default;
// Defined here because the header only declares TKControl, and unique_ptr needs the complete type
// to delete it.
MapSource::~MapSource() = default;

void MapSource::Close() {
    control_.reset();
    folder_.clear();
    kind_ = 0;
    details_.Clear();
}

// The new control and its details are built in locals and moved in only when both have loaded. The
// old disc is closed first, so a failure leaves the source closed and not on the previous disc.
// Folders are compared as text, so another spelling of the same path opens it again.
bool MapSource::Open(const std::string& folder) {
    if (control_ && folder == folder_) return true;
    Close();
    auto control = std::make_unique<TKControl>();
    if (!ControlOpened(control->opInitialize(folder.c_str(), true))) return false;
    DetailSizes details;
    if (!details.Load(*control)) return false;
    kind_ = control->opIsLaterVersion() ? control->opGetDataCode() : 0;
    details_ = std::move(details);
    control_ = std::move(control);
    folder_ = folder;
    return true;
}

// ---- CSizeTableJob

CSizeTableJob::~CSizeTableJob() { Wait(); }

// The control is borrowed, not owned: BaseSize asks it for table sizes later, so it must outlive
// that use.
bool CSizeTableJob::Load(TKCtlCore& control) {
    control_ = &control;
    table_.SetControl(&control);
    return table_.Load();
}

uint64_t CSizeTableJob::UnitSize(const CTKUnitCode& unit, uint32_t mask) const {
    if (mask != 0x100000 && mask != 0x1000000 && mask != 0x10000000) return 0;
    return static_cast<uint64_t>(table_.GetUnitDataSize(unit.x, unit.y, mask));
}

size_t CSizeTableJob::RecordsInUse() const {
    size_t records = 0;
    for (int g = 0; g < CUnitSizeTable::kGroups; ++g)
        for (int i = 0; i < table_.GetCount(g); ++i)
            if (table_.GetSelection(g, i) != 0) ++records;
    return records;
}

uint64_t CSizeTableJob::BaseSize() const {
    if (!table_.IsLoaded()) return 0;
    uint64_t bytes = tkcontrol::kHeaderBlockBytes;
    // Each tag's table once per listing, as the install copies them; tables the disc lacks are left out.
    if (control_)
        for (uint32_t tag : table_.GetTableTags()) {
            uint32_t size = 0;
            if (control_->opGetTable(tag, nullptr, nullptr, &size)) bytes += size;
        }
    // The estimate skips records that are already marked, because they are counted here.
    for (int g = 0; g < CUnitSizeTable::kGroups; ++g)
        for (int i = 0; i < table_.GetCount(g); ++i)
            if (table_.GetSelection(g, i) != 0) bytes += kUnitBytes * table_.GetPages(g, i);
    return bytes;
}

// Each step between groups shifts the mask by four bits: from 0x1000000 the parent is 0x100000 and
// the finer group 0x10000000. Units that share a parent visit its record once each, so a visitor
// that adds up sizes must filter repeats.
void CSizeTableJob::ForEachMarkedRecord(const CTKUnitCode& unit, uint32_t mask, int childGroups,
                                        const std::function<void(int, int, bool)>& visit) const {
    const auto listed = [&](uint32_t m, const CTKUnitCode& u, bool itself) {
        const int g = CUnitSizeTable::GroupOfMask(m);
        if (m == 0 || g < 0) return false;
        if (const int i = table_.FindEntry(g, u.x, u.y); i >= 0) visit(g, i, itself);
        return true;
    };
    // The unit is brought to the mask's scale first, since parents and finer units are derived
    // from it.
    const CTKUnitCode own = unit.opGetNewScale(mask);
    listed(mask, own, true);
    for (int p = 1; p <= ParentGroups(); ++p) {
        const uint32_t m = mask >> (4 * p);
        listed(m, own.opGetNewScale(m), false);
    }
    for (int c = 1; c <= childGroups; ++c) {
        const uint32_t m = mask << (4 * c);
        // Shifting 0x10000000 left by four drops the bit and leaves 0, so the finest group has no
        // finer units.
        if (m == 0 || CUnitSizeTable::GroupOfMask(m) < 0) break;
        const CTKUnitCode first = own.opGetNewScale(m);
        // One unit covers 16 x 16 finer ones, so up to 256 records are visited per unit.
        for (int dx = 0; dx < 16; ++dx)
            for (int dy = 0; dy < 16; ++dy) listed(m, first.opGetMovedCode(dx, dy), false);
    }
}

// Run reads these members on the worker, so they must not be replaced while it is running.
void CSizeTableJob::Prepare(std::vector<CTKUnitCode> units, uint32_t mask, std::string output) {
    units_ = std::move(units);
    mask_ = mask;
    output_ = std::move(output);
}

int CSizeTableJob::Run() {
    if (mask_ != 0x1000000 && mask_ != 0x10000000) return 0;
    const size_t n = units_.size();
    // Cancelling is checked between units; the marks made up to then stay in the table in memory,
    // but nothing is written.
    for (size_t i = 0; i < n && !IsCancelled(); ++i) {
        ForEachMarkedRecord(units_[i], mask_, ChildGroups(), [&](int g, int entry, bool itself) {
            if (itself)
                table_.SetSelection(g, entry, 1);
            else
                table_.AddUse(g, entry);
        });
        // The i-th of n (counted from 1) posts (i + 1) x 100 / n, kept within 1..100.
        const uint64_t done = i + 1;
        // With 4 units the posts are 50, 75, 100 and 100, the last cut down from 125. The lower
        // limit matters for long lists, where the division could give 0, the value posted at the
        // end.
        uint64_t percent = done * 100 >= n ? (done + 1) * 100 / n : 1;
        if (percent > 100) percent = 100;
        if (percent < 1) percent = 1;
        PostProgress(static_cast<intptr_t>(percent));
    }
    if (IsCancelled()) {
        PostProgress(-1);
        return 0;
    }
    // An empty unit list still writes the table, with the marks it already had.
    const bool written = table_.Write(output_);
    // Posted whether or not the write succeeded; only the result tells the two apart.
    PostProgress(0);
    return written ? 1 : 0;
}

// ---- InstallSizeEstimator

uint64_t InstallSizeEstimator::Estimate(const MapSetEntry& source, const PrefectureSet& chosen, bool withDetail) {
    units_.clear();
    // These two answers need no disc access and leave the unit list empty.
    if (chosen.IsEmpty()) return 0;
    if (chosen == source.Prefectures) return source.Size;
    const std::vector<uint32_t> meshes = MeshesOfPrefectures(chosen);
    // The order matters: the size table is read through the control that Open has just set up.
    if (meshes.empty() || !source_.Open(source.Path) || !sizeTable_.Load(*source_.Control())) return 0;

    const CUnitSizeTable& table = sizeTable_.Table();
    uint64_t blocks = 0;
    size_t records = sizeTable_.RecordsInUse();
    // The records the chosen units add to those in use already, each once.
    std::unordered_set<uint64_t> taken;
    const auto take = [&](int group, int entry, bool) {
        // Skips records already in the base size and those an earlier unit has added, such as a
        // shared parent.
        if (table.GetSelection(group, entry) != 0 || !taken.insert((uint64_t(uint32_t(group)) << 32) | uint32_t(entry)).second)
            return;
        blocks += kUnitBytes * table.GetPages(group, entry);
        ++records;
    };
    std::unordered_set<uint64_t> listed;
    for (uint32_t mesh : meshes) {
        const CTKUnitCode unit = UnitOfMesh(mesh);
        // A unit without a record of its own is left out entirely, with its parent and finer
        // units, and does not reach the list of units. The set also drops meshes that two
        // prefectures share.
        if (listed.count(keyOf(unit)) || sizeTable_.UnitSize(unit, kMeshUnitMask) == 0) continue;
        listed.insert(keyOf(unit));
        units_.push_back(unit);
        sizeTable_.ForEachMarkedRecord(unit, kMeshUnitMask, withDetail ? sizeTable_.ChildGroups() : 0, take);
    }
    // The unit index: its head and one record per installed unit, padded to whole 8-byte units.
    const uint64_t index = (kUnitIndexHeadBytes + kUnitIndexRecordBytes * records + kUnitBytes - 1) / kUnitBytes * kUnitBytes;
    // The index covers the records already in use as well as the new ones: 11 records need 16 +
    // 132 = 148 bytes, rounded up to 152.
    return sizeTable_.BaseSize() + blocks + index;
}

}  // namespace chartsetup
