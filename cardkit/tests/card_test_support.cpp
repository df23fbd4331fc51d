/*
 * Builds the fixtures that the card tests run against. A test either opens a generated spot
 * database through the real engine control, which shares the process-wide CDBMEngine instance, or
 * gets a fake engine whose answers and call counters live in a state struct owned by the test.
 * Recording views and items keep what reached them, so a test can compare updates, loads and
 * values afterwards. Message boxes are answered through one global hook, so a recorder has to be
 * alive before the tested code asks its question.
 */
#include "cardkit/tests/card_test_support.h"

#include "cardkit/update_hints.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"
#include "platform/dao/database.h"
#include "reclib/mwdb_spot_object.h"
#include "platform/dao/recordset.h"
#include "platform/ui/message_box.h"
#include "recgrid/engine/dbm_engine.h"
#include "testing/data_root.h"

#include <gtest/gtest.h>

#include <atomic>

namespace cardkit_testing {

// The item is kept as a bare pointer: compare it freely, but don't dereference it once the item
// may be gone.
void RecordingView::OnUpdate(docview::View*, long hint, QObject* object) { updates.emplace_back(hint, hintItem(object)); }

com::Variant ValueItem::ItemToFieldVar(int fieldType) {
    // Null and empty pass through unconverted, so a null field goes back as null and not as 0 or
    // an empty text.
    if (value.isNull() || value.isEmpty()) return value;
    switch (fieldType) {
    case dao::kLong: return com::Variant(value.toInt32());
    case dao::kDate: return com::Variant(com::Date{value.toDate()});
    default: return com::Variant(value.toString());
    }
}

// Null loads are counted too, so a test can tell a reload from a value that was never touched.
void ValueItem::FieldVarToItem(const com::Variant& v) {
    value = v;
    ++loads;
}

std::shared_ptr<ValueItem> boundItem(const std::string& field) {
    auto item = std::make_shared<ValueItem>(CRect(0, 0, 100, 20));
    item->SetBindField(field);
    return item;
}

MessageRecorder::MessageRecorder(std::vector<int> answers) : answers_(std::move(answers)) {
    // The hook captures this, so the recorder must stay at its address for as long as it lives.
    ui::setMessageBoxHook([this](const ui::MessageBoxRequest& request) {
        texts.push_back(request.text);
        // With answers {IDNO} the first box gets IDNO and the second IDOK; the text is recorded
        // either way.
        if (answers_.empty()) return ui::IDOK;
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    });
}

// This clears the hook and does not put back an earlier one, so the lifetimes of two recorders
// must not overlap.
MessageRecorder::~MessageRecorder() { ui::setMessageBoxHook({}); }

// ---- the real engine over a RecLib database

EngineDb::EngineDb() : ctrl(com::make<recgrid::DBMEngineCtrl>()) {
    const std::string path = (torvek_testing::dataRoot() / "cards.dbm").string();
    db = torvek_testing::makeSpotDb(path);
    if (ctrl->openDB(path) != 0) throw std::runtime_error("the engine did not open the card database");
    // The handle can be resolved only after openDB has succeeded.
    dao::Database& d = database();
    // A spot whose kind names no row of the kind table.
    namelessKindSpot = db.spots[1].id;
    d.execute("UPDATE spot SET attrib_id = 999999 WHERE spot_id = ?", 0, {dao::Value::integer(namelessKindSpot)});
    // An object record: a polyline of the map control's, written by RecLib.
    {
        auto drawing = com::createInstance<com::IDispatch>(chartview::kSpotObjectProgId);
        com::SafeArray points(com::VT_I4, 6);
        // Three x, y pairs: (0,0), (100,50) and (200,0).
        const int32_t xy[] = {0, 0, 100, 50, 200, 0};
        for (int32_t i = 0; i < 6; ++i) points.set(i, com::Variant(xy[i]));
        com::call(drawing.get(), chartview::spot::CreatePolyline, com::Variant(std::move(points)));
        com::putProperty(drawing.get(), chartview::spot::Label, com::Variant("図形の一"));
        reclib::CMwdbSpotObject data;
        // The type is set first because the user data variant is produced from the state of this
        // object.
        data.SetSpotObjType(reclib::kObjectRecord);
        com::putProperty(drawing.get(), chartview::spot::UserData, data.GetSpotUserData(reclib::kFullDetail));
        if (recgrid::CDBMEngine::instance().connection().GetObjectTable().CreateRecord(objectId, reclib::kFullDetail,
                                                                                      drawing.get()) != reclib::kOk)
            throw std::runtime_error("RecLib did not write the object");
    }
    // Keyword rows of their own: one with a quote and one with a wildcard character.
    d.execute("DELETE FROM keyword");
    // The words are bound as parameters, so the quote needs no escaping and the asterisk is stored
    // as it stands.
    for (const char* word : {"食事", "O'Brien", "食*"})
        d.execute("INSERT INTO keyword (keyword) VALUES (?)", 0, {dao::Value::text(word)});
    auto spot = d.openRecordset("SELECT attrib_id FROM spot WHERE spot_id = ?", dao::kOpenSnapshot, 0,
                                {dao::Value::integer(db.spots[0].id)});
    // The expected name comes from the engine itself, by the kind of spots[0], which the update
    // above leaves alone.
    kindName = ctrl->getAttribName(spot->value(0).toInt32());
}

// Closing goes through the shared instance, so a second EngineDb alive at the same time would lose
// its database too.
EngineDb::~EngineDb() { recgrid::CDBMEngine::instance().CloseDB(); }

com::IUnknown* EngineDb::unknown() const { return ctrl->controlUnknown(); }

// Resolves the handle anew at each call and throws instead of handing out null, so callers can use
// the reference directly.
dao::Database& EngineDb::database() const {
    dao::Database* d = dao::Database::fromHandle(ctrl->getDaoDatabase());
    if (!d) throw std::runtime_error("no open database");
    return *d;
}

// ---- the fake engine

namespace {

struct IFakeSpot : com::IDispatch {
    static constexpr com::IID iid = com::guid("{3C1F52A0-77E4-4B6A-9D0B-1A2B3C4D5E01}");
};

class FakeSpot : public com::Object<FakeSpot, IFakeSpot> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C1F52A0-77E4-4B6A-9D0B-1A2B3C4D5E02}"),
                                              .name = "FakeSpot"};
    int32_t longitude = 0;
    int32_t latitude = 0;
    int32_t getLongitude() const { return longitude; }
    int32_t getLatitude() const { return latitude; }
    static constexpr auto members = com::members(com::property(19, "Longitude", &FakeSpot::getLongitude),
                                                 com::property(20, "Latitude", &FakeSpot::getLatitude));
};

// The methods read state without a check, so it has to be set before the first call.
class FakeEngine : public com::Object<FakeEngine, recgrid::DDBMEngine> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = com::guid("{3C1F52A0-77E4-4B6A-9D0B-1A2B3C4D5E03}"),
                                              .name = "FakeEngine"};
    FakeEngineState* state = nullptr;
    int32_t dbFlag() const { return state->dbFlag; }
    int32_t getDaoDatabase() { return state->databaseHandle; }
    bool onUpdateCard(const com::Ptr<com::IDispatch>&) {
        ++state->updateCardCalls;
        return true;
    }
    bool resetUndo() {
        ++state->resetUndoCalls;
        return true;
    }
    com::Ptr<com::IDispatch> getCardSpotObject(int16_t type, int32_t) {
        // Type and id are ignored: the flag alone decides between a spot and null. Coordinates are
        // copied, so later changes to the state don't reach a spot already handed out.
        if (!state->spotForAnyType) return nullptr;
        auto spot = com::make<FakeSpot>();
        spot->longitude = state->longitude;
        spot->latitude = state->latitude;
        return com::Ptr<com::IDispatch>(static_cast<IFakeSpot*>(spot.get()));
    }
    std::string getAttribName(int32_t) { return state->attribName; }
    static constexpr auto members = com::members(
        com::property(1, "DBFlag", &FakeEngine::dbFlag), com::method(18, "GetDaoDatabase", &FakeEngine::getDaoDatabase),
        com::method(29, "OnUpdateCard", &FakeEngine::onUpdateCard), com::method(33, "ResetUndo", &FakeEngine::resetUndo),
        com::method(34, "GetCardSpotObject", &FakeEngine::getCardSpotObject),
        com::method(41, "GetAttribName", &FakeEngine::getAttribName));
};

class BareUnknown : public com::IUnknown {
public:
    explicit BareUnknown(com::HRESULT failure) : failure_(failure) {}
    virtual ~BareUnknown() = default;
    // The out pointer is cleared before the id is compared, so a refused interface leaves null
    // behind along with the chosen failure code.
    com::HRESULT QueryInterface(com::REFIID riid, void** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        if (riid == com::IUnknown::iid) {
            *out = static_cast<com::IUnknown*>(this);
            AddRef();
            return com::S_OK;
        }
        return failure_;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override {
        // The new count is kept in a local because refs_ is gone after the delete.
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    com::HRESULT failure_;
    // Starts at 0, so the first holder has to add its own reference.
    std::atomic<uint32_t> refs_{0};
};

}  // namespace

// The engine keeps only the address of the state, which must therefore outlive it.
com::Ptr<com::IUnknown> makeFakeEngine(FakeEngineState& state) {
    auto engine = com::make<FakeEngine>();
    engine->state = &state;
    return com::Ptr<com::IUnknown>(static_cast<recgrid::DDBMEngine*>(engine.get()));
}

com::Ptr<com::IUnknown> makeBareUnknown(com::HRESULT failure) { return com::Ptr<com::IUnknown>(new BareUnknown(failure)); }

// "0A FF" gives 10, skips the blank at index 2, then gives 255. A lone last digit counts as a byte
// of its own, and a pair that starts with no hex digit makes std::stoi throw.
std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

}  // namespace cardkit_testing
