#pragma once
// SpfReader: the older spot database reader the import uses. It attaches the system file and one
// source file through PoiEngine (SpfEngine), lists the source's spot kinds with their names and
// icons, and reads the spots of a kind as arrays of 17 values, their pictures turned into OLE
// object field values. It only reads. The layouts of the bytes it converts are in
// spf_picture_field.cpp and spf_icon.cpp.
//
// Spot value array, one per spot (the order of the Torvek text spot columns after the serial
// number): 0 name, 1 reading (texts, UTF-8), 2 latitude, 3 longitude (I4, 1/256 arc second),
// 4 prefecture code (I4, bits 24-29 of the kind word), 5 address, 6 telephone, 7 fax, 8 network
// ID, 9 zip code (texts), 10 lock flag (BOOL, true for a flag word 0), 11-13 keywords 1-3,
// 14 memo (texts), 15 pictures (array of variants: a field value as an array of bytes, or empty;
// the element empty when the spot has none), 16 figures (array of spot objects made by the map
// control's module from the spot's first object block; empty when there is none or it does not
// convert).
#include "recgrid/spf/spf_engine.h"

#include "platform/com/gui/icon.h"
#include "platform/com/variant.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace recgrid {

class SpfReader {
public:
    using EngineLoader = std::function<std::unique_ptr<SpfEngine>()>;
    // The engine is loaded on the first OpenSystemDatabase; tests hand in their own.
    explicit SpfReader(EngineLoader loader = LoadPoiEngineLibrary);
    ~SpfReader();
    SpfReader(const SpfReader&) = delete;
    SpfReader& operator=(const SpfReader&) = delete;

    // Attaches "SYSTEM.SPF" of the folder (by default the folder of this module's file), replacing
    // a previous manager. False when the engine cannot be loaded or refuses the file.
    bool OpenSystemDatabase();
    bool OpenSystemDatabase(const std::filesystem::path& folder);
    // 0, or the engine's code after which the file was detached again.
    int32_t AddFile(const std::string& path);
    bool CloseFile();

    int32_t GetKindCount();
    // The kind's name (at most 24 bytes in the file); nothing on failure.
    std::optional<std::string> GetKindName(int position);
    uint32_t GetKindIconId(int position);
    // The kind's icon; null on failure.
    com::IconHandle GetKindIconHandle(int position);
    // The kind's icon as a packed icon image; empty on failure.
    std::vector<uint8_t> GetKindIconDib(int position);
    int32_t GetKindSpotCount(int position);
    // An array of variants, one spot value array per spot, or empty. After an engine failure the
    // spots read so far (the later elements empty).
    com::Variant ReadKindSpots(int position);

    static constexpr int kSpotValues = 17;

    // Spot objects of an object block (VT_ARRAY | VT_DISPATCH), or anything else for none. By
    // default the map control module's converter, the module loaded on first need and kept.
    using ObjectBlockConverter = std::function<com::Variant(std::span<const uint8_t>)>;
    void setObjectBlockConverterForTests(ObjectBlockConverter converter) { converter_ = std::move(converter); }

private:
    std::optional<uint32_t> kindId(int position);
    std::optional<std::vector<uint8_t>> iconBytes(int position);
    com::Variant spotValues(const SDRecBlk& block, SpfEngine::List list, int32_t index, bool* failed);

    EngineLoader loader_;
    std::unique_ptr<SpfEngine> engine_;
    std::optional<uint32_t> fileId_;
    ObjectBlockConverter converter_;
    bool converterLooked_ = false;
};

}  // namespace recgrid
