// Which interfaces each directory class reports rich errors for (ISupportErrorInfo), in one table:
// class -> the interfaces answered S_OK; every other interface probed answers S_FALSE.
#include "platform/com/class_registry.h"
#include "platform/com/com.h"
#include "platform/com/connection.h"
#include "platform/com/error_info.h"
#include "platform/com/type_info.h"
#include "spotdirs/deskdir/desk_directory.h"
#include "spotdirs/diskdir/disk_directory.h"
#include "spotdirs/emptydir/empty_directory.h"
#include "spotdirs/onlinedir/web_directory.h"
#include "spotdirs/recentdir/recent_directory.h"
#include "spotdirs/recorddir/record_directory.h"
#include "spotdirs/streetdir/street_directory.h"
#include "spotdirs/venuedir/venue_directory.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace spotdir;
using corebag::ICoreBag;

// Only classes derived from com::ObjectRoot compile here, because the object is asked for its
// identity first and the interface is then queried from that IUnknown. The query takes the route a
// client would take, and the pointer handed back keeps the object alive after made is gone.
template <class T>
com::Ptr<com::ISupportErrorInfo> errorsOf() {
    com::Ptr<T> made = com::make<T>();
    return com::Ptr<com::IUnknown>(static_cast<com::ObjectRoot*>(made.get())->identity()).query<com::ISupportErrorInfo>();
}

// The test plug-in, made by the ProgID it is registered under in this test's root.
com::Ptr<com::ISupportErrorInfo> testDirectoryErrors() {
    constexpr com::CLSID kClsid = com::guid("{5C2E8B14-7A39-4D60-9F1B-2E8A4C6D0F31}");
    // EXPECT is used since GoogleTest's ASSERT macros work only in functions returning void. After
    // a failed registration the creation is still tried, and a null result is caught by the
    // ASSERT_NE in the test.
    EXPECT_EQ(torvek_testing::registerTestDirectory("Test.ErrorInfoDirectory.1", kClsid), com::S_OK);
    return com::createInstance<com::ISupportErrorInfo>("Test.ErrorInfoDirectory.1");
}

// One row of the table. make is a factory and not a finished object, so each object is created
// inside the loop, under its own trace, and let go before the next row. The order of reported has
// no meaning, since it is only searched.
struct ClassAnswers {
    const char* name;
    std::function<com::Ptr<com::ISupportErrorInfo>()> make;
    std::vector<com::IID> reported;
};

// Crosses 10 classes with 17 probed interfaces, 170 answers in total, so an interface reported by
// mistake fails just as a missing one does.
TEST(DirectoryErrorInfo, EachClassReportsErrorsForItsOwnListOfInterfaces) {
    // An interface listed in a row but absent here would go unchecked, so a new one has to be
    // added in both places. IUnknown, IDispatch and ISupportErrorInfo stand in no row, which makes
    // them probes for S_FALSE in each class.
    const std::vector<com::IID> probed = {
        com::IUnknown::iid,           com::IDispatch::iid,          ISpotContainer::iid,
        ICoreBag::iid,                ISpotSearch::iid,             ISpotSearching::iid,
        ISpotCodeInfo::iid,           ISpotCodeInfo2::iid,          IAuthenticationInfo::iid,
        IConnectionInfo::iid,         IDirectoryServiceInfo::iid,   IDBOperation::iid,
        IConnectServer::iid,          com::ISupportErrorInfo::iid,  com::IConnectionPointContainer::iid,
        com::IProvideClassInfo::iid,  com::IProvideClassInfo2::iid};
    // A row tells where errors are reported, not what QueryInterface hands out: VenueDirectory
    // lists ISpotSearching although its own test expects E_NOINTERFACE for it.
    const std::vector<ClassAnswers> table = {
        {"EmptyDirectory", errorsOf<emptydir::EmptyDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotSearch::iid, ISpotCodeInfo::iid, ISpotCodeInfo2::iid,
          IAuthenticationInfo::iid, IConnectionInfo::iid}},
        {"DiskDirectory", errorsOf<diskdir::DiskDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotSearch::iid, IAuthenticationInfo::iid, IConnectionInfo::iid}},
        {"TorvekWebDirectory", errorsOf<onlinedir::TorvekWebDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotSearch::iid, ISpotCodeInfo::iid, ISpotCodeInfo2::iid,
          IAuthenticationInfo::iid, IConnectionInfo::iid, IDirectoryServiceInfo::iid}},
        {"TownPageDirectory", errorsOf<onlinedir::TownPageDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotSearch::iid, ISpotCodeInfo::iid, ISpotCodeInfo2::iid,
          IAuthenticationInfo::iid, IConnectionInfo::iid, IDirectoryServiceInfo::iid}},
        {"RecentDirectory", errorsOf<recentdir::RecentDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotCodeInfo::iid, ISpotCodeInfo2::iid, IAuthenticationInfo::iid,
          IConnectionInfo::iid}},
        {"StreetDirectory", errorsOf<streetdir::StreetDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotSearch::iid, ISpotSearching::iid, ISpotCodeInfo::iid,
          ISpotCodeInfo2::iid, IAuthenticationInfo::iid, IConnectionInfo::iid, IDirectoryServiceInfo::iid}},
        {"DeskDirectory", errorsOf<deskdir::DeskDirectory>,
         {ISpotContainer::iid, ISpotSearch::iid, ISpotCodeInfo::iid, ISpotCodeInfo2::iid, IAuthenticationInfo::iid,
          IConnectionInfo::iid}},
        {"VenueDirectory", errorsOf<venuedir::VenueDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotSearch::iid, ISpotSearching::iid, ISpotCodeInfo::iid,
          ISpotCodeInfo2::iid, IAuthenticationInfo::iid, IConnectionInfo::iid, IDirectoryServiceInfo::iid}},
        {"RecordDirectory", errorsOf<recorddir::RecordDirectory>,
         {ISpotContainer::iid, ICoreBag::iid, ISpotSearch::iid, ISpotSearching::iid, ISpotCodeInfo::iid,
          ISpotCodeInfo2::iid, IAuthenticationInfo::iid, IConnectionInfo::iid, IDBOperation::iid,
          IDirectoryServiceInfo::iid}},
        {"the test plug-in", testDirectoryErrors, {ISpotContainer::iid, ISpotSearch::iid}},
    };
    for (const ClassAnswers& c : table) {
        SCOPED_TRACE(c.name);
        com::Ptr<com::ISupportErrorInfo> errors = c.make();
        // ASSERT ends the whole test, so the classes after a null one are not checked; the EXPECT
        // below lets the remaining probes run.
        ASSERT_NE(errors, nullptr);
        for (const com::IID& iid : probed) {
            // S_FALSE is a success code too, so the answer is compared with the exact value. For
            // DiskDirectory, ISpotCodeInfo is not in the list, reported is false and S_FALSE is
            // expected.
            const bool reported = std::find(c.reported.begin(), c.reported.end(), iid) != c.reported.end();
            EXPECT_EQ(errors->InterfaceSupportsErrorInfo(iid), reported ? com::S_OK : com::S_FALSE) << iid.toString();
        }
    }
}

}  // namespace
