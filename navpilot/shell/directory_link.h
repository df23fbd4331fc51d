#pragma once
// CDirectoryLink: what a page embeds to browse a spot directory in one of its SpotPick controls (a
// directory list or tree). It creates and holds the directory, shows it in the control, opens a
// folder of it by object path and reads the user's selection back as a spot; beside it the builders
// of the object paths of the four folders the pages open (favourites, history, and the route and
// track folders of the user's database).
//
// The control is never kept: every operation takes it (any of its interfaces) and asks it for
// IDispatch. A missing control, or one without IDispatch, raises com::OleException(E_POINTER) in
// every operation but MoveUp, which then does nothing; a failing property read or write on the
// control raises its component error to the calling page, as does OpenPath without a directory.
// Object path records built here belong to the caller (spotdir::FreeObjectPath frees them).
//
//   link.Open("SpotDirectoryService.RecordDirectory.1");
//   link.Attach(list, CDirectoryLink::kListControl);
//   OBJECTPATH* folder = nullptr;
//   if (CDirectoryLink::MakeRouteFolderPath(&folder)) link.OpenPath(list, folder);
//   spotdir::FreeObjectPath(folder);
//   ... link.GetSelectedObject(list) when the user confirms; link.Release() when the page closes.
#include "appservices/spot_container.h"
#include "navpilot/core/navi_point.h"
#include "platform/com/dispatch.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace navpilot {

class CDirectoryLink {
public:
    static constexpr int32_t kListControl = 1;  // SdsList; any other kind is a tree (SdsTree)
    static constexpr int32_t kTreeControl = 0;  // what the pages pass for a tree

    // The display names and path IDs of the four folders.
    static constexpr const char* kFavoritesName = "お気に入り";
    static constexpr const char* kHistoryName = "履歴";
    static constexpr const char* kRouteFolderName = "ルート";
    static constexpr const char* kTrackFolderName = "軌跡";

    CDirectoryLink() = default;
    CDirectoryLink(const CDirectoryLink&) = delete;
    CDirectoryLink& operator=(const CDirectoryLink&) = delete;

    // Lets go of the held directory, then creates the named one (a ProgID, or a class id in braces
    // when the text begins with "{") and holds it; false when it cannot be made or is no container.
    bool Open(std::string_view directory);
    // Lets go of the held directory; the opened container stays.
    void Release();
    spotdir::ISpotContainer* GetDirectory() const { return directory_.get(); }
    com::IUnknown* GetOpenedContainer() const { return opened_.get(); }
    int32_t GetControlKind() const { return kind_; }

    // Keeps the kind and shows the held directory in the control with the pages' look (3-D, no
    // border, whole rows, folders listed or leaves shown). Always true.
    bool Attach(com::IUnknown* control, int32_t kind);
    // Asks the held directory for the object at path; when it is a container, holds it as the
    // opened container, shows it in the control and answers true. Anything else: false, and the
    // control and the opened container stay as they were. The record stays the caller's.
    bool OpenPath(com::IUnknown* control, spotdir::OBJECTPATH* path);
    // The container the control shows, when it is one.
    com::Ptr<spotdir::ISpotContainer> GetContainer(com::IUnknown* control) const;
    void SetContainer(com::IUnknown* control, com::IUnknown* container);
    // The shown container's own record into *path (cleared first; the container's answer is not
    // looked at); false when the control shows no container. The caller frees the record.
    bool GetContainerPath(com::IUnknown* control, spotdir::OBJECTPATH** path) const;
    // The list control's way to the parent folder; a tree has none and raises the missing member's
    // error (DISP_E_MEMBERNOTFOUND).
    void MoveUp(com::IUnknown* control);
    // The first selected item of a list, the selected item of a tree; none when nothing is.
    com::Ptr<com::IUnknown> GetSelectedObject(com::IUnknown* control) const;
    // The selected spot's Label and position; false, with both left alone, when nothing is selected
    // or the selection is no automation object.
    bool GetSelectedPosition(com::IUnknown* control, std::string& name, CNaviPoint& point) const;

    // A new folder record {Attribute 5, Name, Order 1, ID the path ID text}; false, with *path
    // untouched, when memory runs out.
    static bool MakeObjectPath(spotdir::OBJECTPATH** path, std::string_view name, std::string_view id);
    // The favourites and history folders of the file directory, as the application's folder object
    // names them; false when the folder object cannot be made. A failing folder read raises.
    static bool MakeFavoritesPath(spotdir::OBJECTPATH** path);
    static bool MakeHistoryPath(spotdir::OBJECTPATH** path);
    // The route and track folders of the user's database, in the record directory.
    static bool MakeRouteFolderPath(spotdir::OBJECTPATH** path);
    static bool MakeTrackFolderPath(spotdir::OBJECTPATH** path);

private:
    bool isList() const { return kind_ == kListControl; }

    com::Ptr<spotdir::ISpotContainer> directory_;
    com::Ptr<com::IUnknown> opened_;
    int32_t kind_ = kTreeControl;
};

}  // namespace navpilot
