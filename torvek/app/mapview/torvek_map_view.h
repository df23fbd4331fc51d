#pragma once
// The main program's map view: the map view base with the map library loaded, the route list bar,
// the control set up for editing spots, the display settings and the last position restored. The
// frame shows it as its map kind and reaches it through its object (torvek_map_view_object.h); the
// view keeps the frame's address text, history, busy indicator, status text and title in step with
// the map.
#include "torvek/app/mapview/map_printer.h"
#include "torvek/app/mapview/map_view_hints.h"
#include "torvek/app/mapview/tk_map_view.h"
#include "torvek/app/viewhost/view_automation.h"
#include "torvek/app/viewhost/view_host.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <memory>
#include <optional>
#include <vector>

namespace com {
struct IPropertyBag;
}  // namespace com

namespace torvek {

class CRouteBar;
class CTKUrl;
class CTorvekMapViewObject;

class CTorvekMapDoc : public CTKMapDoc {};

class CTorvekMapView : public CTKMapView, public CViewAutomation, public HostedView {
public:
    CTorvekMapView();
    ~CTorvekMapView() override;

    // The view's object of the object model (ITKView, IScrollWindow, IObjectWithSite).
    com::IUnknown* GetAutomationObject() override;
    CTorvekMapViewObject& Object() const;

    CRouteBar* GetRouteBar() const { return routeBar_.get(); }
    // The printing of the map, with the page settings the view keeps.
    MapPrinter& Printer() { return printer_; }
    bool IsDrawing() const { return drawing_; }

    // Makes the frame show this view as its map kind.
    static void Register();

    // The fonts spot labels can take, largest first (18, 16, 12, 11 and 9 points), and the one in use.
    static constexpr int kLabelFontCount = 5;
    com::IFontDisp* LabelFont(int index) const;
    int32_t GetLabelFontIndex() const { return labelFontIndex_; }

    // The frame's status text for the map: drawing, the centre with its scale and place, or the
    // selection count.
    std::string StatusText();
    void UpdateStatusText();
    // The document's title follows the place name at the map centre.
    void UpdateDocumentTitle();
    // The map moved or zoomed while shown: the address text, the last position and the title follow.
    void OnLocationChanged();

    // Moves the map to a map position link: 0 when the map moved, 1 for any other link (nothing
    // changes then). A coordinate or scale of 0 keeps the map's own; the frame's busy indicator runs
    // until the drawing completes; the place reached goes to the address list (and the history when
    // addHistory is set) titled with the link's title, or the place name without one.
    int NavigateUrl(const CTKUrl& url, bool addHistory);
    // Reloads the map data and redraws; ignored while a reload is under way.
    void RefreshMap();
    bool IsRefreshReady() const { return refreshReady_; }
    bool IsNavigating() const { return navigating_; }
    // The place at the map centre as a link titled with the place name.
    std::string LocationUrl();
    // The view's information bag filled with "Name", "Longitude", "Latitude" and "Scale"; the same
    // bag serves every call. Throws com::OleException(E_POINTER) when no bag could be made.
    com::Ptr<com::IUnknown> ViewInfo();
    // The user database changed: the view reads the list's spots again and shows them. It starts
    // once the event loop has painted what is waiting to be painted (the database list's first
    // page, when a change of it brought the call) and goes a part of the list at a time, one short
    // step per turn of the loop, so that input is handled between the parts: while the list has not
    // read the first part (it sorts a long list apart from this thread) the map shows the spots it
    // had and the view asks again shortly; the first part read empties the map and has it redrawn,
    // then each part goes onto the map, its labels laid out, as it is read. A further call before
    // the end starts again from the first part (the latest list is the one shown).
    void DatabaseRefresh();
    // Whether a reload started by DatabaseRefresh is still to come, and running what is left of it
    // at once (anything that reads or changes the spots on the map does first).
    bool IsReloadingSpots() const { return spotReload_ != SpotReload::Idle; }
    void FinishSpotReload();
    // How long one step of a reload reads and shows spots before it lets the event loop turn.
    static constexpr int kSpotReloadStepMs = 15;
    // The idle update: while the view is shown the zoom slider and the map meet (the user's move
    // goes to the map, else the slider follows it); the visible route list bar takes the rest, else
    // the status text follows the map while the pointer is over the view.
    void OnIdleUpdateCmdUI();
    // The map position under the pointer last reported (1/256 arc-second).
    int32_t LastMouseLongitude() const { return mouseLongitude_; }
    int32_t LastMouseLatitude() const { return mouseLatitude_; }
    // The hit of the last context menu request (lumvixHitResults and the node or side index).
    int32_t LastHitResult() const { return hitResult_; }
    int32_t LastHitIndex() const { return hitIndex_; }

    // The base's display settings, then the view's own: the defaults of new spots, the label font,
    // the map library's default text font and the print setup.
    void LoadSettings() override;
    void SaveSettings() override;

    // The framework's print steps go to the map printer.
    bool OnPreparePrinting(docview::PrintInfo& info) override { return printer_.OnPreparePrinting(info); }
    void OnBeginPrinting(QPainter& painter, docview::PrintInfo& info) override {
        printer_.OnBeginPrinting(painter, info);
    }
    void OnPrint(QPainter& painter, docview::PrintInfo& info) override { printer_.OnPrint(painter, info); }
    void OnEndPrinting(QPainter& painter, docview::PrintInfo& info) override { printer_.OnEndPrinting(painter, info); }

    // ---- the user's database on the map (torvek_map_view_spots.cpp)
    // Where the spots come from and go to: the frame's engine control and the spots its database band
    // shows on the map, unless a test hands others in.
    struct SpotDatabase {
        std::function<com::Ptr<com::IDispatch>()> engine;
        std::function<com::Variant()> bandSpots;  // VT_ARRAY of VT_DISPATCH; VT_EMPTY for none
        // At most count spots from position start (VT_EMPTY past the end, VT_NULL while not read
        // yet), read a part at a time; without it the list is read whole through bandSpots.
        std::function<com::Variant(int32_t start, int32_t count)> bandSpotPart;
    };
    void SetSpotDatabase(SpotDatabase database) { spotDatabase_ = std::move(database); }
    // The spots the view puts into the control, in order.
    const std::vector<com::Ptr<com::IDispatch>>& SpotList() const { return spotList_; }
    // A new point spot stored at the position, labelled uniquely and selected.
    void CreateSpotAt(int32_t longitude, int32_t latitude);
    // The spot's label, or "新しいスポット", made unique among the labels on the map.
    std::string MakeUniqueSpotLabel(com::IDispatch* spot);
    // Each spot's user data rewritten from its record (with every field when allFields is set).
    void ResetSpotsUserData(const com::VARIANT& spots, bool allFields);
    // Icon, label and label font of a spot as the view shows them; its lock is left as it was.
    void ApplyLabelLayout(com::IDispatch* spot);
    // A new label font (0 to 4): every spot on the map is laid out again when it changed.
    void SetLabelFontIndex(int32_t index);
    // The selected spots go to the clipboard carrying their whole records (and leave the map when cut).
    void CopySelectedSpots(bool cut);
    // Hints 2 (empty the control), 3 (the list into it), 6 (lay out labels), 1 (redraw), 0 (all four).
    void OnUpdate(docview::View* sender, long hint, QObject* object) override;

    // ---- the view's commands (torvek_map_view_commands.cpp)
    // The map's picture to the clipboard, back to browsing, the control redrawn.
    void CopyMap();
    // Asks first; on OK the map centre and real scale become the home, which the frame hands on to
    // the map control module and the engine.
    void SetHomeToCentre();
    // The picker pop-up of a style command (line, fill and text colour, fill pattern, line width)
    // under the command's toolbar button, starting from the current value; OK restyles the
    // selected spots and the defaults for new ones, a cancel changes nothing.
    void PickSpotStyle(unsigned id);
    // The map page-setup dialog over the printer's page settings; OK takes them all back.
    void OnFilePageSetup();

protected:
    void OnMapAfterSelectArea(int32_t left, int32_t top, int32_t width, int32_t height) override;
    // Ctrl with the wheel zooms one level; the wheel then takes its usual course.
    void wheelEvent(QWheelEvent* event) override;

private:
    void addViewCommands();
    void updateFontBox(unsigned id, docview::CommandUi& ui);
    void updateZoomSlider(docview::CommandUi& ui);
    void applyFontBox(unsigned id);
    void toggleTextEffect(uint32_t effect);
    int32_t currentScaleLevel();

public:
    // ---- spot commands and the shortcut menu (torvek_map_view_spot_commands.cpp)
    // With exactly one spot selected: its property sheet between the change hooks; a change the user
    // confirms is stored and made one step of the engine's undo.
    void EditSpotProperties();
    // Locks or unlocks every selected spot (change hooks around each), then stores them.
    void SetSpotLock(bool lock);
    // The add-to-favourites dialog for the position; on OK a map shortcut named after the entered
    // name is written into the favourites folder.
    void AddToFavorites(int32_t longitude, int32_t latitude);
    // The shortcut menu's popup for the selection at the pointer; the chosen command takes the
    // frame's route (the view's own without a frame).
    void ShowShortcutMenu();
    // Where the commands leave the view: the frame's navigation to a spot (with history) and the
    // favourites folder of the sited application, unless a test hands others in.
    struct SpotCommandLinks {
        std::function<void(com::IDispatch* spot, int viewKind)> navigateSpot;
        std::function<std::string()> favoritesFolder;
    };
    void SetSpotCommandLinks(SpotCommandLinks links) { spotCommandLinks_ = std::move(links); }

protected:
    // The control would open the spot itself: the card of the first selected spot opens instead.
    void OnMapBeforeOpenSpot(com::VARIANT* spots) override;

private:
    com::IDispatch* mapControl() const;
    int32_t selectedSpotCount() const;
    com::Ptr<com::IDispatch> routeList() const;
    bool canChangePoints();
    void changePoints(bool add);
    void openFirstSelectedSpot(int viewKind);
    std::string favoritesFolder() const;
    SpotCommandLinks spotCommandLinks_;

protected:
    bool OnCreate(const docview::CreateContext& context) override;
    void OnMapDrawBegin() override;
    void OnMapDrawComplete() override;
    void OnMapScaleChanged(int32_t scale) override;
    void OnMapCenterPosition(const std::string& longitude, const std::string& latitude) override;
    void OnMapAfterResetMap() override;
    void OnMapMousePosition(const std::string& longitude, const std::string& latitude) override;
    void OnMapContextMenu(int32_t x, int32_t y, com::VARIANT* spot, int32_t hitResult, int32_t hitIndex) override;

    void OnResetUndo() override;
    void OnBeforeSpotChange(com::IDispatch* spot) override;
    void OnAfterSpotChange(com::IDispatch* spot) override;
    void OnCancelSpotChange() override;
    void OnSpotsCreated(com::VARIANT* spots) override;
    void OnSpotsChanged(com::VARIANT* spots) override;
    void OnSpotsDeleting(com::VARIANT* spots) override;
    void OnMapAfterCreateSpotObject(com::VARIANT* spots) override;
    void OnMapBeforeDeleteSpotObject(com::VARIANT* spots) override;
    void OnMapBeforeModifySpotObject(com::VARIANT* spots) override;
    void OnMapAfterModifySpotObject(com::VARIANT* spots) override;
    void OnMapQueryCreateNewSpot(com::VARIANT* enable) override;
    void OnMapOLEStartDrag(com::VARIANT* data, int32_t effect) override;

private:
    void setUpControl(com::IDispatch* map);
    void restoreLastPosition();
    void watchIdle();
    com::Ptr<com::IDispatch> spotEngine() const;
    bool isDatabaseOpen() const;
    // The open database was opened for reading only: nothing on the map may change it.
    bool isDatabaseReadOnly() const;
    // Throws the refusal the user reads while the open database is read-only.
    void refuseWhenReadOnly() const;
    // The spots' changes handed to the database; false when it did not take them.
    bool storeSpotChanges(com::VARIANT* spots);
    // The map and the lists shown again as the database holds them.
    void showWhatIsStored();
    void prepareNewSpot(com::IDispatch* spot);
    void updateSelf(std::initializer_list<MapViewHint> hints);
    // The hints to the document's other views.
    void updateOthers(std::initializer_list<MapViewHint> hints);
    void addSpotCommands();
    // The first time the map is shown, the installed maps whose folders are gone are named to the
    // user: their map draws white with no place names at every scale.
    void tellMissingMapFoldersOnce();
    // The route bar lets go of a route that is deleted (on the map, or its record in the database
    // band, or its database closed): its points and its search would act on nothing.
    com::Ptr<com::IDispatch> routeInBar() const;
    void dropRouteFromBar();
    void dropDeletedRoute(const com::VARIANT& deleted);
    void dropRouteWhoseRecordIsGone();

    std::unique_ptr<CRouteBar> routeBar_;
    MapPrinter printer_{*this};
    std::array<com::Ptr<com::IFontDisp>, kLabelFontCount> labelFonts_;
    int32_t labelFontIndex_ = 2;
    bool drawing_ = false;
    bool created_ = false;
    bool refreshReady_ = true;
    bool navigating_ = false;
    bool inIdle_ = false;
    bool missingMapFoldersTold_ = false;
    int32_t hitResult_ = 0;
    int32_t hitIndex_ = 0;
    int32_t mouseLongitude_ = 0;
    int32_t mouseLatitude_ = 0;
    com::Ptr<CTorvekMapViewObject> object_;
    com::Ptr<com::IPropertyBag> viewInfo_;
    SpotDatabase spotDatabase_;
    std::vector<com::Ptr<com::IDispatch>> spotList_;
    // The reload DatabaseRefresh started: its first part to read, that part read and still to be
    // shown (the map then emptied and redrawn), or the parts after it to read and show.
    enum class SpotReload { Idle, Read, Show, More };
    SpotReload spotReload_ = SpotReload::Idle;
    QObject* spotReloadRunner_ = nullptr;  // a child: the steps posted to it go with the view
    std::vector<com::Ptr<com::IDispatch>> spotPart_;  // the part read, not shown yet
    int32_t spotPartAt_ = 0;                          // where in the list the next part starts
    int32_t spotPartSize_ = 0;                        // how many spots the next part asks for
    bool spotReadBegun_ = false;  // the first part asked for (the list emptied for it)
    // The spots of the list a reload replaced, let go of a slice per step: the last reference to a
    // long list's spots, dropped at once, would hold the loop up.
    std::vector<com::Ptr<com::IDispatch>> spotRetired_;
    void releaseRetiredSpots();
    bool spotWaiting_ = false;    // the last step found its part not read yet
    // The next step at the loop's next turn, or a little later (the part is not read yet).
    void postSpotReloadStep(bool later = false);
    void runSpotReloadStep();
    // The part of the list from start (at most count spots); empty past its end, nullopt while
    // the list has not read it yet.
    std::optional<std::vector<com::Ptr<com::IDispatch>>> readSpotPart(int32_t start, int32_t count);
    // A part onto the map: kept in the list, added to the control, its labels laid out.
    void showSpotPart(const std::vector<com::Ptr<com::IDispatch>>& part);
    void endSpotReload();
};

}  // namespace torvek
