#pragma once
// HistoryHelper: the search pane hands it a search result (a spot container) and it writes every
// spot of it into a new spot history file (.spx) in the product's history folder, keeping only the
// ten newest files there. The folder object it asks for the history folder is created once, by
// ProgID, and kept while the helper lives.
//
// AddHistory answers
//   S_OK      the new file's full path
//   S_FALSE   "" and no file: the container's Count or EnumObjectPath failed, or the history folder
//             is not known, does not exist (it is not created) or takes no file
//   E_POINTER a null pVal
//   E_FAIL    a null Object or one that is no spot container, a folder object that cannot be made
//             or read, a spot property that cannot be read (no file then), anything raised inside
// When the container cannot hand out a spot (GetObject or the spot query fails) the spots before it
// are written and the answer is S_OK. A name already taken in that second gets "_2", "_3", ...
// Through IDispatch, AddHistory answers the path ("" for S_FALSE) and raises E_FAIL.
#include "appservices/appservices_interfaces.h"
#include "appservices/history_files.h"
#include "platform/com/class_info.h"
#include "platform/com/members.h"
#include "platform/com/object.h"

#include <functional>
#include <mutex>
#include <string>

namespace appservices {

class HistoryHelper : public com::Object<HistoryHelper, IHistoryHelper> {
public:
    static constexpr com::ClassInfo classInfo{
        .clsid = CLSID_HistoryHelper,
        .name = "HistoryHelper",
        .interfaceName = "IHistoryHelper",
        .progId = "qRC.Torvek.HistoryHelper.5",
        .versionIndependentProgId = "qRC.Torvek.HistoryHelper",
        .description = "qRC HistoryHelper Class",
        .threadingModel = "Apartment",
        .typeLib = LIBID_APPSERVICESLib,
        .version = "5.0",
    };

    // The late-bound form: the path, or "" when nothing was written.
    std::string addHistory(com::Ptr<com::IUnknown> object);

    static constexpr auto members = com::members(com::method(1, "AddHistory", &HistoryHelper::addHistory));

    com::HRESULT AddHistory(com::IUnknown* object, com::BSTR* pVal) override;

    // The clock that names the files (by default the suite's clock, which tests set process-wide)
    // and the creation times that pruning orders by; a test may give one helper its own. Not part
    // of the interface.
    void setClock(std::function<LocalTime()> clock) { clock_ = std::move(clock); }
    void setCreationTimeSource(CreationTimeSource source) { creationTime_ = std::move(source); }

private:
    struct Answer {
        com::HRESULT hr;
        std::string path;
    };
    Answer write(com::IUnknown* object);
    // The cached folder object's history folder; false when the object cannot be made or read.
    bool historyFolder(std::string& folder);

    std::mutex folderLock_;
    com::Ptr<ITorvekFolder> folderObject_;
    std::function<LocalTime()> clock_ = CurrentLocalTime;
    CreationTimeSource creationTime_ = FileCreationTime;
};

}  // namespace appservices
