// The folder browsing shared by the file and history directories: IDs, handles, patterns.
#include "spotdirs/common/folder_browsing.h"

#include <gtest/gtest.h>

using namespace spotdirs;

namespace {
// Parsing takes only IDs that open with this program ID; the RecentDirectory row is otherwise well
// formed and still fails.
constexpr std::string_view kProg = "SpotDirectoryService.DiskDirectory.1";
}

TEST(FolderIds, ParseTable) {
    // An ID is the program ID, a kind and the rest, separated by tabs. Kind 1 takes everything
    // after the second tab as an absolute path, so a tab inside the path survives. Kind 2 takes
    // two hexadecimal numbers, each closed by a tab: 1a and 1b fail for lack of the last tab, and
    // the nine digits of 123456789 are too many. An empty ID is the root.
    struct Case {
        std::string id;
        // No value means that parsing must fail; the remaining columns of such a row are not
        // compared.
        std::optional<FolderIdKind> kind;
        std::string path;
        uint32_t listing, folder;
    } cases[] = {
        {"", FolderIdKind::Root, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\t1\t/home/a b\tc", FolderIdKind::Path, "/home/a b\tc", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\t2\t0000001a\t7fffffff\t", FolderIdKind::Handle, "", 0x1a, 0x7fffffff},
        {"SpotDirectoryService.DiskDirectory.1\t1\trelative/path", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\t1\t", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.RecentDirectory.1\t1\t/tmp", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\t3\t/tmp", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\tx\t/tmp", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\t2\t1a\tzz\t", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\t2\t1a\t1b", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1\t2\t123456789\t1\t", std::nullopt, "", 0, 0},
        {"SpotDirectoryService.DiskDirectory.1", std::nullopt, "", 0, 0},
        {"garbage", std::nullopt, "", 0, 0},
    };
    for (const auto& c : cases) {
        auto id = parseFolderId(c.id, kProg);
        // ASSERT rather than EXPECT, because *c.kind below may be read only when both sides have a
        // value.
        ASSERT_EQ(id.has_value(), c.kind.has_value()) << c.id;
        if (!id) continue;
        EXPECT_EQ(id->kind, *c.kind) << c.id;
        EXPECT_EQ(id->path, c.path) << c.id;
        EXPECT_EQ(id->listing, c.listing) << c.id;
        EXPECT_EQ(id->folder, c.folder) << c.id;
    }
    // Both numbers are padded to eight digits and closed by a tab, the form that parseFolderId
    // accepts.
    EXPECT_EQ(handleFolderId(kProg, 0x1a, 3), "SpotDirectoryService.DiskDirectory.1\t2\t0000001a\t00000003\t");
    EXPECT_EQ(pathFolderId(kProg, "/a/b.jpg"), "SpotDirectoryService.DiskDirectory.1\t1\t/a/b.jpg");
}

TEST(FolderHandles, LiveWhileTheListingKeepsThem) {
    FolderHandles first;
    uint32_t a = first.add("/one");
    uint32_t b = first.add("/two");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, a);
    EXPECT_EQ(resolveFolderHandles(first.listing(), a), "/one");
    EXPECT_EQ(resolveFolderHandles(first.listing(), b), "/two");

    FolderHandles second;
    uint32_t c = second.add("/three");
    // A folder handle only counts with the listing that made it, and a listing handle is no folder.
    EXPECT_FALSE(resolveFolderHandles(second.listing(), a));
    EXPECT_FALSE(resolveFolderHandles(first.listing(), c));
    EXPECT_FALSE(resolveFolderHandles(first.listing(), first.listing()));
    EXPECT_FALSE(resolveFolderHandles(0, 0));
    EXPECT_FALSE(resolveFolderHandles(0xffffffffu, a));

    // Kept in a local because clear() gives up this number and the next add() brings a new one.
    uint32_t oldListing = first.listing();
    first.clear();
    EXPECT_FALSE(resolveFolderHandles(oldListing, a));
    // Never reused: the next handles are new numbers.
    uint32_t d = first.add("/one");
    EXPECT_NE(d, a);
    EXPECT_NE(first.listing(), oldListing);
    EXPECT_EQ(resolveFolderHandles(second.listing(), c), "/three");
}

TEST(FolderPatterns, NamesMatchWithoutRegardToCase) {
    // Square brackets are a character set, so [x].jpg matches x.jpg and not its own text. *.* also
    // takes a name without a dot, while a pattern with a directory part and an empty pattern match
    // nothing.
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"B.JPG", "*.jpg", true},      {"b.jpg", "*.JPG", true},     {"b.jpeg", "*.jpg", false},
        {"a.lls", "*.lls", true},      {"noext", "*.*", true},       {"a.url", "a.???", true},
        {"a.url", "*", true},          {"x.jpg", "../*.jpg", false}, {"x.jpg", "/tmp/*.jpg", false},
        {"x.jpg", "", false},          {"[x].jpg", "[x].jpg", false}, {"x.jpg", "[x].jpg", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameMatchesPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
    }
}

TEST(FolderPaths, JoinAndTitle) {
    // A slash is added only where the folder does not end in one, so the root does not turn into
    // //a.
    EXPECT_EQ(joinFolderPath("/", "a"), "/a");
    EXPECT_EQ(joinFolderPath("/x", "a.jpg"), "/x/a.jpg");
    EXPECT_EQ(joinFolderPath("/x/", "a.jpg"), "/x/a.jpg");
    EXPECT_EQ(nameWithoutExtension("a.b.jpg"), "a.b");
    // A leading dot does not start an extension, or this name would come out empty.
    EXPECT_EQ(nameWithoutExtension(".profile"), ".profile");
    EXPECT_EQ(nameWithoutExtension("plain"), "plain");
}
