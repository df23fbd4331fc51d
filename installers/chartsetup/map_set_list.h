#pragma once
// The installed-map list: the 16 slots of map sets that every map program of the suite opens, in
// the order it tries them, kept in the machine part of the registry store:
//
//   key   HKEY_LOCAL_MACHINE "Software\Quarrow Corporation\CHARTVIEW32\Map_<slot>", slot 0..15
//   Type  REG_DWORD  1 for a map set ChartSetup registers; 0 for an empty slot
//   Path  REG_SZ     the set's folder (below the home: relative to it); "" for an empty slot
//
// Used slots stand together at the front. Every save writes all 16 keys in one update of the
// store and then posts the registered message "WM_QRC_MAPCTRL_REFRESH" (0, 0) to every program.
//
// A map set's folder holds "torvek.dat" (the control file), "tables.dat" and "torvek.ini", whose
// [MapData] PrefCode lists the prefectures the set holds ("1,2,13").
#include "platform/registry/registry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace chartsetup {

inline constexpr const char* kMapListKey = "Software\\Quarrow Corporation\\CHARTVIEW32";
inline constexpr const char* kRefreshMessage = "WM_QRC_MAPCTRL_REFRESH";
inline constexpr const char* kControlFile = "torvek.dat";
inline constexpr const char* kTablesFile = "tables.dat";
inline constexpr const char* kSettingsFile = "torvek.ini";
inline constexpr const char* kUnknownTitle = "不明";

// Windows drive types, as the list shows them.
enum DriveTypes : uint32_t {
    kDriveUnknown = 0,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

// Prefecture codes 1..47 as the bits of one number; other codes are never held.
class PrefectureSet {
public:
    static constexpr int kFirst = 1;
    static constexpr int kLast = 47;

    bool Add(int code);
    bool Contains(int code) const { return code >= kFirst && code <= kLast && (bits_ >> code & 1) != 0; }
    bool IsEmpty() const { return bits_ == 0; }
    void Clear() { bits_ = 0; }
    uint64_t Bits() const { return bits_; }
    std::vector<int> Codes() const;  // ascending
    bool operator==(const PrefectureSet&) const = default;

    // "13,,200,5" -> {5, 13}: each number read as atoi does, kept when in 1..47, then on after the
    // next comma.
    static PrefectureSet Parse(const std::string& text);
    // "1,2,13"; "" for the empty set.
    std::string Format() const;

private:
    uint64_t bits_ = 0;
};

struct MapSetEntry {
    uint32_t Type = 0;        // 0 empty slot, 1 a map set
    uint32_t DriveType = 0;   // DriveTypes
    uint32_t Installable = 0; // a map disc the install wizard takes as its source
    std::string Path;         // without a trailing "/"
    std::string Title;
    uint64_t Size = 0;        // torvek.dat plus tables.dat; 0: no map data found
    PrefectureSet Prefectures;

    bool IsEmpty() const { return Type == 0 && Path.empty(); }
};

// Whether a result of the control reader's open (TKControl::opInitialize) is an opened folder: its
// header was read (the tables it could not set up leave it usable for what the installer reads).
bool ControlOpened(int result);

// Fills every field but Type from the folder; always true. A folder without torvek.dat gives Size 0.
// Only a CD-ROM drive is read as a map disc (its title from the control file, Installable).
bool DetectMapSet(std::string path, MapSetEntry& entry);
// As DetectMapSet, reading the folder as a map disc whatever drive holds it: a folder the user
// chose to install from (a disc's contents copied to the disk, a mounted image).
bool DetectMapDisc(std::string path, MapSetEntry& entry);

class MapSetList {
public:
    static constexpr int kSlots = 16;

    MapSetList();

    // Empties the list and reads the slots of `root`. Slots left empty between used ones (by
    // another program) close up in slot order, and the list counts as changed so the next save
    // stores it packed.
    void Load(registry::Root root = registry::HKEY_LOCAL_MACHINE);
    // Writes all 16 slots in one update and broadcasts; without change (same root, not Dirty)
    // writes nothing. False, with nothing written, no broadcast and Dirty kept, when the store
    // refuses.
    bool Save();
    bool Save(registry::Root root);
    // The store's answer to the last save that wrote (ERROR_SUCCESS before any).
    registry::Status SaveStatus() const { return saveStatus_; }

    int FirstFree() const;  // -1 when full
    int Count() const;
    // The used slot of the same folder (links resolved, a trailing "/" ignored), or -1.
    int Find(const std::string& path) const;
    // Copies the entry (Type forced to 1); with writeSettings also stores its prefectures in the
    // folder's torvek.ini. False when the index is no slot or the settings could not be written.
    bool Set(int index, const MapSetEntry& entry, bool writeSettings);
    // Set at FirstFree; its index, or -1 when full.
    int Add(const MapSetEntry& entry, bool writeSettings);
    void RemoveAt(int index);
    void Move(int from, int to);
    // Detects the slot's folder again (a used slot only).
    void Refresh(int index);

    const MapSetEntry& operator[](int index) const { return slots_.at(static_cast<size_t>(index)); }
    bool Dirty() const { return dirty_; }
    registry::Root Root() const { return root_; }

private:
    std::array<MapSetEntry, kSlots> slots_;
    bool dirty_ = false;
    registry::Root root_ = registry::HKEY_LOCAL_MACHINE;
    registry::Status saveStatus_ = registry::ERROR_SUCCESS;
};

// The list's size column: (size + 1023) / 1024 with commas between groups of three, then "KB".
std::string FormatSizeText(uint64_t size);
// The row's picture: the drive type (0..6), or 7 for a set without map data.
int ImageOfEntry(const MapSetEntry& entry);
// Whether this user may write the machine part of the registry store (where the list lives).
bool MachineStoreWritable();

}  // namespace chartsetup
