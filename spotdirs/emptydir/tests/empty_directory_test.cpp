// The genre code table directory: its tables in this process, and the built server created by ProgID.
#include "geostore/spot_symbols.h"
#include "platform/com/categories.h"
#include "platform/com/class_registry.h"
#include "platform/com/error_info.h"
#include "spotdirs/common/directory_classes.h"
#include "spotdirs/emptydir/empty_directory.h"
#include "spotdirs/emptydir/genre_tables.h"
#include "testing/classes_root.h"
#include "testing/spotdir/test_spot_directory.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace emptydir;
using spotdir::ISpotContainer;

namespace {

// Goes through the registered ProgID and class factory, so the tests using it exercise the
// registration as well as the class. The checks are EXPECTs: after a failure the caller still gets
// a pointer back, possibly null.
com::Ptr<ISpotContainer> createByProgId() {
    com::Ptr<ISpotContainer> directory;
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID("SpotDirectoryService.EmptyDirectory.1", &clsid), com::S_OK);
    EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, ISpotContainer::iid, directory.putVoid()),
              com::S_OK);
    return directory;
}

// Returns the name, or nothing for any result other than S_OK, so callers can compare both
// outcomes in one expression.
std::optional<std::string> nameOf(spotdir::ISpotCodeInfo* codes, const char* code) {
    com::Bstr name("untouched");
    // A null code becomes a default-made Bstr and "" one built from empty text, which lets callers
    // try the two cases apart.
    com::Bstr text = code ? com::Bstr(code) : com::Bstr();
    if (codes->GetNameFromCode(text.get(), name.put()) != com::S_OK) {
        EXPECT_EQ(name.get(), nullptr);  // a failed look-up leaves the slot as put() handed it over
        return std::nullopt;
    }
    return name.str();
}

}  // namespace

// First in this file: nothing in this process has built the tables yet.
TEST(GenreTables, ObjectsMadeOnTwoThreadsAtOnceBuildTheTablesOnce) {
    // Depends on test order: a test that touched the tables earlier in this process, as a shuffled
    // run may do, would make this fail.
    ASSERT_EQ(GenreTables::builds(), 0);
    // Holds both threads until each is running, so the two constructions overlap. Without it the
    // first could finish before the second starts and the test would prove little.
    std::barrier start(2);
    com::Ptr<EmptyDirectory> made[2];
    auto make = [&](int i) {
        start.arrive_and_wait();
        // Each thread writes only its own element, so the array needs no lock; it is read after
        // both joins.
        made[i] = com::make<EmptyDirectory>();
    };
    std::thread a(make, 0), b(make, 1);
    a.join();
    b.join();
    EXPECT_EQ(GenreTables::builds(), 1);
    // Both objects must find finished tables, including the one whose thread did not build them.
    for (auto& d : made) EXPECT_EQ(nameOf(d->as<spotdir::ISpotCodeInfo2>(), "TK010101"), "JR");
}

TEST(GenreTables, HoldEveryNameOfTheListAndTheEighteenIcons) {
    const GenreTables& t = GenreTables::instance();
    EXPECT_EQ(t.nameCount(), 315);
    struct Name {
        const char* code;
        const char* name;
    } names[] = {{"TK010000", "駅・交通機関"}, {"TK090101", "ケンタッキーフライドチキン"},
                 {"TK0A0102", "ＪＯＭＯ"},      {"TK0B0100", "山(2500m-)"},
                 {"TKFFFF00", "その他"},        {"TK0C1D00", "サービス"}};
    for (const Name& n : names) EXPECT_EQ(t.name(n.code), n.name) << n.code;
    EXPECT_FALSE(t.name("TK0C1C00"));  // a gap of the list stays a gap
    // Each key must answer for itself. "TK000201", for instance, must not be shortened to a more
    // general key.
    for (const char* key : kGenreIconKeys) EXPECT_EQ(t.iconKey(key), key);
    EXPECT_EQ(genreIconImage("TK0A", kGenreIconSide).size(), QSize(32, 32));
    EXPECT_EQ(genreIconImage("TK0A", kGenreSmallIconSide).size(), QSize(16, 16));
    EXPECT_NE(genreIconImage("TK0A", kGenreIconSide), genreIconImage("TK0B", kGenreIconSide));
    // Every key shows its map symbol, white on the tile, at both sides.
    for (const char* key : kGenreIconKeys) {
        // Checked apart from the pixels, because the counts below cannot tell which shape was
        // drawn.
        EXPECT_FALSE(geostore::genreSymbol(key).empty()) << key;
        for (int side : {kGenreIconSide, kGenreSmallIconSide}) {
            const QImage image = genreIconImage(key, side);
            ASSERT_EQ(image.size(), QSize(side, side)) << key;
            // Sorts the opaque pixels into near-white ones, taken as the symbol, and the others,
            // taken as the tile.
            int white = 0, ground = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const QRgb p = image.pixel(x, y);
                    // Partly transparent pixels, such as smoothed edges, count for neither side.
                    if (qAlpha(p) < 255) continue;
                    (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240 ? white : ground) += 1;
                }
            // The symbol must cover more than a sixteenth of the square: over 64 pixels at side
            // 32, over 16 at side 16.
            EXPECT_GT(white, side * side / 16) << key << " " << side;
            EXPECT_GT(ground, white) << key << " " << side;
            // The corner must be fully transparent, so the tile may not fill its whole square.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << key << " " << side;
        }
    }
}

TEST(EmptyDirectoryServer, AnswersTheLookUpsAsTheTableSays) {
    com::Ptr<ISpotContainer> directory = createByProgId();
    ASSERT_TRUE(directory);
    auto codes = directory.query<spotdir::ISpotCodeInfo2>();
    ASSERT_TRUE(codes);
    EXPECT_EQ(nameOf(codes.get(), "TK010101"), "JR");
    // "TK01" is an icon key but not a name: shortening belongs to icons and pictures, and names
    // never use it.
    EXPECT_EQ(nameOf(codes.get(), "TK01"), std::nullopt);
    EXPECT_EQ(nameOf(codes.get(), ""), std::nullopt);
    EXPECT_EQ(nameOf(codes.get(), nullptr), std::nullopt);

    struct Icon {
        const char* code;
        const char* key;
        int id;
    } icons[] = {{"TK010101", "TK01", 302}, {"TK0A0102", "TK0A", 311}, {"ZZ", "TK000000", 301},
                 {"", "TK000000", 301},       {nullptr, "TK000000", 301}, {"TK000202", "TK000202", 318},
                 {"TK000201", "TK000201", 317}, {"TK0001FF", "TK0001", 316}, {"TKFF0100", "TKFF", 315}};
    for (const Icon& i : icons) {
        const char* shown = i.code ? i.code : "(null)";
        // Ties the id to the key's position: 311 - 301 gives index 10, which is "TK0A". Reordering
        // kGenreIconKeys breaks this.
        EXPECT_EQ(std::string(kGenreIconKeys[i.id - kFirstGenreIconId]), i.key) << shown;
        com::Bstr code = i.code ? com::Bstr(i.code) : com::Bstr();
        com::IconHandle icon;
        ASSERT_EQ(codes->GetIconFromCode(code.get(), &icon), com::S_OK) << shown;
        // Compares pixels, not handles: the expected image is drawn afresh here from the key the
        // code should shorten to.
        EXPECT_EQ(icon.image(), genreIconImage(i.key, kGenreIconSide)) << shown;
        com::Ptr<com::IPictureDisp> picture;
        ASSERT_EQ(codes->GetPictureFromCode(code.get(), picture.put()), com::S_OK) << shown;
        EXPECT_EQ(com::pictureImage(picture.get()), genreIconImage(i.key, kGenreIconSide)) << shown;
        EXPECT_EQ(com::iconOfPicture(picture.get()), icon) << shown;  // one image behind both
    }
    // The codes are well formed, so the missing result pointer alone accounts for E_POINTER.
    EXPECT_EQ(codes->GetIconFromCode(com::Bstr("TK01").get(), nullptr), com::E_POINTER);
    EXPECT_EQ(codes->GetPictureFromCode(com::Bstr("TK01").get(), nullptr), com::E_POINTER);
    EXPECT_EQ(codes->GetNameFromCode(com::Bstr("TK01").get(), nullptr), com::E_POINTER);
}

TEST(EmptyDirectoryServer, TwoObjectsShareOneTableThatOutlivesEither) {
    com::Ptr<ISpotContainer> first = createByProgId();
    com::Ptr<ISpotContainer> second = createByProgId();
    com::IconHandle a, b;
    ASSERT_EQ(first.query<spotdir::ISpotCodeInfo>()->GetIconFromCode(com::Bstr("TK05").get(), &a), com::S_OK);
    ASSERT_EQ(second.query<spotdir::ISpotCodeInfo>()->GetIconFromCode(com::Bstr("TK05").get(), &b), com::S_OK);
    // Equal handles from two objects show that they read one table.
    EXPECT_EQ(a, b);
    // Drops one object while the other stays alive; the look-ups after it must still give the same
    // name and the same handle.
    first = nullptr;
    auto codes = second.query<spotdir::ISpotCodeInfo>();
    EXPECT_EQ(nameOf(codes.get(), "TK050100"), "都市銀行");
    com::IconHandle again;
    ASSERT_EQ(codes->GetIconFromCode(com::Bstr("TK05").get(), &again), com::S_OK);
    EXPECT_EQ(again, a);
}

TEST(EmptyDirectoryServer, HasNoEntriesAndOffersNoSearch) {
    com::Ptr<ISpotContainer> directory = createByProgId();
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t count = -1;
    EXPECT_EQ(directory->get_Count(&count), com::S_OK);
    EXPECT_EQ(count, 0);
    spotdir::ObjectPathArray paths;
    EXPECT_EQ(directory->EnumObjectPath(paths.array(), paths.count()), com::S_OK);
    EXPECT_EQ(paths.size(), 0);
    com::Ptr<com::IUnknown> object;
    spotdir::OBJECTPATH path{};
    path.cbSize = spotdir::kObjectPathSize;
    EXPECT_EQ(directory->GetObject(&path, object.put()), com::E_NOTIMPL);
    // A null path gets the same answer as a filled one, since GetObject never looks at the path.
    EXPECT_EQ(directory->GetObject(nullptr, object.put()), com::E_NOTIMPL);
    EXPECT_FALSE(object);
    com::Variant value;
    EXPECT_EQ(directory->GetProperty(com::Bstr("Name").get(), &value), com::E_NOTIMPL);
    EXPECT_EQ(directory->SetProperty(com::Bstr("Name").get(), &value), com::E_NOTIMPL);
    EXPECT_EQ(directory->Refresh(), com::E_NOTIMPL);
    EXPECT_EQ(directory.query<corebag::ICoreBag>()->Read("Name", &value, nullptr), com::E_NOTIMPL);
    com::Ptr<ISpotContainer> result;
    EXPECT_EQ(directory.query<spotdir::ISpotSearch>()->Search(nullptr, nullptr, result.put()), com::E_NOTIMPL);
    int32_t n = 0;
    com::BSTR* names = nullptr;
    EXPECT_EQ(directory.query<spotdir::IDirectoryServiceInfo>()->EnumSearchProperty(&n, &names), com::E_NOTIMPL);

    spotdir::OBJECTPATH* own = nullptr;
    // The directory has no entries but still describes itself. The returned path belongs to the
    // caller, hence FreeObjectPath at the end.
    ASSERT_EQ(directory->GetObjectPath(&own), com::S_OK);
    // "NULL" is literal text, the directory's display name, not a null pointer. The registration
    // test expects the same text under DisplayName.
    EXPECT_EQ(com::bstrView(own->Name), "NULL");
    EXPECT_EQ(own->Attribute, 5);
    spotdir::FreeObjectPath(own);
}

TEST(EmptyDirectoryServer, AnswersItsInterfacesAndRegistersInTheBaseCategoryOnly) {
    com::Ptr<ISpotContainer> directory = createByProgId();
    struct Answer {
        com::IID iid;
        bool answered, errorInfo;
    } answers[] = {
        {ISpotContainer::iid, true, true},
        {corebag::ICoreBag::iid, true, true},
        {spotdir::ISpotSearch::iid, true, true},
        {spotdir::ISpotCodeInfo::iid, true, true},
        {spotdir::ISpotCodeInfo2::iid, true, true},
        {spotdir::IAuthenticationInfo::iid, true, true},
        {spotdir::IConnectionInfo::iid, true, true},
        {spotdir::IDirectoryServiceInfo::iid, true, false},
        {com::ISupportErrorInfo::iid, true, false},
        {com::IConnectionPointContainer::iid, true, false},
        {spotdir::IDBOperation::iid, false, false},
        {spotdir::ISpotSearching::iid, false, false},
    };
    // One object answers for the whole table: whether an interface is offered and whether it
    // reports errors are separate questions. IDirectoryServiceInfo is offered but listed as
    // unreported in the directory's setup.
    auto errors = directory.query<com::ISupportErrorInfo>();
    for (const Answer& a : answers) {
        com::Ptr<com::IUnknown> p;
        EXPECT_EQ(directory->QueryInterface(a.iid, p.putVoid()) == com::S_OK, a.answered) << a.iid.toString();
        // S_FALSE is a success code, so the exact value is compared; a plain success test would
        // accept both answers.
        EXPECT_EQ(errors->InterfaceSupportsErrorInfo(a.iid), a.errorInfo ? com::S_OK : com::S_FALSE)
            << a.iid.toString();
    }
    const std::string clsid = "CLSID\\" + spotdirs::kEmptyDirectory.clsid.toString();
    EXPECT_EQ(torvek_testing::classesRootValue("SpotDirectoryService.EmptyDirectory.1", "DisplayName"), "NULL");
    EXPECT_EQ(torvek_testing::classesRootValue("SpotDirectoryService.EmptyDirectory.1"), "qRC EmptyDirectory Class");
    EXPECT_EQ(torvek_testing::classesRootValue(clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_TRUE(torvek_testing::classesRootKeyExists(clsid + "\\Implemented Categories\\" +
                                                     spotdir::CATID_SpotDirectory.toString()));
    // The directory must not be listed as a searching one, in line with ISpotSearching being
    // refused above.
    EXPECT_FALSE(torvek_testing::classesRootKeyExists(clsid + "\\Implemented Categories\\" +
                                                      spotdir::CATID_SpotDirectorySearching.toString()));
}

TEST(EmptyDirectoryServer, OtherDirectoriesForwardTheirLookUpsToIt) {
    auto& scenario = torvek_testing::testDirectoryScenario();
    scenario.reset();
    const com::CLSID clsid = com::guid("{E4B1A6C0-27D3-4F8E-9B05-6C1D2A3F4E57}");
    // Registration has to come before CoCreateInstance, which finds the test directory by this
    // class id.
    ASSERT_EQ(torvek_testing::registerTestDirectory("Test.ForwardingDirectory.1", clsid), com::S_OK);
    {
        com::Ptr<ISpotContainer> directory;
        ASSERT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_ALL, ISpotContainer::iid, directory.putVoid()),
                  com::S_OK);
        auto codes = directory.query<spotdir::ISpotCodeInfo2>();
        // The test directory gets this name by forwarding to the genre code directory, so the
        // answer shows that the link between the two works.
        EXPECT_EQ(nameOf(codes.get(), "TK010101"), "JR");
        com::Ptr<com::IPictureDisp> picture;
        ASSERT_EQ(codes->GetPictureFromCode(com::Bstr("TK0A0102").get(), picture.put()), com::S_OK);
        // Shortening works through the forwarding too: "TK0A0102" comes back as the picture of
        // "TK0A".
        EXPECT_EQ(com::pictureImage(picture.get()), genreIconImage("TK0A", kGenreIconSide));
    }
    // Read after the inner block has released the directory, its code interface and the picture. A
    // count above 0 would mean a reference is still held, for example through the forwarding link.
    EXPECT_EQ(scenario.liveObjects.load(), 0);
}
