#pragma once
// What the navigation import and export wizards and the camera export share: the application, the
// database engine and its control, the shared database page, the sheets' look, and the controls
// they host in frames (the confirmation and selection maps, the kind tree and the spot list). A
// sheet closes the database it opened and lets go of its controls when it ends.
#include "devsync/app/main_dialog.h"  // the dialog they run over; com::IDispatch, control::ControlSite
#include "devsync/app/shared_pages.h"
#include "platform/com/unknown.h"
#include "platform/ui/runners.h"

#include <QSize>
#include <QWizard>

#include <cstdint>
#include <functional>
#include <vector>

namespace devsync {

class CNaviSheet : public QWizard {
public:
    ~CNaviSheet() override;

    CDatabasePage* DatabasePage() const { return database_; }
    // A frame that keeps the control later hosted in it over its whole area.
    static QWidget* NewSiteFrame(QWidget* parent, QSize minimum);

protected:
    CNaviSheet(CDevSyncApp& app, UserDatabaseEngine& engine, com::IDispatch* engineControl, const char* title,
               QWidget* parent);

    // Makes the shared database page and sets it as page `id`.
    void AddDatabasePage(int id);
    // Hosts the control named by `progId` over a frame of NewSiteFrame; null when it cannot be made.
    // The sheet keeps the control until EndSheet.
    control::ControlSite* Host(const char* progId, QWidget* frame, int id);
    // The automation object of a hosted control; null for none.
    static com::IDispatch* DispatchOf(const control::ControlSite* site);
    // The sheets' maps: no editing, the sunken edge, the wide scale they have always opened at;
    // `cursor` shows the centre mark.
    static void SetUpMap(com::IDispatch* map, bool cursor);
    // Centres a map (none: nothing) on a position; a control that refuses is left as it is.
    static void CentreMap(com::IDispatch* map, int32_t longitude, int32_t latitude);

    // The kind tree over one frame attached to the spot list over another, kept hidden: choosing
    // kinds in the tree narrows what the list holds, and `changed` runs whenever the list shows
    // other rows, for the page to list them its own way. `spotsOnly` leaves the figures out of the
    // tree. Either may be null when its control cannot be made.
    struct KindLists {
        control::ControlSite* tree = nullptr;
        control::ControlSite* list = nullptr;
    };
    KindLists HostKindLists(QWidget* treeFrame, QWidget* listFrame, int treeId, int listId, bool spotsOnly,
                            std::function<void()> changed);
    // The hidden list's contents, refreshed: the spots of every kind until the tree narrows them,
    // no figures.
    void ListSpotsOfEveryKind(com::IDispatch* list);
    // The hidden list's contents, refreshed: the figures of one object type (0 to 9) only.
    static void ListObjectsOfType(com::IDispatch* list, int type);
    // The spot objects the list holds, in its order.
    static std::vector<com::Ptr<com::IDispatch>> ListedObjects(com::IDispatch* list);
    // Closes the database and lets go of the hosted controls. Each sheet calls it from its own
    // destructor, while the controls' events can still reach the whole sheet; again it does nothing.
    void EndSheet();

    CDevSyncApp& app_;
    UserDatabaseEngine& engine_;
    com::IDispatch* engineControl_;
    CDatabasePage* database_ = nullptr;

private:
    struct Hosted;
    std::vector<Hosted> hosted_;
};

// Runs a sheet over the main dialog, on its application, engine and engine control: true for
// Finish; false at once without an engine.
template <class Sheet>
bool RunNaviSheet(CDevSyncDlg& dialog) {
    UserDatabaseEngine* engine = dialog.Engine();
    if (!engine) return false;
    Sheet sheet(dialog.App(), *engine, dialog.EngineControl(), &dialog);
    return ui::runDialog(sheet) == QDialog::Accepted;
}

}  // namespace devsync
