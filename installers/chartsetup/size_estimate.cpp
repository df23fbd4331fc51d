#include "installers/chartsetup/size_estimate.h"

#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"
#include "installers/chartsetup/prefecture_areas.h"

#include <fstream>
#include <unordered_set>

namespace chartsetup {

namespace {

constexpr uint32_t kParentMask = 0x100000;

uint64_t keyOf(const CTKUnitCode& unit) { return (uint64_t(uint32_t(unit.x)) << 32) | uint32_t(unit.y); }

// Bytes [offset, offset + size) of a file; false when it does not hold them.
bool readTable(const std::string& path, uint32_t offset, uint32_t size, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.resize(size);
    in.seekg(offset);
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
    if (!control.opGetTable(geostore::tagBE("DMCV"), &path, &offset, &size)) {
        LoadBuiltIn();
        return true;
    }
    std::vector<uint8_t> bytes;
    if (size < 8 || !readTable(path, offset, size, bytes)) return false;
    const uint64_t count = geostore::readU32BE(bytes.data() + 4);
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
MapSource::~MapSource() = default;

void MapSource::Close() {
    control_.reset();
    folder_.clear();
    kind_ = 0;
    details_.Clear();
}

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

bool CSizeTableJob::Load(TKCtlCore& control) {
    table_.SetControl(&control);
    return table_.Load();
}

uint64_t CSizeTableJob::UnitSize(const CTKUnitCode& unit, uint32_t mask) const {
    if (mask != 0x100000 && mask != 0x1000000 && mask != 0x10000000) return 0;
    return static_cast<uint64_t>(table_.GetUnitDataSize(unit.x, unit.y, mask));
}

uint64_t CSizeTableJob::BaseSize() const { return table_.IsLoaded() ? static_cast<uint64_t>(table_.GetChildSize()) : 0; }

void CSizeTableJob::Prepare(std::vector<CTKUnitCode> units, uint32_t mask, std::string output) {
    units_ = std::move(units);
    mask_ = mask;
    output_ = std::move(output);
}

int CSizeTableJob::Run() {
    if (mask_ != 0x1000000 && mask_ != 0x10000000) return 0;
    const int group = CUnitSizeTable::GroupOfMask(mask_);
    const size_t n = units_.size();
    for (size_t i = 0; i < n && !IsCancelled(); ++i) {
        const CTKUnitCode unit = units_[i].opGetNewScale(mask_);
        table_.SetSelection(group, table_.FindEntry(group, unit.x, unit.y), 1);
        for (int p = 1; p <= ParentGroups(); ++p) {
            const uint32_t mask = mask_ >> (4 * p);
            const CTKUnitCode parent = unit.opGetNewScale(mask);
            const int g = CUnitSizeTable::GroupOfMask(mask);
            table_.AddUse(g, table_.FindEntry(g, parent.x, parent.y));
        }
        for (int c = 1; c <= ChildGroups(); ++c) {
            const uint32_t mask = mask_ << (4 * c);
            const int g = CUnitSizeTable::GroupOfMask(mask);
            if (mask == 0 || g < 0) break;
            const CTKUnitCode first = unit.opGetNewScale(mask);
            for (int dx = 0; dx < 16; ++dx)
                for (int dy = 0; dy < 16; ++dy) {
                    const CTKUnitCode child = first.opGetMovedCode(dx, dy);
                    table_.AddUse(g, table_.FindEntry(g, child.x, child.y));
                }
        }
        // The i-th of n (counted from 1) posts (i + 1) x 100 / n, kept within 1..100.
        const uint64_t done = i + 1;
        uint64_t percent = done * 100 >= n ? (done + 1) * 100 / n : 1;
        if (percent > 100) percent = 100;
        if (percent < 1) percent = 1;
        PostProgress(static_cast<intptr_t>(percent));
    }
    if (IsCancelled()) {
        PostProgress(-1);
        return 0;
    }
    const bool written = table_.Write(output_);
    PostProgress(0);
    return written ? 1 : 0;
}

// ---- InstallSizeEstimator

uint64_t InstallSizeEstimator::Estimate(const MapSetEntry& source, const PrefectureSet& chosen, bool withDetail) {
    units_.clear();
    if (chosen.IsEmpty()) return 0;
    if (chosen == source.Prefectures) return source.Size;
    const std::vector<uint32_t> meshes = MeshesOfPrefectures(chosen);
    if (meshes.empty() || !source_.Open(source.Path) || !sizeTable_.Load(*source_.Control())) return 0;

    uint64_t estimate = sizeTable_.BaseSize();
    const bool details = withDetail && !source_.Details().IsEmpty() && source_.Kind() == 'D' && sizeTable_.ChildGroups() >= 1;
    std::unordered_set<uint64_t> listed;
    std::unordered_set<uint64_t> parents;
    for (uint32_t mesh : meshes) {
        const CTKUnitCode unit = UnitOfMesh(mesh);
        if (listed.count(keyOf(unit))) continue;
        const uint64_t size = sizeTable_.UnitSize(unit, kMeshUnitMask);
        if (size == 0) continue;
        listed.insert(keyOf(unit));
        units_.push_back(unit);
        estimate += size;
        if (details) estimate += source_.Details().Of(unit);
        const CTKUnitCode parent = unit.opGetNewScale(kParentMask);
        if (parents.insert(keyOf(parent)).second) estimate += sizeTable_.UnitSize(parent, kParentMask);
    }
    return estimate + 12 * units_.size() + 52;
}

}  // namespace chartsetup
