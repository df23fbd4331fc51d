// Read here beyond the engine's own answers:
// - 0, 68 and 86 are successes of every call, 85 also of InitDB; AddFile also takes 36 and 67
//   (opened, with high record numbers or compaction advised). Every other code detaches the file.
// - Sizes the engine gives (icon size, field lengths) are checked against the buffers they fill;
//   texts of the record block are read up to their array's end when a terminating zero is missing.
// - Texts are converted from Shift-JIS to UTF-8 here, at the file boundary.
// - The map control's module is found by the name of its class registration ("ChartView32.ocx"),
//   never on a search path; once loaded it stays for the process. A block it cannot convert, or a
//   converter that throws, leaves the spot without figures and the reading goes on.
#include "recgrid/spf/spf_reader.h"

#include "platform/framework/big_endian.h"
#include "recgrid/spf/spf_icon.h"
#include "recgrid/spf/spf_picture_field.h"

#include "chartview/exports/chartview_exports.h"
#include "platform/com/module_names.h"
#include "platform/text/cp932.h"
#include "poiengine/result_codes.h"

#include <cstring>
#include <dlfcn.h>

namespace recgrid {

namespace {

constexpr uint32_t kKindTag = framework::tagBE("ATTR");
constexpr uint32_t kPictureTag = framework::tagBE("BPic");
constexpr uint32_t kFirstObjectTag = framework::tagBE("Obj1");
constexpr uint32_t kSearchExact = 17;
// Larger icons or fields than this are taken as damage, not allocated.
constexpr int32_t kMaxIconBytes = 1 << 20;
constexpr int32_t kMaxFieldBytes = 64 << 20;

bool isSuccess(int32_t r) {
    return r == poiengine::kOk || r == poiengine::kOpenedVersion1 || r == poiengine::kFewerTreesVersion1;
}
bool isInitSuccess(int32_t r) { return isSuccess(r) || r == poiengine::kFewerTreesVersion2; }
bool isAddSuccess(int32_t r) {
    return isSuccess(r) || r == poiengine::kRecordNumberHigh || r == poiengine::kCompactionAdvised;
}

template <size_t N>
std::string textOf(const char (&bytes)[N]) {
    return text::cp932ToUtf8(std::string_view(bytes, strnlen(bytes, N)), u'?');
}

std::filesystem::path moduleFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&moduleFolder), &info) || !info.dli_fname) return {};
    return std::filesystem::path(info.dli_fname).parent_path();
}

// The map control module's converter; null when the module or its export is missing. The module
// is never unloaded: the spot objects it made may outlive any reader.
chartview::LoadTorvek2ObjectBlockFn mapModuleConverter() {
    void* module = com::loadModuleByName("ChartView32.ocx");
    if (!module) return nullptr;
    return reinterpret_cast<chartview::LoadTorvek2ObjectBlockFn>(dlsym(module, "LoadTorvek2ObjectBlock"));
}

// One field of list entry `index`, sized by the engine and cut to what it says it wrote.
std::optional<std::vector<uint8_t>> listedField(SpfEngine& engine, SpfEngine::List list, int32_t index, uint32_t tag) {
    int32_t size = 0;
    if (!isSuccess(engine.GetListedFieldSize(list, index, tag, &size)) || size < 0 || size > kMaxFieldBytes)
        return std::nullopt;
    std::vector<uint8_t> field(static_cast<size_t>(size));
    int32_t length = 0;
    if (!isSuccess(engine.GetListedField(list, index, tag, field.data(), &length))) return std::nullopt;
    field.resize(std::min<size_t>(field.size(), static_cast<size_t>(std::max(length, 0))));
    return field;
}

}  // namespace

SpfReader::SpfReader(EngineLoader loader) : loader_(std::move(loader)) {}

SpfReader::~SpfReader() {
    if (engine_) {
        if (fileId_) engine_->CloseDBFile(*fileId_);
        engine_->CloseDB();
    }
}

bool SpfReader::OpenSystemDatabase() {
    const std::filesystem::path folder = moduleFolder();
    return !folder.empty() && OpenSystemDatabase(folder);
}

bool SpfReader::OpenSystemDatabase(const std::filesystem::path& folder) {
    fileId_.reset();
    if (!engine_) engine_ = loader_ ? loader_() : nullptr;
    if (!engine_) return false;
    const int32_t r = engine_->InitDB((folder / "SYSTEM.SPF").string());
    if (isInitSuccess(r)) return true;
    engine_->CloseDB();
    return false;
}

int32_t SpfReader::AddFile(const std::string& path) {
    if (!engine_) return poiengine::kFileNotOpen;
    uint32_t id = 0;
    const int32_t r = engine_->AddDBFile(path, &id);
    if (isAddSuccess(r)) {
        fileId_ = id;
        return poiengine::kOk;
    }
    fileId_ = id;
    CloseFile();
    return r;
}

bool SpfReader::CloseFile() {
    if (!engine_ || !fileId_) return false;
    const int32_t r = engine_->CloseDBFile(*fileId_);
    fileId_.reset();
    return isSuccess(r);
}

int32_t SpfReader::GetKindCount() {
    int32_t count = 0;
    if (!engine_ || !fileId_ || !isSuccess(engine_->GetAttribNum(*fileId_, &count)) || count < 0) return 0;
    return count;
}

std::optional<uint32_t> SpfReader::kindId(int position) {
    uint32_t kind = 0;
    if (!engine_ || !fileId_ || position < 0) return std::nullopt;
    if (!isSuccess(engine_->GetIndAttrib(*fileId_, position + 1, &kind))) return std::nullopt;
    return kind;
}

std::optional<std::string> SpfReader::GetKindName(int position) {
    const auto kind = kindId(position);
    if (!kind) return std::nullopt;
    char name[25] = {};
    if (!isSuccess(engine_->GetAttribName(*kind, &name))) return std::nullopt;
    name[24] = 0;
    return textOf(name);
}

uint32_t SpfReader::GetKindIconId(int position) {
    const auto kind = kindId(position);
    uint32_t icon = 0;
    if (!kind || !isSuccess(engine_->GetAttribIcon(*kind, &icon))) return 0;
    return icon;
}

std::optional<std::vector<uint8_t>> SpfReader::iconBytes(int position) {
    const auto kind = kindId(position);
    uint32_t icon = 0;
    int32_t size = 0;
    if (!kind || !isSuccess(engine_->GetAttribIcon(*kind, &icon))) return std::nullopt;
    if (!isSuccess(engine_->GetIconBitmapSize(icon, &size)) || size <= 0 || size > kMaxIconBytes) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!isSuccess(engine_->GetIconBitmap(icon, bytes.data()))) return std::nullopt;
    return PackedIconOfSpfIcon(bytes);
}

com::IconHandle SpfReader::GetKindIconHandle(int position) {
    const auto packed = iconBytes(position);
    return packed ? com::IconHandle::fromResource(*packed) : com::IconHandle();
}

std::vector<uint8_t> SpfReader::GetKindIconDib(int position) { return iconBytes(position).value_or(std::vector<uint8_t>{}); }

int32_t SpfReader::GetKindSpotCount(int position) {
    auto kind = kindId(position);
    if (!kind) return 0;
    SpfEngine::List list = nullptr;
    if (!isSuccess(engine_->SearchLib(&list, kKindTag, &*kind, 4, kSearchExact, *fileId_))) return 0;
    int32_t count = 0;
    if (!isSuccess(engine_->GetRecordNum(list, &count)) || count < 0) count = 0;
    engine_->DisposeList(list);
    return count;
}

com::Variant SpfReader::spotValues(const SDRecBlk& block, SpfEngine::List list, int32_t index, bool* failed) {
    const SDRecWOMemoGuide& head = block.head;
    com::SafeArray values(com::VT_VARIANT, kSpotValues);
    values.set(0, com::Variant(textOf(head.base.name)));
    values.set(1, com::Variant(textOf(head.base.reading)));
    values.set(2, com::Variant(static_cast<int32_t>(head.base.position.y)));
    values.set(3, com::Variant(static_cast<int32_t>(head.base.position.x)));
    values.set(4, com::Variant(static_cast<int32_t>((head.base.attribute >> 24) & 0x3F)));
    values.set(5, com::Variant(textOf(head.address)));
    values.set(6, com::Variant(textOf(head.telephone)));
    values.set(7, com::Variant(textOf(head.fax)));
    values.set(8, com::Variant(textOf(head.neId)));
    values.set(9, com::Variant(textOf(head.postalCode)));
    values.set(10, com::Variant(head.base.flags == 0));
    values.set(11, com::Variant(textOf(head.keyword1)));
    values.set(12, com::Variant(textOf(head.keyword2)));
    values.set(13, com::Variant(textOf(head.keyword3)));
    values.set(14, com::Variant(textOf(block.memo)));
    if (block.pictureSize > 0) {
        const auto field = listedField(*engine_, list, index, kPictureTag);
        if (!field) {
            *failed = true;
            return com::Variant(std::move(values));
        }
        const SpfPictures pictures = ConvertSpfPictureField(*field);
        com::SafeArray slots(com::VT_VARIANT, static_cast<uint32_t>(pictures.values.size()));
        for (size_t i = 0; i < pictures.values.size(); ++i) {
            if (pictures.values[i])
                slots.set(static_cast<int32_t>(i), com::Variant(com::SafeArray::fromBytes(*pictures.values[i])));
        }
        values.set(15, com::Variant(std::move(slots)));
    }
    if (block.objectSizes[0] > 0) {
        const auto field = listedField(*engine_, list, index, kFirstObjectTag);
        if (!field) {
            *failed = true;
            return com::Variant(std::move(values));
        }
        if (!converterLooked_ && !converter_) {
            converterLooked_ = true;
            if (const auto convert = mapModuleConverter()) {
                converter_ = [convert](std::span<const uint8_t> bytes) {
                    com::Variant result;
                    *static_cast<com::VARIANT*>(&result) = convert(bytes.data(), bytes.size());
                    return result;
                };
            }
        }
        if (converter_) {
            try {
                com::Variant figures = converter_(*field);
                if (figures.vt == (com::VT_ARRAY | com::VT_DISPATCH)) values.set(16, figures);
            } catch (...) {
                // A block of a class the converter does not take: the spot goes without figures. The
                // converter is the caller's and may throw anything; the record is still read.
            }
        }
    }
    return com::Variant(std::move(values));
}

com::Variant SpfReader::ReadKindSpots(int position) {
    auto kind = kindId(position);
    if (!kind) return {};
    SpfEngine::List list = nullptr;
    if (!isSuccess(engine_->SearchLib(&list, kKindTag, &*kind, 4, kSearchExact, *fileId_))) return {};
    int32_t count = 0;
    if (!isSuccess(engine_->GetRecordNum(list, &count)) || count < 1) {
        engine_->DisposeList(list);
        return {};
    }
    com::SafeArray spots(com::VT_VARIANT, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        auto block = std::make_unique<SDRecBlk>();
        if (!isSuccess(engine_->GetIndRecord(list, i + 1, &id)) || !isSuccess(engine_->OpenRecord(id))) break;
        const bool read = isSuccess(engine_->GetRecord(id, block.get()));
        const bool closed = isSuccess(engine_->CloseRecord(id));
        if (!read || !closed) break;
        bool failed = false;
        com::Variant values = spotValues(*block, list, i + 1, &failed);
        if (failed) break;
        spots.set(i, values);
    }
    engine_->DisposeList(list);
    return com::Variant(std::move(spots));
}

}  // namespace recgrid
