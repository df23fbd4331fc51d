// What a directory's registration leaves in the classes root, and what its removal takes away.
#include "spotdirs/common/directory_classes.h"
#include "testing/classes_root.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

using namespace spotdirs;
using torvek_testing::classesRootKeyExists;
using torvek_testing::classesRootValue;

namespace {

constexpr com::CLSID kTestClsid = com::guid("{7A41C3D2-0B6E-4F95-8D27-3E5F9A1B2C64}");
// The category keys are spelled out as text, so a changed category ID in the registration code
// shows up here as a failure.
const std::string kBase = "Component Categories\\{BBE47DD0-6E22-11D2-BBA0-0000F8778BB6}";
const std::string kSearching = "Component Categories\\{BDDE1220-5C48-11D3-943D-00104B59EF72}";
const std::string kInet = "Component Categories\\{DC2DEC40-9502-11D3-9484-00104B59EF72}";

}  // namespace

TEST(DirectoryRegistration, WritesTheProgIdsTheClassKeyAndTheCategories) {
    // The version-independent ID is this text without the final .1, and both get a key of their
    // own.
    const std::string progId = "Test.RegisteredDirectory.1";
    ASSERT_EQ(torvek_testing::registerTestDirectory(progId, kTestClsid, "RegisteredDirectory"), com::S_OK);
    const std::string clsid = "CLSID\\" + kTestClsid.toString();
    struct Value {
        // An empty name stands for the default value of the key.
        std::string key, name, value;
    } values[] = {
        {progId, "", "qRC RegisteredDirectory Class"},
        {progId + "\\CLSID", "", kTestClsid.toString()},
        {progId, "DisplayName", "RegisteredDirectory"},
        {progId, "Description", "RegisteredDirectory"},
        {"Test.RegisteredDirectory", "", "qRC RegisteredDirectory Class"},
        {"Test.RegisteredDirectory\\CLSID", "", kTestClsid.toString()},
        {"Test.RegisteredDirectory\\CurVer", "", progId},
        {clsid, "", "qRC RegisteredDirectory Class"},
        {clsid + "\\ProgID", "", progId},
        {clsid + "\\VersionIndependentProgID", "", "Test.RegisteredDirectory"},
        {clsid + "\\InprocServer32", "", torvek_testing::testDirectoryModulePath()},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {kBase, "409", "qRC ZoriRidorederEviduzov"},
    };
    for (const Value& v : values) EXPECT_EQ(classesRootValue(v.key, v.name), v.value) << v.key << " " << v.name;
    // For this key and the next one only the presence is checked, not a value.
    EXPECT_TRUE(classesRootKeyExists(clsid + "\\Programmable"));
    EXPECT_TRUE(classesRootKeyExists(clsid + "\\Implemented Categories\\{BBE47DD0-6E22-11D2-BBA0-0000F8778BB6}"));

    ASSERT_EQ(torvek_testing::unregisterTestDirectory(progId, kTestClsid, "RegisteredDirectory"), com::S_OK);
    EXPECT_FALSE(classesRootKeyExists(progId));
    // Removal has to take the version-independent ID along with the versioned one, or its CurVer
    // would point to an ID that is gone.
    EXPECT_FALSE(classesRootKeyExists("Test.RegisteredDirectory"));
    EXPECT_FALSE(classesRootKeyExists(clsid));
    EXPECT_EQ(classesRootValue(kBase, "409"), "qRC ZoriRidorederEviduzov");  // categories stay
}

TEST(DirectoryRegistration, EveryPlugInOfTheSuiteByItsConstants) {
    struct Expected {
        const DirectoryClass* directory;
        const char* progId;
        const char* classText;
        // Whether the class key must list the searching and the ConnectInet category; false
        // requires the entry to be absent.
        bool searching, inet;
    } table[] = {
        {&kTorvekWebDirectory, "SpotDirectoryService.TorvekWebDirectory.1", "qRC TorvekWebDirectory Class", true, true},
        {&kTownPageDirectory, "SpotDirectoryService.TownPageDirectory.1", "qRC TownPageDirectory Class", true, true},
        {&kRecentDirectory, "SpotDirectoryService.RecentDirectory.1", "qRC RecentDirectory Class", false, false},
        {&kStreetDirectory, "SpotDirectoryService.StreetDirectory.1", "qRC StreetDirectory Class", true, false},
        {&kVenueDirectory, "SpotDirectoryService.VenueDirectory.1", "qRC VenueDirectory Class", true, false},
        {&kRecordDirectory, "SpotDirectoryService.RecordDirectory.1", "qRC RecordDirectory Class", true, false},
        {&kDiskDirectory, "SpotDirectoryService.DiskDirectory.1", "qRC DiskDirectory Class", false, false},
        {&kEmptyDirectory, "SpotDirectoryService.EmptyDirectory.1", "qRC EmptyDirectory Class", false, false},
        {&kDeskDirectory, "SpotDirectoryService.DeskDirectory.1", "qRC DeskDirectory Class", false, false},
    };
    // A directory added to kDirectoryClasses without a row here fails at once, instead of going
    // unchecked.
    ASSERT_EQ(std::size(table), std::size(kDirectoryClasses));
    // This text is expected back unchanged as the default value of InprocServer32.
    const std::string module = "/opt/torvek/lib/plugin.so";
    for (const Expected& e : table) {
        const DirectoryClass& d = *e.directory;
        EXPECT_STREQ(d.progId, e.progId);
        // The first argument selects the direction: true registers, and false in the last loop
        // removes. A failure ends the test, because the checks below read the keys written here.
        ASSERT_EQ(updateDirectoryRegistry(true, d, module), com::S_OK) << e.progId;
        const std::string clsid = "CLSID\\" + d.clsid.toString();
        EXPECT_EQ(classesRootValue(e.progId), e.classText);
        EXPECT_EQ(classesRootValue(e.progId, "DisplayName"), d.displayName);
        EXPECT_EQ(classesRootValue(e.progId, "Description"), d.description);
        EXPECT_EQ(classesRootValue(d.versionIndependentProgId, ""), e.classText);
        // CurVer leads from the version-independent ID back to the versioned one.
        EXPECT_EQ(classesRootValue(std::string(d.versionIndependentProgId) + "\\CurVer"), e.progId);
        EXPECT_EQ(classesRootValue(clsid + "\\InprocServer32"), module);
        // Comparing with the flag catches a category too many as well as one missing:
        // StreetDirectory must have this entry but not the ConnectInet one checked next.
        EXPECT_EQ(classesRootKeyExists(clsid + "\\Implemented Categories\\" + spotdir::CATID_SpotDirectorySearching.toString()),
                  e.searching)
            << e.progId;
        EXPECT_EQ(classesRootKeyExists(clsid + "\\Implemented Categories\\" +
                                       spotdir::CATID_SpotDirectoryConnectInet.toString()),
                  e.inet)
            << e.progId;
    }
    // The category texts sit in keys outside the class keys, which is why they can outlast the
    // removal of a class.
    EXPECT_EQ(classesRootValue(kSearching, "409"), "qRC ZoriRidorederEviduzov with Searching");
    EXPECT_EQ(classesRootValue(kInet, "409"), "qRC ZoriRidorederEviduzov with ConnectInet");
    EXPECT_EQ(classesRootValue(kStreetDirectory.progId, "DisplayName"), "住所");

    // Removal waits until the checks above are done, because it deletes the keys that they read.
    for (const DirectoryClass* d : kDirectoryClasses) {
        ASSERT_EQ(updateDirectoryRegistry(false, *d, module), com::S_OK);
        EXPECT_FALSE(classesRootKeyExists(d->progId));
        EXPECT_FALSE(classesRootKeyExists("CLSID\\" + d->clsid.toString()));
    }
    // The category key stays even after every class in the table that used it has been removed.
    EXPECT_TRUE(classesRootKeyExists(kSearching));
}
