// The CoreBag server library: the bag and the three collections, type library COREBAGLib 5.0.
#include "corebag/core_bag_object.h"
#include "corebag/object_collection.h"
#include "corebag/value_collections.h"
#include "platform/com/server.h"

namespace {
const com::TypeLibInfo kCoreBagLib{corebag::LIBID_COREBAGLib, "COREBAGLib", "5.0"};
}  // namespace

// Every class may also be created as an aggregated inner object.
TORVEK_COM_SERVER(&kCoreBagLib, com::Aggregatable<corebag::CoreBagObject>, com::Aggregatable<corebag::ObjectCollection>,
                  com::Aggregatable<corebag::VariantCollection>, com::Aggregatable<corebag::StringCollection>)
