/*
 * Checks the data object that wraps a QMimeData and tells a host whether spots or the ignore mark
 * are on offer. Each table row fills a QMimeData, wraps it and asks the same questions through
 * direct methods and through dispatch ids. Offering and yielding are separate answers: a payload
 * of another process is offered but cannot be read. The other tests cover a QMimeData destroyed
 * before its wrapper, null arguments and content that must not become a payload.
 */
#include "chartview/shared/spot_data_object.h"

#include "platform/com/members.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <memory>
#include <unistd.h>

namespace {

using namespace chartview;
using com::Ptr;
using com::Variant;

// Any dispatch object travels in the payload; the format does not look inside.
struct IThing : com::IDispatch {
    static constexpr com::IID iid = com::guid("{5E0B3D6A-1F43-4E8C-9A7B-2C61D0E4F813}");
};
// Has no members; it serves as an object whose pointer can be recognised after the round trip.
class Thing : public com::Object<Thing, IThing> {
public:
    static constexpr auto members = com::members();
};

Variant arrayOf(const std::vector<Ptr<com::IDispatch>>& items) {
    com::SafeArray array(com::VT_DISPATCH, static_cast<uint32_t>(items.size()));
    for (uint32_t i = 0; i < items.size(); ++i) array.set(static_cast<int32_t>(i), Variant(items[i]));
    return Variant(std::move(array));
}

Ptr<com::IDispatch> newThing() { return Ptr<com::IDispatch>(com::make<Thing>().get()); }

// The payload bytes of `data` with the writer's process id (offset 8, 64-bit little-endian) replaced.
void retagProcess(QMimeData& data, uint64_t pid) {
    // data() returns a copy, so the edited bytes have to be set back at the end.
    QByteArray bytes = data.data(kSpotObjectFormat);
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(kSpotPayloadBytes));
    // Lowest byte first: 0x1234 puts 0x34 at offset 8, 0x12 at offset 9 and zeros in the rest.
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<char>(pid >> (8 * i));
    data.setData(kSpotObjectFormat, bytes);
}

// The raw pointers hold no reference and are meant for comparing and counting; the caller keeps
// the objects alive. A variant of another type gives an empty list.
std::vector<com::IDispatch*> itemsOf(const com::VARIANT& v) {
    std::vector<com::IDispatch*> out;
    if (v.vt != (com::VT_ARRAY | com::VT_DISPATCH)) return out;
    com::SafeArray array = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < array.size(); ++i) out.push_back(array.at(static_cast<int32_t>(i)).toDispatch().get());
    return out;
}

TEST(SpotDataObject, AnswersWhatTheDataOffers) {
    auto a = newThing(), b = newThing();
    struct Case {
        const char* name;
        bool spots, ignore, foreign, text;
        bool offersSpots, offersIgnore, yieldsSpots;
    } cases[] = {
        {"spots of this process", true, false, false, false, true, false, true},
        {"spots tagged with another process", true, false, true, false, true, false, false},
        {"spots and lumvix.Ignore", true, true, false, false, true, true, true},
        {"text only", false, false, false, true, false, false, false},
        {"nothing", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (c.spots) {
            ASSERT_TRUE(putSpots(data, arrayOf({a, b})));
        }
        // Has to follow putSpots, whose bytes it rewrites. The own id plus one is sure to differ
        // from the own id.
        if (c.foreign) retagProcess(data, static_cast<uint64_t>(getpid()) + 1);
        if (c.ignore) putIgnore(data);
        if (c.text) data.setText("駅前");
        auto object = makeSpotDataObject(&data);
        EXPECT_EQ(object->QueryGetData(kSpotObjectFormat), c.offersSpots ? com::S_OK : com::S_FALSE);
        EXPECT_EQ(object->QueryGetData(kIgnoreFormat), c.offersIgnore ? com::S_OK : com::S_FALSE);
        Variant spots;
        const com::HRESULT hr = object->GetSpotObjects(&spots);
        if (c.yieldsSpots) {
            EXPECT_EQ(hr, com::S_OK);
            EXPECT_EQ(itemsOf(spots), (std::vector<com::IDispatch*>{a.get(), b.get()}));
        } else {
            EXPECT_EQ(hr, DV_E_FORMATETC);
            EXPECT_EQ(spots.vt, com::VT_EMPTY);
        }
        // Hosts that call by dispatch id see the same.
        auto* dispatch = static_cast<com::IDispatch*>(object.get());
        EXPECT_EQ(com::call(dispatch, spot_data::QueryGetData, std::string(kIgnoreFormat)).toBool(), c.offersIgnore);
        EXPECT_EQ(itemsOf(com::call(dispatch, spot_data::GetSpotObjects)).size(), c.yieldsSpots ? 2u : 0u);
    }
}

TEST(SpotDataObject, OffersNothingOnceTheDataIsGone) {
    auto data = std::make_unique<QMimeData>();
    ASSERT_TRUE(putSpots(*data, arrayOf({newThing()})));
    auto object = makeSpotDataObject(data.get());
    ASSERT_EQ(object->QueryGetData(kSpotObjectFormat), com::S_OK);
    // From here on the wrapper must answer as if it had no data, without touching the destroyed
    // QMimeData.
    data.reset();
    EXPECT_EQ(object->QueryGetData(kSpotObjectFormat), com::S_FALSE);
    Variant spots;
    EXPECT_EQ(object->GetSpotObjects(&spots), DV_E_FORMATETC);
    // Null arguments give E_POINTER even now, so they are checked before the data is looked for.
    EXPECT_EQ(object->QueryGetData(nullptr), com::E_POINTER);
    EXPECT_EQ(object->GetSpotObjects(nullptr), com::E_POINTER);
}

TEST(SpotDataObject, OnlyAnArrayOfObjectsBecomesAPayload) {
    QMimeData data;
    EXPECT_FALSE(putSpots(data, Variant(int32_t{5})));
    EXPECT_FALSE(putSpots(data, Variant()));
    // A refused putSpots must leave no format behind, or the data would offer spots it cannot
    // yield.
    EXPECT_FALSE(data.hasFormat(kSpotObjectFormat));
    // Damaged bytes under the format read as no spots.
    data.setData(kSpotObjectFormat, QByteArray("LSPO", 4));
    EXPECT_EQ(spotsOfData(data).vt, com::VT_EMPTY);
}

}  // namespace
