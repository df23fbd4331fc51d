#include "navpilot/core/dbglue/spot_db_glue.h"

#include "platform/com/control/control_site.h"
#include "platform/com/dispatch.h"
#include "recgrid/engine/recgrid_ids.h"

#include <exception>

namespace navpilot {

namespace {

// What the engine's OpenDB answers for an open database; RecLib's result codes otherwise, and 1
// when the process's engine already holds a database.
constexpr int32_t kOpened = 0;

com::Ptr<com::IDispatch> dispatchOf(const com::Ptr<com::IUnknown>& object) {
    return object ? object.query<com::IDispatch>() : nullptr;
}

}  // namespace

CSpotDbGlue::CSpotDbGlue() = default;

// A database left open would stay held by the process's engine, and every later store would be
// refused: the glue closes what it opened.
CSpotDbGlue::~CSpotDbGlue() {
    CloseDatabase();
    destroyControls();
}

bool CSpotDbGlue::CreateControls(const std::string& databasePath, QWidget* parent) {
    CloseDatabase();
    destroyControls();
    try {
        // Only their dispatch members are used: neither control needs to be seen.
        engineWindow_ = control::ControlSite::create(recgrid::kDBMEngineProgId, parent,
                                                     {.id = kDbGlueEngineControlId, .visible = false});
        listWindow_ = control::ControlSite::create(recgrid::kDBMListProgId, parent,
                                                   {.id = kDbGlueListControlId, .visible = false});
        engine_ = engineWindow_->object();
        list_ = listWindow_->object();
        const com::Ptr<com::IDispatch> engine = dispatchOf(engine_);
        if (engine && com::call(engine.get(), recgrid::engine::OpenDB, databasePath).toInt32() == kOpened) return true;
    } catch (const std::exception&) {
        // A control that cannot be made or a call that fails: the store fails as a whole, and the
        // page says so.
    }
    destroyControls();
    return false;
}

bool CSpotDbGlue::AddSpotObject(com::Ptr<com::IUnknown> spot) {
    bool stored = false;
    try {
        const com::Ptr<com::IDispatch> engine = dispatchOf(engine_);
        const com::Ptr<com::IDispatch> object = dispatchOf(spot);
        if (engine && object)
            stored = com::call(engine.get(), recgrid::engine::CreateOneSpotObject, object).toBool();
    } catch (const std::exception&) {
        // The engine's error is the store's failure, which the page reports.
    }
    spot = nullptr;
    return stored;
}

void CSpotDbGlue::CloseDatabase() {
    if (const com::Ptr<com::IDispatch> engine = dispatchOf(engine_)) {
        try {
            com::call(engine.get(), recgrid::engine::CloseDB);
        } catch (const std::exception&) {
            // The store is over either way; a close the engine refuses leaves nothing for the page
            // to do.
        }
    }
    engine_ = nullptr;
    list_ = nullptr;
}

QWidget* CSpotDbGlue::engineWidget() const { return engineWindow_ ? engineWindow_->widget() : nullptr; }
QWidget* CSpotDbGlue::listWidget() const { return listWindow_ ? listWindow_->widget() : nullptr; }

void CSpotDbGlue::destroyControls() {
    engine_ = nullptr;
    list_ = nullptr;
    listWindow_.reset();
    engineWindow_.reset();
}

}  // namespace navpilot
