#pragma once
// What the camera wizards read from and write to the user's database: the spots with their pictures
// for the export, the attributes and the new spots of the import. The program reaches the database
// through its hosted engine control; tests give a store of their own.
#include "platform/com/unknown.h"
#include "recgrid/engine/spot_obj_info.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace com {
struct IDispatch;
}

namespace devsync {

// One spot of the open database as the export lists it.
struct CameraSpot {
    std::string name;
    int32_t longitude = 0;  // 1/256 arc-second
    int32_t latitude = 0;
    bool hasPicture = false;  // one of its ten OLE-object fields holds a picture
};

struct SpotAttribute {
    int32_t id = 0;
    std::string name;
    QImage icon;  // null when the kind has none
};

class CameraSpotStore {
public:
    virtual ~CameraSpotStore() = default;
    // The spots of the open database in the engine's order.
    virtual std::vector<CameraSpot> Spots() = 0;
    // The pictures of the spot's OLE-object fields as packed bitmaps, in field order; fields
    // without a picture are left out. `index` counts in Spots().
    virtual std::vector<std::vector<uint8_t>> Pictures(size_t index) = 0;
    virtual std::vector<SpotAttribute> Attributes() = 0;
    // Stores every record as a new spot in one call; false when the engine refused any.
    virtual bool CreateSpots(const std::vector<recgrid::SpotObjInfoSpot>& spots) = 0;
    // The file of the database the spots go to, for the message of a refusal; "" when unknown.
    virtual std::string DatabaseFile() { return {}; }
};

// The store over the engine control: attributes and new spots through its dispatch interface, the
// spots with their picture fields read from the database it holds open.
std::unique_ptr<CameraSpotStore> MakeEngineSpotStore(com::IDispatch* engine);
// The same store whose spots are the spot objects given (as a database list holds them), in their
// order; each one's full record is read through the engine, and objects it refuses are left out.
std::unique_ptr<CameraSpotStore> MakeListedSpotStore(com::IDispatch* engine,
                                                     std::vector<com::Ptr<com::IDispatch>> spots);

// A spot object's full record through the engine ("ResetUserData" with all fields, then
// "GetSpotObjectInfo"); nothing when the engine refuses or the object is no spot.
std::optional<recgrid::SpotObjInfoSpot> LoadSpotRecord(com::IDispatch* engine, com::IDispatch* spot);

// The packed bitmaps of the picture fields among the ten OLE-object fields of a record.
std::vector<std::vector<uint8_t>> PictureFieldBitmaps(const recgrid::SpotObjInfoSpot& spot);

}  // namespace devsync
