/*
 * Links a page's list or tree control to a spot directory through automation properties. Open
 * creates the directory, Attach records the control kind and shows the directory, and OpenPath
 * then replaces what is shown with a folder fetched from that directory. The kind kept by Attach
 * selects the list or tree property IDs in the calls that follow, so Attach comes first, with the
 * kind the control really has. The static builders use no link state: they compose a tab-separated
 * path ID and wrap it in a record that OpenPath accepts.
 */
#include "navpilot/shell/directory_link.h"

#include "appservices/appservices_interfaces.h"
#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/control/ole_control.h"
#include "platform/com/exceptions.h"
#include "platform/com/safearray.h"
#include "spotdirs/common/directory_classes.h"
#include "uicontrols/spotpick/object_path.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <string>

namespace navpilot {

namespace {

namespace S = chartview::spot;
namespace SL = spotpick::sds_list;
namespace ST = spotpick::sds_tree;

// What the pages show: a 3-D control without a border.
constexpr int16_t kAppearance3D = 1;
constexpr int16_t kNoBorder = 0;
constexpr int32_t kFolderOrder = 1;

// Path IDs: "<ProgID>\t<kind>\t<argument>". The file directory's kind 1 is a folder by its full
// path; the record directory's kind 4 is the folder of one object kind of the user's database.
constexpr int32_t kDiskFolderKind = 1;
constexpr int32_t kRecordObjectKind = 4;
// The object bits go into the path ID as decimal text, so the route folder's ID ends in kind 4, a
// tab and "512", and the track folder's in kind 4, a tab and "16".
constexpr int32_t kRouteObjectBit = 512;
constexpr int32_t kTrackObjectBit = 16;

std::string pathId(const char* progId, int32_t kind, std::string_view argument) {
    std::string id(progId);
    id += '\t';
    id += std::to_string(kind);
    id += '\t';
    id += argument;
    return id;
}

// Gives back a usable interface or raises, so callers use the result unchecked. MoveUp makes its
// own query because it has to return quietly instead.
com::Ptr<com::IDispatch> dispatchOf(com::IUnknown* control) {
    com::Ptr<com::IDispatch> d = com::Ptr<com::IUnknown>(control).query<com::IDispatch>();
    if (!d) throw com::OleException(com::E_POINTER);
    return d;
}

// A favourites or history folder record: the application's folder object names the folder.
bool makeFileFolderPath(spotdir::OBJECTPATH** path, const char* name,
                        com::HRESULT (appservices::ITorvekFolder::*folderOf)(com::BSTR*)) {
    auto folders =
        com::tryCreateInstance<appservices::ITorvekFolder>(appservices::kTorvekFolderProgId, com::CLSCTX_THIS_MACHINE);
    if (!folders) return false;
    com::Bstr folder;
    // The getter passed in is what separates favourites from history, apart from the display name.
    // A failing getter raises here, before any record is allocated, so there is nothing to free.
    com::check(((*folders).*folderOf)(folder.put()));
    return CDirectoryLink::MakeObjectPath(
        path, name, pathId(spotdirs::kDiskDirectory.progId, kDiskFolderKind, com::bstrView(folder.get())));
}

}  // namespace

bool CDirectoryLink::Open(std::string_view directory) {
    // Dropped before the new one is created, so a failed Open leaves no directory held rather than
    // the former one, and a later OpenPath raises.
    directory_ = nullptr;
    directory_ = com::tryCreateInstance<spotdir::ISpotContainer>(directory, com::CLSCTX_THIS_MACHINE);
    return static_cast<bool>(directory_);
}

void CDirectoryLink::Release() { directory_ = nullptr; }

bool CDirectoryLink::Attach(com::IUnknown* control, int32_t kind) {
    // Stored before the control is asked for its interface, so the new kind stays even when that
    // step raises. isList() depends on it from here on.
    kind_ = kind;
    const com::Ptr<com::IDispatch> d = dispatchOf(control);
    // Null when no directory is held; the control is then given that null as its container.
    com::IUnknown* shown = directory_.get();
    if (isList()) {
        com::putProperty(d.get(), SL::CurrentContainer, shown);
        com::putProperty(d.get(), control::DISPID_APPEARANCE, kAppearance3D);
        com::putProperty(d.get(), control::DISPID_BORDERSTYLE, kNoBorder);
        com::putProperty(d.get(), SL::FullRowSelect, true);
        com::putProperty(d.get(), SL::ShowFolder, true);
        com::putProperty(d.get(), SL::ShowSelAlways, true);
    } else {
        com::putProperty(d.get(), ST::RootContainer, shown);
        com::putProperty(d.get(), control::DISPID_APPEARANCE, kAppearance3D);
        com::putProperty(d.get(), control::DISPID_BORDERSTYLE, kNoBorder);
        com::putProperty(d.get(), ST::FullRowSelect, true);
        com::putProperty(d.get(), ST::SingleExpand, false);
        com::putProperty(d.get(), ST::ShowLeaf, true);
    }
    return true;
}

// The path is looked up from the held directory each time, not from the folder opened before, so a
// record needs a full path ID and calls can follow in any order.
bool CDirectoryLink::OpenPath(com::IUnknown* control, spotdir::OBJECTPATH* path) {
    const com::Ptr<com::IDispatch> d = dispatchOf(control);
    if (!directory_) throw com::OleException(com::E_POINTER);
    com::Ptr<com::IUnknown> object;
    directory_->GetObject(path, object.put());  // only the object it gives counts, not its answer
    // A lookup that gave no object fails this query too, so one test covers both an unknown path
    // and an object that is not a container.
    if (!object.query<spotdir::ISpotContainer>()) return false;
    opened_ = object;
    // In a list the folder becomes the current one; in a tree it takes the place of the root.
    com::putProperty(d.get(), isList() ? SL::CurrentContainer : ST::RootContainer, opened_.get());
    return true;
}

com::Ptr<spotdir::ISpotContainer> CDirectoryLink::GetContainer(com::IUnknown* control) const {
    const com::Ptr<com::IDispatch> d = dispatchOf(control);
    // The control is asked instead of opened_, because SetContainer changes what is shown without
    // touching opened_.
    const com::Variant shown = com::getProperty(d.get(), isList() ? SL::CurrentContainer : ST::RootContainer);
    return shown.toUnknown().query<spotdir::ISpotContainer>();
}

void CDirectoryLink::SetContainer(com::IUnknown* control, com::IUnknown* container) {
    const com::Ptr<com::IDispatch> d = dispatchOf(control);
    com::putProperty(d.get(), isList() ? SL::CurrentContainer : ST::RootContainer, container);
}

bool CDirectoryLink::GetContainerPath(com::IUnknown* control, spotdir::OBJECTPATH** path) const {
    const com::Ptr<spotdir::ISpotContainer> container = GetContainer(control);
    if (!container) return false;
    // Tested only once a container is found, so a null path raises only when there would be a
    // record to write.
    if (!path) throw com::OleException(com::E_POINTER);
    *path = nullptr;
    // If the container writes no record, *path is still null and the answer is still true, so
    // callers must test the pointer before using it.
    container->GetObjectPath(path);
    return true;
}

void CDirectoryLink::MoveUp(com::IUnknown* control) {
    const com::Ptr<com::IDispatch> d = com::Ptr<com::IUnknown>(control).query<com::IDispatch>();
    if (!d) return;
    com::call(d.get(), SL::MoveUp);
}

com::Ptr<com::IUnknown> CDirectoryLink::GetSelectedObject(com::IUnknown* control) const {
    const com::Ptr<com::IDispatch> d = dispatchOf(control);
    if (!isList()) return com::getProperty(d.get(), ST::SelectedItem).toUnknown();
    // An empty selection ends here, before the array of items is requested.
    if (com::getProperty(d.get(), SL::SelectedItemCount).toInt32() < 1) return nullptr;
    const com::Variant items = com::getProperty(d.get(), SL::SelectedItems);
    // A variant keeps its values in a union, so parray means something only when the VT_ARRAY bit
    // is set; the type is tested first for that reason.
    if (!(items.vt & com::VT_ARRAY) || !items.parray) return nullptr;
    const com::SafeArray array = com::SafeArray::copyOf(items.parray);
    if (array.size() == 0) return nullptr;
    // A safe array need not start at 0: with bounds 1 to 3 the first item sits at index 1, so the
    // lower bound is used instead of a fixed index.
    return array.at(array.lowerBound()).toUnknown();
}

bool CDirectoryLink::GetSelectedPosition(com::IUnknown* control, std::string& name, CNaviPoint& point) const {
    const com::Ptr<com::IDispatch> spot = GetSelectedObject(control).query<com::IDispatch>();
    if (!spot) return false;
    // All three properties are read into locals before either output is written. If a read raises
    // halfway, the caller's name and point keep their old values.
    std::string label = com::getProperty(spot.get(), S::Label).toString();
    const int32_t longitude = com::getProperty(spot.get(), S::Longitude).toInt32();
    const int32_t latitude = com::getProperty(spot.get(), S::Latitude).toInt32();
    name = std::move(label);
    point = CNaviPoint(longitude, latitude);
    return true;
}

bool CDirectoryLink::MakeObjectPath(spotdir::OBJECTPATH** path, std::string_view name, std::string_view id) {
    if (!path) return false;
    spotdir::OBJECTPATH* record = dirclient::DuplicateObjectPath(nullptr);
    if (!record) return false;
    record->Attribute = spotdir::kObjectPathContainer;
    record->Order = kFolderOrder;
    record->Name = com::SysAllocStringView(name);
    record->ID.vt = com::VT_BSTR;
    record->ID.bstrVal = com::SysAllocStringView(id);
    // Either allocation can fail while the other succeeds, so the whole record is freed. *path is
    // written only after both strings exist, which keeps a half-filled record from reaching the
    // caller.
    if (!record->Name || !record->ID.bstrVal) {
        spotdir::FreeObjectPath(record);
        return false;
    }
    *path = record;
    return true;
}

bool CDirectoryLink::MakeFavoritesPath(spotdir::OBJECTPATH** path) {
    return makeFileFolderPath(path, kFavoritesName, &appservices::ITorvekFolder::get_FavoritesFolder);
}

bool CDirectoryLink::MakeHistoryPath(spotdir::OBJECTPATH** path) {
    return makeFileFolderPath(path, kHistoryName, &appservices::ITorvekFolder::get_HistoryFolder);
}

// Unlike the favourites and history folders, this ID is built from constants alone, so no folder
// object is needed and false means a null path argument or a failed allocation.
bool CDirectoryLink::MakeRouteFolderPath(spotdir::OBJECTPATH** path) {
    return MakeObjectPath(path, kRouteFolderName,
                          pathId(spotdirs::kRecordDirectory.progId, kRecordObjectKind, std::to_string(kRouteObjectBit)));
}

bool CDirectoryLink::MakeTrackFolderPath(spotdir::OBJECTPATH** path) {
    return MakeObjectPath(path, kTrackFolderName,
                          pathId(spotdirs::kRecordDirectory.progId, kRecordObjectKind, std::to_string(kTrackObjectBit)));
}

}  // namespace navpilot
