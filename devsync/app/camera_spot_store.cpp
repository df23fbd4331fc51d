/*
 * Reads spots, their pictures and the attributes for the camera wizards and has new spots created,
 * all through the engine's dispatch interface. One store runs SQL on the database the engine holds
 * open, while the other derives from it and asks the engine for the record of each spot object it
 * was given. In both, Spots() must come first, because it builds the row list that the index of
 * Pictures() points into. Whole spot records pass to and from the engine as ids in the handle
 * table, registered for a single scope. Failures while reading or creating spots come back as
 * empty results or false, not as exceptions.
 */
#include "devsync/app/camera_spot_store.h"

#include "devsync/app/navi_import_model.h"
#include "devsync/olepicture/ole_picture_field.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/handle_table.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "recgrid/engine/recgrid_ids.h"

namespace devsync {

namespace {

constexpr const char* kSpotObjectProgId = "lumvix.SpotObject";

// A record lent to the engine through the handle table for one call.
class LentRecord {
public:
    // record_ is declared before id_ and so is initialized first; add() must get the member, since
    // the parameter has been moved from by then.
    explicit LentRecord(std::shared_ptr<recgrid::SpotObjInfo> record)
        : record_(std::move(record)), id_(com::handles().add(record_)) {}
    // Runs on early returns and exceptions too, so an id never outlives its scope in the table.
    ~LentRecord() { com::handles().remove(id_); }
    // A copy would remove the same id a second time.
    LentRecord(const LentRecord&) = delete;
    LentRecord& operator=(const LentRecord&) = delete;
    int32_t id() const { return static_cast<int32_t>(id_); }
    recgrid::SpotObjInfo& record() { return *record_; }

private:
    std::shared_ptr<recgrid::SpotObjInfo> record_;
    uint32_t id_;
};

class EngineSpotStore : public CameraSpotStore {
public:
    explicit EngineSpotStore(com::IDispatch* engine) : engine_(engine) {}

    std::vector<CameraSpot> Spots() override {
        // ids_ is rebuilt with the result, so ids_[i] belongs to out[i]. Until this has run,
        // Pictures() has nothing to look up.
        ids_.clear();
        std::vector<CameraSpot> out;
        try {
            dao::Database* db = database();
            if (!db) return out;
            // Column 0 is the id, 1 to 3 are name, longitude and latitude, and the ten OLE-object
            // fields follow as 4 to 13. The numbers passed to value() and picturesOf() depend on
            // this order.
            auto rs = db->openRecordset(std::string("SELECT spot_id, name, longitude, latitude, ") + oleColumns() +
                                            " FROM spot ORDER BY spot_id;",
                                        dao::kOpenSnapshot);
            for (; !rs->eof(); rs->moveNext()) {
                CameraSpot spot;
                spot.name = textOf(rs->value(1));
                spot.longitude = numberOf(rs->value(2));
                spot.latitude = numberOf(rs->value(3));
                spot.hasPicture = !picturesOf(*rs, 4).empty();
                ids_.push_back(numberOf(rs->value(0)));
                out.push_back(std::move(spot));
            }
            rs->close();
        } catch (const std::exception&) {
            // Rows read before the failure are dropped from both lists, so callers see no spots
            // rather than part of them.
            ids_.clear();
            out.clear();
        }
        return out;
    }

    std::vector<std::vector<uint8_t>> Pictures(size_t index) override {
        std::vector<std::vector<uint8_t>> out;
        if (index >= ids_.size()) return out;
        try {
            dao::Database* db = database();
            if (!db) return out;
            // Only the OLE-object columns are selected here, so they start at 0 and not at 4 as in
            // Spots().
            auto rs = db->openRecordset(std::string("SELECT ") + oleColumns() + " FROM spot WHERE spot_id = ?;",
                                        dao::kOpenSnapshot, 0, {dao::Value::integer(ids_[index])});
            // A spot deleted since Spots() gives no row, and the result stays empty.
            if (!rs->eof()) out = picturesOf(*rs, 0);
            rs->close();
        } catch (const std::exception&) {
            out.clear();
        }
        return out;
    }

    std::vector<SpotAttribute> Attributes() override {
        std::vector<SpotAttribute> out;
        for (const NaviImportAttribute& a : ReadAttributes(engine_.get()))
            out.push_back({a.id, a.name, a.icon ? com::pictureImage(a.icon.get()) : QImage()});
        return out;
    }

    bool CreateSpots(const std::vector<recgrid::SpotObjInfoSpot>& spots) override {
        // Nothing to store counts as success, and the engine is not called.
        if (spots.empty()) return true;
        try {
            com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(spots.size()));
            for (size_t i = 0; i < spots.size(); ++i) {
                com::Ptr<com::IDispatch> spot = com::createInstance<com::IDispatch>(kSpotObjectProgId);
                auto record = std::make_shared<recgrid::SpotObjInfo>();
                record->kind = recgrid::kKindSpot;
                record->spot = spots[i];
                // The id is withdrawn at the end of each pass, so by the time of CreateSpotObject
                // the data is carried by the spot objects alone.
                LentRecord lent(record);
                // One refusal ends the whole call before CreateSpotObject is reached, so the spots
                // prepared earlier are not handed over either.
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

    std::string DatabaseFile() override { return OpenDatabaseFile(engine_.get()); }

protected:
    // The engine's open database (the engine keeps it open while the wizard runs).
    dao::Database* database() {
        const int32_t handle = com::call(engine_.get(), recgrid::engine::GetDaoDatabase).toInt32();
        // A zero handle means no database, which callers turn into an empty result. They close
        // their recordsets but not the database, which stays the engine's.
        return handle ? dao::Database::fromHandle(handle) : nullptr;
    }
    // Gives "ole_object1, ole_object2" and so on up to "ole_object10", with no comma in front of
    // the first.
    static std::string oleColumns() {
        std::string columns;
        for (int i = 1; i <= 10; ++i) columns += (i > 1 ? ", ole_object" : "ole_object") + std::to_string(i);
        return columns;
    }
    // Copies the ten columns from `first` on into a blank record, so both stores find pictures
    // through PictureFieldBitmaps().
    static std::vector<std::vector<uint8_t>> picturesOf(const dao::Recordset& rs, int first) {
        recgrid::SpotObjInfoSpot record;
        for (int i = 0; i < 10; ++i) record.ole_object[static_cast<size_t>(i)] = rs.value(first + i);
        return PictureFieldBitmaps(record);
    }
    static std::string textOf(const com::Variant& v) { return v.vt == com::VT_BSTR ? v.toString() : std::string(); }
    // A null or empty field counts as 0, so a row without coordinates is still listed, at 0, 0.
    static int32_t numberOf(const com::Variant& v) { return v.isNull() || v.vt == com::VT_EMPTY ? 0 : v.toInt32(); }

    com::Ptr<com::IDispatch> engine_;
    std::vector<int32_t> ids_;
};

// The spots a database list holds, read object by object as the engine fills a record from each.
class ListedSpotStore final : public EngineSpotStore {
public:
    ListedSpotStore(com::IDispatch* engine, std::vector<com::Ptr<com::IDispatch>> spots)
        : EngineSpotStore(engine), given_(std::move(spots)) {}

    std::vector<CameraSpot> Spots() override {
        listed_.clear();
        std::vector<CameraSpot> out;
        for (const com::Ptr<com::IDispatch>& object : given_) {
            const std::optional<recgrid::SpotObjInfoSpot> record = LoadSpotRecord(engine_.get(), object.get());
            // A refused object gets neither a row nor a place in listed_. With A, B and C given
            // and B refused, listed_ holds A and C, and Pictures(1) reads C.
            if (!record) continue;
            out.push_back({record->name, record->longitude, record->latitude, !PictureFieldBitmaps(*record).empty()});
            listed_.push_back(object);
        }
        return out;
    }

    std::vector<std::vector<uint8_t>> Pictures(size_t index) override {
        if (index >= listed_.size()) return {};
        // The record is loaded again instead of keeping the pictures of every spot in memory; if
        // the engine now refuses it, the result is empty.
        const std::optional<recgrid::SpotObjInfoSpot> record = LoadSpotRecord(engine_.get(), listed_[index].get());
        return record ? PictureFieldBitmaps(*record) : std::vector<std::vector<uint8_t>>{};
    }

private:
    std::vector<com::Ptr<com::IDispatch>> given_;
    std::vector<com::Ptr<com::IDispatch>> listed_;  // those Spots() answered for, in its order
};

}  // namespace

std::unique_ptr<CameraSpotStore> MakeListedSpotStore(com::IDispatch* engine, std::vector<com::Ptr<com::IDispatch>> spots) {
    return std::make_unique<ListedSpotStore>(engine, std::move(spots));
}

std::optional<recgrid::SpotObjInfoSpot> LoadSpotRecord(com::IDispatch* engine, com::IDispatch* spot) {
    if (!engine || !spot) return std::nullopt;
    try {
        // Has to come before GetSpotObjectInfo; a refusal here already means there is no record.
        if (!com::call(engine, recgrid::engine::ResetUserData, true, spot).toBool()) return std::nullopt;
        auto info = std::make_shared<recgrid::SpotObjInfo>();
        // The engine fills `info` through this id during the next call, which is why the record is
        // shared and not a plain local.
        LentRecord lent(info);
        if (!com::call(engine, recgrid::engine::GetSpotObjectInfo, spot, lent.id()).toBool()) return std::nullopt;
        // The engine may answer for an object of another kind, whose `spot` part must not be used.
        if (info->kind != recgrid::kKindSpot) return std::nullopt;
        return info->spot;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<CameraSpotStore> MakeEngineSpotStore(com::IDispatch* engine) {
    return std::make_unique<EngineSpotStore>(engine);
}

std::vector<std::vector<uint8_t>> PictureFieldBitmaps(const recgrid::SpotObjInfoSpot& spot) {
    std::vector<std::vector<uint8_t>> out;
    COlePictureField converter;
    for (const com::Variant& field : spot.ole_object) {
        std::vector<uint8_t> dib;
        // Both tests are needed for a field to count as a picture. Field numbers are lost: with
        // pictures only in the second and fifth fields, the result holds two entries, 0 and 1.
        if (converter.FieldToBitmap(dib, field) == 1 && !dib.empty()) out.push_back(std::move(dib));
    }
    return out;
}

}  // namespace devsync
