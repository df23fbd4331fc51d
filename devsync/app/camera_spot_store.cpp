#include "devsync/app/camera_spot_store.h"

#include "appservices/spot_directory.h"
#include "devsync/olepicture/ole_picture_field.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/handle_table.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "recgrid/engine/recgrid_ids.h"
#include "spotdirs/common/restriction_copy.h"

namespace devsync {

namespace {

constexpr const char* kSpotObjectProgId = "lumvix.SpotObject";

// A record lent to the engine through the handle table for one call.
class LentRecord {
public:
    explicit LentRecord(std::shared_ptr<recgrid::SpotObjInfo> record)
        : record_(std::move(record)), id_(com::handles().add(record_)) {}
    ~LentRecord() { com::handles().remove(id_); }
    LentRecord(const LentRecord&) = delete;
    LentRecord& operator=(const LentRecord&) = delete;
    int32_t id() const { return static_cast<int32_t>(id_); }
    recgrid::SpotObjInfo& record() { return *record_; }

private:
    std::shared_ptr<recgrid::SpotObjInfo> record_;
    uint32_t id_;
};

std::vector<com::Ptr<com::IDispatch>> dispatchesOf(const com::Variant& value) {
    std::vector<com::Ptr<com::IDispatch>> out;
    if (value.vt != (com::VT_ARRAY | com::VT_DISPATCH) || !value.parray) return out;
    const com::SafeArray array = com::SafeArray::copyOf(value.parray);
    for (uint32_t i = 0; i < array.size(); ++i) {
        const com::Variant element = array.at(array.lowerBound() + static_cast<int32_t>(i));
        if (element.vt == com::VT_DISPATCH && element.pdispVal) out.emplace_back(element.pdispVal);
    }
    return out;
}

class EngineSpotStore final : public CameraSpotStore {
public:
    explicit EngineSpotStore(com::IDispatch* engine) : engine_(engine) {}

    std::vector<CameraSpot> Spots() override {
        spots_.clear();
        std::vector<CameraSpot> out;
        try {
            auto built = spotdirs::buildRestrictionSet(
                {0, {spotdirs::propertyRestriction("Name", spotdir::IS_CONTAIN, com::Variant(std::string()))}});
            const uint32_t handle = com::handles().add(
                std::shared_ptr<spotdir::RESTRICTIONSET>(built.release(), spotdirs::RestrictionSetFree{}));
            const bool found = com::call(engine_.get(), recgrid::engine::Search, static_cast<int32_t>(handle)).toBool();
            com::handles().remove(handle);
            if (!found) return out;
            for (com::Ptr<com::IDispatch>& spot : dispatchesOf(com::call(engine_.get(), recgrid::engine::GetSpotObject))) {
                const std::optional<recgrid::SpotObjInfoSpot> record = read(spot.get());
                if (!record) continue;
                out.push_back({record->name, record->longitude, record->latitude, !PictureFieldBitmaps(*record).empty()});
                spots_.push_back(std::move(spot));
            }
        } catch (const std::exception&) {
            spots_.clear();
            out.clear();
        }
        return out;
    }

    std::vector<std::vector<uint8_t>> Pictures(size_t index) override {
        if (index >= spots_.size()) return {};
        const std::optional<recgrid::SpotObjInfoSpot> record = read(spots_[index].get());
        return record ? PictureFieldBitmaps(*record) : std::vector<std::vector<uint8_t>>{};
    }

    std::vector<SpotAttribute> Attributes() override {
        std::vector<SpotAttribute> out;
        try {
            const com::Variant ids = com::call(engine_.get(), recgrid::engine::GetAttribID);
            if (!(ids.vt & com::VT_ARRAY) || !ids.parray) return out;
            const com::SafeArray array = com::SafeArray::copyOf(ids.parray);
            for (uint32_t i = 0; i < array.size(); ++i) {
                const int32_t id = array.at(array.lowerBound() + static_cast<int32_t>(i)).toInt32();
                out.push_back({id, com::call(engine_.get(), recgrid::engine::GetAttribName, id).toString()});
            }
        } catch (const std::exception&) {
            out.clear();
        }
        return out;
    }

    bool CreateSpots(const std::vector<recgrid::SpotObjInfoSpot>& spots) override {
        if (spots.empty()) return true;
        try {
            com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
            for (size_t i = 0; i < spots.size(); ++i) {
                com::Ptr<com::IDispatch> spot = com::createInstance<com::IDispatch>(kSpotObjectProgId);
                auto record = std::make_shared<recgrid::SpotObjInfo>();
                record->kind = recgrid::kKindSpot;
                record->spot = spots[i];
                LentRecord lent(record);
                if (!com::call(engine_.get(), recgrid::engine::SetSpotObjectInfo, spot, lent.id()).toBool())
                    return false;
                const int32_t index = static_cast<int32_t>(i);
                com::check(com::SafeArrayPutElement(array.get(), &index, spot.get()));
            }
            return com::call(engine_.get(), recgrid::engine::CreateSpotObject, com::Variant(std::move(array))).toBool();
        } catch (const std::exception&) {
            return false;
        }
    }

private:
    std::optional<recgrid::SpotObjInfoSpot> read(com::IDispatch* spot) {
        LentRecord lent(std::make_shared<recgrid::SpotObjInfo>());
        const bool ok = com::call(engine_.get(), recgrid::engine::GetSpotObjectInfo, com::Ptr<com::IDispatch>(spot),
                                  lent.id())
                            .toBool();
        if (!ok || lent.record().kind != recgrid::kKindSpot) return std::nullopt;
        return lent.record().spot;
    }

    com::Ptr<com::IDispatch> engine_;
    std::vector<com::Ptr<com::IDispatch>> spots_;
};

}  // namespace

std::unique_ptr<CameraSpotStore> MakeEngineSpotStore(com::IDispatch* engine) {
    return std::make_unique<EngineSpotStore>(engine);
}

std::vector<std::vector<uint8_t>> PictureFieldBitmaps(const recgrid::SpotObjInfoSpot& spot) {
    std::vector<std::vector<uint8_t>> out;
    COlePictureField converter;
    for (const com::Variant& field : spot.ole_object) {
        std::vector<uint8_t> dib;
        if (converter.FieldToBitmap(dib, field) == 1 && !dib.empty()) out.push_back(std::move(dib));
    }
    return out;
}

}  // namespace devsync
