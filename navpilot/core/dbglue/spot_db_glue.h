#pragma once
// CSpotDbGlue: how a record page stores the guided route or the track log, made into a spot object,
// in one of the user's spot databases (.dbm) without a database library of its own. It hosts the
// record database's engine control and list control as hidden children of a widget the page gives
// (the main window), opens the database through the engine and hands it spot objects, all by the
// engine's dispatch ids.
//
//   CSpotDbGlue glue;
//   if (glue.CreateControls(path, mainWindow) && glue.AddSpotObject(std::move(spot))) stored();
//   glue.CloseDatabase();
//
// The engine control of a process works on one open database, shared by every engine control
// there: while another holds one open, CreateControls answers false and leaves it open.
//
// GUI thread only: the controls' widgets belong to it.
#include "platform/com/unknown.h"

#include <memory>
#include <string>

class QWidget;

namespace control {
class ControlSite;
}

namespace navpilot {

// The control ids the two hosted controls carry.
inline constexpr int kDbGlueEngineControlId = 9998;
inline constexpr int kDbGlueListControlId = 9996;

class CSpotDbGlue {
public:
    CSpotDbGlue();
    ~CSpotDbGlue();  // closes a database still open and destroys the control widgets
    CSpotDbGlue(const CSpotDbGlue&) = delete;
    CSpotDbGlue& operator=(const CSpotDbGlue&) = delete;

    // Creates both controls under parent and opens the database file (a UTF-8 path) through the
    // engine, after closing what this glue had open. False, with no control widget left and the glue as constructed, when a control cannot
    // be created or the engine cannot open the file: missing, read-only, in use by another process,
    // or the engine already holding a database.
    bool CreateControls(const std::string& databasePath, QWidget* parent);
    // Stores the spot object as a new record of the open database; the reference handed in is
    // released before the answer. False when there is no engine, the object answers no IDispatch,
    // the call fails, or the engine refuses the record.
    bool AddSpotObject(com::Ptr<com::IUnknown> spot);
    // Closes the database (whatever the engine answers) and lets go of the engine and the list; the
    // widgets stay until the glue goes. Nothing happens without an engine.
    void CloseDatabase();

    // The hosted controls' widgets, null when none (the engine shows none at run time).
    QWidget* engineWidget() const;
    QWidget* listWidget() const;

private:
    void destroyControls();

    std::unique_ptr<control::ControlSite> engineWindow_;
    std::unique_ptr<control::ControlSite> listWindow_;
    com::Ptr<com::IUnknown> engine_;
    com::Ptr<com::IUnknown> list_;
};

}  // namespace navpilot
