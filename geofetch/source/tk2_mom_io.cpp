// Opening the map files, choosing the data level and walking a unit's drawing directory.
#include "geofetch/source/tk2_mom_io.h"

#include "geofetch/cut/unit_size_table.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geostore/byte_order.h"
#include "geostore/model/mom_set.h"
#include "geostore/scale_level.h"
#include "platform/framework/exceptions.h"
#include "platform/text/cp932.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <filesystem>
#include <mutex>

namespace {

// Guards the probe held by installedProbe, which may be replaced while another thread asks for a
// drive type.
std::mutex probeLock;
// Being local to the function, the probe is constructed on first use, whatever the order of static
// initialisation. It is returned by reference, so callers must hold probeLock while they touch it.
CTK2MomIO::DriveTypeProbe& installedProbe() {
    static CTK2MomIO::DriveTypeProbe probe;
    return probe;
}

// The probe is copied under the lock but called after it is freed, so a slow probe holds up nobody
// and one that calls SetDriveTypeProbe does not deadlock.
uint32_t probeDriveType(const std::string& path) {
    CTK2MomIO::DriveTypeProbe probe;
    {
        std::lock_guard<std::mutex> lock(probeLock);
        probe = installedProbe();
    }
    return probe ? probe(path) : CTK2MomIO::SystemDriveType(path);
}

// Map texts are Shift-JIS; what the source answers is UTF-8.
std::string utf8Of(const char* cp932) {
    // A null pointer and a text that cannot be converted both come out as an empty string.
    if (cp932 == nullptr) return {};
    return text::cp932ToUtf8(cp932).value_or(std::string());
}

// Drops single-byte white space, keeping double-byte characters whole.
std::string withoutBlanks(const std::string& cp932) {
    std::string out;
    for (size_t i = 0; i < cp932.size();) {
        // At least 1, so that the loop moves on even if no length is reported for the byte at i.
        const size_t n = std::max<size_t>(1, text::cp932CharLength(cp932, i));
        const char c = cp932[i];
        if (!(n == 1 && (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f')))
            out.append(cp932, i, n);
        i += n;
    }
    return out;
}

// Gives -1 for an empty mask, which must not be used as a shift count; GetBMLScale turns mask 0
// away first. For 0x60000 the result is 18.
int highestBit(uint32_t mask) {
    int bit = -1;
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i)) bit = i;
    return bit;
}

}  // namespace

// Hands back the previous probe so that a caller can put it back later. Installing an empty one
// returns to SystemDriveType.
CTK2MomIO::DriveTypeProbe CTK2MomIO::SetDriveTypeProbe(DriveTypeProbe probe) {
    std::lock_guard<std::mutex> lock(probeLock);
    return std::exchange(installedProbe(), std::move(probe));
}

uint32_t CTK2MomIO::DriveTypeOf(const std::string& path) { return probeDriveType(path); }

// The file system's magic decides first, then the FUSE subtype, and the removable flag counts just
// when neither settled it. A removable disk with a listed magic therefore gets the listed type.
uint32_t CTK2MomIO::DriveTypeOfMount(uint32_t magic, const std::string& typeName, bool removable) {
    for (const FileSystemDriveType& row : kFileSystemDriveTypes)
        if (row.magic == magic) return row.driveType;
    // FUSE file systems share one magic number, so the name from the mount table has to tell them
    // apart: "fuse." is cut off and the rest is looked up among the network types.
    if (magic == kFuseMagic && typeName.rfind("fuse.", 0) == 0) {
        const std::string sub = typeName.substr(5);
        for (const char* name : kNetworkFuseTypes)
            if (sub == name) return 4;
    }
    return removable ? 2 : 3;
}

// Trusts the usual mount folders for removable media first, and otherwise asks the kernel about
// the disk behind the source. Anything that cannot be resolved counts as not removable.
bool CTK2MomIO::IsRemovableVolume(const std::string& mountPoint, const std::string& source) {
    if (mountPoint.rfind("/media/", 0) == 0 || mountPoint.rfind("/run/media/", 0) == 0) return true;
    if (source.rfind("/dev/", 0) != 0) return false;
    // The whole device of a partition: "sdb1" -> "sdb", "mmcblk0p1" -> "mmcblk0".
    std::string device = source.substr(5);
    size_t end = device.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(device[end - 1]))) --end;
    // The "p" is a separator just when a digit stands before it: "nvme0n1p2" becomes "nvme0n1",
    // while "sdp1" keeps its letter and becomes "sdp".
    if (end > 1 && end < device.size() && device[end - 1] == 'p' &&
        std::isdigit(static_cast<unsigned char>(device[end - 2])))
        --end;
    if (end > 0 && end < device.size()) device.resize(end);
    // A source such as "/dev/mapper/root" has no entry of that name directly under /sys/block.
    if (device.empty() || device.find('/') != std::string::npos) return false;
    std::ifstream flag("/sys/block/" + device + "/removable");
    char value = '0';
    // If the file is missing the read fails, and the answer is false.
    return static_cast<bool>(flag >> value) && value == '1';
}

namespace {

// "\040" and the like in a mount table's fields.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three more characters after the backslash; a shorter tail is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            // Testing for octal digits first keeps std::stoi from throwing on text that merely
            // contains a backslash.
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// What one mountinfo line tells about a mount. The mount point and the source are stored with
// their escapes resolved.
struct MountLine {
    std::string mountPoint;
    std::string type;
    std::string source;
};

// The mount of a device number, the last one listed (a later mount hides an earlier one).
std::optional<MountLine> mountOfDevice(dev_t device) {
    std::ifstream table("/proc/self/mountinfo");
    // Written the way the table writes a device number, for example "8:1", so that the fields can
    // be compared as text.
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::optional<MountLine> found;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, number, root, point;
        if (!(fields >> id >> parent >> number >> root >> point) || number != wanted) continue;
        std::string word;
        // A varying number of optional fields ends with a lone "-", and the type and source come
        // right after it. In "25 1 8:1 / /home rw shared:1 - ext4 /dev/sda1 rw" this skips "rw"
        // and "shared:1".
        while (fields >> word && word != "-") {
        }
        MountLine m;
        if (!(fields >> m.type >> m.source)) continue;
        // Escapes are resolved after the line has been split, because a space restored earlier
        // would break a field in two.
        m.mountPoint = unescapeMountField(point);
        m.source = unescapeMountField(m.source);
        found = std::move(m);
    }
    return found;
}

}  // namespace

// Combines two questions to the system: statfs gives the file system's magic, and stat gives the
// device number that leads to the mount's type and source. 0 means that the type could not be
// determined.
uint32_t CTK2MomIO::SystemDriveType(const std::string& path) {
    if (path.empty()) return 0;
    std::filesystem::path p(path);
    std::error_code ec;
    // The mount that holds a path that does not exist is the one of its first existing parent.
    while (!std::filesystem::exists(p, ec)) {
        if (!p.has_relative_path() && !p.has_parent_path()) return 0;
        std::filesystem::path parent = p.parent_path();
        // The root is its own parent and a bare relative name has an empty one; both end the
        // climb. For "/data/maps/new" with just "/data" present, "/data" is examined.
        if (parent == p || parent.empty()) return 0;
        p = parent;
    }
    struct statfs info {};
    if (statfs(p.c_str(), &info) != 0) return 0;
    const auto magic = static_cast<uint32_t>(info.f_type);
    struct stat where {};
    std::optional<MountLine> mount;
    // Without a matching mount the answer still comes from the magic alone, with an empty type
    // name and removable taken as false.
    if (::stat(p.c_str(), &where) == 0) mount = mountOfDevice(where.st_dev);
    const bool removable = mount && IsRemovableVolume(mount->mountPoint, mount->source);
    return DriveTypeOfMount(magic, mount ? mount->type : std::string(), removable);
}

CTK2MomIO::CTK2MomIO() = default;
// A copy takes over the base part but not the opened map: its control_ is empty, so it needs an
// Init of its own.
CTK2MomIO::CTK2MomIO(const CTK2MomIO& o) : Derive(o) {}
CTK2MomIO& CTK2MomIO::operator=(const CTK2MomIO&) { return *this; }
CTK2MomIO::~CTK2MomIO() = default;

// Runs a read and closes the source if it throws a framework exception, then passes the exception
// on. Later calls find control_ empty and give their answers for a closed source. Nested use, as
// when Load calls LoadUnit, merely resets what is already empty.
template <class F>
auto CTK2MomIO::guarded(F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const framework::Exception&) {
        // The size table was given a raw pointer to the control, so it goes first.
        sizeTable_.reset();
        control_.reset();
        title_.clear();
        throw;
    }
}

// Closes what was open, then opens the new map in a local control that becomes the member just on
// success. After a failure the source is closed, but path_ and driveType_ still describe the path
// that was tried.
bool CTK2MomIO::Init(const char* path) {
    sizeTable_.reset();
    control_.reset();
    title_.clear();
    child_ = false;
    auto control = std::make_unique<TKControl>();
    const int result = path ? control->opInitialize(path, true) : TKCtlCore::kNoFiles;
    // A map without a colour table (100) or a political table (101) is still usable.
    const bool ok = result == 0 || result == 100 || result == 101;
    path_ = path ? path : "";
    std::string probe = path_;
    // The probe gets the path without its last separator, while path_ keeps it. The size test
    // leaves "/" whole.
    if (probe.size() > 1 && (probe.back() == '/' || probe.back() == '\\')) probe.pop_back();
    driveType_ = probeDriveType(probe);
    if (!ok) return false;
    child_ = control->opGetTable(geostore::tagBE("MPSZ"), nullptr, nullptr, nullptr);
    title_ = control->opGetDiscTitleUtf8();
    // Must come before the reload below, which reads control_ and gives up when it is empty.
    control_ = std::move(control);
    // The unit-size table that cut-outs mark and write; a damaged one leaves the map readable.
    if (child_) ReloadUnitSizeTable();
    return true;
}

// May be called again on an open map to read the table afresh. On failure sizeTable_ stays empty,
// since the old table is dropped before loading and a table that did not load is not kept.
bool CTK2MomIO::ReloadUnitSizeTable() {
    sizeTable_.reset();
    if (!control_) return false;
    auto table = std::make_unique<CUnitSizeTable>();
    table->SetControl(control_.get());
    if (!table->Load()) return false;
    sizeTable_ = std::move(table);
    return true;
}

// The pointer leads into title_, so it holds until the next Init or a failed read clears that
// string. Null stands for a closed source.
const char* CTK2MomIO::GetTitle() { return control_ ? title_.c_str() : nullptr; }

// Finds the level whose data serve the wanted one: the same level if the map has it, else one or
// two steps coarser. If 0x400000 is wanted and the map has 0x100000 but neither 0x200000 nor
// 0x400000, the answer is 0x100000, and LoadUnit derives a ratio of 4.
uint32_t CTK2MomIO::GetBMLScale(uint32_t mask) {
    if (!control_ || mask == 0) return 0;
    return guarded([&]() -> uint32_t {
        const uint32_t wanted = 1u << highestBit(mask);
        const uint32_t basic = control_->opGetBMLMask();
        if (basic & wanted) return mask;
        if ((basic << 1) & wanted) return mask >> 1;
        if ((basic << 2) & wanted) return mask >> 2;
        // No level within two steps. This one is returned without checking that the map has it;
        // LoadUnit finds out when it looks for the drawing.
        return 0x8000000;
    });
}

uint32_t CTK2MomIO::GetExistScale(int32_t longitude, int32_t latitude) {
    if (!control_) return 0;
    return guarded([&]() -> uint32_t {
        uint32_t mask = control_->opExistScaleMask(CTKPoint256(longitude, latitude));
        // Level 0x80000 can be drawn from 0x40000, as GetBMLScale does, so it is reported as
        // present too.
        if (mask & 0x40000) mask |= 0x80000;
        return mask;
    });
}

int CTK2MomIO::GetExistRaster() {
    if (!control_) return 0;
    return guarded([&]() -> int {
        int bits = 0;
        // Raster scales 0 and 2 share the first bit, so a caller cannot tell from the result which
        // of them exists.
        if (control_->opGetRasterScale(0) != 0 || control_->opGetRasterScale(2) != 0) bits |= 1;
        if (control_->opGetRasterScale(1) != 0) bits |= 2;
        return bits;
    });
}

CMomRectangle CTK2MomIO::GetArea() {
    if (!control_) return CMomRectangle();
    return guarded([&]() -> CMomRectangle {
        CTKPoint256 a, b;
        if (!control_->opGetDataRange(0x40000, &a, &b)) return CMomRectangle();
        // The two corners may come in either order, so the smaller coordinates become the origin
        // and the size is not negative.
        return CMomRectangle(new CMomPoint256(std::min(a.x, b.x), std::min(a.y, b.y)),
                             new CMomSize256(std::max(a.x, b.x) - std::min(a.x, b.x),
                                             std::max(a.y, b.y) - std::min(a.y, b.y)),
                             0);
    });
}

// Null means a closed source, an empty string that there is no data or no text for this place and
// scale. The pointer holds until the next call on this source.
const char* CTK2MomIO::GetCopyright(int32_t longitude, int32_t latitude, int32_t realScale) {
    if (!control_) return nullptr;
    // Kept per source, so that another source's answer never overwrites this one.
    copyright_.clear();
    if (GetTorvekScale(realScale) & GetExistScale(longitude, latitude)) {
        const char* text = control_->opGetCopyright();
        std::string bytes(text ? text : "");
        if (bytes.size() > 1023) bytes.resize(1023);
        // A cut through a double-byte character drops its lone lead byte.
        auto utf8 = text::cp932ToUtf8(bytes);
        if (!utf8 && !bytes.empty()) utf8 = text::cp932ToUtf8(bytes.substr(0, bytes.size() - 1));
        copyright_ = utf8.value_or(std::string());
    }
    return copyright_.c_str();
}

int CTK2MomIO::GetPrefCode(int32_t longitude, int32_t latitude) {
    if (!control_) return 0;
    // The code combines prefecture and city: GetPrefName divides it by 1000, GetCityName takes it
    // whole.
    return guarded([&] { return control_->opGetGeoCode(longitude, latitude, 0x4000000); });
}

std::string CTK2MomIO::GetPrefName(int code) {
    if (code == 0 || !control_) return {};
    // 13101 asks for prefecture 13.
    return utf8Of(control_->opGetPrefName(code / 1000));
}

std::string CTK2MomIO::GetCityName(int code) {
    if (code == 0 || !control_) return {};
    const char* name = control_->opGetCityName(code);
    // Blanks are removed while the name is still in its original encoding, because withoutBlanks
    // measures characters in those bytes.
    return text::cp932ToUtf8(withoutBlanks(name ? name : "")).value_or(std::string());
}

std::string CTK2MomIO::GetLandName(int32_t longitude, int32_t latitude) {
    if (!control_) return {};
    return guarded([&]() -> std::string {
        int code = control_->opGetGeoCode(longitude, latitude, 0x4000000);
        // Where the finer level has no code for the place, the coarser one is tried before giving
        // up.
        if (code == 0) code = control_->opGetGeoCode(longitude, latitude, 0x400000);
        if (code == 0) return {};
        return utf8Of(control_->opGetPrefName(code / 1000)) + " " + utf8Of(control_->opGetCityName(code));
    });
}

// Works from the unit grid alone, so it answers even when no map is open.
CMomLometricPoint CTK2MomIO::GetMapUnitOrg(int32_t longitude, int32_t latitude, int32_t realScale) {
    const CTKUnitCode unit(CTKPoint256(longitude, latitude), GetTorvekScale(realScale));
    const CTKPoint256 corner = unit.opGetCorner();
    const CMomPoint256 p(corner.x, corner.y);
    return CMomLometricPoint(p.GetLometricX(realScale), p.GetLometricY(realScale));
}

CMomLometricSize CTK2MomIO::GetMapUnitSize(int32_t longitude, int32_t latitude, int32_t realScale) {
    const CTKUnitCode unit(CTKPoint256(longitude, latitude), GetTorvekScale(realScale));
    const CTKPoint256 a = unit.opGetCorner();
    // The corner of the diagonal neighbour less this unit's own corner gives the width and height
    // of one unit; LoadUnit measures its unit in the same way.
    const CTKPoint256 b = unit.opGetMovedCode(1, 1).opGetCorner();
    return CMomSize256(b.x - a.x, b.y - a.y).GetLometricSize(realScale);
}

CMomSet* CTK2MomIO::Load(MapDataType type, RasterDataType raster, int32_t longitude, int32_t latitude,
                         int32_t realScale) {
    if (!control_) return nullptr;
    return guarded([&]() -> CMomSet* {
        const uint32_t wanted = GetTorvekScale(realScale);
        // With a map open this is 0 just for an empty mask, so it rejects a real scale that has no
        // level.
        if (GetBMLScale(wanted) == 0) return nullptr;
        return LoadUnit(type, raster, CTKUnitCode(CTKPoint256(longitude, latitude), wanted));
    });
}

// Reads the unit's drawing directory, places a rectangle for it, lets the builders fill a new set,
// and last gives the set the range of scales it is meant for. Null means that there is nothing to
// draw.
CMomSet* CTK2MomIO::LoadUnit(MapDataType type, RasterDataType raster, const CTKUnitCode& unit) {
    if (!control_) return nullptr;
    return guarded([&]() -> CMomSet* {
        const uint32_t dataMask = GetBMLScale(unit.mask);
        if (dataMask == 0) return nullptr;
        // How many times finer the wanted level is than the data: 0x80000 over 0x40000 gives 2.
        // When GetBMLScale falls back to a finer level the division gives 0, as for 0x40000 over
        // 0x8000000.
        const int32_t ratio = static_cast<int32_t>(unit.mask / dataMask);
        // A data level finer than the wanted one serves figures only.
        if (ratio == 0 && type != FigureData && type != AllData) return nullptr;
        // The unit of the data level that holds the wanted unit's corner. With a coarser level it
        // covers more ground than was asked for, and the set's rectangle is that larger one.
        const CTKUnitCode data(unit.opGetCorner(), dataMask);

        const int size = control_->opSetCurrentToDrawing(data);
        if (size <= 0) return nullptr;
        std::vector<uint8_t> directory(static_cast<size_t>(size));
        const int read = control_->opReadDataBlock(directory.data(), size);
        if (read < 8) return nullptr;
        // Cut to what was really read, so that the bounds tests below, which use directory.size(),
        // do not let unread bytes through.
        directory.resize(static_cast<size_t>(read));

        auto* set = new CMomMapSet();
        set->AutoDelete(true);
        Placement place;
        place.origin = data.opGetCorner();
        const CTKPoint256 far = data.opGetMovedCode(1, 1).opGetCorner();
        place.size = CTKPoint256(far.x - place.origin.x, far.y - place.origin.y);
        place.rect = new CMomRectangle(new CMomPoint256(place.origin.x, place.origin.y),
                                       new CMomSize256(place.size.x, place.size.y), 0);
        // The builders go on using place.rect as a plain pointer after the release below, so the
        // set has to outlive them.
        set->SetRect(place.rect);
        place.rect->Release();  // the set holds it from here

        // Starts as the caller's request and ends up in the set's m_eRasterType for raster and
        // complete sets.
        int32_t rasterKind = raster;
        if ((type == AllData || type == RasterLayer) && raster != NoRaster && enableRaster_)
            CreateMapRaster(set, place, unit.mask == 0x80000 ? data : unit, rasterKind);

        if (type != RasterLayer) {
            const size_t count = geostore::readU16BE(directory.data());
            for (size_t i = 0; i < count; ++i) {
                const size_t entry = 8 + i * 8;
                // A directory cut short ends the walk, and the objects built so far are kept.
                if (entry + 8 > directory.size()) break;
                const uint32_t tag = geostore::readU32BE(&directory[entry]);
                const uint32_t offset = geostore::readU32BE(&directory[entry + 4]);
                // A block must start inside the directory's bytes; its length is what is left.
                if (offset == 0 || offset >= directory.size()) continue;
                const uint8_t* block = directory.data() + offset;
                const size_t length = directory.size() - offset;
                // The named tags must be tested before the general case, which takes any other tag
                // beginning with "D" as an object block. Tags with another first letter are passed
                // over.
                if (tag == geostore::tagBE("DFNM")) {
                    if (type == NoteData || type == MarkData || type == AllData)
                        CreateNote(set, block, length, place, ratio, type, unit.mask == 0x10000000);
                } else if (tag == geostore::tagBE("DRDS") || tag == geostore::tagBE("DRDL")) {
                    if (type == AllData || type == FigureData) CreateRoad(set, block, length, place, dataMask);
                } else if ((tag >> 24) == 'D') {
                    if (type == AllData || type == FigureData) CreateObjectBlock(set, block, length, place, dataMask);
                }
            }
        }

        const int32_t scale = GetMomScale(dataMask);
        int32_t upper = scale, lower = scale / 2;
        int32_t kind = 0;
        switch (type) {
        case RasterLayer:
        case MarkData:
        case NoteData:
            // Notes, marks and rasters are fitted to the wanted level, so the range moves there:
            // data at 50000 with ratio 2 gives 25000 down to 12500 instead of 50000 down to 25000.
            // A ratio of 0 has already been turned away for these types.
            if (ratio != 0) upper /= ratio, lower /= ratio;
            kind = type == RasterLayer ? rasterKind : 0;
            break;
        case FigureData: {
            const uint32_t basic = control_->opGetBMLMask();
            // Levels 0, 2, 4, 6, 8: the figures also serve the finer levels the map lacks, the next
            // one and, when that one is missing too, the one after it. A range reaches only the
            // levels next to its own: where the next level is there, the one after it is drawn from
            // that level, and a range stretched past the next level would claim that level's own
            // scale too (a drawing that finds the coarser unit first shows only its land and sea).
            if (dataMask & 0x5540000u) {
                // Level 0 is bit 18 and each level adds one bit, so a shift by one names the next
                // finer level. From a scale of 50000 the lower end is 25000, then 12500 if the
                // next level is missing, and 6250 if the one after it is missing too.
                if (!(basic & (dataMask << 1))) {
                    lower /= 2;
                    if (!(basic & (dataMask << 2))) lower /= 2;
                }
            }
            break;
        }
        case AllData:
            // A complete set keeps the data level's own range, whatever the ratio.
            kind = rasterKind;
            break;
        default:
            break;
        }
        set->m_nUpperScale = upper;
        set->m_nLowerScale = lower;
        set->m_eRasterType = kind;
        // An empty figure set is still returned, with its rectangle and range; for the other types
        // an empty result becomes null.
        if (set->GetCount() == 0 && type != FigureData) {
            set->Release();
            return nullptr;
        }
        return set;
    });
}

// ---- IMomIO ---------------------------------------------------------------------------------------

GEOSTORE_IUNKNOWN_MEMBERS_IMPL(CTK2MomIO)

std::string CTK2MomIO::momTitle() {
    // A closed source and a missing title both show as "None".
    const char* title = NowUsing() ? GetTitle() : nullptr;
    return title ? title : "None";
}

com::HRESULT CTK2MomIO::GetArea(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    // All four pointers are required, and none is written unless all are there.
    if (!left || !top || !right || !bottom) return com::E_FAIL;
    // A closed source has no area: the edges stay as the caller had them.
    if (!NowUsing()) return com::E_FAIL;
    const CMomRectangle area = GetArea();
    return AreaEdges(area, left, top, right, bottom);
}

com::HRESULT CTK2MomIO::GetUnitMask(uint32_t* flag) {
    // Unlike GetArea, a closed source is no failure here: the flag becomes 0 and the call
    // succeeds.
    if (!flag) return com::E_FAIL;
    *flag = NowUsing() ? kChildUnitMask : 0;
    return com::S_OK;
}
