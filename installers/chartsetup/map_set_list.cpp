/*
 * Keeps the registered map sets in a fixed array of slots and describes each one by reading the
 * files in its folder. Load copies the used registry slots to the front of the array and runs
 * folder detection on each; the editing methods change the array and mark it dirty, and Save
 * writes it back and then tells the other programs. Detection fills in drive, size, title and
 * prefectures but leaves Type alone, so a slot becomes used only through Load or Set. Count and
 * FirstFree rely on the used slots standing together at the front.
 */
#include "installers/chartsetup/map_set_list.h"

#include "geofetch/source/tk2_mom_io.h"
#include "geofetch/tkcontrol/control_tables.h"
#include "geofetch/wrap/mom_io_wrap.h"
#include "platform/ipc/endpoint.h"
#include "platform/paths/stored_path.h"
#include "platform/profile/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace chartsetup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsSection = "MapData";
constexpr const char* kSettingsKey = "PrefCode";

std::string slotKey(int slot) {
    char name[96];
    std::snprintf(name, sizeof name, CMomIOWrap::kMapKeyFormat, slot);
    return name;
}

// A missing file, a folder or a failed query gives 0, so sizes can be added without checks;
// file_size itself would report an error as the largest value.
uint64_t fileSize(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return 0;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

bool isFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec);
}

// The folder as one text for comparing: links resolved, no trailing "/"; "" when it is not there.
std::string canonicalFolder(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(path), ec);
    return ec ? std::string() : canonical.string();
}

}  // namespace

// ---- PrefectureSet

bool PrefectureSet::Add(int code) {
    if (code < kFirst || code > kLast) return false;
    // Codes up to 47 fit the 64 bits; bit 0 stays clear because code 0 was refused above.
    bits_ |= uint64_t{1} << code;
    return true;
}

std::vector<int> PrefectureSet::Codes() const {
    std::vector<int> codes;
    for (int code = kFirst; code <= kLast; ++code)
        if (Contains(code)) codes.push_back(code);
    return codes;
}

PrefectureSet PrefectureSet::Parse(const std::string& text) {
    PrefectureSet set;
    size_t at = 0;
    for (;;) {
        // atoi stops at the comma by itself. An empty item or empty text reads as 0, which Add
        // refuses, so "" gives the empty set.
        set.Add(std::atoi(text.c_str() + at));
        const size_t comma = text.find(',', at);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return set;
}

std::string PrefectureSet::Format() const {
    std::string text;
    for (int code : Codes()) {
        if (!text.empty()) text += ',';
        text += std::to_string(code);
    }
    return text;
}

// ---- DetectMapSet

bool ControlOpened(int result) {
    // Any result not listed counts as opened, so a new failure code of the reader must be added
    // here.
    switch (result) {
    case TKCtlCore::kNoSuchMap:
    case TKCtlCore::kNoFiles:
    case 2:
    case TKCtlCore::kNoControlFile:
    case TKCtlCore::kUnreadableControlFile:
    case TKCtlCore::kBadHeader: return false;
    default: return true;
    }
}

namespace {

// The path is a copy because Refresh passes the slot's own Path together with the slot that is
// overwritten here. A lone "/" is kept as it is.
bool detect(std::string path, MapSetEntry& entry, bool anyDrive) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    entry.Path = path;
    entry.DriveType = CTK2MomIO::DriveTypeOf(path);

    const fs::path folder(path);
    const bool hasControl = isFile(folder / kControlFile);
    const bool hasTables = isFile(folder / kTablesFile);
    entry.Size = hasControl ? fileSize(folder / kControlFile) + fileSize(folder / kTablesFile) : 0;

    entry.Installable = 0;
    // Both files must be there before the control reader is tried. A disc lacking one is titled by
    // its folder name, while kUnknownTitle marks a control file that would not open.
    if ((anyDrive || entry.DriveType == kDriveCdRom) && hasControl && hasTables) {
        TKControl control;
        if (ControlOpened(control.opInitialize(path.c_str(), true))) {
            entry.Title = control.opGetDiscTitleUtf8();
            entry.Installable = !control.opIsLaterVersion() || control.opGetDataCode() == 'D';
        } else {
            entry.Title = kUnknownTitle;
        }
    } else {
        // "/maps/kanto" gives "kanto"; the root "/" has nothing after its slash and gets
        // kUnknownTitle.
        const size_t slash = path.rfind('/');
        entry.Title = slash == std::string::npos || slash + 1 == path.size() ? std::string(kUnknownTitle)
                                                                               : path.substr(slash + 1);
    }

    // Cleared before the early return, so a refreshed slot whose map data has gone does not keep
    // its old prefectures.
    entry.Prefectures.Clear();
    if (entry.Size == 0) return true;
    entry.Prefectures = PrefectureSet::Parse(profile::readIniString(folder / kSettingsFile, kSettingsSection, kSettingsKey));
    return true;
}

}  // namespace

bool DetectMapSet(std::string path, MapSetEntry& entry) { return detect(std::move(path), entry, false); }

bool DetectMapDisc(std::string path, MapSetEntry& entry) { return detect(std::move(path), entry, true); }

// ---- MapSetList

MapSetList::MapSetList() = default;

void MapSetList::Load(registry::Root root) {
    slots_ = {};
    dirty_ = false;
    root_ = root;
    int used = 0;
    bool gaps = false;
    bool emptySeen = false;
    for (int i = 0; i < kSlots; ++i) {
        registry::Key key;
        if (registry::openKey(root, slotKey(i), registry::KEY_READ, key) != registry::ERROR_SUCCESS) {
            emptySeen = true;
            continue;
        }
        uint32_t type = 0;
        std::string path;
        if (key.getDword("Type", type) != registry::ERROR_SUCCESS) type = 0;
        if (type != 0 && key.getString("Path", path) != registry::ERROR_SUCCESS) path.clear();
        if (type == 0 || path.empty()) {
            emptySeen = true;
            continue;
        }
        // An empty slot counts as a gap only once a used one follows it. With keys 0 and 2 used,
        // key 2 lands in slot 1 and the list becomes dirty; with keys 0 and 1 used, the empty tail
        // changes nothing.
        gaps = gaps || emptySeen;
        MapSetEntry& slot = slots_[static_cast<size_t>(used)];
        slot.Type = type;
        slot.Path = paths::resolveStoredPath(path);
        // Refresh skips empty slots and reads the folder from Path, so Type and Path must be set
        // first.
        Refresh(used);
        ++used;
    }
    // Rows and slots match one to one only when the used slots stand together.
    dirty_ = gaps;
}

bool MapSetList::Save() { return Save(root_); }

bool MapSetList::Save(registry::Root root) {
    // The dirty flag speaks only for the root the list was loaded from; another root is written in
    // any case.
    if (root == root_ && !dirty_) return true;
    const registry::Status status = registry::transact(root, [&]() -> registry::Status {
        for (int i = 0; i < kSlots; ++i) {
            const MapSetEntry& slot = slots_[static_cast<size_t>(i)];
            registry::Key key;
            registry::Status s = registry::createKey(root, slotKey(i), registry::KEY_WRITE, key);
            if (s != registry::ERROR_SUCCESS) return s;
            if ((s = key.setDword("Type", slot.Type)) != registry::ERROR_SUCCESS) return s;
            if ((s = key.setString("Path", paths::storablePath(slot.Path))) != registry::ERROR_SUCCESS) return s;
        }
        return registry::ERROR_SUCCESS;
    });
    saveStatus_ = status;
    if (status != registry::ERROR_SUCCESS) return false;
    // Sent only after the update has succeeded, so a program that reads the list again on this
    // message finds the new slots.
    ipc::broadcastRegistered(kRefreshMessage, 0, 0);
    dirty_ = false;
    return true;
}

int MapSetList::FirstFree() const {
    for (int i = 0; i < kSlots; ++i)
        if (slots_[static_cast<size_t>(i)].IsEmpty()) return i;
    return -1;
}

int MapSetList::Count() const {
    // With the used slots packed, the index of the first free one equals their number; -1 means
    // all are used.
    const int free = FirstFree();
    return free < 0 ? kSlots : free;
}

int MapSetList::Find(const std::string& path) const {
    const std::string wanted = canonicalFolder(path);
    // Two missing folders both come out as "" and would otherwise match each other.
    if (wanted.empty()) return -1;
    for (int i = 0; i < kSlots; ++i) {
        const MapSetEntry& slot = slots_[static_cast<size_t>(i)];
        if (!slot.IsEmpty() && canonicalFolder(slot.Path) == wanted) return i;
    }
    return -1;
}

// The index should be at most Count(), since a used slot beyond the first free one leaves a gap
// that Count does not see past.
bool MapSetList::Set(int index, const MapSetEntry& entry, bool writeSettings) {
    if (index < 0 || index >= kSlots) return false;
    MapSetEntry& slot = slots_[static_cast<size_t>(index)];
    slot = entry;
    slot.Type = CMomIOWrap::kTypeMapDisc;
    // Set before the settings are written: the slot has changed even when that write fails and
    // false is returned.
    dirty_ = true;
    if (!writeSettings) return true;
    const fs::path settings = fs::path(slot.Path) / kSettingsFile;
    std::error_code ec;
    // An existing file without owner write permission gets it here, its other permissions kept. An
    // error is ignored because the write below reports the result.
    if (fs::exists(settings, ec))
        fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    return profile::writeIniString(settings, kSettingsSection, kSettingsKey, slot.Prefectures.Format());
}

int MapSetList::Add(const MapSetEntry& entry, bool writeSettings) {
    const int index = FirstFree();
    if (index < 0) return -1;
    Set(index, entry, writeSettings);
    return index;
}

void MapSetList::RemoveAt(int index) {
    if (index < 0 || index >= kSlots) return;
    // Removing 1 from A, B, C gives A, C and an empty slot. The last slot must then be reset, or a
    // full list would keep its last set twice.
    std::move(slots_.begin() + index + 1, slots_.end(), slots_.begin() + index);
    slots_.back() = MapSetEntry{};
    dirty_ = true;
}

void MapSetList::Move(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= kSlots || to >= kSlots) return;
    // Rotating shifts the slots in between by one and keeps their order: moving 0 to 2 turns A, B,
    // C into B, C, A, and moving 2 to 0 gives C, A, B.
    if (from < to)
        std::rotate(slots_.begin() + from, slots_.begin() + from + 1, slots_.begin() + to + 1);
    else
        std::rotate(slots_.begin() + to, slots_.begin() + from, slots_.begin() + from + 1);
    dirty_ = true;
}

void MapSetList::Refresh(int index) {
    if (index < 0 || index >= kSlots) return;
    MapSetEntry& slot = slots_[static_cast<size_t>(index)];
    if (slot.IsEmpty()) return;
    // Uses the CD-ROM-only rule, so a set on any other drive is titled by its folder name and is
    // not Installable, even if DetectMapDisc filled the entry before.
    DetectMapSet(slot.Path, slot);
}

// ---- helpers of the views

std::string FormatSizeText(uint64_t size) {
    // Rounds up, so 1 byte shows as "1KB" and only 0 as "0KB". 1234567 bytes give 1206, and the
    // comma goes where three digits remain: "1,206KB".
    const std::string digits = std::to_string((size + 1023) / 1024);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text + "KB";
}

int ImageOfEntry(const MapSetEntry& entry) {
    // Missing map data wins over the drive type, whatever drive the set is on.
    if (entry.Size == 0) return 7;
    return entry.DriveType <= 6 ? static_cast<int>(entry.DriveType) : 0;
}

bool MachineStoreWritable() {
    const fs::path store = registry::storePath(registry::HKEY_LOCAL_MACHINE);
    std::error_code ec;
    // Writes replace the file through a temporary beside it: the folder must take new files.
    const fs::path folder = store.parent_path();
    // A folder that does not exist fails here too. A store file not yet made is no obstacle, as
    // the folder can take it.
    if (::access(folder.c_str(), W_OK) != 0) return false;
    return !fs::exists(store, ec) || ::access(store.c_str(), W_OK) == 0;
}

}  // namespace chartsetup
