/*
 * Plays the directory and the spots for the history writer. A test fills the container's objects,
 * sets a failure switch if it wants one, and passes the container to AddHistory. EnumObjectPath
 * numbers its records from 1 in Order and GetObject turns that number back into an index, so the
 * two must change together. The spot answers property reads by dispatch id, and the tracker put
 * into a record's ID keeps a live count that shows whether the record was cleared.
 */
#pragma once
// A spot container and a spot object of the tests' own: the container hands out task-allocated
// object path records as a directory plug-in does and counts them, and each record's ID holds a
// tracked object, so a record whose ID was never cleared shows as a live tracker.
#include "appservices/spot_container.h"
#include "appservices/spot_history_document.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace history_test {

// An interface with no methods of its own, so that Tracked and Stranger can be COM objects that
// answer neither the container nor the spot interface.
struct ITracked : com::IUnknown {
    static constexpr com::IID iid = com::guid("{0B8F3E52-7C1A-4F6B-9D2E-5A4C3B2A1908}");
};

class Tracked : public com::Object<Tracked, ITracked> {
public:
    Tracked() { ++live(); }
    ~Tracked() override { --live(); }
    // The static inside an inline function is one counter for the whole test program, with no
    // separate definition. It is atomic because the parallel writers enumerate their containers on
    // several threads at once.
    static std::atomic<int>& live() {
        static std::atomic<int> count{0};
        return count;
    }
};

// Answers the spot object's dispatch ids from its fields; one id can be made to fail.
class FakeSpot : public com::Object<FakeSpot, appservices::ISpotObjectDispatch> {
public:
    int32_t order = 0, prefCode = 0, highwayCode = 0, attribute = 0, longitude = 0, latitude = 0;
    std::string label, labelPronounce, address, addressPronounce, zipCode, tel, fax, url, mail, text, genreCode;
    // DISPID_UNKNOWN is -1, which matches no id in the table below, so neither switch fires until
    // a test sets it.
    com::DISPID failing = com::DISPID_UNKNOWN;
    // One id can answer a value of the test's choosing instead of its field.
    com::DISPID replaced = com::DISPID_UNKNOWN;
    com::Variant replacement;

    // The ids are written out as numbers rather than taken from spot_dispid. The tests pick ids by
    // those constants, so a constant that moved would no longer reach its field here.
    static constexpr auto members = com::members(
        com::field(0x13, "Longitude", &FakeSpot::longitude), com::field(0x14, "Latitude", &FakeSpot::latitude),
        com::field(0x15, "Text", &FakeSpot::text), com::field(0x1F, "Label", &FakeSpot::label),
        com::field(0x21, "PrefCode", &FakeSpot::prefCode), com::field(0x4F, "Attribute", &FakeSpot::attribute),
        com::field(0x50, "Order", &FakeSpot::order), com::field(0x51, "LabelPronounce", &FakeSpot::labelPronounce),
        com::field(0x52, "ZipCode", &FakeSpot::zipCode), com::field(0x53, "Address", &FakeSpot::address),
        com::field(0x54, "Tel", &FakeSpot::tel), com::field(0x55, "Fax", &FakeSpot::fax),
        com::field(0x56, "URL", &FakeSpot::url), com::field(0x57, "Mail", &FakeSpot::mail),
        com::field(0x58, "HighwayCode", &FakeSpot::highwayCode), com::field(0x59, "GenreCode", &FakeSpot::genreCode),
        com::field(0x5A, "AddressPronounce", &FakeSpot::addressPronounce));

    com::HRESULT Invoke(com::DISPID id, com::REFIID riid, com::LCID lcid, uint16_t flags, com::DISPPARAMS* params,
                        com::VARIANT* result, com::EXCEPINFO* info, uint32_t* argErr) override {
        // Tested before the replacement, so an id named by both switches fails.
        if (id == failing) return com::DISP_E_MEMBERNOTFOUND;
        // Needs a result to copy into; without one the call goes on to the ordinary member lookup.
        if (id == replaced && result) return com::VariantCopy(result, &replacement);
        return Object::Invoke(id, riid, lcid, flags, params, result, info, argErr);
    }
};

// An object that is neither a container nor a spot.
class Stranger : public com::Object<Stranger, ITracked> {};

class FakeContainer : public com::Object<FakeContainer, spotdir::ISpotContainer> {
public:
    // The position decides the record: objects[0] is handed out with Order 1. Held as IUnknown so
    // that a test can put in something that is no spot.
    std::vector<com::Ptr<com::IUnknown>> objects;
    bool failCount = false;
    bool failEnum = false;
    // Matters only while objects is empty: true answers a null array, false an allocated one, both
    // with a count of 0.
    bool nullArrayWhenEmpty = true;
    // Counts from zero, so 1 fails the second spot and -1 fails none.
    int32_t failGetObjectAt = -1;
    int handedOut = 0;  // records handed out by EnumObjectPath

    com::HRESULT GetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT SetProperty(com::BSTR, com::VARIANT*) override { return com::E_NOTIMPL; }
    com::HRESULT GetObjectPath(spotdir::OBJECTPATH**) override { return com::E_NOTIMPL; }
    com::HRESULT get_Count(int32_t* count) override {
        if (failCount) return com::E_FAIL;
        *count = static_cast<int32_t>(objects.size());
        return com::S_OK;
    }
    com::HRESULT EnumObjectPath(spotdir::OBJECTPATH*** paths, int32_t* count) override {
        // Fails before anything is allocated, so the caller has nothing to free.
        if (failEnum) return com::E_FAIL;
        *count = static_cast<int32_t>(objects.size());
        if (objects.empty() && nullArrayWhenEmpty) {
            *paths = nullptr;
            return com::S_OK;
        }
        // An empty list still asks for one slot, so the array is a real block and not a request
        // for zero bytes.
        auto** array = static_cast<spotdir::OBJECTPATH**>(
            com::CoTaskMemAlloc(sizeof(spotdir::OBJECTPATH*) * (objects.size() ? objects.size() : 1)));
        for (std::size_t i = 0; i < objects.size(); ++i) {
            auto* record = static_cast<spotdir::OBJECTPATH*>(com::CoTaskMemAlloc(sizeof(spotdir::OBJECTPATH)));
            // Task memory arrives uninitialised; zeroing gives the fields not set below a known
            // value.
            std::memset(record, 0, sizeof(*record));
            record->cbSize = spotdir::kObjectPathSize;
            record->Attribute = spotdir::kObjectPathSpot;
            record->Name = com::SysAllocString(("spot " + std::to_string(i + 1)).c_str());
            record->Order = static_cast<int32_t>(i) + 1;
            com::Variant id(com::make<Tracked>().get());
            // Moves the reference into the record without releasing it. The temporary pointer from
            // make is gone by now, so the tracker lives exactly until the record's ID is cleared.
            id.detach(&record->ID);
            array[i] = record;
            ++handedOut;
        }
        *paths = array;
        return com::S_OK;
    }
    com::HRESULT GetObject(spotdir::OBJECTPATH* path, com::IUnknown** object) override {
        // Undoes the numbering of EnumObjectPath: Order 2 is index 1. A record left with Order 0
        // gives -1 and is refused by the range check.
        const int32_t index = path->Order - 1;
        if (index == failGetObjectAt || index < 0 || index >= static_cast<int32_t>(objects.size())) return com::E_FAIL;
        return objects[index].copyTo(object);
    }
    com::HRESULT GetParent(spotdir::ISpotContainer** parent) override {
        *parent = nullptr;
        return com::S_OK;
    }
    com::HRESULT LinkParent(spotdir::ISpotContainer*, spotdir::OBJECTPATH*) override { return com::E_NOTIMPL; }
    com::HRESULT Refresh() override { return com::S_OK; }
};

// The two spots of the golden files (tests/data/history_two_spots*.spx).
inline com::Ptr<FakeSpot> tower() {
    auto s = com::make<FakeSpot>();
    s->order = 1, s->prefCode = 13, s->highwayCode = 0, s->attribute = 4;
    // The ampersand and angle brackets here, and the quotes and apostrophe further down, are
    // characters XML may need escaped; the empty strings ask for elements without text.
    s->label = "東京タワー & <塔>", s->labelPronounce = "とうきょうたわー";
    s->address = "東京都港区芝公園4-2-8", s->addressPronounce = "";
    s->zipCode = "105-0011", s->tel = "03-3433-5111", s->fax = "";
    s->url = "http://example.jp/?a=1&b=\"2\"", s->mail = "o'neil@example.jp";
    s->text = "展望台 café", s->genreCode = "0101";
    s->longitude = -466588928, s->latitude = 32113664;
    return s;
}

inline com::Ptr<FakeSpot> shop() {
    auto s = com::make<FakeSpot>();
    s->order = 2, s->prefCode = -1, s->highwayCode = 1234, s->attribute = 0;
    // The first character lies outside the basic plane: four bytes in UTF-8 and a surrogate pair
    // in UTF-16. The fields not set here, such as tel and url, stay empty.
    s->label = "𠮷野家 ①", s->labelPronounce = "よしのや";
    s->address = "大阪府", s->addressPronounce = "おおさかふ";
    s->fax = "06-0000-0000", s->genreCode = "0202";
    s->longitude = 128812288, s->latitude = 32880512;
    return s;
}

// Builds new spots on each call, so a test may change them without touching another container.
inline com::Ptr<FakeContainer> twoSpots() {
    auto c = com::make<FakeContainer>();
    c->objects = {tower(), shop()};
    return c;
}

}  // namespace history_test
