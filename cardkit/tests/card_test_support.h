#pragma once
// Shared pieces of the card library's tests: a view that records its updates, items that convert
// a bound value, a fake engine control for the failure paths, and a user database opened by the
// real engine control.
#include "cardkit/card_doc.h"
#include "cardkit/card_view.h"
#include "cardkit/item_obj.h"
#include "cardkit/undo.h"

#include "platform/com/com.h"
#include "recgrid/engine/dbm_engine_ctrl.h"
#include "testing/spotdb/spot_db.h"

#include <string>
#include <utility>
#include <vector>

namespace cardkit_testing {

using namespace cardkit;

// A card view that records every update it hears: the hint and the item a hint names.
class RecordingView : public CTKCardView {
public:
    void OnUpdate(docview::View* sender, long hint, QObject* object) override;
    std::vector<std::pair<long, CTKItemObj*>> updates;
};

// An item that holds its bound value as a variant and gives it back as the field's type.
class ValueItem : public CTKRectItemObj {
public:
    using CTKRectItemObj::CTKRectItemObj;
    com::Variant ItemToFieldVar(int fieldType) override;
    void FieldVarToItem(const com::Variant& value) override;
    com::Variant value;
    int loads = 0;
};

std::shared_ptr<ValueItem> boundItem(const std::string& field);

// The messages shown while it lives, each answered with the next of `answers` (then IDOK).
class MessageRecorder {
public:
    explicit MessageRecorder(std::vector<int> answers = {});
    ~MessageRecorder();
    std::vector<std::string> texts;

private:
    std::vector<int> answers_;
};

// A user database of RecLib's making, opened by a real engine control: six spots over two kinds
// (the first locked), one spot whose kind has no name, one object and three keyword rows.
struct EngineDb {
    EngineDb();
    ~EngineDb();
    com::Ptr<recgrid::DBMEngineCtrl> ctrl;
    torvek_testing::SpotDb db;
    int32_t namelessKindSpot = 0;
    int32_t objectId = 0;
    std::string kindName;  // the kind of spots[0]
    com::IUnknown* unknown() const;
    dao::Database& database() const;
};

// An engine control of the test's own making: every answer chosen by the test.
struct FakeEngineState {
    int32_t databaseHandle = 0;
    int32_t dbFlag = 0;
    bool spotForAnyType = true;
    int32_t longitude = 0;
    int32_t latitude = 0;
    std::string attribName;
    int updateCardCalls = 0;
    int resetUndoCalls = 0;
};
com::Ptr<com::IUnknown> makeFakeEngine(FakeEngineState& state);
// An object that answers only IUnknown; QueryInterface for anything else answers `failure`.
com::Ptr<com::IUnknown> makeBareUnknown(com::HRESULT failure);

// Bytes from a hex text such as "0A FF 01" (blanks between bytes are skipped), for golden archives.
std::vector<uint8_t> hex(const std::string& text);

}  // namespace cardkit_testing
